#pragma once

#include "tests/sim/SimulatedSynth.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

// The patch side of the synthesizer, written from the protocol and apart from
// the product's own patch code: the messages it sends and understands, and a
// patch memory that answers patch and dump-all requests and keeps every patch
// message sent to it under its bank and slot, bytes unchanged.
namespace sim
{
using Bytes = std::vector<juce::uint8>;

Bytes operator+(Bytes a, const Bytes& b);
Bytes bytesOf(const juce::MemoryBlock& block);
Bytes bytesOf(const juce::MidiMessage& message);
juce::MemoryBlock blockOf(const Bytes& bytes);

// 16 name pairs, high then low four bits of each character, filled with spaces.
Bytes namePairs(const juce::String& name);

// F0 7D 00 7F, 0x40 + bank, slot, name pairs, parameter bytes, F7.
Bytes patchMessage(int bank, int slot, const juce::String& name, const Bytes& parameters = { 0x11, 0x22, 0x33 });
Bytes patchRequest(int bank, int slot);
Bytes dumpAllRequest();

class PatchStore
{
public:
    PatchStore();

    // What a patch request for that bank and slot is answered with.
    void store(int bank, int slot, const Bytes& message);
    // What the dump-all request is answered with, in this order, one packet each.
    // Until this is set, the dump is every patch in memory, in bank and slot order.
    void setDump(const std::vector<Bytes>& messages);

    // For SimulatedSynth::setResponder; anything else sent goes unanswered.
    SimulatedSynth::Responder responder() const;

private:
    struct Memory
    {
        std::mutex mutex;
        std::map<std::pair<int, int>, Bytes> patches;
        std::vector<Bytes> dump;
        bool dumpSet = false;
    };
    std::shared_ptr<Memory> memory;
};
}
