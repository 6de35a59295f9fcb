#include "shell/WholeFileWriter.h"
#include "tests/sim/FileSystemCalls.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HexFiles.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace sim;
using namespace support;

namespace
{
struct stat statOf(const juce::File& file)
{
    struct stat info {};
    if (stat(file.getFullPathName().toRawUTF8(), &info) != 0)
        info.st_mode = info.st_uid = info.st_gid = (unsigned) -1;
    return info;
}

mode_t permissionsOf(const juce::File& file) { return statOf(file).st_mode & 07777; }
gid_t groupOf(const juce::File& file) { return statOf(file).st_gid; }
uid_t ownerOf(const juce::File& file) { return statOf(file).st_uid; }

struct KnownUmask
{
    explicit KnownUmask(mode_t mask) : previous(umask(mask)) {}
    ~KnownUmask() { umask(previous); }
    const mode_t previous;
};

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

// Access is checked when a file is opened, and a descriptor opened then reads what is
// written later: the temporary file may be no more open than the file it replaces from
// its creation on, and has that file's group and permissions before its first byte.
// Where it cannot have that group, its group has no more than others have.
TEST(WholeFileWriter, TheFileKeepsTheGroupAndPermissionsOfTheFileItReplacesFromItsCreationOn)
{
    enum class Saver { us, anotherUser };
    enum class Group { kept, saversOwn };
    struct Case
    {
        const char* what;
        std::optional<mode_t> earlierMode;   // none: a new file
        bool ofAnotherGroup;
        Saver saver;
        int fchownError;   // 0: as the file system answers
        mode_t mode;       // at the first byte and afterwards
        Group group;
    };
    const Case cases[] = {
        { "over a 0600 file", 0600, false, Saver::us, 0, 0600, Group::kept },
        { "over a 0640 file", 0640, false, Saver::us, 0, 0640, Group::kept },
        { "over a 0644 file", 0644, false, Saver::us, 0, 0644, Group::kept },
        { "over a 0664 file", 0664, false, Saver::us, 0, 0664, Group::kept },
        { "over a 0444 file", 0444, false, Saver::us, 0, 0444, Group::kept },
        { "over a 0640 file of another group, by one who may give a file that group",
          0640, true, Saver::us, 0, 0640, Group::kept },
        { "over a 0640 file of another group, by one who may not", 0640, true, Saver::anotherUser, 0, 0600,
          Group::saversOwn },
        { "over a 0664 file of another group, by one who may not", 0664, true, Saver::anotherUser, 0, 0644,
          Group::saversOwn },
        { "over a 0640 file, the group refused as not the saver's to give", 0640, false, Saver::us, EPERM, 0600,
          Group::saversOwn },
        { "over a 0640 file, the group refused as one a user namespace does not map", 0640, false, Saver::us,
          EINVAL, 0600, Group::saversOwn },
        { "over a 0664 file, the group refused by the file system", 0664, false, Saver::us, EIO, 0644,
          Group::saversOwn },
        { "a new file", std::nullopt, false, Saver::us, 0, 0644, Group::saversOwn },
    };
    // A group the saver is not in, and a saver who is not root: both need root to arrange.
    const gid_t anotherGroup = 100;
    const bool root = geteuid() == 0;
    int skipped = 0;

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if ((c.ofAnotherGroup || c.saver == Saver::anotherUser) && ! root)
        {
            ++skipped;
            continue;
        }
        // The umask that tells 0644 from 0666, which the usual 022 makes alike.
        const KnownUmask umask(002);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        {
            ScratchFolder elsewhere;
            const auto byJuce = elsewhere / "by JUCE";
            ASSERT_TRUE(byJuce.replaceWithData(patch.data(), patch.size()));
            ASSERT_EQ(permissionsOf(byJuce), 0644u) << "JUCE makes a file at 0644 less the umask";
        }
        if (c.earlierMode)
        {
            writeFile(target, earlier);
            ASSERT_EQ(chmod(target.getFullPathName().toRawUTF8(), *c.earlierMode), 0);
            if (c.ofAnotherGroup)
            {
                ASSERT_EQ(chown(target.getFullPathName().toRawUTF8(), (uid_t) -1, anotherGroup), 0);
            }
        }
        const auto earlierGroup = groupOf(target);

        FileCallWatch watch(scratch.folder);
        watch.fail(FileCallWatch::Call::fchown, c.fchownError);
        bool written = false;
        gid_t saversGroup = getegid();
        if (c.saver == Saver::anotherUser)
        {
            AnotherUser nobody(scratch.folder);
            saversGroup = nobody.group;
            written = writeWholeFile(target, blockOf(patch));
        }
        else
            written = writeWholeFile(target, blockOf(patch));

        ASSERT_TRUE(written);
        EXPECT_EQ(fileBytes(target), patch);
        EXPECT_EQ(scratch.fileNames(), juce::StringArray("A01 Lead.syx")) << "nothing is left beside it";
        const auto seen = watch.filesSeen();
        ASSERT_EQ(seen.size(), 1u) << "one temporary file";
        const gid_t group = c.group == Group::kept ? earlierGroup : saversGroup;

        // Until its bytes go down, open to nobody but those the file it replaces is open to.
        for (const auto& state : seen[0].beforeFirstWrite)
        {
            EXPECT_EQ(state.mode & 077 & ~c.mode, 0u) << "was " << std::oct << state.mode;
            if (state.group != earlierGroup)
            {
                EXPECT_EQ(state.mode & 070, 0u) << "was " << std::oct << state.mode << " in a group of its own";
            }
        }
        ASSERT_TRUE(seen[0].atFirstWrite.has_value());
        EXPECT_EQ(seen[0].atFirstWrite->mode, c.mode) << "at the first byte";
        EXPECT_EQ(seen[0].atFirstWrite->group, group) << "at the first byte";
        EXPECT_EQ(permissionsOf(target), c.mode);
        EXPECT_EQ(groupOf(target), group);
        EXPECT_EQ(ownerOf(target), c.saver == Saver::us ? geteuid() : AnotherUser::user);
    }

    if (skipped > 0)
        GTEST_SKIP() << skipped << " rows need root to arrange another group and user";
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

// Where the file system refuses the move, or cannot say that the bytes are down, the
// file that was there keeps every byte, though the folder would let it be replaced.
TEST(WholeFileWriter, ARefusedMoveOrAnUnconfirmedWriteKeepsTheFileThatWasThere)
{
    using Call = FileCallWatch::Call;
    struct Case
    {
        const char* what;
        Call call;
        int error;
    };
    const Case cases[] = {
        { "the move refused", Call::rename, EPERM },
        { "the move across file systems", Call::rename, EXDEV },
        { "fsync fails", Call::fsync, EIO },
        { "close fails", Call::close, EIO },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        const auto target = scratch / "A01 Lead.syx";
        writeFile(target, earlier);
        FileCallWatch watch(scratch.folder);
        watch.fail(c.call, c.error);

        EXPECT_FALSE(writeWholeFile(target, blockOf(patch)));
        EXPECT_EQ(fileBytes(target), earlier);
        EXPECT_EQ(scratch.fileNames(), juce::StringArray("A01 Lead.syx")) << "nothing is left beside it";
        EXPECT_EQ(watch.filesSeen().size(), 1u) << "the temporary file was written";
    }
}

// A temporary folder reached through a symbolic link, as TMPDIR may be, is the folder
// the writer writes in, whichever of the two names the watch and the writer are given.
TEST(FileCallWatch, KnowsAFolderByEitherOfItsNames)
{
    struct Case
    {
        const char* what;
        bool watchedThroughTheLink;
        bool writtenThroughTheLink;
    };
    const Case cases[] = {
        { "watched through the link", true, false },
        { "written through the link", false, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch, elsewhere;
        const auto link = elsewhere / "link";
        ASSERT_TRUE(scratch.folder.createSymbolicLink(link, true));
        writeFile(scratch / "A01 Lead.syx", earlier);

        FileCallWatch watch(c.watchedThroughTheLink ? link : scratch.folder);
        watch.fail(FileCallWatch::Call::rename, EPERM);

        EXPECT_FALSE(writeWholeFile((c.writtenThroughTheLink ? link : scratch.folder).getChildFile("A01 Lead.syx"),
                                    blockOf(patch)));
        EXPECT_EQ(watch.filesSeen().size(), 1u);
        EXPECT_EQ(fileBytes(scratch / "A01 Lead.syx"), earlier);
    }
}
