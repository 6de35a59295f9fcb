#include "shell/RegularFileInputStream.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
std::string readText(RegularFileInputStream& stream, int count)
{
    std::string text((size_t) count, '\0');
    text.resize((size_t) stream.read(text.data(), count));
    return text;
}
}

// The HEX loader reads ahead in chunks and seeks back behind the last line it took;
// the page and patch tests see neither the position nor a seek.
TEST(RegularFileInputStream, ReadsSeeksAndEndsWhereAFileStreamWould)
{
    support::TempFile file("stream.bin");
    file.write(std::string("0123456789"));

    RegularFileInputStream stream(file.file);
    ASSERT_TRUE(stream.openedOk());
    EXPECT_EQ(stream.getTotalLength(), 10);

    EXPECT_EQ(readText(stream, 4), "0123");
    EXPECT_EQ(stream.getPosition(), 4);
    EXPECT_FALSE(stream.isExhausted());

    ASSERT_TRUE(stream.setPosition(2));
    EXPECT_EQ(readText(stream, 3), "234");
    EXPECT_EQ(readText(stream, 100), "56789") << "a request past the end stops at the end";
    EXPECT_EQ(stream.getPosition(), 10);
    EXPECT_TRUE(stream.isExhausted());
    EXPECT_EQ(readText(stream, 1), "");
    EXPECT_TRUE(stream.getStatus().wasOk()) << "reading past the end of a whole file is no failure";

    EXPECT_FALSE(stream.setPosition(-1));
    EXPECT_EQ(stream.getPosition(), 10);
}

// A file still being written while it is loaded is read as it was when opened, so that
// the size a reader checked before reading stays the most it gets.
TEST(RegularFileInputStream, WhatAFileGainsAfterOpeningIsNotRead)
{
    support::TempFile file("growing.bin");
    file.write(std::string("abc"));

    RegularFileInputStream stream(file.file);
    ASSERT_TRUE(stream.openedOk());
    ASSERT_TRUE(file.file.appendText("def"));

    EXPECT_EQ(stream.getTotalLength(), 3);
    EXPECT_EQ(readText(stream, 100), "abc");
    EXPECT_TRUE(stream.isExhausted());
}

// A file cut after it was opened, as a stick pulled out mid-read or a writer truncating it
// leaves it: what was read stays, the stream says it failed and why, and is not exhausted,
// so that a reader cannot take the head for the whole file.
TEST(RegularFileInputStream, AFileThatShrinksAfterOpeningFailsTheRead)
{
    const std::string text = ":10000000\n:10001000\n:00000001FF\n";
    const struct
    {
        const char* what;
        int readBefore;      // bytes read before the file is cut
        size_t truncatedTo;  // npos: not cut
        const char* status;  // empty: ok
    } cases[] = {
        { "whole file", 0, std::string::npos, "" },
        { "cut at a line start", 0, 10, "the file ended at byte 10 of 32" },
        { "cut mid-line", 0, 14, "the file ended at byte 14 of 32" },
        { "cut behind what was read already", 12, 20, "the file ended at byte 20 of 32" },
        { "cut to nothing", 0, 0, "the file ended at byte 0 of 32" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        support::TempFile file("cut.hex");
        file.write(text);
        RegularFileInputStream stream(file.file);
        ASSERT_TRUE(stream.openedOk());

        const auto head = readText(stream, c.readBefore);
        const bool cut = c.truncatedTo != std::string::npos;
        if (cut)
        {
            ASSERT_TRUE(support::resizeFile(file.file, (std::int64_t) c.truncatedTo));
        }
        const auto rest = readText(stream, 1000);

        const auto expected = cut ? text.substr(0, c.truncatedTo) : text;
        EXPECT_EQ(head + rest, expected);
        EXPECT_EQ(stream.getPosition(), (juce::int64) expected.size());
        EXPECT_EQ(stream.getStatus().getErrorMessage().toStdString(), c.status);
        EXPECT_EQ(stream.isExhausted(), ! cut);

        // Once failed, the stream stays failed, even when the file grows back.
        ASSERT_TRUE(support::resizeFile(file.file, (std::int64_t) text.size()));
        EXPECT_EQ(readText(stream, 1000), "");
        EXPECT_EQ(stream.getStatus().failed(), cut);
        EXPECT_EQ(stream.isExhausted(), ! cut);
    }
}

TEST(RegularFileInputStream, AStreamThatDidNotOpenSaysWhyAndReadsNothing)
{
    support::ScratchFolder scratch;
    const struct
    {
        const char* what;
        juce::File file;
        const char* status;
    } cases[] = {
        { "missing file", scratch / "missing.hex", "No such file or directory" },
        { "folder", scratch.folder, "not a regular file" },
        { "device", juce::File("/dev/zero"), "not a regular file" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        RegularFileInputStream stream(c.file);
        EXPECT_FALSE(stream.openedOk());
        EXPECT_EQ(stream.getStatus().getErrorMessage().toStdString(), c.status);
        EXPECT_EQ(readText(stream, 10), "");
    }
}
