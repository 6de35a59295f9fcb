/*
 * Builds and reads patch protocol messages as byte vectors and answers them from a patch memory.
 * PatchStore and each responder it hands out share one Memory, so store and setDump calls made
 * after the responder is installed still change its answers.
 */
#include "tests/sim/PatchStore.h"

namespace sim
{
namespace
{
const Bytes header = { 0x7D, 0x00, 0x7F };
}

// a is taken by value and b is appended, so chains such as head + pairs + tail leave their
// operands untouched.
Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes bytesOf(const juce::MemoryBlock& block)
{
    const auto* p = static_cast<const juce::uint8*>(block.getData());
    return Bytes(p, p + block.getSize());
}

Bytes bytesOf(const juce::MidiMessage& message)
{
    const auto* p = message.getRawData();
    return Bytes(p, p + message.getRawDataSize());
}

juce::MemoryBlock blockOf(const Bytes& bytes)
{
    return juce::MemoryBlock(bytes.data(), bytes.size());
}

Bytes namePairs(const juce::String& name)
{
    Bytes out;
    for (int i = 0; i < 16; ++i)
    {
        // Places past the name become spaces, and each character keeps only its low eight bits; P
        // (0x50) becomes 05 00.
        const auto c = (juce::uint8) ((i < name.length() ? name[i] : ' ') & 0xFF);
        out.push_back((juce::uint8) (c >> 4));
        out.push_back((juce::uint8) (c & 0x0F));
    }
    return out;
}

Bytes patchMessage(int bank, int slot, const juce::String& name, const Bytes& parameters)
{
    return Bytes { 0xF0 } + header + Bytes { (juce::uint8) (0x40 + bank), (juce::uint8) slot } + namePairs(name)
           + parameters + Bytes { 0xF7 };
}

Bytes patchRequest(int bank, int slot)
{
    return Bytes { 0xF0 } + header + Bytes { (juce::uint8) (0x50 + bank), (juce::uint8) slot, 0xF7 };
}

Bytes dumpAllRequest()
{
    return Bytes { 0xF0 } + header + Bytes { 0x5F, 0x7F, 0xF7 };
}

PatchStore::PatchStore() : memory(std::make_shared<Memory>()) {}

void PatchStore::store(int bank, int slot, const Bytes& message)
{
    std::lock_guard<std::mutex> l(memory->mutex);
    memory->patches[{ bank, slot }] = message;
}

void PatchStore::setDump(const std::vector<Bytes>& messages)
{
    std::lock_guard<std::mutex> l(memory->mutex);
    memory->dump = messages;
    memory->dumpSet = true;
}

SimulatedSynth::Responder PatchStore::responder() const
{
    return [memory = memory](const juce::MidiMessage& received) {
        std::vector<juce::MemoryBlock> replies;
        const auto bytes = bytesOf(received);
        std::lock_guard<std::mutex> l(memory->mutex);

        // A message counts as ours only if it has at least seven bytes, starts with F0 and the
        // header, and ends with F7; its command is the high four bits of byte 4.
        const bool ours = bytes.size() >= 7 && bytes[0] == 0xF0 && Bytes(bytes.begin() + 1, bytes.begin() + 4) == header
                          && bytes.back() == 0xF7;
        const auto command = ours ? bytes[4] & 0xF0 : 0;

        // With no dump set, map order answers in bank then slot order.
        if (bytes == dumpAllRequest())
        {
            if (memory->dumpSet)
                for (const auto& m : memory->dump)
                    replies.push_back(blockOf(m));
            else
                for (const auto& stored : memory->patches)
                    replies.push_back(blockOf(stored.second));
        }
        else if (ours && bytes.size() == 7 && command == 0x50)
        {
            const auto found = memory->patches.find({ bytes[4] & 0x0F, bytes[5] });
            if (found != memory->patches.end())
                replies.push_back(blockOf(found->second));
        }
        else if (ours && bytes.size() >= 39 && command == 0x40)
        {
            memory->patches[{ bytes[4] & 0x0F, bytes[5] }] = bytes;
        }

        return replies;
    };
}
}
