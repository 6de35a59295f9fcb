/*
 * Keeps the input chosen by the latest scan open and closes inputs that have left the listing or
 * report no connection. openInputs maps identifiers to open ports; listenTo runs once per scan
 * with that scan's listing and chosen position. Ports to close are moved into a local list and
 * destroyed only as listenTo returns, after any replacement has been opened.
 */
#include "shell/MidiInputKeeper.h"

#include <vector>

namespace
{
// Compares identifiers only, so a port listed under a new name but the same identifier still
// counts as listed.
bool isListed(const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::String& identifier)
{
    for (const auto& input : inputs)
        if (input.identifier == identifier)
            return true;
    return false;
}
}

MidiInputKeeper::MidiInputKeeper(MidiPorts& p, juce::MidiInputCallback& c) : ports(p), callback(c) {}

MidiInputKeeper::~MidiInputKeeper() = default;

void MidiInputKeeper::listenTo(const juce::Array<juce::MidiDeviceInfo>& inputs, int index)
{
    // Closed only on leaving, once whatever replaces them has started.
    std::vector<std::unique_ptr<MidiInputPort>> retired;
    const auto retire = [&](const juce::String& identifier)
    {
        const auto it = openInputs.find(identifier);
        if (it == openInputs.end())
            return;
        retired.push_back(std::move(it->second));
        openInputs.erase(it);
    };

    // Listed, and just found connected or opened anew: not asked again.
    juce::String wanted;
    if (juce::isPositiveAndBelow(index, inputs.size()))
    {
        wanted = inputs.getReference(index).identifier;
        const auto it = openInputs.find(wanted);
        if (it == openInputs.end() || ! it->second->isConnected())
        {
            retire(wanted);
            if (juce::isPositiveAndBelow(lastInputIndex, inputs.size()))
                retire(inputs.getReference(lastInputIndex).identifier);
            if (auto input = ports.openInput(wanted, callback))
                openInputs[wanted] = std::move(input);
            lastInputIndex = index;
        }
    }

    juce::StringArray dead;
    for (const auto& [identifier, input] : openInputs)
        if (identifier != wanted && ! (isListed(inputs, identifier) && input->isConnected()))
            dead.add(identifier);
    for (const auto& identifier : dead)
        retire(identifier);
}
