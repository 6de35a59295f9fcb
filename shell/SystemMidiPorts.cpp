/*
 * Implements MidiPorts over JUCE's MidiInput and MidiOutput. Each opened input owns an
 * ActiveSenseFilter that stands between JUCE and the caller's callback, and the input is started
 * at once. Its connection question goes, by the input's identifier, to the AlsaConnections the
 * ports own. Outputs are only wrapped to send. Construction first calls silenceAlsaErrors.
 */
#include "shell/SystemMidiPorts.h"

#include "shell/AlsaSilencer.h"

namespace
{
// Passes everything on but active sensing, which a device manager would drop too.
class ActiveSenseFilter : public juce::MidiInputCallback
{
public:
    explicit ActiveSenseFilter(juce::MidiInputCallback& target) : target(target) {}

    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        // Only complete messages are checked here; partial sysex passes through unchanged.
        if (! message.isActiveSense())
            target.handleIncomingMidiMessage(source, message);
    }

    void handlePartialSysexMessage(juce::MidiInput* source, const juce::uint8* data, int size, double time) override
    {
        target.handlePartialSysexMessage(source, data, size, time);
    }

private:
    juce::MidiInputCallback& target;
};

class SystemMidiInput : public MidiInputPort
{
public:
    SystemMidiInput(const juce::String& identifier, juce::MidiInputCallback& callback, AlsaConnections& connections)
        : identifier(identifier), filter(callback), connections(connections),
          input(juce::MidiInput::openDevice(identifier, &filter))
    {
        // A failed open leaves input null and nothing started; openInput sees that through isOpen
        // and returns nullptr.
        if (input != nullptr)
            input->start();
    }

    bool isOpen() const { return input != nullptr; }
    bool isConnected() override { return connections.processReceivesFrom(identifier); }

private:
    const juce::String identifier;
    ActiveSenseFilter filter;
    AlsaConnections& connections;
    // Last, so it goes first: JUCE deletes an input's port under the lock its
    // input thread calls back under, so no call into the filter outlives it.
    std::unique_ptr<juce::MidiInput> input;
};

class SystemMidiOutput : public MidiOutputPort
{
public:
    // Made only from an output that openDevice returned, so output is never null here.
    explicit SystemMidiOutput(std::unique_ptr<juce::MidiOutput> output) : output(std::move(output)) {}
    void sendMessageNow(const juce::MidiMessage& message) override { output->sendMessageNow(message); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};
}

SystemMidiPorts::SystemMidiPorts()
{
    silenceAlsaErrors();
}

juce::Array<juce::MidiDeviceInfo> SystemMidiPorts::getInputs()
{
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> SystemMidiPorts::getOutputs()
{
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> SystemMidiPorts::openInput(const juce::String& identifier,
                                                          juce::MidiInputCallback& callback)
{
    // The filter's address goes to JUCE in the constructor, so the object lives on the heap, where
    // returning the pointer leaves that address unchanged.
    auto input = std::make_unique<SystemMidiInput>(identifier, callback, connections);
    if (! input->isOpen())
        return nullptr;
    return input;
}

std::unique_ptr<MidiOutputPort> SystemMidiPorts::openOutput(const juce::String& identifier)
{
    if (auto output = juce::MidiOutput::openDevice(identifier))
        return std::make_unique<SystemMidiOutput>(std::move(output));
    return nullptr;
}
