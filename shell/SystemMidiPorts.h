#pragma once

#include "shell/AlsaConnections.h"
#include "shell/MidiPorts.h"

// The real MIDI ports, through JUCE's MidiInput and MidiOutput. Inputs are
// opened directly rather than through a device manager, which holds one input
// per identifier: an input whose port went and came back must be opened anew
// while the dead one is still started (see MidiInputKeeper).
class SystemMidiPorts : public MidiPorts
{
public:
    SystemMidiPorts();

    juce::Array<juce::MidiDeviceInfo> getInputs() override;
    juce::Array<juce::MidiDeviceInfo> getOutputs() override;
    std::unique_ptr<MidiInputPort> openInput(const juce::String& identifier,
                                             juce::MidiInputCallback& callback) override;
    std::unique_ptr<MidiOutputPort> openOutput(const juce::String& identifier) override;

private:
    AlsaConnections connections;

    JUCE_DECLARE_NON_COPYABLE(SystemMidiPorts)
};
