/*
 * Runs a QuitSignalRelay in a process of its own, sends it SIGINT and then SIGTERM, and checks
 * that each becomes a call of its callback on the message thread, reached by pumping the loop.
 * Once the relay goes out of scope, the SIGINT and SIGTERM handlers must be the ones found before
 * it was made.
 */
#include "shell/QuitSignalRelay.h"
#include "tests/support/MessageLoop.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
// Reports on stderr and leaves at once with status 1, which the death test counts as a failure.
[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::_Exit(1);
}

using Handler = void (*)(int);

// Passing no new action only reads the handler in place and changes nothing.
Handler currentHandler(int signalNumber)
{
    struct sigaction action {};
    sigaction(signalNumber, nullptr, &action);
    return action.sa_handler;
}
}

// Signals go to the whole process, so this runs in a process of its own.
TEST(QuitSignalRelayDeathTest, EachSignalBecomesARequestOnTheMessageThreadUntilTheRelayGoes)
{
    // The threadsafe style runs the test body in a freshly started process, so the signals sent
    // there reach only that process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // JUCE's SIGINT handler in this process; the default for SIGTERM.
            const Handler interruptBefore = currentHandler(SIGINT);
            const Handler terminateBefore = currentHandler(SIGTERM);
            {
                int requests = 0;
                bool allOnMessageThread = true;
                QuitSignalRelay relay([&] {
                    ++requests;
                    allOnMessageThread = allOnMessageThread && juce::MessageManager::existsAndIsCurrentThread();
                });

                for (int signalNumber : { SIGINT, SIGTERM })
                {
                    // The count before the signal, so the wait below ends only on a new request.
                    const int before = requests;
                    ::kill(::getpid(), signalNumber);
                    if (! support::pumpUntil([&] { return requests > before; }, 10000))
                        fail("a signal did not become a quit request");
                }
                if (! allOnMessageThread)
                    fail("a quit request came on another thread");
            }
            if (currentHandler(SIGINT) != interruptBefore || currentHandler(SIGTERM) != terminateBefore)
                fail("the handlers the relay replaced did not come back");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
