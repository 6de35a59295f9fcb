#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// An open MIDI output whose one job is to send.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;
    virtual void sendMessageNow(const juce::MidiMessage& message) = 0;
};

// A started MIDI input. Its messages go to the callback it was opened with
// until it is destroyed; once the destructor has returned, no call is running.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    // Whether this process still receives from the port the input was opened on.
    // The sequencer answers per port, not per input: while any input of this
    // process is connected to that port, every input opened on it reads true,
    // even one opened before the port went away and came back, which never
    // receives again. True when it can't be told.
    virtual bool isConnected() = 0;
};

// The operating system's MIDI ports: the lists in list order, each port named
// and identified by JUCE's identifier, and opened by that identifier, so that
// the port opened is the one a listing found even when the lists have changed
// since. Several inputs may be open on one port at once.
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getOutputs() = 0;

    // Opens and starts the input of that identifier, without active-sensing
    // messages; nullptr when it is not listed or can't be opened.
    virtual std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                                     juce::MidiInputCallback& callback) = 0;
    // The output of that identifier, or nullptr when it is not listed or can't be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) = 0;
};
