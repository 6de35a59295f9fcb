#include "shell/SystemMidiPorts.h"

#include "shell/AlsaSilencer.h"

namespace
{
juce::StringArray namesOf(const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& device : devices)
        names.add(device.name);
    return names;
}

// JUCE addresses inputs by identifier; we address them by name, as they are
// listed at the moment of the call. An unlisted name has no identifier.
juce::String inputIdentifierFor(const juce::String& name)
{
    for (const auto& device : juce::MidiInput::getAvailableDevices())
        if (device.name == name)
            return device.identifier;
    return {};
}

class SystemMidiOutput : public MidiOutputPort
{
public:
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

juce::StringArray SystemMidiPorts::getInputNames()
{
    return namesOf(juce::MidiInput::getAvailableDevices());
}

juce::StringArray SystemMidiPorts::getOutputNames()
{
    return namesOf(juce::MidiOutput::getAvailableDevices());
}

bool SystemMidiPorts::isMidiInputEnabled(const juce::String& name)
{
    const auto identifier = inputIdentifierFor(name);
    return identifier.isNotEmpty() && deviceManager.isMidiInputDeviceEnabled(identifier);
}

void SystemMidiPorts::enableMidiInput(const juce::String& name)
{
    const auto identifier = inputIdentifierFor(name);
    if (identifier.isEmpty())
        return;
    deviceManager.setMidiInputDeviceEnabled(identifier, true);
    if (deviceManager.isMidiInputDeviceEnabled(identifier))
        enabledIdentifiers[name] = identifier;
}

void SystemMidiPorts::disableMidiInput(const juce::String& name)
{
    const auto it = enabledIdentifiers.find(name);
    if (it == enabledIdentifiers.end())
        return;
    deviceManager.setMidiInputDeviceEnabled(it->second, false);
    enabledIdentifiers.erase(it);
}

bool SystemMidiPorts::isMidiInputConnected(const juce::String& name)
{
    const auto identifier = inputIdentifierFor(name);
    if (identifier.isEmpty() || ! deviceManager.isMidiInputDeviceEnabled(identifier))
        return true;
    return connections.processReceivesFrom(identifier);
}

void SystemMidiPorts::addMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    // An empty identifier would register for every input.
    const auto identifier = inputIdentifierFor(name);
    if (identifier.isNotEmpty())
        deviceManager.addMidiInputDeviceCallback(identifier, callback);
}

void SystemMidiPorts::removeMidiInputCallback(const juce::String& name, juce::MidiInputCallback* callback)
{
    const auto identifier = listedOrEnabledIdentifier(name);
    if (identifier.isNotEmpty())
        deviceManager.removeMidiInputDeviceCallback(identifier, callback);
}

juce::String SystemMidiPorts::listedOrEnabledIdentifier(const juce::String& name) const
{
    const auto listed = inputIdentifierFor(name);
    if (listed.isNotEmpty())
        return listed;
    const auto it = enabledIdentifiers.find(name);
    return it != enabledIdentifiers.end() ? it->second : juce::String();
}

std::unique_ptr<MidiOutputPort> SystemMidiPorts::openOutput(int index)
{
    const auto devices = juce::MidiOutput::getAvailableDevices();
    if (! juce::isPositiveAndBelow(index, devices.size()))
        return nullptr;

    if (auto output = juce::MidiOutput::openDevice(devices[index].identifier))
        return std::make_unique<SystemMidiOutput>(std::move(output));
    return nullptr;
}
