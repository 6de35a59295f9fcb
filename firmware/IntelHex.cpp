#include "firmware/IntelHex.h"

#include <array>
#include <cstring>

namespace
{
// Digit values 0-15; every other character has bit 4 set, so that OR-ing the values of a
// run of characters tells at the end whether all were digits.
constexpr juce::uint8 notHex = 0x10;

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

// Two characters to a byte; ORs their digit values into `seen`, which gets bit 4 set
// when either is not a hex digit.
inline juce::uint8 hexByte(const char* at, juce::uint8& seen) noexcept
{
    const auto hi = hexValue[(juce::uint8) at[0]];
    const auto lo = hexValue[(juce::uint8) at[1]];
    seen |= hi | lo;
    return (juce::uint8) ((hi << 4) | lo);
}

inline bool isLineEnd(char c) noexcept { return c == '\n' || c == '\r' || c == 0; }

// Position of the first line end at or after `from`, or `size`. Eight bytes at a time:
// every line end is below 0x0E and every character of a record is far above it.
inline size_t findLineEnd(const char* text, size_t from, size_t size) noexcept
{
    constexpr juce::uint64 ones = 0x0101010101010101ull, highs = 0x8080808080808080ull;
    while (from + 8 <= size)
    {
        juce::uint64 word;
        std::memcpy(&word, text + from, 8);
        if (((word - ones * 0x0E) & ~word & highs) != 0)
            for (size_t i = 0; i < 8; ++i)
                if (isLineEnd(text[from + i]))
                    return from + i;
        from += 8;
    }
    while (from < size && ! isLineEnd(text[from]))
        ++from;
    return from;
}

// Hands out the stream's lines in place, as InputStream::readNextLine splits them (LF, CR,
// CR LF or NUL end a line), without building a string per line. Reads ahead in chunks;
// finish() puts the stream back just behind the last line handed out, so that nothing
// after it counts as read.
class LineReader
{
public:
    explicit LineReader(juce::InputStream& s)
        : stream(s), bufferPosition(s.getPosition()), buffer(capacity) {}

    bool next(const char*& line, size_t& length)
    {
        size_t start = pos, scan = pos;
        if (start == size)
        {
            const bool more = refill(start, scan);
            pos = start;
            if (! more)
                return false;
        }

        for (;;)
        {
            scan = findLineEnd(buffer, scan, size);
            if (scan < size)
                break;
            if (scan - start > longestKept)
            {
                // Nothing past a record's checksum matters: keep a long line's head only, so
                // that a file without line ends cannot fill the memory.
                bufferPosition += (juce::int64) (scan - start - longestKept);
                scan = size = start + longestKept;
            }
            if (! refill(start, scan))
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
                refill(start, after);
            if (after < size && buffer[after] == '\n')
                ++after;
        }
        pos = after;
        line = buffer + start;
        return true;
    }

    void finish() { stream.setPosition(bufferPosition + (juce::int64) pos); }

    // Longer than any record: 1 + 2 + 4 + 2 + 2 x 255 + 2 characters.
    static constexpr size_t longestKept = 1024;

private:
    // Keeps the bytes from `keepFrom` on, moves them to the front and reads more behind them;
    // both indices are shifted with the bytes. False when the stream has nothing more.
    bool refill(size_t& keepFrom, size_t& other)
    {
        const size_t shift = keepFrom;
        if (shift > 0)
        {
            std::memmove(buffer, buffer + shift, size - shift);
            size -= shift;
            bufferPosition += (juce::int64) shift;
            keepFrom -= shift;
            other -= shift;
        }
        if (size == capacity)
        {
            capacity *= 2;
            buffer.realloc(capacity);
        }
        const int got = stream.read(buffer + size, (int) juce::jmin(capacity - size, (size_t) 0x40000000));
        if (got <= 0)
            return false;
        size += (size_t) got;
        return true;
    }

    juce::InputStream& stream;
    juce::int64 bufferPosition;     // stream position of buffer[0] (of what follows a cut line's head)
    size_t capacity = 1 << 16;
    juce::HeapBlock<char> buffer;
    size_t size = 0, pos = 0;
};

// Most files hold records of 16 or 32 bytes; copies of a known size compile to a few moves,
// where a copy of any size would start a string instruction for each record.
inline void copyRecord(juce::uint8* to, const juce::uint8* from, int count) noexcept
{
    if (count == 16)
        std::memcpy(to, from, 16);
    else if (count == 32)
        std::memcpy(to, from, 32);
    else
        std::memcpy(to, from, (size_t) count);
}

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

int IntelHex::ImportHexFile(juce::FileInputStream* stream)
{
    std::memset(image, 0xFF, sizeof(image));
    maxAddress = 0;

    bool dataSeen = false;
    const int readResult = readRecords(*stream, dataSeen);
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

int IntelHex::readRecords(juce::FileInputStream& stream, bool& dataSeen)
{
    LineReader lines(stream);
    const char* line = nullptr;
    size_t length = 0;
    juce::uint64 base = 0; // wide, so that no base plus offset can wrap into the image

    while (lines.next(line, length))
    {
        auto fail = [&lines](int result) { lines.finish(); return result; };

        if (length < 9 || line[0] != ':')
            return fail(importFileError);

        // Byte count, load offset (two bytes) and record type.
        juce::uint8 seen = 0;
        const int count = hexByte(line + 1, seen);
        juce::uint8 sum = (juce::uint8) (count + hexByte(line + 3, seen) + hexByte(line + 5, seen));
        const int type = hexByte(line + 7, seen);
        if (seen & notHex)
            return fail(importFileError);

        if (type != recordData && type != recordEndOfFile && type != recordSegmentAddress && type != recordLinearAddress)
            continue; // start addresses and unknown records mean nothing for the image

        if (length < (size_t) (11 + 2 * count))
            return fail(importFileError);

        // The data bytes and the checksum: all digits, and the record sums to 0. A data record's
        // bytes are decoded into `bytes`, which leaves room for the checksum.
        const char* data = line + 9;
        juce::uint8 bytes[256];
        sum = (juce::uint8) (sum + type);
        for (int i = 0; i <= count; ++i)
        {
            bytes[i] = hexByte(data + 2 * i, seen);
            if (seen & notHex)
                return fail(importFileError);
            sum = (juce::uint8) (sum + bytes[i]);
        }
        if (sum != 0)
            return fail(importFileError);

        if (type == recordEndOfFile)
        {
            lines.finish();
            return importOk;
        }

        if (type == recordSegmentAddress || type == recordLinearAddress)
        {
            // Any other count would take the address from the checksum or beyond.
            if (count != 2)
                return fail(importFileError);
            const juce::uint64 value = (juce::uint64) ((bytes[0] << 8) | bytes[1]);
            base = type == recordSegmentAddress ? value * 16 : value * 65536;
            continue;
        }

        if (count == 0)
            continue;

        // Load offsets are ignored on purpose: each record goes right behind the one before.
        if (base + (juce::uint64) count > imageSize)
            return fail(importNoAddressInRange);

        copyRecord(image + base, bytes, count);
        maxAddress = juce::jmax(maxAddress, (juce::uint32) (base + (juce::uint64) count - 1));
        base += (juce::uint64) count;
        dataSeen = true;
    }

    return importOk;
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
        const juce::uint32 feedback = (juce::uint32) -(juce::int32) (value >> 23) & 0x80001B; // no branch: the top bit is a coin toss
        value = ((value << 1) & 0xFFFFFF) ^ feedback ^ word;
    }
    return value;
}

bool FirmwareInfo::isVoiceCard() const noexcept { return hasTagOf(*this, voiceCardTags); }

bool FirmwareInfo::isMainBoard() const noexcept { return hasTagOf(*this, mainBoardTags); }
