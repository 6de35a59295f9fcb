/*
 * Checks that sim::SimulatedSynth's ports behave as real ones do when a synthesizer is unplugged.
 * OpenInput lists one port as both input and output, holds an output and opens an input;
 * receives() sends from the synth side, waits for delivery and compares the callback's count. The
 * tests relist ports, destroy inputs and tell same-named ports apart. They also race an input's
 * close against the next open on the shared input thread, and check that an output opened before
 * its port went stays dead.
 */
#include "tests/sim/SimulatedSynth.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

// The simulated ports must fail the way ALSA's do behind JUCE 7, or the tests
// that lean on them prove nothing about a synthesizer that is unplugged.
namespace
{
// Every input the fixture opens shares this one object, so the count is per port, not per input;
// atomic because delivery may add to it off the test thread.
struct CountingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override { ++received; }
    std::atomic<int> received { 0 };
};

// The product's usual state: the synthesizer's ports listed, its output held.
struct OpenInput : ::testing::Test
{
    OpenInput()
    {
        synth.setInputs({ port });
        synth.setOutputs({ port });
        output = ports->openOutput(synth.identifierOf(port));
        input = open(identifierOf(0));
    }

    std::unique_ptr<MidiInputPort> open(const juce::String& identifier)
    {
        return ports->openInput(identifier, callback);
    }

    juce::String identifierOf(int index) { return ports->getInputs()[index].identifier; }

    // Whether a message sent now on that port reaches the callback.
    bool receives(const juce::String& on)
    {
        // waitUntilDelivered makes a false answer mean not delivered rather than not yet
        // delivered.
        const int before = callback.received;
        synth.sendFromSynth(on, { { 0x90, 0x3C, 0x64 } });
        synth.waitUntilDelivered();
        return callback.received > before;
    }
    bool receives() { return receives(port); }

    void unplugAndReplug()
    {
        synth.setInputs({});
        synth.setInputs({ port });
    }

    const juce::String port = support::synthPort;
    sim::SimulatedSynth synth;
    std::unique_ptr<MidiPorts> ports = synth.makePorts();
    CountingCallback callback;
    std::unique_ptr<MidiOutputPort> output;
    // Declared after callback and ports, so it is destroyed before them.
    std::unique_ptr<MidiInputPort> input;
};
}

TEST_F(OpenInput, NeverReceivesAgainOnceItsPortWentEvenWhenAPortOfThatIdentifierReturns)
{
    const auto identifier = identifierOf(0);
    ASSERT_TRUE(receives());
    ASSERT_TRUE(input->isConnected());

    // The port leaves the listing and comes back under the same identifier, yet the old input
    // stays cut off.
    unplugAndReplug();
    EXPECT_EQ(identifierOf(0), identifier);
    EXPECT_FALSE(input->isConnected());
    EXPECT_FALSE(receives());

    auto fresh = open(identifier);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->isConnected());
    EXPECT_TRUE(receives()) << "an input opened on the port that came back";
    // The old input still counts as open on the port though it receives nothing; dropping the
    // fresh one then makes it read as disconnected again.
    EXPECT_EQ(synth.inputsOpenNow(port), 2);
    EXPECT_TRUE(input->isConnected()) << "the sequencer answers per port, as for the real one";
    fresh = nullptr;
    EXPECT_FALSE(input->isConnected());
}

TEST_F(OpenInput, KeepsItsConnectionWhileItsPortStaysListed)
{
    synth.setInputs({ "Other", port });
    synth.setInputs({ port, "Another" });
    EXPECT_TRUE(input->isConnected());
    EXPECT_TRUE(receives());
}

TEST_F(OpenInput, NoCallbackRunsOnceItIsDestroyed)
{
    input = nullptr;
    EXPECT_FALSE(receives());
    EXPECT_EQ(synth.inputsOpenNow(port), 0);
    EXPECT_EQ(open("no-such-port"), nullptr);
}

TEST_F(OpenInput, PortsOfOneNameAreToldApartByIdentifier)
{
    synth.setInputDevices({ juce::MidiDeviceInfo(port, "20-0"), juce::MidiDeviceInfo(port, "24-0") });
    input = open("24-0");
    EXPECT_TRUE(receives("24-0"));
    EXPECT_FALSE(receives("20-0"));
    EXPECT_EQ(synth.inputsOpenNow("20-0"), 0);
}

// closeFirst closes the fixture's input, runs inBetween, then opens the next; otherwise the next
// opens while the old one is still open. heard is whether the next input is read.
struct ThreadCase
{
    const char* name;
    // What happens between the last input's close and the next open.
    std::function<void(OpenInput&)> inBetween;
    bool closeFirst, heard;
};

void PrintTo(const ThreadCase& c, std::ostream* os) { *os << c.name; }

class SharedInputThread : public OpenInput, public ::testing::WithParamInterface<ThreadCase> {};

// JUCE's shared input thread as MidiInputKeeper.h tells it: an input started
// while the thread stops is never read.
TEST_P(SharedInputThread, AStartWhileTheThreadStopsIsLost)
{
    const auto& c = GetParam();
    const auto identifier = identifierOf(0);
    std::unique_ptr<MidiInputPort> next;
    if (c.closeFirst)
    {
        input = nullptr;
        c.inBetween(*this);
        next = open(identifier);
    }
    else
    {
        next = open(identifier);
        input = nullptr;
    }

    EXPECT_EQ(receives(), c.heard);
    EXPECT_EQ(synth.inputThreadReads(), c.heard);
    // A start lost while the thread stopped is not picked up after 150 ms either.
    juce::Thread::sleep(150);
    EXPECT_EQ(receives(), c.heard) << "no later start is made for it";

    next = nullptr;
    synth.waitForInputThreadToStop();
    next = open(identifier);
    EXPECT_TRUE(receives()) << "once every input stopped and the thread ended, a start starts it";
}

// Only an immediate close and reopen with the output still held loses the start; waiting for the
// thread to end, or dropping the held output first, lets the next input be heard.
INSTANTIATE_TEST_SUITE_P(SimulatedSynth, SharedInputThread, ::testing::Values(
    ThreadCase { "openedBeforeTheOldOneCloses", {}, false, true },
    ThreadCase { "closedAndOpenedAtOnce", [](OpenInput&) {}, true, false },
    ThreadCase { "openedOnceTheThreadHasEnded", [](OpenInput& t) { t.synth.waitForInputThreadToStop(); }, true, true },
    ThreadCase { "closedAndOpenedAtOnceWithNoPortHeld", [](OpenInput& t) { t.output = nullptr; }, true, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SimulatedSynthOutput, AnOutputOpenedBeforeItsPortWentReachesNothing)
{
    sim::SimulatedSynth synth;
    synth.setOutputs({ support::synthPort });
    auto ports = synth.makePorts();
    auto early = ports->openOutput(synth.identifierOf(support::synthPort));
    early->sendMessageNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    ASSERT_EQ(synth.sentMessages().size(), 1u);

    synth.setOutputs({});
    synth.setOutputs({ support::synthPort });
    early->sendMessageNow(juce::MidiMessage::noteOn(1, 61, (juce::uint8) 100));
    EXPECT_EQ(synth.sentMessages().size(), 1u);

    // The temporary output is made and destroyed within this statement; note 62 shows the second
    // recorded message is its own.
    ports->openOutput(synth.identifierOf(support::synthPort))->sendMessageNow(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100));
    ASSERT_EQ(synth.sentMessages().size(), 2u);
    EXPECT_EQ(synth.sentMessages()[1].message.getNoteNumber(), 62);
}
