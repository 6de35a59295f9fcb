#include "shell/QuitSignalRelay.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace
{
// The handler's only way to the relay: a write end the handler can use without a lock.
std::atomic<int> signalPipe { -1 };
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch a lock-free atomic");
}

QuitSignalRelay::QuitSignalRelay(std::function<void()> onQuit) : onQuitRequest(std::move(onQuit))
{
    jassert(signalPipe.load() < 0);

    int ends[2];
    // Without a pipe JUCE's handler stays: Ctrl-C still ends the program, unguarded.
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        return;

    readEnd = ends[0];
    writeEnd = ends[1];
    signalPipe.store(writeEnd);
    juce::LinuxEventLoop::registerFdCallback(readEnd, [this](int) { drainAndRequestQuit(); });

    struct sigaction action {};
    action.sa_handler = &QuitSignalRelay::handleSignal;
    sigemptyset(&action.sa_mask);
    // The pipe wakes the message loop; nothing else needs to see an interrupted call.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInterrupt);
    sigaction(SIGTERM, &action, &previousTerminate);
    installed = true;
}

QuitSignalRelay::~QuitSignalRelay()
{
    if (! installed)
        return;

    sigaction(SIGINT, &previousInterrupt, nullptr);
    sigaction(SIGTERM, &previousTerminate, nullptr);
    signalPipe.store(-1);
    juce::LinuxEventLoop::unregisterFdCallback(readEnd);
    ::close(readEnd);
    ::close(writeEnd);
}

void QuitSignalRelay::handleSignal(int)
{
    // Async-signal-safe only: one byte into the pipe, errno as it was.
    const int savedErrno = errno;
    const int fd = signalPipe.load();
    if (fd >= 0)
    {
        const char request = 1;
        // A write that fails finds the pipe full, that is, a request already waiting.
        [[maybe_unused]] const ssize_t written = ::write(fd, &request, 1);
    }
    errno = savedErrno;
}

void QuitSignalRelay::drainAndRequestQuit()
{
    char requests[64];
    while (::read(readEnd, requests, sizeof(requests)) > 0)
        continue;

    // Several signals since the last look are one request.
    onQuitRequest();
}
