#pragma once

#include <juce_core/juce_core.h>

#include <optional>

class RegularFileInputStream;

// One patch of the synthesizer: the bytes of one patch message exactly as they
// arrived or were read from a file, and the bank, slot and name decoded from them.
// Also builds every text and request body of the patch side.
class Patch
{
public:
    static constexpr juce::uint8 sysex_header[3] = { 0x7D, 0x00, 0x7F };

    // Results of parseData, fromRawData and loadFile.
    enum : int { loaded = 0, unreadable = 1, invalid = 2 };

    Patch();
    ~Patch();

    int parseData(juce::MemoryBlock bytes);
    int fromRawData(juce::MemoryBlock bytes);
    // unreadable for anything but a regular file; invalid, unread, for one above 1 MiB.
    int loadFile(juce::String fullPathName);
    // What loadFile does once the file is open; unreadable as well when a read fails or
    // the file shrinks meanwhile.
    int loadOpenedFile(RegularFileInputStream& stream);

    // Lowest offset at which sysex_header lies wholly inside the bytes, or -1.
    static int headerOffset(const juce::MemoryBlock& bytes);

    static juce::String bankLetter(int bank);
    static juce::String slotText(int slot);
    static juce::String fileName(int bank, int slot, const juce::String& name);

    // A name pair holds one byte: U+0020 to U+00FF.
    static bool nameCanHold(juce::juce_wchar character);

    // SysEx bodies, without the F0 and F7 that createSysExMessage adds.
    // bankIndex is the bank letter's hexadecimal value less 10; only the low
    // 8 bits of 0x50 + bankIndex and of slot are sent.
    static juce::MemoryBlock patchRequestBody(int bankIndex, int slot);
    static juce::MemoryBlock dumpAllRequestBody();

    // Whether the stored bytes, as the boxes' edits have left them, are a patch that
    // loadFile would load: an emptied bank box leaves a command byte it refuses.
    bool wouldLoad() const;

    // What goes between F0 and F7 when the stored patch is sent: its bytes but the
    // first and the last. Nothing when they are not a patch that would load, or when
    // one of them is 0x80 or more: a status byte ends the message on the wire and goes
    // out as other MIDI, or starts another message.
    std::optional<juce::MemoryBlock> sysexBody() const;

    // In-place edits of the stored message where the parser read the command
    // byte, the slot and the name pairs: bytes 4, 5 and 6 to 37 of a message
    // that begins with F0. They change neither its size nor bank, slot and name.
    void writeCommandByte(int value);
    void writeSlotByte(int value);
    void writeNameBytes(const juce::String& text);

    juce::MemoryBlock data;
    juce::uint8 bank = 0;
    juce::uint8 slot = 0;
    juce::String name;

private:
    int editOffset() const;
    void writeByte(int offset, int value);
};
