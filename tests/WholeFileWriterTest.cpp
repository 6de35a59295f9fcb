#include "shell/WholeFileWriter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace support;

namespace
{
Bytes pattern(size_t size, juce::uint8 first)
{
    Bytes bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = (juce::uint8) (first + i);
    return bytes;
}

const Bytes patch = pattern(40, 0xF0);
}

TEST(WholeFileWriter, WritesTheWholeFileInPlaceOfOneThatWasThere)
{
    struct Case
    {
        const char* what;
        bool fileWasThere;
        Bytes earlier;
    };
    const Case cases[] = {
        { "a new file", false, {} },
        { "over a longer file", true, pattern(64, 0x01) },
        { "over a shorter file", true, pattern(3, 0x01) },
        { "over an empty file", true, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        if (c.fileWasThere)
            writeFile(target, c.earlier);

        EXPECT_TRUE(writeWholeFile(target, blockOf(patch)));
        EXPECT_EQ(fileBytes(target), patch);
        EXPECT_EQ(scratch.fileNames(), juce::StringArray("A01 Lead.syx")) << "nothing else is left beside it";
    }
}

// Writes that are cut short or fail, as on a full disk, leave the file that was there
// byte for byte and no temporary file beside it.
TEST(WholeFileWriter, AWriteThatDoesNotGoDownWhollyFailsAndKeepsTheFileThatWasThere)
{
    struct Case
    {
        const char* what;
        rlim_t limit;
        bool fileWasThere;
        bool written;
    };
    const Case cases[] = {
        { "no room, a new file", 0, false, false },
        { "no room, a file that was there", 0, true, false },
        { "room for part of it, a new file", patch.size() / 2, false, false },
        { "room for part of it, a file that was there", patch.size() / 2, true, false },
        { "room for one byte less", patch.size() - 1, true, false },
        { "room for all of it", patch.size(), true, true },
    };
    const auto earlier = pattern(40, 0x01);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        if (c.fileWasThere)
            writeFile(target, earlier);

        const auto outcome = runWithFileSizeLimit(c.limit, [&] {
            return std::string(writeWholeFile(target, blockOf(patch)) ? "written" : "failed");
        });

        ASSERT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.answer, c.written ? "written" : "failed");
        if (c.written || c.fileWasThere)
        {
            EXPECT_EQ(fileBytes(target), c.written ? patch : earlier);
        }
        EXPECT_EQ(scratch.fileNames(), c.fileWasThere ? juce::StringArray("A01 Lead.syx") : juce::StringArray());
    }
}

TEST(WholeFileWriter, ATargetThatCannotBeReplacedIsLeftAsItWas)
{
    struct Case
    {
        const char* what;
        bool folderInItsPlace;
        bool fileWasThere;
    };
    // A folder in the target's place lets the temporary file be written; only the
    // move over the target fails.
    const Case cases[] = {
        { "a folder in its place", true, false },
        { "in a read-only folder, a file that was there", false, true },
        { "in a read-only folder, a new file", false, false },
    };
    const auto earlier = pattern(40, 0x01);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        if (c.folderInItsPlace)
        {
            ASSERT_TRUE(target.createDirectory());
            writeFile(target.getChildFile("inside"), earlier);
        }
        if (c.fileWasThere)
            writeFile(target, earlier);

        bool written = true;
        if (c.folderInItsPlace)
            written = writeWholeFile(target, blockOf(patch));
        else
        {
            ReadOnlyFolder readOnly(scratch.folder);
            written = writeWholeFile(target, blockOf(patch));
        }

        EXPECT_FALSE(written);
        if (c.folderInItsPlace)
        {
            EXPECT_TRUE(target.isDirectory());
            EXPECT_EQ(fileBytes(target.getChildFile("inside")), earlier);
        }
        if (c.fileWasThere)
        {
            EXPECT_EQ(fileBytes(target), earlier);
        }
        EXPECT_EQ(scratch.fileNames(),
                  c.folderInItsPlace || c.fileWasThere ? juce::StringArray("A01 Lead.syx") : juce::StringArray());
    }
}
