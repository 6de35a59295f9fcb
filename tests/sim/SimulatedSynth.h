#pragma once

#include "shell/MidiPorts.h"

#include <functional>
#include <memory>
#include <vector>

// A synthesizer that is not there, and the MIDI stack between it and the product
// as ALSA and JUCE 7 make it on Linux:
// - named input and output ports that tests list, unlist and reorder, each with
//   JUCE's identifier ("client-port"); two ports may share a name;
// - a port that leaves its list takes its connections with it: an input or output
//   opened on it carries nothing ever after, even when a port of the same name and
//   identifier is listed again;
// - all inputs are read by JUCE's one shared input thread, which stops as
//   MidiInputKeeper's header tells; it also ends at once when the product holds
//   no port at all (JUCE's ALSA client goes away then);
// - an input is asked whether it is connected the way the sequencer answers:
//   per port, not per input;
// - ports may come and go between two listings, as they do on a real machine;
// - messages from the synthesizer delivered to the open inputs' callbacks from a
//   thread of its own, reassembled from raw packets the way JUCE's inputs do it.
//
// Where a port is named below, a name stands for the identifier it was first
// listed under by setInputs or setOutputs; an identifier stands for itself.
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

    // The port lists in list order; positions are the ports' indices. A name keeps
    // the identifier it was first listed under, as a device that comes back with
    // the same client and port numbers does.
    void setInputs(const juce::StringArray& names);
    void setOutputs(const juce::StringArray& names);
    // The same with the identifiers given, as a device that returns under new
    // client numbers, or two devices of one name, have them.
    void setInputDevices(const juce::Array<juce::MidiDeviceInfo>& devices);
    void setOutputDevices(const juce::Array<juce::MidiDeviceInfo>& devices);
    void setOutputOpenFails(const juce::String& port, bool fails);
    // The identifier a port stands for.
    juce::String identifierOf(const juce::String& port) const;
    void setInputOpenFails(const juce::String& port, bool fails);

    // What the product is given in place of the system's ports.
    std::unique_ptr<MidiPorts> makePorts();

    // How often the product listed the inputs and the outputs: with no port
    // held, each listing makes and drops a sequencer client on a real machine.
    int inputListings() const;
    int outputListings() const;
    // Runs the change once, right after the next listing of that kind has been
    // answered: a port that comes or goes between a listing and what follows it.
    enum class Listing { inputs, outputs };
    void afterNextListing(Listing kind, std::function<void()> change);

    // Replies to a message sent on any output: the raw bytes of each reply are
    // delivered on the reply input, one packet per reply.
    using Responder = std::function<std::vector<juce::MemoryBlock>(const juce::MidiMessage& received)>;
    void setResponder(Responder responder, const juce::String& replyInput);

    // Sends raw bytes to the product on an input, split into the given packets.
    void sendFromSynth(const juce::String& input, const std::vector<std::vector<juce::uint8>>& packets);
    // Blocks until everything queued so far has been handed to the callbacks.
    void waitUntilDelivered();
    // Blocks until an input thread asked to stop has ended, as it has by the
    // next detection tick, a second later.
    void waitForInputThreadToStop();

    std::vector<SentMessage> sentMessages() const;
    void clearSentMessages();
    int outputOpens(const juce::String& port) const;
    int outputsOpenNow(const juce::String& port) const;
    int inputOpens(const juce::String& port) const;
    // Inputs the product holds open on that port, whether or not they still receive.
    int inputsOpenNow(const juce::String& port) const;
    // Whether the shared input thread runs and reads: not while no input is
    // started, nor while it stops, nor after a start was lost to it.
    bool inputThreadReads() const;

    struct State;

private:
    std::shared_ptr<State> state;
};
}
