/*
 * Checks how the patch page takes messages the synthesizer sends unasked and the patches of a Dump
 * All: what the console logs, which boxes and buttons change, and which files are written where.
 * The Dump fixture shows a patch in the page first, then stores the messages the simulated
 * synthesizer will send and runs the dump into a scratch folder, so each test can tell what the
 * dump touched from what it left alone. The last test builds patches from arbitrary name codes and
 * checks that every file stays inside the chosen folder.
 */
#include "tests/support/PatchRig.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace support;

namespace
{
// A SysEx message with another maker's header; the page must call it invalid data and, during a
// dump, write nothing for it.
const Bytes otherMaker = { 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 };

// The parameter is the tab index: 0 for the firmware tab and 1 for the patch tab.
class ReceivingOnTab : public ::testing::TestWithParam<int> {};
}

// Whichever tab is current, the page takes what arrives and the console says so.
TEST_P(ReceivingOnTab, AnUnaskedPatchIsShownAndAnInvalidMessageClearsTheName)
{
    PatchRig rig;
    tabsOf(*rig.gui).setCurrentTabIndex(GetParam());
    const auto message = patchMessage(2, 7, "Pad", { 0x11, 0x22 });

    rig.sendFromSynth(message);
    EXPECT_EQ(rig.log(), "Loaded patch C07:Pad\n\n");
    EXPECT_EQ(rig.box("patchBankBox").getText(), "C");
    EXPECT_EQ(rig.box("patchSlotBox").getText(), "07");
    EXPECT_EQ(rig.box("patchNameBox").getText(), "Pad");
    EXPECT_TRUE(rig.button("Send to Synth").isEnabled());
    EXPECT_TRUE(rig.button("Save File").isEnabled());
    EXPECT_TRUE(rig.button("Load from Synth").isEnabled());

    // An invalid message disables Send and Save and clears the name box, but the bank and slot
    // boxes keep C and 07.
    rig.sendFromSynth(otherMaker);
    EXPECT_EQ(rig.log(), "Loaded patch C07:Pad\n\nInvalid data.\n\n");
    EXPECT_FALSE(rig.button("Send to Synth").isEnabled());
    EXPECT_FALSE(rig.button("Save File").isEnabled());
    EXPECT_EQ(rig.box("patchBankBox").getText(), "C");
    EXPECT_EQ(rig.box("patchSlotBox").getText(), "07");
    EXPECT_EQ(rig.box("patchNameBox").getText(), "");

    // The patch stays, but the emptied name box has written spaces into its name.
    const auto& patch = rig.page().currentPatch;
    EXPECT_EQ(patch.name, "Pad");
    EXPECT_EQ(bytesOf(patch.data), patchMessage(2, 7, "", { 0x11, 0x22 }));

    // Bringing the patch tab to the front must not reset boxes that were filled while another tab
    // was current.
    tabsOf(*rig.gui).setCurrentTabIndex(1);
    EXPECT_EQ(rig.box("patchBankBox").getText(), "C");
}

INSTANTIATE_TEST_SUITE_P(PatchReceiving, ReceivingOnTab, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "firmwareTab" : "patchTab"; });

namespace
{
// A dump into a scratch folder chosen as "Dump All" would choose it, with a
// patch shown in the page before.
class Dump : public ::testing::Test
{
protected:
    // A patch is shown before every dump, so tests can check that the dump leaves the boxes as
    // they were.
    void SetUp() override
    {
        rig.sendFromSynth(patchMessage(1, 2, "Shown"));
        ASSERT_EQ(rig.box("patchNameBox").getText(), "Shown");
    }

    // Stores the dump's messages, runs the dump into the scratch folder without a dialog, and
    // settles until every message has arrived.
    void dumpAll(const std::vector<Bytes>& messages)
    {
        rig.store.setDump(messages);
        rig.page().dumpAllInto(scratch.folder);
        rig.settle();
    }

    ScratchFolder scratch;
    PatchRig rig;
};
}

TEST_F(Dump, EveryPatchIsLoggedAndWrittenToItsFile)
{
    const auto lead = patchMessage(0, 1, "Lead");
    const auto padFirst = patchMessage(2, 7, "Pad", { 0x01 });
    const auto padLater = patchMessage(2, 7, "Pad", { 0x02 });
    const auto unnamed = patchMessage(3, 4, "");
    const auto slashed = patchMessage(4, 10, "A/B");
    const auto sameLegalName = patchMessage(4, 10, "AB", { 0x05 });
    const auto last = patchMessage(5, 63, "Last");
    writeFile(scratch / "A01 Lead.syx", { 0x00, 0x01 });

    // Duplicates are there on purpose. The later C07 Pad replaces the first. A/B is logged as it
    // is but saved as E10 AB, which the later AB then replaces. otherMaker is neither logged nor
    // saved, and the empty name gives D04 .syx.
    dumpAll({ lead, padFirst, padLater, unnamed, slashed, otherMaker, sameLegalName, last });

    EXPECT_EQ(rig.sent(), std::vector<Bytes> { dumpAllRequest() });
    EXPECT_EQ(rig.log(), "Loaded patch B02:Shown\n\nWaiting for response...\n"
                         "A01 Lead\n\nC07 Pad\n\nC07 Pad\n\nD04 \n\nE10 A/B\n\nE10 AB\n\nF63 Last\n\n");
    EXPECT_EQ(scratch.fileNames(),
              juce::StringArray({ "A01 Lead.syx", "C07 Pad.syx", "D04 .syx", "E10 AB.syx", "F63 Last.syx" }));
    EXPECT_EQ(fileBytes(scratch / "A01 Lead.syx"), lead) << "an older file of the same name is replaced";
    EXPECT_EQ(fileBytes(scratch / "C07 Pad.syx"), padLater);
    EXPECT_EQ(fileBytes(scratch / "D04 .syx"), unnamed);
    EXPECT_EQ(fileBytes(scratch / "E10 AB.syx"), sameLegalName);
    EXPECT_EQ(fileBytes(scratch / "F63 Last.syx"), last);

    // After the dump the page stays in allPatches mode; the boxes still show the earlier patch,
    // while the current data is the last patch received.
    EXPECT_EQ(rig.page().receiveMode, patchPage::allPatches);
    EXPECT_EQ(rig.box("patchBankBox").getText(), "B");
    EXPECT_EQ(rig.box("patchSlotBox").getText(), "02");
    EXPECT_EQ(rig.box("patchNameBox").getText(), "Shown");
    EXPECT_TRUE(rig.button("Save File").isEnabled()) << "the message that is no patch left no trace";
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), last) << "the last patch received is the current one";
}

TEST_F(Dump, LoadFromSynthEndsIt)
{
    // Leaves the page in allPatches mode.
    dumpAll({ patchMessage(0, 1, "Lead") });
    const auto reply = patchMessage(1, 2, "Fetched");
    rig.store.store(1, 2, reply);

    // Load from Synth switches back to singlePatch, so its reply is shown in the page but not
    // written to a file.
    rig.click("Load from Synth");
    rig.settle();

    EXPECT_EQ(rig.page().receiveMode, patchPage::singlePatch);
    EXPECT_TRUE(rig.log().endsWith("A01 Lead\n\nWaiting for response...\nLoaded patch B02:Fetched\n\n")) << rig.log();
    EXPECT_EQ(rig.box("patchNameBox").getText(), "Fetched");
    EXPECT_FALSE((scratch / "B02 Fetched.syx").exists());
}

TEST_F(Dump, APatchFileThatCannotBeWrittenIsReported)
{
    {
        // The folder is read-only only inside this block. Each patch is still logged, followed by
        // its write error, and the dump goes on to the next patch.
        ReadOnlyFolder readOnly(scratch.folder);
        dumpAll({ patchMessage(0, 1, "Lead"), patchMessage(0, 2, "Bass") });
    }

    EXPECT_TRUE(rig.log().endsWith("Waiting for response...\n"
                                   "A01 Lead\n\nError: Could not write file A01 Lead.syx\n\n"
                                   "A02 Bass\n\nError: Could not write file A02 Bass.syx\n\n"))
        << rig.log();
    EXPECT_EQ(scratch.fileNames(), juce::StringArray());
}

// A deleted working directory reads as no folder at all; its files must not
// end up in the root folder instead.
TEST_F(Dump, AWorkingDirectoryThatIsGoneTakesNoFiles)
{
    // An empty dump sets allPatches mode and the scratch folder as working directory; the folder
    // is then deleted before a patch arrives.
    dumpAll({});
    ASSERT_EQ(juce::File::getCurrentWorkingDirectory(), scratch.folder);
    ASSERT_TRUE(scratch.folder.deleteRecursively());
    const juce::File rootFile("/A01 Obrix Test.syx");
    ASSERT_FALSE(rootFile.exists());

    rig.sendFromSynth(patchMessage(0, 1, "Obrix Test"));

    const bool wroteIntoRoot = rootFile.exists();
    // The root file is removed before the expectation, so a failing run leaves nothing behind in
    // the root folder.
    rootFile.deleteFile();
    EXPECT_FALSE(wroteIntoRoot);
    EXPECT_TRUE(rig.log().endsWith("A01 Obrix Test\n\nError: Could not write file A01 Obrix Test.syx\n\n")) << rig.log();
}

TEST_F(Dump, AChosenFolderRemovedBeforeItIsEnteredIsReportedAndNothingIsAsked)
{
    ASSERT_TRUE(scratch.folder.setAsCurrentWorkingDirectory());
    ScratchFolder chosen;
    // The chosen folder is made and then deleted, so entering it fails; the error names its full
    // path, no request is sent, and the mode, working directory and shown patch stay as they were.
    ASSERT_TRUE(chosen.folder.deleteRecursively());
    rig.store.setDump({ patchMessage(0, 1, "Lead") });
    const auto before = rig.log();

    rig.page().dumpAllInto(chosen.folder);
    rig.settle();

    EXPECT_EQ(rig.log(), before + "Error: Could not open folder " + chosen.folder.getFullPathName() + "\n\n");
    EXPECT_TRUE(rig.sent().empty());
    EXPECT_EQ(rig.page().receiveMode, patchPage::singlePatch);
    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), scratch.folder);
    EXPECT_EQ(scratch.fileNames(), juce::StringArray());
    EXPECT_EQ(rig.box("patchNameBox").getText(), "Shown");
    EXPECT_TRUE(rig.button("Save File").isEnabled());
}

TEST(DumpWithoutSynth, TheChosenFolderIsTakenAndNothingIsSent)
{
    ScratchFolder scratch;
    // Without a synth input, the chosen folder is still taken as working directory, but the mode
    // stays singlePatch and nothing is sent.
    PatchRig rig(PatchRig::noInput);
    rig.page().dumpAllInto(scratch.folder);

    EXPECT_EQ(juce::File::getCurrentWorkingDirectory(), scratch.folder);
    EXPECT_EQ(rig.log(), "No device detected.\n\n");
    EXPECT_EQ(rig.page().receiveMode, patchPage::singlePatch);
    EXPECT_TRUE(rig.sent().empty());
}

namespace
{
// A patch message whose name is given as character codes. Only codes below 0x80
// can come over MIDI: a name pair with bit 7 set would end the SysEx message.
Bytes patchNamed(int slot, const std::vector<int>& codes)
{
    Bytes pairs;
    // Sixteen characters, each split into its high and low four bits; a shorter name is padded
    // with spaces, so codesOf(".") gives 02 0E followed by fifteen 02 00 pairs.
    for (size_t i = 0; i < 16; ++i)
    {
        const int c = i < codes.size() ? codes[i] : ' ';
        pairs.push_back((juce::uint8) (c >> 4));
        pairs.push_back((juce::uint8) (c & 0x0F));
    }
    // The command byte 0x40 puts every patch in bank A, as the A prefixes checked below show, with
    // the given slot and one parameter byte.
    return Bytes { 0xF0, 0x7D, 0x00, 0x7F, 0x40, (juce::uint8) slot } + pairs + Bytes { 0x12, 0xF7 };
}

std::vector<int> codesOf(const char* text)
{
    std::vector<int> codes;
    for (const char* p = text; *p != 0; ++p)
        codes.push_back((unsigned char) *p);
    return codes;
}
}

// Names come from the synthesizer: whatever they hold, every file lands in the
// chosen folder, under a name any folder can hold.
TEST_F(Dump, HostileNamesStayInsideTheChosenFolder)
{
    // Twelve names: parent and current folder, paths with either separator, a drive name, colons,
    // control and escape characters, and names that fill all 16 characters with slashes or dots.
    const std::vector<std::vector<int>> names = {
        codesOf(".."), codesOf("."), codesOf("../../../tmp/x"), codesOf("/etc/passwd"), codesOf("..\\..\\boot.ini"),
        codesOf("C:\\Windows"), codesOf(":::"), codesOf("a/../../b"), { 0x01, 0x02, 0x1B, '[', '3', '1', 'm' },
        { 0x7F, 0x0A, 0x0D, 0x09 }, codesOf("////////////////"),
        codesOf("................"),
    };
    std::vector<Bytes> messages;
    // Slot i gives each patch a distinct prefix, A followed by the slot's two-digit text, which is
    // used below to match each file to its message.
    for (size_t i = 0; i < names.size(); ++i)
        messages.push_back(patchNamed((int) i, names[i]));

    // A subfolder of the scratch folder, so a file that escapes one level up would show up beside
    // it.
    const auto chosen = scratch / "chosen";
    ASSERT_TRUE(chosen.createDirectory());
    rig.store.setDump(messages);
    rig.page().dumpAllInto(chosen);
    rig.settle();

    EXPECT_EQ(scratch.fileNames(), juce::StringArray({ "chosen" })) << "nothing beside the chosen folder";
    // Searched recursively, so a file written into a subfolder made along the way would also be
    // found.
    const auto files = chosen.findChildFiles(juce::File::findFilesAndDirectories, true);
    EXPECT_EQ(files.size(), (int) names.size()) << "one file a patch, no folders";
    for (const auto& file : files)
    {
        EXPECT_EQ(file.getParentDirectory(), chosen) << file.getFullPathName();
        EXPECT_TRUE(file.existsAsFile());
        const auto name = file.getFileName();
        EXPECT_TRUE(name.endsWith(".syx")) << name;
        EXPECT_FALSE(name.containsAnyOf("/\\:")) << name;
        for (auto c : name)
            EXPECT_TRUE(c >= 0x20 && c != 0x7F && ! (c >= 0x80 && c < 0xA0)) << "control character in " << name;
        // A name of one folder entry is kept under 256 bytes of UTF-8.
        EXPECT_LT(name.toUTF8().sizeInBytes(), 256u);
    }
    for (size_t i = 0; i < messages.size(); ++i)
    {
        const auto prefix = "A" + Patch::slotText((int) i) + " ";
        const auto match = std::find_if(files.begin(), files.end(),
                                        [&](const juce::File& f) { return f.getFileName().startsWith(prefix); });
        ASSERT_NE(match, files.end()) << prefix;
        // Each message must be written whole to its own file, whatever its name became.
        EXPECT_EQ(fileBytes(*match), messages[i]) << prefix;
    }
}
