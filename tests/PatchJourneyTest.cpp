/*
 * Drives the GUI's patch tab against a simulated synthesizer whose patch store answers requests,
 * through detection, fetch, rename, send, save, reload and a full dump. The synthesizer's ports
 * are set only after the GUI exists, so the connection has to come from the GUI's own detection
 * timer. A dialog driver answers each file dialog in the order the steps open them, and the
 * closing console check pins the whole sequence of messages.
 */
#include "tests/support/DialogDriver.h"
#include "tests/support/PatchRig.h"
#include "tests/support/ScratchFiles.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace support;

// One user's way through the patch side, start to end, with the detection timer
// running and every file chosen in its dialog.
TEST(PatchJourney, FetchRenameSendSaveLoadAndDumpAll)
{
    ScratchFolder home, dumpFolder;
    // The accepted save dialog offers a file in the current directory, which is why the saved
    // patch is looked for under home.
    home.folder.setAsCurrentWorkingDirectory();
    BootloaderControl::reset();

    SimulatedSynth synth;
    PatchStore store;
    const Bytes params = { 0x10, 0x20, 0x30, 0x40 };
    store.store(2, 7, patchMessage(2, 7, "Warm Pad", params));
    // Three patches for Dump All, expected back as the files A00, C07 and F63.
    store.setDump({ patchMessage(0, 0, "Init"), patchMessage(2, 7, "Warm Pad", params), patchMessage(5, 63, "Last") });
    synth.setResponder(store.responder(), synthPort);

    GUI gui(synth.makePorts());
    DialogDriver dialogs;

    synth.setInputs({ synthPort });
    synth.setOutputs({ synthPort });
    ASSERT_TRUE(pumpUntil([&] { return statusText(gui) == "Obrix Connected"; }, 3000));

    auto& tabs = tabsOf(gui);
    tabs.getTabbedButtonBar().getTabButton(1)->triggerClick();
    pump(50);
    ASSERT_EQ(tabs.getCurrentTabIndex(), 1);
    auto& page = patchPageOf(gui);
    auto box = [&](const char* name) -> juce::TextEditor& { return boxOf(page, name); };
    // Pumps both before and after the synthesizer has delivered what the click sent, so that its
    // reply is also handled before the next check.
    auto click = [&](const char* caption) {
        buttonOf(page, caption).triggerClick();
        pump(100);
        synth.waitUntilDelivered();
        pump(150);
    };

    // Fetch C07.
    type(box("patchBankBox"), "c");
    type(box("patchSlotBox"), "07");
    pump(100);
    click("Load from Synth");
    EXPECT_EQ(box("patchNameBox").getText(), "Warm Pad");

    // Rename it and send it back.
    empty(box("patchNameBox"));
    type(box("patchNameBox"), "Night Pad");
    pump(100);
    click("Send to Synth");
    const auto renamed = patchMessage(2, 7, "Night Pad", params);
    const auto sent = synth.sentMessages();
    // The patch request first, then the renamed patch, which is checked byte for byte.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(bytesOf(sent[1].message), renamed);

    // Save it under the name offered, which is still that of the patch as fetched.
    dialogs.accept();
    // The name offered is still C07 Warm Pad although the box now reads Night Pad, while the bytes
    // written are those of the renamed patch.
    click("Save File");
    const auto saved = home / "C07 Warm Pad.syx";
    EXPECT_EQ(fileBytes(saved), renamed);

    // Load it again.
    dialogs.choose(saved);
    click("Load File");
    EXPECT_EQ(box("patchNameBox").getText(), "Night Pad");

    // Receive everything into a folder of its own.
    dialogs.choose(dumpFolder.folder);
    click("Dump All");
    EXPECT_EQ(dumpFolder.fileNames(), juce::StringArray({ "A00 Init.syx", "C07 Warm Pad.syx", "F63 Last.syx" }));
    EXPECT_EQ(fileBytes(dumpFolder / "C07 Warm Pad.syx"), patchMessage(2, 7, "Warm Pad", params));
    EXPECT_EQ(fileBytes(saved), renamed) << "the dump went to the chosen folder only";

    // One dialog each for Save File, Load File and Dump All.
    EXPECT_EQ(dialogs.dialogs.size(), 3u);
    EXPECT_EQ(consoleText(gui), banner
                                    + "Waiting for response...\n"
                                      "Loaded patch C07:Warm Pad\n\n"
                                      "Sending...Complete.\n\n"
                                      "Loading file C07 Warm Pad.syx\n"
                                      "Loaded patch C07:Night Pad\n\n"
                                      "Waiting for response...\n"
                                      "A00 Init\n\n"
                                      "C07 Warm Pad\n\n"
                                      "F63 Last\n\n");
}
