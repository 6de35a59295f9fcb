#pragma once

#include "shell/MidiPorts.h"

// The real MIDI ports, through JUCE's device manager. No audio device is opened:
// the manager serves only to keep inputs open and dispatch to their callbacks.
class SystemMidiPorts : public MidiPorts
{
public:
    SystemMidiPorts();

    juce::StringArray getInputNames() override;
    juce::StringArray getOutputNames() override;
    bool isMidiInputEnabled(const juce::String& name) override;
    void enableMidiInput(const juce::String& name) override;
    void addMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    void removeMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(int index) override;

private:
    juce::AudioDeviceManager deviceManager;

    JUCE_DECLARE_NON_COPYABLE(SystemMidiPorts)
};
