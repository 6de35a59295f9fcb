#pragma once

#include <csignal>
#include <functional>

// Turns SIGINT and SIGTERM into quit requests on the message thread, so that they
// meet the same rule as the close button. JUCE's own SIGINT handler quits without
// asking, and SIGTERM would end the process on the spot, even in mid-update.
// Construct it on the message thread after JUCE is initialised (JUCE installs its
// handler then); the previous handlers come back when it goes. One at a time.
class QuitSignalRelay
{
public:
    explicit QuitSignalRelay(std::function<void()> onQuitRequest);
    ~QuitSignalRelay();

private:
    static void handleSignal(int signalNumber);
    void drainAndRequestQuit();

    std::function<void()> onQuitRequest;
    int readEnd = -1;
    int writeEnd = -1;
    struct sigaction previousInterrupt {};
    struct sigaction previousTerminate {};
    bool installed = false;

    QuitSignalRelay(const QuitSignalRelay&) = delete;
    QuitSignalRelay& operator=(const QuitSignalRelay&) = delete;
};
