#include "firmware/BoundedLineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Hands out one byte per read, as a pipe may: every line end falls between two reads.
class TrickleStream : public juce::InputStream
{
public:
    explicit TrickleStream(const std::string& text) : source(text.data(), text.size(), false) {}

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    int read(void* destination, int howMany) override { return source.read(destination, juce::jmin(howMany, 1)); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition(juce::int64 position) override { return source.setPosition(position); }

private:
    juce::MemoryInputStream source;
};

std::unique_ptr<juce::InputStream> streamOf(const std::string& text, bool trickle)
{
    if (trickle)
        return std::make_unique<TrickleStream>(text);
    return std::make_unique<juce::MemoryInputStream>(text.data(), text.size(), false);
}

struct Reading
{
    std::vector<std::string> lines;
    std::vector<juce::int64> positions; // positions[n]: the stream's position after n lines
};

// JUCE's own line splitting, one line at a time.
Reading readNextLineSplit(const std::string& text)
{
    juce::MemoryInputStream stream(text.data(), text.size(), false);
    Reading r;
    r.positions.push_back(stream.getPosition());
    while (! stream.isExhausted())
    {
        r.lines.push_back(stream.readNextLine().toStdString());
        r.positions.push_back(stream.getPosition());
    }
    return r;
}

// The first `count` lines from a reader that then goes, and where it leaves the stream.
Reading readLines(const std::string& text, bool trickle, size_t longestKept, size_t count)
{
    auto stream = streamOf(text, trickle);
    Reading r;
    {
        BoundedLineReader reader(*stream, longestKept);
        std::string_view line;
        while (r.lines.size() < count && reader.next(line))
            r.lines.emplace_back(line);
    }
    r.positions.push_back(stream->getPosition());
    return r;
}

// Compares the reader with readNextLine: every line, and where the stream stands after each
// of `counts` lines (after every count when none are given).
void expectSplitAsReadNextLine(const std::string& name, const std::string& text, bool trickle, std::vector<size_t> counts = {})
{
    const auto how = name + (trickle ? ", one byte per read" : "");
    const auto expected = readNextLineSplit(text);
    EXPECT_EQ(readLines(text, trickle, 1024, SIZE_MAX).lines, expected.lines) << how;

    if (counts.empty())
        for (size_t n = 0; n <= expected.lines.size(); ++n)
            counts.push_back(n);
    for (const size_t n : counts)
        EXPECT_EQ(readLines(text, trickle, 1024, n).positions[0], expected.positions[n]) << how << ", after " << n << " lines";
}

const std::string nul(1, '\0');

// Lines of every length below 100, each ended by the next of `lineEnds` in turn, until the
// text fills several of the reader's 64 KiB reads.
std::string manyLines(const std::vector<std::string>& lineEnds)
{
    std::string text;
    for (size_t n = 0; text.size() < 300000; ++n)
        text += std::string(n % 100, (char) ('a' + n % 26)) + lineEnds[n % lineEnds.size()];
    return text;
}

// The fastest of several readings of every line of `text`, in seconds: other load on the
// machine only ever adds time.
double fastestReading(const std::string& text, size_t lineCount)
{
    double fastest = 1e9;
    for (int run = 0; run < 15; ++run)
    {
        juce::MemoryInputStream stream(text.data(), text.size(), false);
        const auto start = std::chrono::steady_clock::now();
        size_t lines = 0;
        {
            BoundedLineReader reader(stream, 1024);
            std::string_view line;
            while (reader.next(line))
                ++lines;
        }
        fastest = std::min(fastest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(lines, lineCount);
    }
    return fastest;
}

const std::vector<std::pair<const char*, std::string>> texts {
    { "empty", "" },
    { "one line without a line end", "abc" },
    { "LF", "abc\ndef\n" },
    { "CR", "abc\rdef\r" },
    { "CR LF", "abc\r\ndef\r\n" },
    { "NUL", std::string("abc\0def\0", 8) },
    { "LF CR is two line ends", "abc\n\rdef" },
    { "CR CR LF is two line ends", "abc\r\r\ndef" },
    { "empty lines", "\n\n\r\n\r" },
    { "last line without a line end", "abc\r\ndef" },
};
}

// Lines and stream positions as readNextLine gives them, whatever the stream hands out per read.
TEST(BoundedLineReader, SplitsAndLeavesTheStreamAsReadNextLineDoes)
{
    for (const bool trickle : { false, true })
        for (const auto& [name, text] : texts)
            expectSplitAsReadNextLine(name, text, trickle);
}

// Texts several reads long: line ends fall everywhere in a read, among them a CR as the
// first read's last byte with its LF in the next.
TEST(BoundedLineReader, SplitsTextsLongerThanOneReadAsReadNextLineDoes)
{
    std::string crLfAcrossTheFirstRead;
    for (int n = 0; n < 1023; ++n)
        crLfAcrossTheFirstRead += std::string(63, 'x') + "\n";
    crLfAcrossTheFirstRead += std::string(63, 'y') + "\r\nnext\n";
    ASSERT_EQ(crLfAcrossTheFirstRead.find('\r'), (size_t) 65535);

    const std::vector<std::pair<const char*, std::string>> longTexts {
        { "CR alone", manyLines({ "\r" }) },
        { "NUL alone", manyLines({ nul }) },
        { "LF, CR, CR LF and NUL in turn", manyLines({ "\n", "\r", "\r\n", nul }) },
        { "CR LF across the first read's end", crLfAcrossTheFirstRead },
    };
    for (const bool trickle : { false, true })
    {
        for (const auto& [name, text] : longTexts)
        {
            const size_t lines = readNextLineSplit(text).lines.size();
            // 1024: just past the CR LF that the first read splits.
            expectSplitAsReadNextLine(name, text, trickle, { 1, lines / 3, lines / 2 + 1, 1024, lines - 1, lines });
        }
    }
}

// A line longer than the bound gives its head; the rest of it counts as read.
TEST(BoundedLineReader, KeepsTheHeadOfALongLine)
{
    const std::string longLine = "head:" + std::string(200000, 'x');
    struct Case { const char* name; std::string text; std::vector<std::string> lines; };
    const Case cases[] = {
        { "long line, then another", longLine + "\r\nnext\n", { "head:xxxxx", "next" } },
        { "long last line without a line end", "first\n" + longLine, { "first", "head:xxxxx" } },
        { "a line exactly as long as the bound", "0123456789\n", { "0123456789" } },
    };
    for (const bool trickle : { false, true })
    {
        for (const auto& c : cases)
        {
            EXPECT_EQ(readLines(c.text, trickle, 10, SIZE_MAX).lines, c.lines) << c.name;
            EXPECT_EQ(readLines(c.text, trickle, 10, 1).positions[0], readNextLineSplit(c.text).positions[1]) << c.name;
        }
    }
}

// A bound above the reads' size: the buffer grows to hold the whole line.
TEST(BoundedLineReader, KeepsALineLongerThanOneReadWholeWhenTheBoundAllows)
{
    const std::string text = "head:" + std::string(200000, 'x') + "\rnext";
    for (const bool trickle : { false, true })
        EXPECT_EQ(readLines(text, trickle, SIZE_MAX, SIZE_MAX).lines, readNextLineSplit(text).lines)
            << (trickle ? "one byte per read" : "");
}

// A line's end costs what the line is long to find, whichever character it is. A search
// for each line-end character in turn ran on to the end of the read, on every line, for
// the characters a file lacked: records ended by CR alone took some thirty times as long
// to read as with LF, by NUL fifty. Three times leaves room for a busy machine.
TEST(BoundedLineReader, FindsALinesEndAsFastWhicheverCharacterItIs)
{
    const std::string record = ":10000000" + std::string(34, '0'); // a 16-byte data record's length
    const size_t lineCount = 20000;
    const auto recordsEndedBy = [&](const std::string& lineEnd)
    {
        std::string text;
        for (size_t n = 0; n < lineCount; ++n)
            text += record + lineEnd;
        return text;
    };

    const double lf = fastestReading(recordsEndedBy("\n"), lineCount);
    for (const auto& [name, lineEnd] : { std::pair { "CR alone", std::string("\r") }, std::pair { "NUL", nul } })
        EXPECT_LT(fastestReading(recordsEndedBy(lineEnd), lineCount), 3 * lf) << name << " against LF";
}
