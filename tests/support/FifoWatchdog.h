#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace support
{
// Watches a call on this thread that must not wait for a FIFO's writer: if the call
// has not returned within the limit, a writer opens the path and closes it again,
// so that a reader blocked in open() goes on and the test fails instead of hanging.
// Harmless for any other path, where that open fails or writes nothing.
class FifoWatchdog
{
public:
    explicit FifoWatchdog(const juce::File& path, std::chrono::seconds limit = std::chrono::seconds(5))
        : watcher([this, fifo = path.getFullPathName().toStdString(), limit] {
              std::unique_lock<std::mutex> lock(mutex);
              if (wake.wait_for(lock, limit, [this] { return stopped; }))
                  return;
              rescued = true;
              const auto writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
              if (writer >= 0)
                  ::close(writer);
          })
    {
    }

    ~FifoWatchdog() { stop(); }

    // Ends the watch; true when the watched call had to be let go.
    bool stop()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            stopped = true;
        }
        wake.notify_one();
        if (watcher.joinable())
            watcher.join();
        return rescued;
    }

private:
    std::mutex mutex;
    std::condition_variable wake;
    bool stopped = false;
    bool rescued = false;
    std::thread watcher; // last, so that it starts after the members it reads
};
}
