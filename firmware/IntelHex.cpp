#include "firmware/IntelHex.h"

#include "firmware/BoundedLineReader.h"

#include <array>
#include <cstring>
#include <vector>

namespace
{
// The value of each character as a hexadecimal digit, -1 for any other character. Looked up
// rather than worked out with comparisons, which branch unpredictably on random image bytes.
constexpr std::array<juce::int8, 256> hexDigits = []
{
    std::array<juce::int8, 256> values {};
    for (int c = 0; c < 256; ++c)
        values[(size_t) c] = (juce::int8) (c >= '0' && c <= '9' ? c - '0'
                                         : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                         : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
    return values;
}();

// The byte written as the two characters from `at`, or -1 when either is no hexadecimal digit.
int hexByte(std::string_view line, size_t at) noexcept
{
    const int high = hexDigits[(juce::uint8) line[at]], low = hexDigits[(juce::uint8) line[at + 1]];
    return (high | low) < 0 ? -1 : high * 16 + low;
}

// Longer than any record: 1 + 2 + 4 + 2 + 2 x 255 + 2 characters. Nothing past a record's
// checksum matters.
constexpr size_t longestLineKept = 1024;

// The image positions one load has written, a bit each. Load offsets are not used, so a file
// whose records cross a 64 KiB boundary before their next address record would place the
// following records over bytes it wrote already, shifting all that comes after.
class WrittenPositions
{
public:
    // Marks `count` positions from `from` as written; false when any of them already was.
    bool claim(juce::uint32 from, juce::uint32 count)
    {
        for (const juce::uint32 end = from + count; from < end;)
        {
            const juce::uint32 bit = from % 64, bits = juce::jmin(64 - bit, end - from);
            const juce::uint64 mask = (bits == 64 ? ~(juce::uint64) 0 : ((juce::uint64) 1 << bits) - 1) << bit;
            auto& word = words[from / 64];
            if ((word & mask) != 0)
                return false;
            word |= mask;
            from += bits;
        }
        return true;
    }

private:
    std::vector<juce::uint64> words = std::vector<juce::uint64>(IntelHex::imageSize / 64);
};

constexpr int recordData = 0, recordEndOfFile = 1, recordSegmentAddress = 2, recordLinearAddress = 4;

const char* const mainBoardTags[] = { "ObrixMBD", "ObrixMB2" };
const char* const voiceCardTags[] = { "ObrixVox", "ObrixVC2" };
const char* const tags[] = { mainBoardTags[0], voiceCardTags[0], mainBoardTags[1], voiceCardTags[1] };
constexpr juce::uint32 tagLength = 8;
constexpr juce::uint32 tagSearchEnd = IntelHex::imageSize - tagLength; // the last window is not examined

bool hasTagOf(const FirmwareInfo& info, const char* const (&kind)[2])
{
    for (auto* tag : kind)
        if (std::memcmp(info.tag, tag, tagLength) == 0)
            return true;
    return false;
}
}

IntelHex::IntelHex() : maxAddress(0) {}

IntelHex::~IntelHex() = default;

int IntelHex::ImportHexFile(juce::InputStream& stream)
{
    std::memset(image, 0xFF, sizeof(image));
    maxAddress = 0;

    bool dataSeen = false;
    const int readResult = readRecords(stream, dataSeen);
    if (readResult != importOk)
        return readResult;
    if (! dataSeen)
        return importNoAddressInRange;

    firmwareInfo = findTag();
    if (firmwareInfo == nullptr)
        return importNotFirmware;

    crc = computeCrc(firmwareInfo->length);
    return importOk;
}

int IntelHex::readRecords(juce::InputStream& stream, bool& dataSeen)
{
    BoundedLineReader lines(stream, longestLineKept);
    std::string_view line;
    juce::uint64 base = 0; // wide, so that no base plus offset can wrap into the image
    WrittenPositions written;

    while (lines.next(line))
    {
        if (line.size() < 9 || line[0] != ':')
            return importFileError;

        // Byte count, load offset (two bytes) and record type.
        const int count = hexByte(line, 1), offsetHigh = hexByte(line, 3), offsetLow = hexByte(line, 5);
        const int type = hexByte(line, 7);
        if (count < 0 || offsetHigh < 0 || offsetLow < 0 || type < 0)
            return importFileError;

        if (type != recordData && type != recordEndOfFile && type != recordSegmentAddress && type != recordLinearAddress)
            continue; // start addresses and unknown records mean nothing for the image

        if (line.size() < (size_t) (11 + 2 * count))
            return importFileError;

        // The data bytes, then the checksum: all digits, and the record sums to 0.
        juce::uint8 bytes[256];
        int sum = count + offsetHigh + offsetLow + type;
        for (int i = 0; i <= count; ++i)
        {
            const int value = hexByte(line, (size_t) (9 + 2 * i));
            if (value < 0)
                return importFileError;
            bytes[i] = (juce::uint8) value;
            sum += value;
        }
        if ((sum & 0xFF) != 0)
            return importFileError;

        if (type == recordEndOfFile)
            return importOk;

        if (type == recordSegmentAddress || type == recordLinearAddress)
        {
            // Any other count would take the address from the checksum or beyond.
            if (count != 2)
                return importFileError;
            const juce::uint64 value = (juce::uint64) ((bytes[0] << 8) | bytes[1]);
            base = type == recordSegmentAddress ? value * 16 : value * 65536;
            continue;
        }

        if (count == 0)
            continue;

        // Load offsets are ignored on purpose: each record goes right behind the one before.
        if (base + (juce::uint64) count > imageSize)
            return importNoAddressInRange;
        if (! written.claim((juce::uint32) base, (juce::uint32) count))
            return importFileError;

        std::memcpy(image + base, bytes, (size_t) count);
        maxAddress = juce::jmax(maxAddress, (juce::uint32) (base + (juce::uint64) count - 1));
        base += (juce::uint64) count;
        dataSeen = true;
    }

    // No more lines and no end-of-file record: the head of a file cut short by a failed read
    // or by shrinking would otherwise load as a whole, shorter image.
    return stream.isExhausted() ? importOk : importFileError;
}

FirmwareInfo* IntelHex::findTag()
{
    for (juce::uint32 p = 0; p < tagSearchEnd;)
    {
        const auto* at = static_cast<const juce::uint8*>(std::memchr(image + p, 'O', tagSearchEnd - p));
        if (at == nullptr)
            return nullptr;
        p = (juce::uint32) (at - image);

        for (auto* tag : tags)
        {
            if (std::memcmp(image + p, tag, tagLength) != 0)
                continue;

            // The lowest tag decides; a block that would not fit, or whose numbers could make
            // the CRC read past the image or a block count divide by zero, makes no firmware.
            if (p > imageSize - sizeof(FirmwareInfo))
                return nullptr;
            auto* info = reinterpret_cast<FirmwareInfo*>(image + p);
            if (info->length > imageSize || info->blockSize == 0)
                return nullptr;
            return info;
        }
        ++p;
    }
    return nullptr;
}

juce::uint32 IntelHex::computeCrc(juce::uint32 length) const
{
    juce::uint32 value = 0;
    for (juce::uint32 j = 0; j < length; j += 2)
    {
        // An odd length takes the byte at `length` as the last word's high byte.
        const juce::uint32 word = image[j] | ((juce::uint32) image[j + 1] << 8);
        const bool topBit = (value & 0x800000) != 0;
        value = (value << 1) & 0xFFFFFF;
        if (topBit)
            value ^= 0x80001B;
        value ^= word;
    }
    return value;
}

bool FirmwareInfo::isVoiceCard() const noexcept { return hasTagOf(*this, voiceCardTags); }

bool FirmwareInfo::isMainBoard() const noexcept { return hasTagOf(*this, mainBoardTags); }
