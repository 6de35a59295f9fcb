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
