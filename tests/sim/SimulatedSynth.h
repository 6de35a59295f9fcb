#pragma once

#include "shell/MidiPorts.h"

#include <functional>
#include <memory>
#include <vector>

// A synthesizer that is not there: named MIDI input and output ports that tests
// add, remove and reorder; a record of every message that reached it on an
// output; outputs that can refuse to open; and messages from the synthesizer
// delivered through the registered input callbacks from a thread of its own,
// reassembled from raw packets the way JUCE's MIDI inputs do it. Ports come and
// go as ALSA's do: an input or output opened on a port that has since gone
// carries nothing, even when a port of the same name and identifier is listed again.
namespace sim
{
struct SentMessage
{
    juce::String outputName;
    juce::MidiMessage message;
    double secondsSinceStart;
};

class SimulatedSynth
{
public:
    SimulatedSynth();
    ~SimulatedSynth();

    // The port lists in list order; positions are the ports' indices. A name that
    // leaves its list takes its port away; one that joins brings a new port.
    void setInputs(const juce::StringArray& names);
    void setOutputs(const juce::StringArray& names);
    void setOutputOpenFails(const juce::String& name, bool fails);
    void setInputOpenFails(const juce::String& name, bool fails);

    // What the product is given in place of the system's ports.
    std::unique_ptr<MidiPorts> makePorts();

    // Replies to a message sent on any output: the raw bytes of each reply are
    // delivered on the reply input, one packet per reply.
    using Responder = std::function<std::vector<juce::MemoryBlock>(const juce::MidiMessage& received)>;
    void setResponder(Responder responder, const juce::String& replyInput);

    // Sends raw bytes to the product on an input, split into the given packets.
    void sendFromSynth(const juce::String& inputName, const std::vector<std::vector<juce::uint8>>& packets);
    // Blocks until everything queued so far has been handed to the callbacks.
    void waitUntilDelivered();

    std::vector<SentMessage> sentMessages() const;
    void clearSentMessages();
    int outputOpens(const juce::String& name) const;
    int outputsOpenNow(const juce::String& name) const;
    int inputEnables(const juce::String& name) const;
    // Whether the product holds that input open, whether or not it still receives.
    bool isInputEnabled(const juce::String& name) const;
    // How many callbacks are registered for that input.
    int registrations(const juce::String& name) const;

    struct State;

private:
    std::shared_ptr<State> state;
};
}
