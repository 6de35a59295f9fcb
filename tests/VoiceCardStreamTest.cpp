/*
 * Checks VoiceCardStream's message builders byte for byte: first the fixed boot-load and reset
 * messages, then write messages that split image positions 0 to lastPosition into messages of
 * blockSize positions. Each byte goes out as a high and a low nibble, with a sum at the end. A
 * full-image run checks each message's length, that no byte between the first and the last reaches
 * 0x80, and that each position is carried once.
 */
#include "firmware/VoiceCardStream.h"
#include "tests/sim/PatchStore.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using sim::Bytes;
using sim::bytesOf;

// imageStart overwrites the start of an image filled with 0xFF; writeMessages lists the expected
// messages in order.
struct StreamCase
{
    const char* name;
    Bytes imageStart;
    juce::uint32 lastPosition, blockSize;
    std::vector<Bytes> writeMessages;
};

void PrintTo(const StreamCase& c, std::ostream* os) { *os << c.name; }

class VoiceCardWrites : public ::testing::TestWithParam<StreamCase> {};
}

TEST(VoiceCardStream, BootLoadAndResetMessages)
{
    EXPECT_EQ(bytesOf(VoiceCardStream::bootLoadMessage()), Bytes({ 0xF0, 0x7D, 0x00, 0x7F, 0x7C, 0x00, 0xF7 }));
    EXPECT_EQ(bytesOf(VoiceCardStream::resetMessage()), Bytes({ 0xF0, 0x7D, 0x00, 0x7F, 0x7F, 0x00, 0xF7, 0xF7 }));
}

TEST_P(VoiceCardWrites, EveryWrittenByteUpToTheLastGoesOutAsNibblesWithItsSum)
{
    const auto& c = GetParam();
    std::vector<juce::uint8> image(support::imageSize, 0xFF);
    for (size_t i = 0; i < c.imageStart.size(); ++i)
        image[i] = (juce::uint8) c.imageStart[i];

    // Checked with ASSERT so that the loop never reads past writeMessages; message m starts at
    // position m × blockSize.
    const auto count = VoiceCardStream::writeMessageCount(c.lastPosition, c.blockSize);
    ASSERT_EQ(count, c.writeMessages.size());
    for (juce::uint32 m = 0; m < count; ++m)
        EXPECT_EQ(bytesOf(VoiceCardStream::writeMessage(image.data(), m * c.blockSize, c.lastPosition, c.blockSize)),
                  c.writeMessages[m]) << "message " << m;
}

// Traced: lastPosition 4 with blockSize 2 gives three messages, for positions 0–1, 2–3 and 4, the
// last padded with a zero pair; blockSize 0 gives a count of 0, so writeMessage is never called.
INSTANTIATE_TEST_SUITE_P(VoiceCardStream, VoiceCardWrites, ::testing::Values(
    StreamCase { "fourBytesOneMessage", { 0xA1, 0xB2, 0xC3, 0xD4 }, 3, 4,
                 { { 0xF0, 0x7D, 0x00, 0x7F, 0x7E, 0x00, 0x0A, 0x01, 0x0B, 0x02, 0x0C, 0x03, 0x0D, 0x04, 0x0E, 0x0A, 0xF7 } } },
    StreamCase { "lastMessageFilledWithZeroPairs", { 0x10, 0x20, 0x30, 0x40, 0x50 }, 4, 2,
                 { { 0xF0, 0x7D, 0x00, 0x7F, 0x7E, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0xF7 },
                   { 0xF0, 0x7D, 0x00, 0x7F, 0x7E, 0x00, 0x03, 0x00, 0x04, 0x00, 0x07, 0x00, 0xF7 },
                   { 0xF0, 0x7D, 0x00, 0x7F, 0x7E, 0x00, 0x05, 0x00, 0x00, 0x00, 0x05, 0x00, 0xF7 } } },
    StreamCase { "singleByteAtPositionZero", { 0x3C }, 0, 2,
                 { { 0xF0, 0x7D, 0x00, 0x7F, 0x7E, 0x00, 0x03, 0x0C, 0x00, 0x00, 0x03, 0x0C, 0xF7 } } },
    StreamCase { "sumWrapsAt256AndUnwrittenPositionsSendTheirFF", { 0xFF, 0x02 }, 2, 4,
                 { { 0xF0, 0x7D, 0x00, 0x7F, 0x7E, 0x00, 0x0F, 0x0F, 0x00, 0x02, 0x0F, 0x0F, 0x00, 0x00, 0x00, 0x00, 0xF7 } } },
    StreamCase { "blockSizeZeroSendsNoWrites", { 0x01 }, 10, 0, {} }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VoiceCardStream, AFullImageStaysInsideTheSysExDataRange)
{
    std::vector<juce::uint8> image(support::imageSize);
    // Varied values, so that a byte carried to the wrong place is noticed.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = (juce::uint8) (i * 131 + (i >> 8));
    const juce::uint32 last = 0x40FFF, blockSize = 200;

    const auto count = VoiceCardStream::writeMessageCount(last, blockSize);
    EXPECT_EQ(count, (support::imageSize + blockSize - 1) / blockSize);
    size_t carried = 0;
    for (juce::uint32 m = 0; m < count; ++m)
    {
        const auto bytes = bytesOf(VoiceCardStream::writeMessage(image.data(), m * blockSize, last, blockSize));
        // Every message has the same length: blockSize nibble pairs plus 9 bytes.
        ASSERT_EQ(bytes.size(), 9u + 2 * blockSize);
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            ASSERT_LT(bytes[i], 0x80) << "message " << m << " byte " << i;
        // Rebuilds each byte from its pair at 6 + 2i, high nibble first, so that 0xA1 comes from
        // 0x0A then 0x01; positions past last are padding and are not compared.
        for (juce::uint32 i = 0; i < blockSize && m * blockSize + i <= last; ++i, ++carried)
            ASSERT_EQ((bytes[6 + 2 * i] << 4) | bytes[7 + 2 * i], image[m * blockSize + i]);
    }
    EXPECT_EQ(carried, support::imageSize) << "every position is carried once";
}
