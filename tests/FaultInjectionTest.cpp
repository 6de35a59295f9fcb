#include "tests/support/FirmwareRig.h"

#include <gtest/gtest.h>

using sim::BootloaderControl;

// Every way the bootloader can go away or fall silent during a main-board update
// of four one-report blocks. Its reports, counted from the open: ping, info,
// begin, then data and write-block four times, checksum, reset.
namespace
{
enum class Outcome { failedToConnect, failed, complete };

struct Fault
{
    std::string name;
    bool unplug;               // else: silence
    int reportsOrCommand;      // unplug: reports received before it vanishes; silence: the command
    int occurrence;            // silence: which time the command is not answered
    Outcome outcome;
    int worstCaseMs;           // the time-outs the client may wait through
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

std::vector<Fault> allFaults()
{
    std::vector<Fault> faults;
    const char* names[] = { "ping", "info", "begin", "data0", "write0", "data1", "write1", "data2", "write2",
                            "data3", "write3", "checksum", "reset" };
    for (int received = 1; received <= 13; ++received)
    {
        const auto outcome = received <= 2 ? Outcome::failedToConnect
                             : received == 13 ? Outcome::complete   // the reset went out: the board is written
                                              : Outcome::failed;
        faults.push_back({ std::string("unplugAfter_") + names[received - 1], true, received, 0, outcome, 0 });
    }

    faults.push_back({ "silentAtPing", false, BootloaderControl::cmdPing, 0, Outcome::failedToConnect, 100 });
    faults.push_back({ "silentAtInfo", false, BootloaderControl::cmdInfo, 0, Outcome::failedToConnect, 100 });
    for (int block = 0; block < 4; ++block)
        faults.push_back({ "silentAtWrite" + std::to_string(block), false, BootloaderControl::cmdWriteBlock, block,
                           Outcome::failed, 100 });
    faults.push_back({ "silentAtChecksum", false, BootloaderControl::cmdChecksum, 0, Outcome::failed, 5000 });
    return faults;
}

class BootloaderFaults : public support::FirmwarePageFixture, public ::testing::WithParamInterface<Fault> {};
}

TEST_P(BootloaderFaults, EveryFaultEndsWithItsResultAndAClearedFlag)
{
    const auto& f = GetParam();
    connectBootloader();
    load(support::firmwareImage("ObrixMBD", 1, 0, 256, 64, support::pattern(32), 256));
    const auto afterLoad = console();

    if (f.unplug)
        BootloaderControl::vanishAfterReports(f.reportsOrCommand);
    else
        BootloaderControl::misbehave((std::uint8_t) f.reportsOrCommand, sim::Misbehaviour::silent, 0, f.occurrence);

    const auto start = juce::Time::getMillisecondCounter();
    clickUpdate();
    ASSERT_TRUE(waitForJobEnd(f.worstCaseMs + 3000)) << "the update hangs";
    const auto elapsed = (int) (juce::Time::getMillisecondCounter() - start);

    switch (f.outcome)
    {
        case Outcome::failedToConnect:
            EXPECT_EQ(console(), afterLoad + "Failed to connect.\n\n");
            EXPECT_TRUE(page->updateButton->isEnabled()) << "the user may try again";
            break;
        case Outcome::failed:
            EXPECT_EQ(console(), afterLoad + "Updating...Failed.\n\n");
            EXPECT_FALSE(BootloaderControl::resetReceived()) << "nothing is sent after a failure";
            break;
        case Outcome::complete:
            EXPECT_EQ(console(), afterLoad + "Updating...Complete.\n\n");
            break;
    }
    EXPECT_FALSE(gui->updateInProgress);
    EXPECT_TRUE(gui->isTimerRunning());
    EXPECT_LT(elapsed, f.worstCaseMs + 2000) << "no wait beyond the client's time-outs";
}

INSTANTIATE_TEST_SUITE_P(FaultInjection, BootloaderFaults, ::testing::ValuesIn(allFaults()),
                         [](const auto& info) { return info.param.name; });
