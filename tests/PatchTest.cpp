/*
 * Checks Patch parsing, file loading, name and file texts, request bodies and in-place edits
 * against byte messages built from the shared head and tail. One table of parse cases runs through
 * parseData, fromRawData and loadFile alike. Each case starts from the same committed previous
 * patch, so a refused input can be seen to leave every field untouched. The results seen here are
 * 0 for an accepted patch, 2 for content refused as a patch and 1 where the file cannot be read.
 * File loads are also held to at most one mebibyte, measured by what the process reads, and a FIFO
 * must not hang them.
 */
#include <gtest/gtest.h>

#include "patches/Patch.h"
#include "shell/RegularFileInputStream.h"
#include "tests/sim/PatchStore.h"
#include "tests/support/ScratchFiles.h"
#include "tests/support/TestConstants.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

namespace
{
using sim::Bytes;
using sim::bytesOf;
using sim::operator+;

Bytes repeat(juce::uint8 value, size_t count) { return Bytes(count, value); }

// Name pairs of spaces, 02 00 each.
Bytes spacePairs(size_t count)
{
    Bytes out;
    for (size_t i = 0; i < count; ++i)
        out = out + Bytes { 0x02, 0x00 };
    return out;
}

// Drops the final byte; used here to cut the second byte of the last name pair.
Bytes dropLast(Bytes b)
{
    b.pop_back();
    return b;
}

// A patch message here is head, command byte, slot byte, name pairs, parameters and tail.
const Bytes& head = support::messageHead;
const Bytes params = { 0x01, 0x7F, 0x00, 0x40 };
const Bytes& tail = support::messageTail;

// A patch that differs in every member from what any case below would commit.
const Bytes previous = head + Bytes { 0x44, 0x09 } + sim::namePairs("Old") + params + tail;

// One parse input with its expected result; bank, slot and name are checked only when the result
// is 0, so refused cases leave them at their defaults.
struct ParseCase
{
    const char* what;
    Bytes bytes;
    int result;
    int bank = 0;
    int slot = 0;
    juce::String name = {};
};

// The cases hold that command 0x43 with slot 0x05 reads as bank 3 slot 5. A name pair gives the
// high four bits of a character in its first byte and the low four in its second, so 04 01 reads
// as A and 0E 09 as e acute. A header is accepted at offset 0, 1, 2 or 40. The name is read no
// further than byte 37, so at offset 2 only fifteen pairs fit. Bytes after the tail stay in data.
std::vector<ParseCase> parseCases()
{
    return {
        { "full patch of bank 3 slot 5", head + Bytes { 0x43, 0x05 } + sim::namePairs("Lead Synth") + params + tail, 0, 3, 5, "Lead Synth" },
        { "command 0x3F", head + Bytes { 0x3F, 0x05 } + sim::namePairs("Lead Synth") + params + tail, 2 },
        { "command of a patch request read as bank 2", head + Bytes { 0x52, 0x01 } + sim::namePairs("Req") + tail, 0, 2, 1, "Req" },
        { "command 0xC3, only a file holds it", head + Bytes { 0xC3, 0x01 } + sim::namePairs("X") + tail, 0, 3, 1, "X" },
        { "the patch request itself", { 0xF0, 0x7D, 0x00, 0x7F, 0x50, 0x07, 0xF7 }, 2 },
        { "the dump-all request itself", { 0xF0, 0x7D, 0x00, 0x7F, 0x5F, 0x7F, 0xF7 }, 2 },
        { "no header", Bytes { 0xF0, 0x7D, 0x01, 0x7F, 0x43, 0x05 } + sim::namePairs("Lead") + tail, 2 },
        { "37 bytes, last pair cut", dropLast(head + Bytes { 0x43, 0x05 } + sim::namePairs("ABCDEFGHIJKLMNOZ")), 2 },
        { "38 bytes, last pair at 36 and 37", head + Bytes { 0x43, 0x05 } + sim::namePairs("ABCDEFGHIJKLMNOZ"), 0, 3, 5, "ABCDEFGHIJKLMNOZ" },
        { "pair 08 01 gives U+0081", head + Bytes { 0x43, 0x05 } + Bytes { 0x04, 0x01, 0x08, 0x01 } + repeat(0, 28) + tail, 0, 3, 5, juce::String::fromUTF8("A\xc2\x81") },
        { "Cafe with e acute (0E 09) as the name box writes it",
          head + Bytes { 0x43, 0x05 } + Bytes { 0x04, 0x03, 0x06, 0x01, 0x06, 0x06, 0x0E, 0x09 } + spacePairs(12) + tail,
          0, 3, 5, juce::String::fromUTF8("Caf\xc3\xa9") },
        { "pair 0F 0F gives U+00FF", head + Bytes { 0x43, 0x05 } + Bytes { 0x0F, 0x0F } + repeat(0, 30) + tail, 0, 3, 5, juce::String::fromUTF8("\xc3\xbf") },
        { "pair 10 00", head + Bytes { 0x43, 0x05 } + Bytes { 0x04, 0x01, 0x10, 0x00 } + repeat(0, 28) + tail, 2 },
        { "pair 7F 00", head + Bytes { 0x43, 0x05 } + Bytes { 0x7F, 0x00 } + repeat(0, 30) + tail, 2 },
        { "pair 00 00 vanishes", head + Bytes { 0x43, 0x05 } + Bytes { 0x04, 0x01, 0x00, 0x00, 0x04, 0x02 } + repeat(0, 26) + tail, 0, 3, 5, "AB" },
        { "sixteen spaces", head + Bytes { 0x43, 0x05 } + sim::namePairs("") + tail, 0, 3, 5, "" },
        { "leading spaces kept", head + Bytes { 0x43, 0x05 } + sim::namePairs("  Pad") + tail, 0, 3, 5, "  Pad" },
        { "upper bits of the second byte ignored", head + Bytes { 0x43, 0x05 } + Bytes { 0x04, 0x71 } + repeat(0, 30) + tail, 0, 3, 5, "A" },
        { "pair 8F 01, only a file holds it", head + Bytes { 0x43, 0x05 } + Bytes { 0x8F, 0x01 } + repeat(0, 30) + tail, 0, 3, 5, juce::String::fromUTF8("\xc3\xb1") },
        { "header at offset 0, empty name", Bytes { 0x7D, 0x00, 0x7F, 0x41, 0x03 } + repeat(0, 33), 0, 1, 3, "" },
        { "header at offset 0, name from offset 5", Bytes { 0x7D, 0x00, 0x7F, 0x41, 0x03 } + sim::namePairs("Hi") + Bytes { 0x00 }, 0, 1, 3, "Hi" },
        { "header at offset 2 reads fifteen pairs", Bytes { 0x00 } + head + Bytes { 0x42, 0x01 } + sim::namePairs("ABCDEFGHIJKLMNOP") + tail, 0, 2, 1, "ABCDEFGHIJKLMNO" },
        { "header at offset 40", repeat(0x08, 40) + Bytes { 0x7D, 0x00, 0x7F, 0x44, 0x09 }, 0, 4, 9, "" },
        { "header near the end, slot outside", repeat(0, 35) + Bytes { 0x7D, 0x00, 0x7F }, 2 },
        { "first header refused, later one not looked at", head + Bytes { 0x3F, 0x05 } + Bytes { 0x7D, 0x00, 0x7F, 0x43, 0x05 } + repeat(0, 40) + tail, 2 },
        { "bytes after F7 kept", head + Bytes { 0x45, 0x3F } + sim::namePairs("Tail") + params + tail + Bytes { 0x12, 0x34 }, 0, 5, 63, "Tail" },
    };
}

// 1 << 20 is 1,048,576 bytes, the largest file size loadFile accepts in these cases.
constexpr size_t oneMebibyte = 1 << 20;

// What the kernel counts as read by this process, all its threads included.
long long bytesReadByThisProcess()
{
    // Reads the rchar line of /proc/self/io, which counts bytes read through read calls by every
    // thread, so the loader's own thread is counted too.
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    ADD_FAILURE() << "no rchar in /proc/self/io";
    return 0;
}

// Loads on a thread of its own, so that a load blocked on a FIFO fails the test
// instead of hanging it; opening the FIFO for writing and closing it again then
// lets the blocked load end.
int loadWithoutHanging(Patch& patch, const juce::String& path)
{
    // The path is copied into the task, while the patch is shared by reference; get below waits
    // for the task, so that reference stays valid.
    auto load = std::async(std::launch::async, [&patch, path] { return patch.loadFile(path); });

    if (load.wait_for(std::chrono::seconds(5)) != std::future_status::ready)
    {
        ADD_FAILURE() << "loading blocked";
        // A non-blocking open for writing succeeds only while a reader holds the FIFO open, which
        // the blocked load does; closing it at once gives that reader end-of-file.
        const auto writer = ::open(path.toRawUTF8(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
    }

    // Waits for the load even after a timeout, so the patch is not touched while the task still
    // runs.
    return load.get();
}

class PatchParse : public ::testing::Test
{
protected:
    // Commits previous, bank 4 slot 9 named Old, which every expectation below compares a refused
    // input against.
    void SetUp() override { ASSERT_EQ(patch.parseData(sim::blockOf(previous)), 0); }

    // On result 0 the patch must hold the input bytes whole along with the case's fields; on any
    // other result, data, bank, slot and name must still be those of previous.
    void expectOutcome(const ParseCase& c, int result)
    {
        EXPECT_EQ(result, c.result);

        if (c.result == 0)
        {
            EXPECT_EQ(bytesOf(patch.data), c.bytes);
            EXPECT_EQ(patch.bank, c.bank);
            EXPECT_EQ(patch.slot, c.slot);
            EXPECT_EQ(patch.name, c.name);
        }
        else
        {
            EXPECT_EQ(bytesOf(patch.data), previous);
            EXPECT_EQ(patch.bank, 4);
            EXPECT_EQ(patch.slot, 9);
            EXPECT_EQ(patch.name, "Old");
        }
    }

    Patch patch;
};

TEST_F(PatchParse, ParseDataAcceptsOnlyPatchMessages)
{
    for (const auto& c : parseCases())
    {
        SCOPED_TRACE(c.what);
        // Called again for each case, so that every case starts from previous and not from what
        // the case before it committed.
        SetUp();
        expectOutcome(c, patch.parseData(sim::blockOf(c.bytes)));
    }
}

TEST_F(PatchParse, FromRawDataDoesWhatParseDataDoes)
{
    for (const auto& c : parseCases())
    {
        SCOPED_TRACE(c.what);
        SetUp();
        // The same table through fromRawData, which must give the same results and leave the same
        // fields.
        expectOutcome(c, patch.fromRawData(sim::blockOf(c.bytes)));
    }
}

TEST_F(PatchParse, LoadFileParsesTheWholeFile)
{
    juce::TemporaryFile temp(".syx");

    for (const auto& c : parseCases())
    {
        SCOPED_TRACE(c.what);
        SetUp();
        // Rewrites the one temporary file for each case, so loadFile sees exactly that case's
        // bytes.
        ASSERT_TRUE(temp.getFile().replaceWithData(c.bytes.data(), c.bytes.size()));
        expectOutcome(c, patch.loadFile(temp.getFile().getFullPathName()));
    }
}

TEST_F(PatchParse, LoadFileTakesARegularFileOfUpToOneMebibyte)
{
    const support::ScratchFolder scratch;
    const auto& folder = scratch.folder;
    ASSERT_TRUE(folder.isDirectory());
    const auto message = head + Bytes { 0x43, 0x05 } + sim::namePairs("Lead Synth") + params + tail;
    const auto full = folder.getChildFile("full.syx");
    const auto link = folder.getChildFile("link.syx");
    // The message padded with zeros to exactly 1,048,576 bytes, the largest size accepted, and all
    // of it is expected in data.
    const auto whole = message + repeat(0, oneMebibyte - message.size());
    ASSERT_TRUE(full.replaceWithData(whole.data(), whole.size()));
    // The same file is also loaded through a symbolic link, which must be accepted like the file
    // itself.
    ASSERT_TRUE(full.createSymbolicLink(link, false));

    for (const auto& file : { full, link })
    {
        SCOPED_TRACE(file.getFileName());
        SetUp();
        ASSERT_EQ(patch.loadFile(file.getFullPathName()), 0);
        EXPECT_EQ(bytesOf(patch.data), whole);
        EXPECT_EQ(patch.name, "Lead Synth");
    }
}

// A file cut after it was opened, as a stick pulled out mid-read leaves it, fails as an
// unreadable one does, even where its head alone would make a patch.
TEST_F(PatchParse, AFileCutShortAfterOpeningIsUnreadable)
{
    const auto message = head + Bytes { 0x43, 0x05 } + sim::namePairs("Lead Synth") + params + tail;
    // Longer than 38 bytes, so that a cut at 38 leaves a head that would parse as a patch on its
    // own.
    ASSERT_GT(message.size(), 38u);

    const struct
    {
        const char* what;
        size_t cutAt;
        int result;
    } cases[] = {
        { "whole file", message.size(), 0 },
        { "cut behind the name, a patch by itself", 38, 1 },
        { "cut one byte short", message.size() - 1, 1 },
        { "cut to nothing", 0, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        SetUp();
        support::TempFile file("cut.syx");
        file.write(message);
        // The stream is opened before the file shrinks, so it sees the original size at opening
        // and fewer bytes when it reads.
        RegularFileInputStream stream(file.file);
        ASSERT_TRUE(stream.openedOk());
        ASSERT_TRUE(support::resizeFile(file.file, (std::int64_t) c.cutAt));

        // Every cut gives 1, even a cut to nothing, whereas an empty file loaded through loadFile
        // gives 2.
        EXPECT_EQ(patch.loadOpenedFile(stream), c.result);
        EXPECT_EQ(bytesOf(patch.data), c.result == 0 ? message : previous);
        EXPECT_EQ(patch.name, c.result == 0 ? "Lead Synth" : "Old");
    }
}

TEST_F(PatchParse, LoadFileFailures)
{
    const support::ScratchFolder scratch;
    const auto& folder = scratch.folder;
    ASSERT_TRUE(folder.isDirectory());
    const auto emptyFile = folder.getChildFile("empty.syx");
    ASSERT_TRUE(emptyFile.create());
    const auto fifo = folder.getChildFile("fifo.syx");
    // A FIFO nobody writes to; opening it for reading blocks, which loadWithoutHanging guards
    // against.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A whole patch message in front, so that only the size refuses these.
    const auto message = head + Bytes { 0x43, 0x05 } + sim::namePairs("Big") + params + tail;
    const auto oneByteTooMany = folder.getChildFile("just-too-large.syx");
    const auto huge = folder.getChildFile("huge.syx");
    // Each file holds a whole patch message at its start and is then extended to its size: one
    // byte past a mebibyte, and 256 MiB.
    for (const auto& [file, size] : { std::pair { oneByteTooMany, oneMebibyte + 1 }, std::pair { huge, (size_t) 256 << 20 } })
    {
        ASSERT_TRUE(file.replaceWithData(message.data(), message.size()));
        ASSERT_TRUE(support::resizeFile(file, (std::int64_t) size)) << "sparse beyond the message";
    }

    const struct
    {
        const char* what;
        juce::String path;
        int result;
    } cases[] = {
        { "empty file", emptyFile.getFullPathName(), 2 },
        { "missing file", folder.getChildFile("missing.syx").getFullPathName(), 1 },
        { "folder", folder.getFullPathName(), 1 },
        { "empty path", "", 1 },
        { "FIFO without a writer", fifo.getFullPathName(), 1 },
        { "device", "/dev/null", 1 },
        { "one byte above 1 MiB", oneByteTooMany.getFullPathName(), 2 },
        { "256 MiB", huge.getFullPathName(), 2 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto readBefore = bytesReadByThisProcess();
        EXPECT_EQ(loadWithoutHanging(patch, c.path), c.result);
        // At most a mebibyte may be read per load, so an oversized file must be refused without
        // being read through.
        EXPECT_LE(bytesReadByThisProcess() - readBefore, (long long) oneMebibyte);
        // Every failure, whether it returns 1 or 2, leaves previous in place.
        EXPECT_EQ(bytesOf(patch.data), previous);
        EXPECT_EQ(patch.bank, 4);
        EXPECT_EQ(patch.slot, 9);
        EXPECT_EQ(patch.name, "Old");
    }
}

// A new patch holds 38 zero bytes before anything is parsed or written.
TEST(Patch, StartsAsThirtyEightZeroBytesAndNoName)
{
    Patch patch;
    EXPECT_EQ(bytesOf(patch.data), repeat(0, 38));
    EXPECT_TRUE(patch.name.isEmpty());
}

TEST(PatchTexts, BankLetter)
{
    // Banks 0 to 5 give the letters A to F, while 6 and 15 give 10 and 19.
    const struct { int bank; const char* text; } cases[] = {
        { 0, "A" }, { 2, "C" }, { 5, "F" }, { 6, "10" }, { 15, "19" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Patch::bankLetter(c.bank), c.text) << "bank " << c.bank;
}

TEST(PatchTexts, SlotText)
{
    const struct { int slot; const char* text; } cases[] = {
        { 0, "00" }, { 7, "07" }, { 63, "63" }, { 100, "100" }, { 127, "127" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Patch::slotText(c.slot), c.text) << "slot " << c.slot;
}

TEST(PatchTexts, FileName)
{
    // The file name is the bank letter, the slot text, a space, the name and .syx. Slashes, colons
    // and control characters, U+007F and U+0085 among them, are dropped; dots and leading spaces
    // are kept, so ".." gives "C07 ...syx". Letters such as n tilde and y diaeresis stay as they
    // are.
    const struct { int bank; int slot; juce::String name; juce::String file; } cases[] = {
        { 2, 7, "Pad", "C07 Pad.syx" },
        { 2, 7, "", "C07 .syx" },
        { 0, 63, "  Lead", "A63   Lead.syx" },
        { 2, 7, "A/B:C", "C07 ABC.syx" },
        { 2, 7, "..", "C07 ...syx" },
        { 2, 7, juce::String::fromUTF8("Tab\tBell\x07\x7f\xc2\x85" "End"), "C07 TabBellEnd.syx" },
        { 2, 7, juce::String::fromUTF8("Se\xc3\xb1or \xc3\xbf"), juce::String::fromUTF8("C07 Se\xc3\xb1or \xc3\xbf.syx") },
        { 6, 100, "X", "10100 X.syx" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(Patch::fileName(c.bank, c.slot, c.name), c.file) << c.name;
}

TEST(PatchTexts, FileNameFollowsTheParsedFields)
{
    Patch patch;
    // Command 0x42 with slot 0x07 gives bank 2 slot 7, so the name starts C07; the parsed name
    // keeps the slash and colon that fileName drops.
    ASSERT_EQ(patch.parseData(sim::blockOf(head + Bytes { 0x42, 0x07 } + sim::namePairs("A/B:C") + tail)), 0);
    EXPECT_EQ(patch.name, "A/B:C");
    EXPECT_EQ(Patch::fileName(patch.bank, patch.slot, patch.name), "C07 ABC.syx");
}

TEST(PatchRequests, Bodies)
{
    // Each body is 7D 00 7F, then 0x50 plus the bank, then the slot, both cut to eight bits. Bank
    // -10 gives 0x46; bank 0xB0 gives 0x100, kept as 0x00, and slot 0x101 is kept as 0x01.
    const struct { const char* what; juce::MemoryBlock body; Bytes expected; } cases[] = {
        { "bank A slot 7", Patch::patchRequestBody(0, 7), { 0x7D, 0x00, 0x7F, 0x50, 0x07 } },
        { "bank F slot 63", Patch::patchRequestBody(5, 63), { 0x7D, 0x00, 0x7F, 0x55, 0x3F } },
        { "bank letter 10", Patch::patchRequestBody(6, 0), { 0x7D, 0x00, 0x7F, 0x56, 0x00 } },
        { "empty bank box", Patch::patchRequestBody(-10, 0), { 0x7D, 0x00, 0x7F, 0x46, 0x00 } },
        { "low 8 bits only", Patch::patchRequestBody(0xB0, 0x101), { 0x7D, 0x00, 0x7F, 0x00, 0x01 } },
        { "dump all", Patch::dumpAllRequestBody(), { 0x7D, 0x00, 0x7F, 0x5F, 0x7F } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(bytesOf(c.body), c.expected) << c.what;
}

// Edits land where the parser reads the fields, so writing back what was parsed
// leaves the message as it was, wherever its header stands.
TEST(PatchEdits, WriteWhereTheParserReads)
{
    // Each case first writes back the parsed bank, slot and name, which must restore the message,
    // and then writes command 0x41, slot 0x3F and the name New.
    const struct
    {
        const char* what;
        Bytes message;
        Bytes afterEdit;
    } cases[] = {
        { "header after F0: bytes 4, 5, 6 to 37",
          head + Bytes { 0x43, 0x05 } + sim::namePairs("Old") + params + tail,
          head + Bytes { 0x41, 0x3F } + sim::namePairs("New") + params + tail },
        { "header at offset 0: bytes 3, 4, 5 to 36",
          Bytes { 0x7D, 0x00, 0x7F, 0x43, 0x05 } + sim::namePairs("Old") + Bytes { 0x55 },
          Bytes { 0x7D, 0x00, 0x7F, 0x41, 0x3F } + sim::namePairs("New") + Bytes { 0x55 } },
        { "header at offset 2: fifteen pairs, the sixteenth untouched",
          Bytes { 0x00 } + head + Bytes { 0x43, 0x05 } + sim::namePairs("OldOldOldOldOldO") + tail,
          Bytes { 0x00 } + head + Bytes { 0x41, 0x3F } + sim::namePairs("New            O") + tail },
        { "header at offset 40: no name pairs",
          repeat(0x01, 40) + Bytes { 0x7D, 0x00, 0x7F, 0x43, 0x05, 0xF7 },
          repeat(0x01, 40) + Bytes { 0x7D, 0x00, 0x7F, 0x41, 0x3F, 0xF7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Patch patch;
        ASSERT_EQ(patch.parseData(sim::blockOf(c.message)), 0);
        const auto bank = patch.bank;
        const auto slot = patch.slot;
        const auto name = patch.name;

        // 0x40 plus the parsed bank rebuilds the command byte, as 0x43 for bank 3.
        patch.writeCommandByte(0x40 + bank);
        patch.writeSlotByte(slot);
        patch.writeNameBytes(name);
        EXPECT_EQ(bytesOf(patch.data), c.message);

        patch.writeCommandByte(0x41);
        patch.writeSlotByte(0x3F);
        patch.writeNameBytes("New");
        EXPECT_EQ(bytesOf(patch.data), c.afterEdit);
        // The write methods change only data; bank, slot and name keep their parsed values.
        EXPECT_EQ(patch.bank, bank);
        EXPECT_EQ(patch.slot, slot);
        EXPECT_EQ(patch.name, name);
    }
}

TEST(PatchEdits, EmptyPatchTakesEditsInItsThirtyEightBytes)
{
    Patch patch;
    // 0x36 + 11 is 0x41, which lands at byte 4, as in a message with its head after F0; slot 9
    // goes to byte 5 and the name starts at byte 6.
    patch.writeCommandByte(0x36 + 11);
    patch.writeSlotByte(9);
    patch.writeNameBytes("Hi");
    EXPECT_EQ(bytesOf(patch.data), repeat(0, 4) + Bytes({ 0x41, 0x09 }) + sim::namePairs("Hi"));
    // Writing does not set the name field, so it stays empty.
    EXPECT_TRUE(patch.name.isEmpty());
}

TEST(PatchEdits, NameBytesKeepTheLowEightBitsOfEachCode)
{
    // Only the low eight bits of each code are written: U+0101 becomes 0x01, written as 00 01, and
    // tilde 0x7E is written as 07 0E.
    const struct { const char* what; juce::String text; Bytes firstPair; } cases[] = {
        { "e acute", juce::String::fromUTF8("\xc3\xa9"), { 0x0E, 0x09 } },
        { "a macron, U+0101", juce::String::fromUTF8("\xc4\x81"), { 0x00, 0x01 } },
        { "tilde", "~", { 0x07, 0x0E } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        Patch patch;
        patch.writeNameBytes(c.text);
        const auto spaces = sim::namePairs("");
        // Six zero bytes ahead of the name, then the first pair, then fifteen space pairs filling
        // out the name.
        EXPECT_EQ(bytesOf(patch.data), repeat(0, 6) + c.firstPair + Bytes(spaces.begin() + 2, spaces.end()));
    }
}
}
