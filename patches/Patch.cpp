#include "patches/Patch.h"

#include "shell/RegularFileInputStream.h"

#include <cstdint>

namespace
{
constexpr size_t minimumMessageSize = 38;

// Far more than any patch message; a larger file is not read.
constexpr size_t largestPatchFile = 1 << 20;

// Name pairs are read from the first 38 bytes only, the least a message holds,
// so a header further in leaves room for fewer pairs instead of reading past the end.
constexpr int lastNamePairOffset = 36;

enum class FileRead { done, failed, tooLarge };

// Reads a regular file of at most largestPatchFile bytes whole.
FileRead readPatchFile(RegularFileInputStream& stream, juce::MemoryBlock& bytes)
{
    if (! stream.openedOk())
        return FileRead::failed;

    const auto size = stream.getTotalLength();

    if ((std::uint64_t) size > largestPatchFile)
        return FileRead::tooLarge;

    juce::MemoryBlock buffer((size_t) size);

    // A file that shrank since it was opened, or that failed to read, is not the file that
    // was chosen; the stream reads all of it unless one of those comes first, and says so.
    stream.read(buffer.getData(), (int) size);
    if (stream.getStatus().failed())
        return FileRead::failed;

    bytes = std::move(buffer);
    return FileRead::done;
}
}

Patch::Patch() : data(minimumMessageSize, true) {}

Patch::~Patch() = default;

int Patch::headerOffset(const juce::MemoryBlock& bytes)
{
    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    const auto n = bytes.getSize();

    for (size_t p = 0; p + 3 <= n; ++p)
        if (b[p] == sysex_header[0] && b[p + 1] == sysex_header[1] && b[p + 2] == sysex_header[2])
            return (int) p;

    return -1;
}

int Patch::parseData(juce::MemoryBlock bytes)
{
    const auto p = headerOffset(bytes);

    if (p < 0)
        return invalid;

    const auto n = bytes.getSize();

    if (n < minimumMessageSize || n < (size_t) p + 5)
        return invalid;

    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    const auto command = b[p + 3];

    if ((command & 0x40) == 0)
        return invalid;

    const auto newSlot = b[p + 4];
    juce::String newName;

    for (int k = p + 5; k <= lastNamePairOffset; k += 2)
    {
        const auto high = b[k];
        const auto low = b[k + 1];

        // 0x08 to 0x0F is how the name box writes a character from U+0080 up;
        // bytes from 0x80 up can only come from a file and pass the same way.
        if ((juce::int8) high > 0x0F)
            return invalid;

        const auto code = (juce::juce_wchar) ((high & 0x0F) * 16 + (low & 0x0F));

        if (code != 0)
            newName += juce::String::charToString(code);
    }

    bank = (juce::uint8) (command & 0x0F);
    slot = newSlot;
    name = newName.trimCharactersAtEnd(" ");
    data = std::move(bytes);
    return loaded;
}

int Patch::fromRawData(juce::MemoryBlock bytes)
{
    return parseData(std::move(bytes));
}

int Patch::loadFile(juce::String fullPathName)
{
    // getChildFile takes an absolute path as it is and keeps a relative one from
    // tripping the File constructor's assertion.
    RegularFileInputStream stream(juce::File::getCurrentWorkingDirectory().getChildFile(fullPathName));
    return loadOpenedFile(stream);
}

int Patch::loadOpenedFile(RegularFileInputStream& stream)
{
    juce::MemoryBlock bytes;

    switch (readPatchFile(stream, bytes))
    {
        case FileRead::done:     return parseData(std::move(bytes));
        case FileRead::tooLarge: return invalid;
        case FileRead::failed:   break;
    }

    return unreadable;
}

bool Patch::wouldLoad() const
{
    return Patch().parseData(data) == loaded;
}

std::optional<juce::MemoryBlock> Patch::sysexBody() const
{
    if (! wouldLoad())
        return std::nullopt;

    const auto* first = static_cast<const juce::uint8*>(data.getData()) + 1;
    const auto size = data.getSize() - 2;

    for (size_t i = 0; i < size; ++i)
        if (first[i] >= 0x80)
            return std::nullopt;

    return juce::MemoryBlock(first, size);
}

int Patch::editOffset() const
{
    // Until a message is accepted the 38 zero bytes have no header; edits then
    // go where a message that begins with F0 holds its fields.
    const auto p = headerOffset(data);
    return p < 0 ? 1 : p;
}

void Patch::writeByte(int offset, int value)
{
    if (offset >= 0 && (size_t) offset < data.getSize())
        static_cast<juce::uint8*>(data.getData())[offset] = (juce::uint8) (value & 0xFF);
}

void Patch::writeCommandByte(int value)
{
    writeByte(editOffset() + 3, value);
}

void Patch::writeSlotByte(int value)
{
    writeByte(editOffset() + 4, value);
}

void Patch::writeNameBytes(const juce::String& text)
{
    const auto padded = text.paddedRight(' ', 16);
    int k = editOffset() + 5;

    for (int i = 0; i < 16 && k <= lastNamePairOffset; ++i, k += 2)
    {
        const auto c = (int) (padded[i] & 0xFF);
        writeByte(k, c >> 4);
        writeByte(k + 1, c & 0x0F);
    }
}

juce::String Patch::bankLetter(int bank)
{
    return juce::String::toHexString(bank + 10).toUpperCase();
}

juce::String Patch::slotText(int slot)
{
    return juce::String(slot).paddedLeft('0', 2);
}

juce::String Patch::fileName(int bank, int slot, const juce::String& name)
{
    // Names come from the synthesizer; control characters in a file name trip up
    // terminals, scripts and other systems' file managers, so they go too.
    juce::String printable;
    for (auto c : name)
        if (c >= 0x20 && c != 0x7F && ! (c >= 0x80 && c < 0xA0))
            printable += juce::String::charToString(c);

    return juce::File::createLegalFileName(bankLetter(bank) + slotText(slot) + " " + printable + ".syx");
}

bool Patch::nameCanHold(juce::juce_wchar character)
{
    return character >= 0x20 && character <= 0xFF;
}

juce::MemoryBlock Patch::patchRequestBody(int bankIndex, int slot)
{
    const juce::uint8 body[] = { sysex_header[0], sysex_header[1], sysex_header[2],
                                 (juce::uint8) ((0x50 + bankIndex) & 0xFF), (juce::uint8) (slot & 0xFF) };
    return juce::MemoryBlock(body, sizeof(body));
}

juce::MemoryBlock Patch::dumpAllRequestBody()
{
    const juce::uint8 body[] = { sysex_header[0], sysex_header[1], sysex_header[2], 0x5F, 0x7F };
    return juce::MemoryBlock(body, sizeof(body));
}
