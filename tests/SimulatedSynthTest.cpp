#include "tests/sim/SimulatedSynth.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <atomic>

// The simulated ports must fail the way ALSA's do behind JUCE 7, or the tests
// that lean on them prove nothing about a synthesizer that is unplugged.
namespace
{
struct CountingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage&) override { ++received; }
    std::atomic<int> received { 0 };
};

struct OpenInput : ::testing::Test
{
    OpenInput()
    {
        synth.setInputs({ port });
        ports->enableMidiInput(port);
        ports->addMidiInputCallback(port, &callback);
    }

    bool receives()
    {
        const int before = callback.received;
        synth.sendFromSynth(port, { { 0x90, 0x3C, 0x64 } });
        synth.waitUntilDelivered();
        return callback.received > before;
    }

    void unplugAndReplug()
    {
        synth.setInputs({});
        synth.setInputs({ port });
    }

    const juce::String port = sim::synthPort;
    sim::SimulatedSynth synth;
    std::unique_ptr<MidiPorts> ports = synth.makePorts();
    CountingCallback callback;
};
}

TEST_F(OpenInput, NeverReceivesAgainOnceItsPortWentEvenWhenAPortOfThatNameReturns)
{
    ASSERT_TRUE(receives());
    ASSERT_TRUE(ports->isMidiInputConnected(port));

    unplugAndReplug();
    EXPECT_TRUE(ports->isMidiInputEnabled(port)) << "the device manager still holds the input of that identifier";
    EXPECT_FALSE(ports->isMidiInputConnected(port));
    EXPECT_FALSE(receives());

    ports->enableMidiInput(port);
    ports->addMidiInputCallback(port, &callback);
    EXPECT_EQ(synth.inputEnables(port), 1) << "enabling what counts as enabled does nothing";
    EXPECT_FALSE(receives()) << "nor does registering again";
}

TEST_F(OpenInput, ReceivesAgainWhenClosedAndOpenedAnew)
{
    unplugAndReplug();
    ports->disableMidiInput(port);
    EXPECT_FALSE(ports->isMidiInputEnabled(port));
    ports->enableMidiInput(port);

    EXPECT_TRUE(ports->isMidiInputConnected(port));
    EXPECT_TRUE(receives()) << "a registration is by identifier and outlives the input, as in JUCE";
}

TEST_F(OpenInput, KeepsItsConnectionWhileItsPortStaysListed)
{
    synth.setInputs({ "Other", port });
    synth.setInputs({ port, "Another" });
    EXPECT_TRUE(ports->isMidiInputConnected(port));
    EXPECT_TRUE(receives());
}

TEST_F(OpenInput, CanBeClosedAfterItsPortWent)
{
    synth.setInputs({});
    EXPECT_FALSE(ports->isMidiInputEnabled(port)) << "an unlisted name has no identifier to ask about";
    EXPECT_TRUE(synth.isInputEnabled(port));

    ports->removeMidiInputCallback(port, &callback);
    ports->disableMidiInput(port);
    EXPECT_FALSE(synth.isInputEnabled(port));
    EXPECT_EQ(synth.registrations(port), 0);
}

TEST(SimulatedSynthOutput, AnOutputOpenedBeforeItsPortWentReachesNothing)
{
    sim::SimulatedSynth synth;
    synth.setOutputs({ sim::synthPort });
    auto ports = synth.makePorts();
    auto early = ports->openOutput(0);
    early->sendMessageNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    ASSERT_EQ(synth.sentMessages().size(), 1u);

    synth.setOutputs({});
    synth.setOutputs({ sim::synthPort });
    early->sendMessageNow(juce::MidiMessage::noteOn(1, 61, (juce::uint8) 100));
    EXPECT_EQ(synth.sentMessages().size(), 1u);

    ports->openOutput(0)->sendMessageNow(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 100));
    ASSERT_EQ(synth.sentMessages().size(), 2u);
    EXPECT_EQ(synth.sentMessages()[1].message.getNoteNumber(), 62);
}
