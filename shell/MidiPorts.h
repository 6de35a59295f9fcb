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

// The operating system's MIDI ports as the main component sees them: names in
// list order, enabling inputs, registering input callbacks, opening outputs by
// position. Ports are told apart by name; the list position is the index.
class MidiPorts
{
public:
    virtual ~MidiPorts() = default;

    virtual juce::StringArray getInputNames() = 0;
    virtual juce::StringArray getOutputNames() = 0;

    // Whether an enabled input of that name exists.
    virtual bool isMidiInputEnabled(const juce::String& name) = 0;
    // Opens and starts the input of that name; does nothing when it can't.
    virtual void enableMidiInput(const juce::String& name) = 0;
    // Closes the input enabled here under that name, even when its port is no longer listed.
    virtual void disableMidiInput(const juce::String& name) = 0;
    // False once the enabled input of that name has lost its port's connection:
    // the port went away after the input was opened, even if a port of the same
    // name and identifier has come back. True when that can't be told.
    virtual bool isMidiInputConnected(const juce::String& name) = 0;
    // Registers only if an input of that name is enabled; replaces an earlier registration.
    virtual void addMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) = 0;
    // Also for an input enabled here whose port is no longer listed.
    virtual void removeMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) = 0;

    // The output at that position of the output list, or nullptr when it can't be opened.
    virtual std::unique_ptr<MidiOutputPort> openOutput(int index) = 0;
};
