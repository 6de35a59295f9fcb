#pragma once

#include "shell/AlsaConnections.h"
#include "shell/MidiPorts.h"

#include <map>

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
    void disableMidiInput(const juce::String& name) override;
    bool isMidiInputConnected(const juce::String& name) override;
    void addMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    void removeMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(int index) override;

private:
    juce::String listedOrEnabledIdentifier(const juce::String& name) const;

    juce::AudioDeviceManager deviceManager;
    // The identifier each input was enabled under, by name: once its port has
    // gone, the name is no longer listed, yet the input is still open.
    std::map<juce::String, juce::String> enabledIdentifiers;
    AlsaConnections connections;

    JUCE_DECLARE_NON_COPYABLE(SystemMidiPorts)
};
