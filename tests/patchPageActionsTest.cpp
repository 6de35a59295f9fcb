/*
 * Drives the patch page's Load File, Load from Synth, Send to Synth, Save File and Dump All
 * actions through a PatchRig that holds the GUI and a simulated synthesizer. Each test checks the
 * console log, the MIDI messages sent, the buttons, the boxes and the files in a scratch folder.
 * Dialogs are answered ahead of time through a DialogDriver. File-system failures come from a
 * read-only folder, a watched call or a file size limit. Most actions are followed by pump or
 * settle, so that work handed to the message loop or to the synthesizer has finished before the
 * checks run.
 */
#include "tests/sim/FileSystemCalls.h"
#include "tests/support/DialogDriver.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PatchRig.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace sim;
using namespace support;

namespace
{
// Parameter bytes that follow the name in most patch messages here; all of them stay below 0x80,
// so they pass as SysEx data.
const Bytes params = { 0x11, 0x22, 0x33 };

// A patch page in a GUI with a scratch folder as the working directory.
class PatchActions : public ::testing::Test
{
protected:
    // Making the scratch folder the working directory lets Save File suggest a file inside it and
    // lets Dump All fall back to it; both members are already built when this body runs.
    PatchActions() { scratch.folder.setAsCurrentWorkingDirectory(); }

    // "Load File" with the chosen file, past its dialog.
    void loadFile(const Bytes& bytes, const juce::String& name = "C07 Pad.syx")
    {
        // The file is written first and then loaded as the dialog's choice would load it, so the
        // dialog is skipped.
        writeFile(scratch / name, bytes);
        // The default name C07 Pad.syx is also the name Save File suggests for bank C, slot 7,
        // named Pad, so a later save in a test can land on this very file.
        rig.page().loadPatchFrom(scratch / name);
        // The load finishes on the message loop, so the log and boxes are only read after pumping.
        pump(100);
    }

    // Declared before rig, so it is built first and destroyed last, outliving everything the rig
    // may still write.
    ScratchFolder scratch;
    PatchRig rig;
};
}

TEST_F(PatchActions, LoadFileOffersPatchFilesAndCancellingChangesNothing)
{
    // Answers are queued before the click, because the dialog is opened inside the click handler.
    DialogDriver dialogs;
    dialogs.cancel();
    rig.click("Load File");

    // Exactly one dialog opens: a load dialog, not save mode, filtered to .syx files only.
    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_EQ(dialogs.dialogs[0].title, "Open...");
    EXPECT_FALSE(dialogs.dialogs[0].saveMode);
    EXPECT_TRUE(dialogs.dialogs[0].takesSyxFiles);
    EXPECT_FALSE(dialogs.dialogs[0].takesOtherFiles);
    // Cancelling leaves the log empty, Send to Synth disabled and the data as the 38 zero bytes of
    // a page with nothing loaded.
    EXPECT_EQ(rig.log(), "");
    EXPECT_FALSE(rig.button("Send to Synth").isEnabled());
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), Bytes(38, 0));
}

TEST_F(PatchActions, LoadFileLoadsTheFileChosenInItsDialog)
{
    const auto message = patchMessage(2, 7, "Pad", params);
    writeFile(scratch / "mine.syx", message);
    DialogDriver dialogs;
    dialogs.choose(scratch / "mine.syx");
    rig.click("Load File");
    // The load starts once the dialog has been answered; pumping lets it log the file chosen, not
    // a suggested one.
    pump(100);

    EXPECT_EQ(rig.log(), "Loading file mine.syx\nLoaded patch C07:Pad\n\n");
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), message);
}

// One row of the load table says whether a file or a folder is made under fileName, with which
// bytes, and the exact log expected.
struct LoadCase
{
    const char* what;
    const char* fileName;
    bool makeFile, makeFolder;
    Bytes bytes;
    const char* logged;
};

TEST_F(PatchActions, LoadFileReportsEachResult)
{
    // Only the first row holds a full patch message. The folder row makes a directory named
    // folder.syx, which fails to open just like a missing file, while a patch request opens but is
    // not a patch.
    const LoadCase cases[] = {
        { "a patch", "C07 Pad.syx", true, false, patchMessage(2, 7, "Pad", params),
          "Loading file C07 Pad.syx\nLoaded patch C07:Pad\n\n" },
        { "no such file", "gone.syx", false, false, {}, "Loading file gone.syx\nError: Could not open file gone.syx\n\n" },
        { "a folder", "folder.syx", false, true, {}, "Loading file folder.syx\nError: Could not open file folder.syx\n\n" },
        { "an empty file", "empty.syx", true, false, {}, "Loading file empty.syx\nempty.syx is not a valid patch file.\n\n" },
        { "a patch request", "request.syx", true, false, patchRequest(2, 7),
          "Loading file request.syx\nrequest.syx is not a valid patch file.\n\n" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each row gets a fresh rig, so a patch loaded by one row cannot show through in the next;
        // the rows share the scratch folder but use different file names.
        PatchRig fresh;
        const auto file = scratch / c.fileName;
        if (c.makeFile)
            writeFile(file, c.bytes);
        if (c.makeFolder)
            file.createDirectory();

        fresh.page().loadPatchFrom(file);
        pump(100);

        // Only the patch row is 38 bytes or longer, so this picks that row alone; every other row
        // must leave both buttons off, the 38 zero bytes and an empty name box.
        const bool loaded = c.bytes.size() >= 38;
        EXPECT_EQ(fresh.log(), c.logged);
        EXPECT_EQ(fresh.button("Send to Synth").isEnabled(), loaded);
        EXPECT_EQ(fresh.button("Save File").isEnabled(), loaded);
        EXPECT_EQ(bytesOf(fresh.page().currentPatch.data), loaded ? c.bytes : Bytes(38, 0));
        EXPECT_EQ(fresh.box("patchNameBox").getText(), loaded ? "Pad" : "");
    }
}

// Size is checked apart from content: a valid message stretched to 1 MiB plus one byte, 1048577
// bytes, is refused with the same wording as a malformed file.
TEST_F(PatchActions, LoadFileCallsAFileAboveOneMebibyteNotAPatchFile)
{
    writeFile(scratch / "big.syx", patchMessage(2, 7, "Pad", params));
    // The assert stops the test here if the file could not be lengthened, since the checks below
    // would then mean nothing.
    ASSERT_TRUE(resizeFile(scratch / "big.syx", (1 << 20) + 1));

    rig.page().loadPatchFrom(scratch / "big.syx");
    pump(100);

    EXPECT_EQ(rig.log(), "Loading file big.syx\nbig.syx is not a valid patch file.\n\n");
    EXPECT_FALSE(rig.button("Send to Synth").isEnabled());
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), Bytes(38, 0));
    EXPECT_EQ(rig.box("patchNameBox").getText(), "");
}

// A refused file disables Send and Save but keeps the earlier patch's bytes and its bank, slot and
// name boxes.
TEST_F(PatchActions, ABadFileAfterAGoodOneKeepsThePatchAndTheBoxes)
{
    const auto good = patchMessage(2, 7, "Pad", params);
    loadFile(good);
    loadFile({ 0x01, 0x02, 0x03 }, "bad.syx");

    EXPECT_EQ(rig.log(), "Loading file C07 Pad.syx\nLoaded patch C07:Pad\n\n"
                         "Loading file bad.syx\nbad.syx is not a valid patch file.\n\n");
    EXPECT_FALSE(rig.button("Send to Synth").isEnabled());
    EXPECT_FALSE(rig.button("Save File").isEnabled());
    EXPECT_EQ(rig.box("patchBankBox").getText(), "C");
    EXPECT_EQ(rig.box("patchSlotBox").getText(), "07");
    EXPECT_EQ(rig.box("patchNameBox").getText(), "Pad");
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), good);

    // A valid file after the bad one shows the buttons stay off only until the next good load.
    loadFile(patchMessage(0, 1, "Next"), "next.syx");
    EXPECT_TRUE(rig.button("Send to Synth").isEnabled());
    EXPECT_TRUE(rig.button("Save File").isEnabled());
}

TEST_F(PatchActions, LoadFromSynthAsksForTheBankAndSlotInTheBoxesAndShowsTheReply)
{
    // The bank box is read without regard to case: a gives bank index 0 and F gives 5.
    const struct { const char* bank; const char* slot; int bankIndex; int slotNumber; } cases[] = {
        { "a", "07", 0, 7 },
        { "F", "63", 5, 63 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bank);
        PatchRig fresh;
        const auto reply = patchMessage(c.bankIndex, c.slotNumber, "Stored", params);
        // The reply is stored before the click so the simulated synthesizer can answer the
        // request.
        fresh.store.store(c.bankIndex, c.slotNumber, reply);
        fresh.choose(c.bank, c.slot);

        fresh.click("Load from Synth");
        // settle waits until the request has reached the synthesizer and its reply has come back
        // through the message loop.
        fresh.settle();

        ASSERT_EQ(fresh.sent().size(), 1u);
        EXPECT_EQ(fresh.sent()[0], patchRequest(c.bankIndex, c.slotNumber));
        // Waiting for response... is written at the click, and the Loaded patch line, with bank
        // letter and two-digit slot, is written when the reply arrives.
        EXPECT_EQ(fresh.log(), "Waiting for response...\nLoaded patch " + Patch::bankLetter(c.bankIndex)
                                   + Patch::slotText(c.slotNumber) + ":Stored\n\n");
        EXPECT_EQ(fresh.box("patchNameBox").getText(), "Stored");
        EXPECT_TRUE(fresh.button("Save File").isEnabled());
        EXPECT_EQ(bytesOf(fresh.page().currentPatch.data), reply);
    }
}

TEST_F(PatchActions, LoadFromSynthSendsTheRequestBytesOfTheProtocol)
{
    // Nothing is stored and nothing is settled, so neither request gets an answer; each click
    // still sends its own request.
    rig.choose("A", "07");
    rig.click("Load from Synth");
    rig.choose("F", "63");
    rig.click("Load from Synth");

    // The fifth byte follows the bank index, 0x50 for A and 0x55 for F, and the sixth byte is the
    // slot: 7, and 63 as 0x3F.
    const std::vector<Bytes> expected = { { 0xF0, 0x7D, 0x00, 0x7F, 0x50, 0x07, 0xF7 },
                                          { 0xF0, 0x7D, 0x00, 0x7F, 0x55, 0x3F, 0xF7 } };
    EXPECT_EQ(rig.sent(), expected);
    EXPECT_EQ(rig.log(), "Waiting for response...\nWaiting for response...\n") << "two clicks, two requests";
}

// Bank index 6 is shown as 10, past F. Reading the box as hexadecimal less 10 gives the index: A
// is 10, so 0; F is 15, so 5; and 10 is 16, so 6. The request byte is therefore 0x56.
TEST_F(PatchActions, LoadFromSynthTakesTheWholeBankBoxAsHexadecimal)
{
    rig.sendFromSynth(patchMessage(6, 1, "Six"));
    ASSERT_EQ(rig.box("patchBankBox").getText(), "10");

    rig.click("Load from Synth");
    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent()[0], (Bytes { 0xF0, 0x7D, 0x00, 0x7F, 0x56, 0x01, 0xF7 }));
}

// One unreachable-synth case: which link is missing, which action runs and what it must append to
// the log.
struct LinkCase
{
    const char* name;
    PatchRig::Link link;
    const char* button;
    const char* logged;
};

// Lets gtest print the case name instead of the struct's raw bytes when a parameterised test
// fails.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << c.name; }

class ConnectionTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(ConnectionTest, NothingIsSentWithoutAReachableSynthesizer)
{
    const auto& c = GetParam();
    ScratchFolder scratch, chosen;
    scratch.folder.setAsCurrentWorkingDirectory();
    PatchRig rig(c.link);
    // With no input, synthConnected is false. With no output it is still true, so the action
    // itself must notice the missing midiOutput.
    ASSERT_EQ(rig.gui->synthConnected, c.link == PatchRig::noOutput);
    ASSERT_EQ(rig.gui->midiOutput, nullptr);

    writeFile(scratch / "p.syx", patchMessage(2, 7, "Pad"));
    rig.page().loadPatchFrom(scratch / "p.syx");
    pump(100);
    // Only what the action itself appends is compared, so the loaded patch's own log lines are set
    // aside.
    const auto before = rig.log();
    // The mode an action that fails must leave as it was.
    const auto mode = juce::String(c.button) == "Dump All" ? patchPage::singlePatch : patchPage::allPatches;
    rig.page().receiveMode = mode;

    // Dump All is called with the folder directly, so its folder dialog is skipped.
    if (juce::String(c.button) == "Dump All")
        rig.page().dumpAllInto(chosen.folder);
    else
        rig.click(c.button);

    EXPECT_EQ(rig.log(), before + c.logged);
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(rig.page().receiveMode, mode);
    if (juce::String(c.button) == "Dump All")
    {
        EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), chosen.folder) << "the folder is taken all the same";
    }
}

// Each action runs once without input and once without output; Send to Synth writes Sending...
// before it finds no device.
INSTANTIATE_TEST_SUITE_P(PatchActions, ConnectionTest, ::testing::Values(
    LinkCase { "loadFromSynthNoInput", PatchRig::noInput, "Load from Synth", "No device detected.\n\n" },
    LinkCase { "loadFromSynthNoOutput", PatchRig::noOutput, "Load from Synth", "No device detected.\n\n" },
    LinkCase { "sendToSynthNoInput", PatchRig::noInput, "Send to Synth", "Sending...No device detected.\n\n" },
    LinkCase { "sendToSynthNoOutput", PatchRig::noOutput, "Send to Synth", "Sending...No device detected.\n\n" },
    LinkCase { "dumpAllNoInput", PatchRig::noInput, "Dump All", "No device detected.\n\n" },
    LinkCase { "dumpAllNoOutput", PatchRig::noOutput, "Dump All", "No device detected.\n\n" }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PatchActions, SendToSynthSendsTheStoredBytesWithTheBoxEdits)
{
    // The bank, slot and name boxes override the stored bytes: e and 42 give bank index 4 and slot
    // 42, while the parameters still come from the received patch.
    rig.sendFromSynth(patchMessage(2, 7, "Pad", params));
    rig.choose("e", "42");
    // The box is emptied first so that Bass replaces Pad rather than being added to it.
    empty(rig.box("patchNameBox"));
    type(rig.box("patchNameBox"), "Bass");
    pump(100);
    const auto before = rig.log();

    rig.click("Send to Synth");

    ASSERT_EQ(rig.sent().size(), 1u);
    EXPECT_EQ(rig.sent()[0], patchMessage(4, 42, "Bass", params));
    EXPECT_EQ(rig.log(), before + "Sending...Complete.\n\n");
}

// A file may hold anything around and inside a patch it loads as. What goes out is
// one SysEx message, the stored bytes but the first and the last, or nothing at all.
TEST_F(PatchActions, SendToSynthPutsOneCleanSysExOnTheWireOrNothing)
{
    // Every case must load as A01 Lead; only the send decides whether the bytes go out.
    const auto lead = patchMessage(0, 1, "Lead", params);
    const auto withoutF0 = Bytes(lead.begin() + 1, lead.end());
    const Bytes bootLoad = { 0xF0, 0x7D, 0x00, 0x7F, 0x7C, 0x00, 0xF7 };
    const struct
    {
        const char* what;
        Bytes file;
        bool sent;
    } cases[] = {
        { "a patch as the synthesizer sends it", lead, true },
        { "a first byte that is not F0", Bytes { 0x00 } + withoutF0, true },
        { "0x7F, the highest data byte, among the parameters", patchMessage(0, 1, "Lead", { 0x11, 0x7F, 0x22 }), true },
        { "0x80, the lowest status byte, among the parameters", patchMessage(0, 1, "Lead", { 0x11, 0x80, 0x22 }), false },
        { "a note-on and a program change among the parameters", patchMessage(0, 1, "Lead", { 0x90, 0x3C, 0x7F, 0xC0, 0x05 }), false },
        { "the voice cards' boot-load message behind the patch", lead + bootLoad, false },
        { "three patches", lead + patchMessage(0, 2, "Two", params) + patchMessage(0, 3, "Three", params), false },
        { "a stray byte before F0", Bytes { 0x00 } + lead, false },
        { "a stray byte after F7", lead + Bytes { 0x00 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The rig is shared across rows, so the previous row's sent messages are cleared first.
        rig.synth.clearSentMessages();
        loadFile(c.file, "A01 Lead.syx");
        ASSERT_TRUE(rig.log().endsWith("Loaded patch A01:Lead\n\n"));
        ASSERT_TRUE(rig.button("Send to Synth").isEnabled());
        const auto before = rig.log();

        rig.click("Send to Synth");
        rig.settle();

        // The expected send keeps every byte of the file but the first and the last, which become
        // F0 and F7. A stray byte before F0 or after F7 leaves an F0 or F7 inside, which the cases
        // expect to be refused, like any other byte of 0x80 or above.
        const auto expected = Bytes { 0xF0 } + Bytes(c.file.begin() + 1, c.file.end() - 1) + Bytes { 0xF7 };
        EXPECT_EQ(rig.sent(), c.sent ? std::vector<Bytes> { expected } : std::vector<Bytes> {});
        // A refused send still writes Sending... and then Invalid data.
        EXPECT_EQ(rig.log(), before + (c.sent ? "Sending...Complete.\n\n" : "Sending...Invalid data.\n\n"));

        // savePatchTo skips the dialog, and the saved file must equal the loaded file, stray bytes
        // included.
        rig.page().savePatchTo(scratch / "saved.syx", rig.page().currentPatch.data);
        EXPECT_EQ(fileBytes(scratch / "saved.syx"), c.file) << "what was loaded is saved back as it was";
    }
}

// The offered name comes from the patch as loaded, C07, even after the bank box says e, and Pa/d:
// is offered as Pad, without the slash and colon.
TEST_F(PatchActions, SaveFileSuggestsTheNameOfThePatchAsLoadedInTheWorkingDirectory)
{
    // Bytes around the message are part of the file and stay part of it.
    const auto file = Bytes { 0x01, 0x02 } + patchMessage(2, 7, "Pa/d:", params) + Bytes { 0x7E };
    loadFile(file, "source.syx");
    rig.choose("e", "07");
    const auto before = rig.log();

    DialogDriver dialogs;
    // accept takes the offered file, so the check below also shows where the save went.
    dialogs.accept();
    rig.click("Save File");

    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_EQ(dialogs.dialogs[0].title, "Save...");
    EXPECT_TRUE(dialogs.dialogs[0].saveMode);
    EXPECT_TRUE(dialogs.dialogs[0].takesSyxFiles);
    EXPECT_EQ(dialogs.dialogs[0].offered, scratch / "C07 Pad.syx");

    auto edited = file;
    // The command byte sits at offset 4 of the message, two bytes into the file, and changes from
    // 0x42 to 0x44 as bank C becomes E; the leading 01 02 and the trailing 7E stay.
    edited[2 + 4] = 0x44;
    EXPECT_EQ(fileBytes(scratch / "C07 Pad.syx"), edited);
    // A save that succeeds writes nothing to the log.
    EXPECT_EQ(rig.log(), before) << "a save that worked says nothing";
}

// The name box writes a character from U+0080 up as a pair whose first byte is
// 08 to 0F; what it writes must come back from the synthesizer and from a dump.
TEST_F(PatchActions, ANameWithAnAccentTypedAndSentComesBackFromTheSynthesizer)
{
    // Spelled from UTF-8 bytes, so the encoding of the source file cannot change the string.
    const auto cafe = juce::String::fromUTF8("Caf\xc3\xa9");
    rig.store.store(2, 7, patchMessage(2, 7, "Pad", params));
    rig.choose("c", "07");
    rig.click("Load from Synth");
    rig.settle();
    empty(rig.box("patchNameBox"));
    type(rig.box("patchNameBox"), cafe);
    pump(100);
    rig.click("Send to Synth");
    rig.settle();

    const auto renamed = patchMessage(2, 7, cafe, params);
    const auto sent = rig.sent();
    // The Load from Synth request is sent[0]; the renamed patch is sent[1].
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], renamed);
    // Bytes 12 and 13 are the fourth name pair, after six header bytes and three pairs. é is
    // U+00E9, split into 0x0E and 0x09.
    EXPECT_EQ(Bytes(sent[1].begin() + 12, sent[1].begin() + 14), (Bytes { 0x0E, 0x09 })) << "e acute";

    // The name box is emptied before reloading, so the name seen afterwards can only come from the
    // synthesizer's reply.
    empty(rig.box("patchNameBox"));
    pump(100);
    const auto beforeLoad = rig.log();
    rig.click("Load from Synth");
    rig.settle();
    EXPECT_EQ(rig.log(), beforeLoad + "Waiting for response...\nLoaded patch C07:" + cafe + "\n\n");
    EXPECT_EQ(rig.box("patchNameBox").getText(), cafe);
    EXPECT_TRUE(rig.button("Save File").isEnabled());
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), renamed);

    const auto beforeDump = rig.log();
    // Given an empty File, the dump writes into the working directory, which is the scratch
    // folder, and names the file after the accented patch name.
    rig.page().dumpAllInto(juce::File());
    rig.settle();
    EXPECT_EQ(rig.log(), beforeDump + "Waiting for response...\nC07 " + cafe + "\n\n");
    EXPECT_EQ(scratch.fileNames(), juce::StringArray("C07 " + cafe + ".syx"));
    EXPECT_EQ(fileBytes(scratch / ("C07 " + cafe + ".syx")), renamed);
}

// A character a name pair cannot hold never reaches the box, so the name saved and
// sent is the one the box shows, not one whose characters lost their high bits.
TEST_F(PatchActions, ANameIsSavedAndSentAsTheBoxShowsIt)
{
    loadFile(patchMessage(2, 7, "Pad", params));
    empty(rig.box("patchNameBox"));
    type(rig.box("patchNameBox"), nameMostlyBeyondAPatch);
    pump(100);
    // Whatever nameMostlyBeyondAPatch holds, the box keeps only uro, and both the send and the
    // saved file must use that text.
    ASSERT_EQ(rig.box("patchNameBox").getText(), "uro");

    rig.click("Send to Synth");
    rig.settle();
    EXPECT_EQ(rig.sent(), std::vector<Bytes> { patchMessage(2, 7, "uro", params) });

    DialogDriver dialogs;
    dialogs.accept();
    // confirm answers the overwrite question, since the suggested C07 Pad.syx is the file that was
    // just loaded.
    dialogs.confirm();
    rig.click("Save File");
    ASSERT_EQ(dialogs.messageBoxes, juce::StringArray("File already exists")) << "offered the file it came from";
    PatchRig fresh;
    fresh.page().loadPatchFrom(scratch / "C07 Pad.syx");
    pump(100);
    // A fresh rig reloads the saved file, so the name shown comes from the disk and not from the
    // current page.
    EXPECT_EQ(fresh.box("patchNameBox").getText(), "uro");
    EXPECT_EQ(fileBytes(scratch / "C07 Pad.syx"), patchMessage(2, 7, "uro", params));
}

// 8F 01, which only a file holds, is shown as U+00F1; the name box then writes
// it back as 0F 01, and the file saved from that loads again.
TEST_F(PatchActions, ANameByteOnlyAFileHoldsIsShownSavedAndLoadsAgain)
{
    // An empty name gives 16 space pairs; the first pair is replaced by 8F 01, whose bit 7 is set,
    // so it can only come from a file.
    const auto spaces = namePairs("");
    const auto file = Bytes { 0xF0, 0x7D, 0x00, 0x7F, 0x42, 0x07, 0x8F, 0x01 } + Bytes(spaces.begin() + 2, spaces.end())
                      + params + Bytes { 0xF7 };
    loadFile(file, "source.syx");
    const auto enye = juce::String::fromUTF8("\xc3\xb1");
    ASSERT_EQ(rig.box("patchNameBox").getText(), enye);

    DialogDriver dialogs;
    dialogs.accept();
    rig.click("Save File");

    auto rewritten = file;
    // Byte 6 is the first name byte; writing the character back drops only its high bit, so 8F
    // becomes 0F.
    rewritten[6] = 0x0F;
    const auto saved = scratch / ("C07 " + enye + ".syx");
    ASSERT_EQ(fileBytes(saved), rewritten);

    PatchRig fresh;
    fresh.page().loadPatchFrom(saved);
    pump(100);
    EXPECT_EQ(fresh.log(), "Loading file C07 " + enye + ".syx\nLoaded patch C07:" + enye + "\n\n");
    EXPECT_EQ(fresh.box("patchNameBox").getText(), enye);
    // The rewritten file passes the same checks that the original did, so Send is enabled again.
    EXPECT_TRUE(fresh.button("Send to Synth").isEnabled());
}

TEST_F(PatchActions, SaveFileOffersTheHomeFolderWhenTheWorkingDirectoryIsGone)
{
    rig.sendFromSynth(patchMessage(2, 7, "Pad"));
    ASSERT_TRUE(scratch.folder.deleteRecursively());
    // A deleted working directory reads as an empty File.
    ASSERT_EQ(juce::File::getCurrentWorkingDirectory(), juce::File()) << "a deleted working directory reads as none";

    const auto* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);
    // The suggestion falls back to HOME and keeps the same file name.
    EXPECT_EQ(rig.page().suggestedSaveFile().getFullPathName(),
              juce::File(juce::String::fromUTF8(home)).getChildFile("C07 Pad.syx").getFullPathName());
}

TEST_F(PatchActions, SaveFileAsksBeforeReplacingAFile)
{
    const auto message = patchMessage(2, 7, "Pad", params);
    rig.sendFromSynth(message);
    writeFile(scratch / "old.syx", { 0x01 });

    DialogDriver dialogs;
    // Pointing the dialog at an existing file raises the replace question; confirm accepts it, and
    // the patch overwrites the single old byte.
    dialogs.choose(scratch / "old.syx");
    dialogs.confirm();
    rig.click("Save File");

    EXPECT_EQ(dialogs.messageBoxes, juce::StringArray("File already exists"));
    EXPECT_EQ(fileBytes(scratch / "old.syx"), message);
}

TEST_F(PatchActions, SaveFileWritesThePatchAsItWasWhenClickedEvenIfAnotherArrivesMeanwhile)
{
    const auto pad = patchMessage(2, 7, "Pad", params);
    rig.sendFromSynth(pad);

    DialogDriver dialogs;
    dialogs.accept();
    // Handed to the message loop while the dialog is open, before it is answered.
    dialogs.whileOpen([this] {
        // waitUntilDelivered makes sure the Bass patch has reached the page before the dialog is
        // answered, which the log check depends on.
        rig.synth.sendFromSynth(synthPort, { patchMessage(5, 1, "Bass") });
        rig.synth.waitUntilDelivered();
    });
    rig.click("Save File");

    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    ASSERT_TRUE(rig.log().endsWith("Loaded patch F01:Bass\n\n")) << "the other patch came in during the dialog";
    // The file holds Pad, the patch current at the click, not Bass, which had become current by
    // the time the dialog was answered.
    EXPECT_EQ(fileBytes(scratch / "C07 Pad.syx"), pad);
}

// An emptied bank box leaves a command byte the program refuses to load: such a patch
// is neither saved, where "Overwrite" would replace the very file it came from, nor sent.
TEST_F(PatchActions, SaveFileAndSendToSynthPutOutOnlyAPatchTheProgramWouldLoad)
{
    const struct
    {
        const char* what;
        juce::String bank;   // typed into the emptied box
        juce::String caption;
        juce::String said;
    } cases[] = {
        { "the bank box emptied, Save File", "", "Save File", "Invalid data.\n\n" },
        { "the bank box emptied, Send to Synth", "", "Send to Synth", "Sending...Invalid data.\n\n" },
        { "the bank box emptied and filled again, Save File", "d", "Save File", "" },
        { "the bank box emptied and filled again, Send to Synth", "d", "Send to Synth", "Sending...Complete.\n\n" },
    };
    // pad is loaded from C07 Pad.syx itself, the very file a save would overwrite.
    const auto pad = patchMessage(2, 7, "Pad", params);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        rig.synth.clearSentMessages();
        loadFile(pad);
        // Emptying the bank box leaves a command byte that loading would refuse; typing d fills it
        // again as bank 3.
        empty(rig.box("patchBankBox"));
        type(rig.box("patchBankBox"), c.bank);
        pump(100);
        const auto before = rig.log();

        DialogDriver dialogs;
        dialogs.accept();
        dialogs.confirm();
        rig.click(c.caption);
        rig.settle();

        // Only a refilled bank box puts anything out: with an empty box no dialog opens, nothing
        // is written and nothing is sent.
        const bool putOut = c.bank.isNotEmpty();
        EXPECT_EQ(rig.log(), before + c.said);
        EXPECT_EQ(scratch.fileNames(), juce::StringArray("C07 Pad.syx"));
        if (c.caption == "Save File")
        {
            EXPECT_EQ(dialogs.dialogs.size(), putOut ? 1u : 0u);
            Patch saved;
            EXPECT_EQ(saved.loadFile((scratch / "C07 Pad.syx").getFullPathName()), Patch::loaded);
            // Reading the file back, bank 3 shows that d was saved, while bank 2 shows the
            // original file was kept.
            EXPECT_EQ(saved.bank, putOut ? 3 : 2) << "the file that was there, when nothing is saved";
        }
        else
        {
            // d gives bank index 3, so the send carries the same patch moved to bank D.
            EXPECT_EQ(rig.sent(), putOut ? std::vector<Bytes> { patchMessage(3, 7, "Pad", params) }
                                         : std::vector<Bytes> {});
        }
    }
}

TEST_F(PatchActions, SaveFileCancelledWritesNothing)
{
    rig.sendFromSynth(patchMessage(2, 7, "Pad"));
    const auto before = rig.log();
    DialogDriver dialogs;
    dialogs.cancel();
    rig.click("Save File");

    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_EQ(scratch.fileNames(), juce::StringArray());
    EXPECT_EQ(rig.log(), before);
}

TEST_F(PatchActions, SaveFileThatCannotBeWrittenSaysSo)
{
    struct Case
    {
        const char* what;
        bool readOnlyFolder;
        int renameError;
        bool fileWasThere;
    };
    // The first row fails on the read-only folder, the second on a refused move over an existing
    // good file.
    const Case cases[] = {
        { "a new file in a read-only folder", true, 0, false },
        { "over a good file, the move refused", false, EPERM, true },
    };
    // good has different parameters from the patch being saved, so a partly overwritten file would
    // be noticed.
    const auto good = patchMessage(2, 7, "Pad", { 0x01, 0x02, 0x03 });
    rig.sendFromSynth(patchMessage(2, 7, "Pad", params));

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto file = scratch / "C07 Pad.syx";
        // The file is removed before each row, so the first row starts with none and the second
        // writes good afresh.
        file.deleteFile();
        if (c.fileWasThere)
            writeFile(file, good);
        const auto before = rig.log();
        {
            // The watch and the read-only folder live only in this block, so the checks below can
            // read the folder again.
            FileCallWatch watch(scratch.folder);
            watch.fail(FileCallWatch::Call::rename, c.renameError);
            // optional lets the read-only state apply to the first row alone and end with the
            // block.
            std::optional<ReadOnlyFolder> readOnly;
            if (c.readOnlyFolder)
                readOnly.emplace(scratch.folder);
            rig.page().savePatchTo(file, rig.page().currentPatch.data);
        }

        EXPECT_EQ(rig.log(), before + "Error: Could not write file C07 Pad.syx\n\n");
        // Besides the log line, only a file that was there before remains; no other file is left
        // in the folder.
        EXPECT_EQ(scratch.fileNames(), c.fileWasThere ? juce::StringArray("C07 Pad.syx") : juce::StringArray());
        if (c.fileWasThere)
        {
            EXPECT_EQ(fileBytes(file), good);
        }
    }
}

// A disk with room for part of a patch: the console says the file could not be
// written, and a file that was there keeps every byte.
TEST(PatchActionsOnAFullDisk, ASaveThatDoesNotGoDownIsReportedAndKeepsTheFileThatWasThere)
{
    // This test has no fixture, because each row needs its own scratch folder and rig.
    struct Case
    {
        const char* what;
        bool dumpAll;
        bool fileWasThere;
    };
    const Case cases[] = {
        { "Save File, a new file", false, false },
        { "Save File over a good file", false, true },
        { "Dump All, a new file", true, false },
        { "Dump All over a good file", true, true },
    };
    const auto good = patchMessage(2, 7, "Pad", { 0x01, 0x02, 0x03 });
    const auto received = patchMessage(2, 7, "Pad", params);

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScratchFolder scratch;
        PatchRig rig;
        const auto file = scratch / "C07 Pad.syx";
        if (c.fileWasThere)
            writeFile(file, good);

        juce::String expected;
        if (c.dumpAll)
        {
            // An empty dump switches the page to allPatches with the scratch folder as working
            // directory; the patch then arrives through receivePatch under the size limit.
            rig.store.setDump({});
            rig.page().dumpAllInto(scratch.folder);
            rig.settle();
            ASSERT_EQ(rig.page().receiveMode, patchPage::allPatches);
            // A dumped patch logs its bank, slot and name before its write is tried.
            expected = rig.log() + "C07 Pad\n\n";
        }
        else
        {
            rig.sendFromSynth(received);
            expected = rig.log();
        }
        expected += "Error: Could not write file C07 Pad.syx\n\n";

        // The limit is half the message. The message is 42 bytes, made of six header bytes, 32
        // name bytes, three parameters and F7, so 21 bytes can be written. The lambda's log comes
        // back in the optional.
        const auto logged = withFileSizeLimit(received.size() / 2, [&] {
            // As the message thread hands on a patch that arrives, and as "Save File"
            // goes on once its dialog has been answered.
            if (c.dumpAll)
                rig.page().receivePatch(blockOf(received));
            else
                rig.page().savePatchTo(file, rig.page().currentPatch.data);
            // The log is read inside the limited call, while the write has just failed.
            return rig.log();
        });

        ASSERT_TRUE(logged.has_value());
        EXPECT_EQ(*logged, expected);
        if (c.fileWasThere)
        {
            EXPECT_EQ(fileBytes(file), good);
        }
        EXPECT_EQ(scratch.fileNames(), c.fileWasThere ? juce::StringArray("C07 Pad.syx") : juce::StringArray())
            << "nothing is left beside it";
    }
}

TEST_F(PatchActions, DumpAllOffersAFolderAndGoesOnWhenCancelled)
{
    // One patch is stored as the dump's reply, so the test can see where the dump writes.
    rig.store.setDump({ patchMessage(0, 1, "Lead") });
    DialogDriver dialogs;
    dialogs.cancel();
    rig.click("Dump All");
    rig.settle();

    ASSERT_EQ(dialogs.dialogs.size(), 1u);
    EXPECT_EQ(dialogs.dialogs[0].title, "Save...");
    EXPECT_FALSE(dialogs.dialogs[0].takesSyxFiles) << "a folder is chosen, not a file";
    // Cancelling the folder dialog does not stop the dump: the request is still sent and the file
    // lands in the unchanged working directory.
    EXPECT_EQ(rig.sent(), std::vector<Bytes> { dumpAllRequest() });
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), scratch.folder);
    EXPECT_EQ(scratch.fileNames(), juce::StringArray("A01 Lead.syx"));
}

TEST_F(PatchActions, DumpAllWritesIntoTheFolderChosenInItsDialog)
{
    ScratchFolder chosen;
    rig.store.setDump({ patchMessage(0, 1, "Lead") });
    DialogDriver dialogs;
    dialogs.choose(chosen.folder);
    rig.click("Dump All");
    rig.settle();

    // The chosen folder becomes the working directory, and nothing is written to the old one.
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), chosen.folder);
    EXPECT_EQ(chosen.fileNames(), juce::StringArray("A01 Lead.syx"));
    EXPECT_EQ(scratch.fileNames(), juce::StringArray());
}
