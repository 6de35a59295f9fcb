#pragma once

#include "shell/MidiPorts.h"

#include <map>
#include <memory>

// Owns the MIDI inputs the main component listens to, by JUCE's identifier (two
// synthesizers of one model list the same name), and keeps the one in use heard.
//
// JUCE runs every ALSA input on one shared thread. When the last started input
// stops, that thread is only asked to stop and notices within its 100 ms poll;
// an input started before it has ended starts no thread, and nothing reads the
// sequencer again. So an input is always opened before any is closed, and a
// lost input is replaced by a new one on the same port rather than closed and
// opened again. That is the one account of this thread; the simulated ports and
// the tests that lean on it point here.
//
// Calls must come about 100 ms apart or more (the one-second detection tick
// gives that): the input a call closes may be the last started one, and a call
// right behind it that has to open an input, say because the port went and
// came back in between, would start it while the thread is still stopping.
class MidiInputKeeper
{
public:
    MidiInputKeeper(MidiPorts& ports, juce::MidiInputCallback& callback);
    ~MidiInputKeeper();

    // Listens to the input at that position of the given listing, or to none for
    // a position outside it; the listing is the caller's, made just before, so
    // that the input opened is the one the caller found. An input already open
    // and connected is left as it is. When another has to be opened, the input
    // at the position remembered from the last opening stops being listened to;
    // an input listed anywhere else keeps its messages coming. Inputs whose port
    // is no longer listed, or that lost their connection, are closed.
    void listenTo(const juce::Array<juce::MidiDeviceInfo>& inputs, int index);

private:
    MidiPorts& ports;
    juce::MidiInputCallback& callback;
    std::map<juce::String, std::unique_ptr<MidiInputPort>> openInputs;
    // Where, in the input list of that moment, the input last opened stood.
    int lastInputIndex = 0;

    JUCE_DECLARE_NON_COPYABLE(MidiInputKeeper)
};
