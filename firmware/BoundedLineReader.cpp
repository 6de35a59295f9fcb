#include "firmware/BoundedLineReader.h"

#include <cstring>

BoundedLineReader::BoundedLineReader(juce::InputStream& s, size_t longest)
    : stream(s), longestKept(longest), bufferPosition(s.getPosition()), buffer(capacity + 1)
{
}

BoundedLineReader::~BoundedLineReader()
{
    // The stream was read ahead in chunks.
    stream.setPosition(bufferPosition + (juce::int64) pos);
}

bool BoundedLineReader::next(std::string_view& line)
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
        scan = findLineEnd(scan);
        if (scan < size)
            break;
        if (scan - start > longestKept)
        {
            // Only the head is kept: what follows is skipped as if read.
            bufferPosition += (juce::int64) (scan - start - longestKept);
            scan = size = start + longestKept;
        }
        if (! refill(start, scan))
        {
            line = std::string_view(buffer + start, size - start);
            pos = size;
            return true;
        }
    }

    const size_t length = scan - start;
    size_t after = scan + 1;
    if (buffer[scan] == '\r')
    {
        // A CR LF split between two reads is still one line end.
        if (after == size)
            refill(start, after);
        if (after < size && buffer[after] == '\n')
            ++after;
    }
    line = std::string_view(buffer + start, juce::jmin(length, longestKept));
    pos = after;
    return true;
}

// Keeps the bytes from `keepFrom` on, moves them to the front and reads more behind them;
// both indices are shifted with the bytes. False when the stream has nothing more.
bool BoundedLineReader::refill(size_t& keepFrom, size_t& other)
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
        buffer.realloc(capacity + 1);
    }
    const int got = stream.read(buffer + size, (int) juce::jmin(capacity - size, (size_t) 0x40000000));
    if (got > 0)
        size += (size_t) got;
    buffer[size] = '\0';
    return got > 0;
}

// One search that stops at whichever line-end character comes first, so that a line's end
// costs what the line is long to find. A search for each character in turn runs on to the
// end of the buffer, on every line, for the characters the file lacks: a file of CR alone
// loaded several times slower. The NUL behind the buffered bytes ends the search there; a
// NUL among them ends a line anyway.
size_t BoundedLineReader::findLineEnd(size_t from) const
{
    return from + std::strcspn(buffer + from, "\r\n");
}
