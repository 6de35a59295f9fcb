#include "shell/WholeFileWriter.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HexFiles.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sim;
using namespace support;

namespace
{
mode_t permissionsOf(const juce::File& file)
{
    struct stat info {};
    return stat(file.getFullPathName().toRawUTF8(), &info) == 0 ? info.st_mode & 07777 : (mode_t) -1;
}

const Bytes patch = pattern(40, 1);
// What a file that was there held before: as long as the patch, so that only the bytes tell.
const Bytes earlier = pattern(40, 2);
}

TEST(WholeFileWriter, WritesTheWholeFileInPlaceOfOneThatWasThere)
{
    struct Case
    {
        const char* what;
        juce::String name;
        bool fileWasThere;
        Bytes earlier;
    };
    // The longest name a folder holds: 255 bytes.
    const auto longest = "A01 " + juce::String::repeatedString("x", 255 - 8) + ".syx";
    const Case cases[] = {
        { "a new file", "A01 Lead.syx", false, {} },
        { "over a longer file", "A01 Lead.syx", true, pattern(64, 2) },
        { "over a shorter file", "A01 Lead.syx", true, pattern(3, 2) },
        { "over an empty file", "A01 Lead.syx", true, {} },
        { "a new file of the longest name", longest, false, {} },
        { "over a file of the longest name", longest, true, pattern(64, 2) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto target = scratch / c.name;
        if (c.fileWasThere)
            writeFile(target, c.earlier);

        EXPECT_TRUE(writeWholeFile(target, blockOf(patch)));
        EXPECT_EQ(fileBytes(target), patch);
        EXPECT_EQ(scratch.fileNames(), juce::StringArray(c.name)) << "nothing else is left beside it";
    }
}

TEST(WholeFileWriter, TheFileKeepsThePermissionsOfTheFileItReplaces)
{
    const mode_t modes[] = { 0600, 0640, 0664, 0444 };

    for (const auto mode : modes)
    {
        SCOPED_TRACE(::testing::Message() << "mode " << std::oct << mode);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        writeFile(target, pattern(64, 2));
        ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), mode), 0);

        EXPECT_TRUE(writeWholeFile(target, blockOf(patch)));
        EXPECT_EQ(fileBytes(target), patch);
        EXPECT_EQ(permissionsOf(target), mode);
    }

    // A new file gets the permissions of any other file the program writes.
    ScratchFolder scratch;
    ASSERT_TRUE(scratch.folder.getChildFile("by JUCE").replaceWithData(patch.data(), patch.size()));
    EXPECT_TRUE(writeWholeFile(scratch / "A01 Lead.syx", blockOf(patch)));
    EXPECT_EQ(permissionsOf(scratch / "A01 Lead.syx"), permissionsOf(scratch / "by JUCE"));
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

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        if (c.fileWasThere)
            writeFile(target, earlier);

        const auto written = withFileSizeLimit(c.limit, [&] { return writeWholeFile(target, blockOf(patch)); });

        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(*written, c.written);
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
