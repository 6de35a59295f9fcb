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
    // False once the port it was opened on went away, even if a port of the same
    // identifier has come back: such an input never receives again. True when
    // that can't be told.
    virtual bool isConnected() = 0;
};

// The operating system's MIDI ports: the lists in list order (a position is a
// port's index), inputs opened by JUCE's identifier, outputs by position.
// Several inputs may be open on one port at once.
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getInputs() = 0;
    virtual juce::StringArray getOutputNames() = 0;

    // Opens and starts the input of that identifier, without active-sensing
    // messages; nullptr when it is not listed or can't be opened.
    virtual std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                                     juce::MidiInputCallback& callback) = 0;
    // The output at that position of the output list, or nullptr when it can't be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput(int index) = 0;
};
