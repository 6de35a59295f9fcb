#include "firmware/IntelHex.h"

#include <array>
#include <cstring>

namespace
{
constexpr juce::uint8 notHex = 0xFF;

constexpr std::array<juce::uint8, 256> makeHexTable()
{
    std::array<juce::uint8, 256> table {};
    for (auto& v : table)
        v = notHex;
    for (int c = '0'; c <= '9'; ++c) table[(size_t) c] = (juce::uint8) (c - '0');
    for (int c = 'a'; c <= 'f'; ++c) table[(size_t) c] = (juce::uint8) (c - 'a' + 10);
    for (int c = 'A'; c <= 'F'; ++c) table[(size_t) c] = (juce::uint8) (c - 'A' + 10);
    return table;
}

constexpr auto hexValue = makeHexTable();

// Two hex digits to a byte; false when either is not a hex digit.
inline bool hexByte (const char* at, juce::uint8& out) noexcept
{
    const auto hi = hexValue[(juce::uint8) at[0]];
    const auto lo = hexValue[(juce::uint8) at[1]];
    out = (juce::uint8) ((hi << 4) | lo);
    return hi != notHex && lo != notHex;
}

inline bool isLineEnd (char c) noexcept { return c == '\n' || c == '\r' || c == 0; }

// Hands out the stream's lines in place, as InputStream::readNextLine splits them (LF, CR,
// CR LF or NUL end a line), without building a string per line. Reads ahead in chunks;
// finish() puts the stream back just behind the last line handed out, so that nothing
// after it counts as read.
class LineReader
{
public:
    explicit LineReader (juce::InputStream& s)
        : stream (s), bufferPosition (s.getPosition()), buffer (capacity) {}

    bool next (const char*& line, size_t& length)
    {
        size_t start = pos, scan = pos;
        if (start == size)
        {
            const bool more = refill (start, scan);
            pos = start;
            if (! more)
                return false;
        }

        for (;;)
        {
            while (scan < size && ! isLineEnd (buffer[scan]))
                ++scan;
            if (scan < size)
                break;
            if (! refill (start, scan))
            {
                line = buffer + start;
                length = size - start;
                pos = size;
                return true;
            }
        }

        length = scan - start;
        size_t after = scan + 1;
        if (buffer[scan] == '\r')
        {
            if (after == size)
                refill (start, after);
            if (after < size && buffer[after] == '\n')
                ++after;
        }
        pos = after;
        line = buffer + start;
        return true;
    }

    void finish() { stream.setPosition (bufferPosition + (juce::int64) pos); }

private:
    // Keeps the bytes from `keepFrom` on, moves them to the front and reads more behind them;
    // both indices are shifted with the bytes. False when the stream has nothing more.
    bool refill (size_t& keepFrom, size_t& other)
    {
        const size_t shift = keepFrom;
        if (shift > 0)
        {
            std::memmove (buffer, buffer + shift, size - shift);
            size -= shift;
            bufferPosition += (juce::int64) shift;
            keepFrom -= shift;
            other -= shift;
        }
        if (size == capacity)
        {
            capacity *= 2;
            buffer.realloc (capacity);
        }
        const int got = stream.read (buffer + size, (int) juce::jmin (capacity - size, (size_t) 0x40000000));
        if (got <= 0)
            return false;
        size += (size_t) got;
        return true;
    }

    juce::InputStream& stream;
    juce::int64 bufferPosition;     // stream position of buffer[0]
    size_t capacity = 1 << 16;
    juce::HeapBlock<char> buffer;
    size_t size = 0, pos = 0;
};

constexpr int recordData = 0, recordEndOfFile = 1, recordSegmentAddress = 2, recordLinearAddress = 4;

const char* const tags[] = { "ObrixMBD", "ObrixVox", "ObrixMB2", "ObrixVC2" };
constexpr juce::uint32 tagLength = 8;
constexpr juce::uint32 tagSearchEnd = IntelHex::imageSize - tagLength; // the last window is not examined
}

IntelHex::IntelHex() : maxAddress (0) {}

IntelHex::~IntelHex() = default;

int IntelHex::ImportHexFile (juce::FileInputStream* stream)
{
    std::memset (image, 0xFF, sizeof (image));
    maxAddress = 0;

    bool dataSeen = false;
    const int readResult = readRecords (*stream, dataSeen);
    if (readResult != importOk)
        return readResult;
    if (! dataSeen)
        return importNoAddressInRange;

    firmwareInfo = findTag();
    if (firmwareInfo == nullptr)
        return importNotFirmware;

    crc = computeCrc (firmwareInfo->length);
    return importOk;
}

int IntelHex::readRecords (juce::FileInputStream& stream, bool& dataSeen)
{
    LineReader lines (stream);
    const char* line = nullptr;
    size_t length = 0;
    juce::uint64 base = 0; // wide, so that no base plus offset can wrap into the image

    // A record's bytes: count, load offset (2), type, up to 255 data bytes, checksum.
    juce::uint8 record[4 + 255 + 1];

    while (lines.next (line, length))
    {
        auto fail = [&lines] (int result) { lines.finish(); return result; };

        if (length < 9 || line[0] != ':')
            return fail (importFileError);

        for (int i = 0; i < 4; ++i)
            if (! hexByte (line + 1 + 2 * i, record[i]))
                return fail (importFileError);

        const int count = record[0];
        const int type = record[3];
        if (type != recordData && type != recordEndOfFile && type != recordSegmentAddress && type != recordLinearAddress)
            continue; // start addresses and unknown records mean nothing for the image

        if (length < (size_t) (11 + 2 * count))
            return fail (importFileError);

        juce::uint8 sum = 0;
        for (int i = 0; i < 4 + count + 1; ++i)
        {
            if (i >= 4 && ! hexByte (line + 1 + 2 * i, record[i]))
                return fail (importFileError);
            sum = (juce::uint8) (sum + record[i]);
        }
        if (sum != 0)
            return fail (importFileError);

        const juce::uint8* data = record + 4;

        if (type == recordEndOfFile)
        {
            lines.finish();
            return importOk;
        }

        if (type == recordSegmentAddress || type == recordLinearAddress)
        {
            // Any other count would take the address from the checksum or beyond.
            if (count != 2)
                return fail (importFileError);
            const juce::uint64 value = (juce::uint64) ((data[0] << 8) | data[1]);
            base = type == recordSegmentAddress ? value * 16 : value * 65536;
            continue;
        }

        if (count == 0)
            continue;

        // Load offsets are ignored on purpose: each record goes right behind the one before.
        if (base + (juce::uint64) count > imageSize)
            return fail (importNoAddressInRange);

        std::memcpy (image + base, data, (size_t) count);
        maxAddress = juce::jmax (maxAddress, (juce::uint32) (base + (juce::uint64) count - 1));
        base += (juce::uint64) count;
        dataSeen = true;
    }

    return importOk;
}

FirmwareInfo* IntelHex::findTag()
{
    for (juce::uint32 p = 0; p < tagSearchEnd; ++p)
    {
        if (image[p] != 'O')
            continue;

        for (auto* tag : tags)
        {
            if (std::memcmp (image + p, tag, tagLength) != 0)
                continue;

            // The lowest tag decides; a block that would not fit, or whose numbers could make
            // the CRC read past the image or a block count divide by zero, makes no firmware.
            if (p > imageSize - sizeof (FirmwareInfo))
                return nullptr;
            auto* info = reinterpret_cast<FirmwareInfo*> (image + p);
            if (info->length > imageSize || info->blockSize == 0)
                return nullptr;
            return info;
        }
    }
    return nullptr;
}

juce::uint32 IntelHex::computeCrc (juce::uint32 length) const
{
    juce::uint32 value = 0;
    for (juce::uint32 j = 0; j < length; j += 2)
    {
        // An odd length takes the byte at `length` as the last word's high byte.
        const juce::uint32 word = image[j] | ((juce::uint32) image[j + 1] << 8);
        const bool carry = (value & 0x800000) != 0;
        value = (value << 1) & 0xFFFFFF;
        if (carry)
            value ^= 0x80001B;
        value ^= word;
    }
    return value;
}
