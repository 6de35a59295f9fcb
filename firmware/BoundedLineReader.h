#pragma once

#include <juce_core/juce_core.h>

#include <string_view>

// Hands out a stream's lines as InputStream::readNextLine splits them (LF, CR, CR LF or NUL
// end a line), in place rather than as a string each, and keeps only the head of a long
// line, so that a stream without line ends cannot fill the memory. When the reader goes,
// the stream stands just behind the last line handed out: nothing after it counts as read.
class BoundedLineReader
{
public:
    BoundedLineReader(juce::InputStream& stream, size_t longestKept);
    ~BoundedLineReader();

    // The next line, without its line end, cut to its first longestKept characters; it stays
    // valid until the next call. False when the stream holds no more lines.
    bool next(std::string_view& line);

private:
    bool refill(size_t& keepFrom, size_t& other);
    size_t findLineEnd(size_t from) const;

    juce::InputStream& stream;
    const size_t longestKept;
    juce::int64 bufferPosition;     // stream position of buffer[0] (of what follows a cut line's head)
    size_t capacity = 1 << 16;
    juce::HeapBlock<char> buffer;   // capacity bytes and a NUL behind the last one read, for findLineEnd
    size_t size = 0, pos = 0;

    JUCE_DECLARE_NON_COPYABLE(BoundedLineReader)
};
