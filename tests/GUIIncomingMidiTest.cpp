/*
 * Checks how MIDI arriving from the simulated synthesizer reaches the GUI. A SysEx patch message
 * must reach the patch page whole and only once the message loop runs, however it is cut into
 * packets, whatever realtime byte sits inside it and whichever tab is current. Messages that are
 * not SysEx are dropped, a SysEx of another manufacturer is passed on and reported as invalid
 * data, and a message still posted when the GUI is destroyed must not keep the input open.
 */
#include "tests/support/PatchRig.h"

#include <gtest/gtest.h>

using namespace sim;
using namespace support;

namespace
{
// Cuts are ascending end offsets into the message: each packet runs from the previous cut to this
// one, and the last runs to the end, so { 10 } gives bytes 0 to 9, then 10 onward. Nothing checks
// that the cuts are ascending or inside the message.
std::vector<Bytes> split(const Bytes& message, std::initializer_list<size_t> cuts)
{
    std::vector<Bytes> packets;
    size_t from = 0;
    for (auto cut : cuts)
    {
        packets.emplace_back(message.begin() + (long) from, message.begin() + (long) cut);
        from = cut;
    }
    packets.emplace_back(message.begin() + (long) from, message.end());
    return packets;
}

struct DeliveryCase
{
    const char* name;
    int tab;
    // A plain function pointer, so each case's lambda must capture nothing; it turns the whole
    // message into the packets the synthesizer sends.
    std::vector<std::vector<juce::uint8>> (*packets)(const Bytes&);
};

void PrintTo(const DeliveryCase& c, std::ostream* os) { *os << c.name; }

class IncomingSysEx : public ::testing::TestWithParam<DeliveryCase> {};
}

TEST_P(IncomingSysEx, ReachesThePatchPageOnceWholeAndOnTheMessageThread)
{
    const auto& c = GetParam();
    PatchRig rig;
    tabsOf(*rig.gui).setCurrentTabIndex(c.tab);
    const auto message = patchMessage(2, 7, "Pad");

    // The packets are delivered on the simulated MIDI input thread; waiting for delivery before
    // the checks means any handling that ran there would already show.
    rig.synth.sendFromSynth(synthPort, c.packets(message));
    rig.synth.waitUntilDelivered();
    EXPECT_EQ(rig.log(), "") << "nothing is handled on the MIDI input thread";
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), Bytes(38, 0));

    // Runs the message loop, where the posted message is handled and the page is filled.
    pump(150);
    EXPECT_EQ(rig.log(), "Loaded patch C07:Pad\n\n");
    EXPECT_EQ(bytesOf(rig.page().currentPatch.data), message);
    EXPECT_EQ(rig.box("patchNameBox").getText(), "Pad");
}

// Tab 1 is the patch page and tab 0 the firmware page, so the last two cases show that the message
// is handled whichever tab is showing.
INSTANTIATE_TEST_SUITE_P(GUI, IncomingSysEx, ::testing::Values(
    DeliveryCase { "onePacket", 1, [](const Bytes& m) { return std::vector<Bytes> { m }; } },
    DeliveryCase { "severalPackets", 1, [](const Bytes& m) { return split(m, { 1, 5, 20, 39 }); } },
    DeliveryCase { "clockInsideTheSysEx", 1,
                   [](const Bytes& m) {
                       auto p = split(m, { 10 });
                       // A clock byte as its own packet between the two halves of the SysEx; MIDI
                       // lets realtime bytes appear inside a SysEx, so the reassembly must skip it
                       // and still finish the message.
                       p.insert(p.begin() + 1, Bytes { 0xF8 });
                       return p;
                   } },
    DeliveryCase { "firmwareTabCurrent", 0, [](const Bytes& m) { return std::vector<Bytes> { m }; } },
    DeliveryCase { "firmwareTabCurrentSeveralPackets", 0, [](const Bytes& m) { return split(m, { 3, 30 }); } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GUIIncomingMidi, MessagesThatAreNotSysExAreDropped)
{
    const struct { const char* what; Bytes bytes; } cases[] = {
        { "note on", { 0x90, 0x3C, 0x64 } },
        { "controller", { 0xB0, 0x07, 0x64 } },
        { "clock", { 0xF8 } },
        { "active sensing", { 0xFE } },
    };

    PatchRig rig;
    int slot = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto before = rig.log();
        // A patch behind it shows that the input carries messages at all.
        rig.synth.sendFromSynth(synthPort, { c.bytes, patchMessage(0, slot, "After") });
        rig.settle();
        EXPECT_EQ(rig.log(), before + "Loaded patch A" + Patch::slotText(slot) + ":After\n\n");
        ++slot;
    }
}

TEST(GUIIncomingMidi, ASysExOfAnotherManufacturerIsHandedOnLikeAnyOther)
{
    PatchRig rig;
    rig.sendFromSynth(patchMessage(2, 7, "Pad"));
    ASSERT_TRUE(rig.button("Save File").isEnabled());

    // Manufacturer byte 0x43 differs from the synthesizer's; the page still receives it, logs
    // "Invalid data." and disables both buttons that need a valid patch.
    rig.sendFromSynth({ 0xF0, 0x43, 0x10, 0x4C, 0x00, 0x00, 0x7E, 0x00, 0xF7 });
    EXPECT_EQ(rig.log(), "Loaded patch C07:Pad\n\nInvalid data.\n\n");
    EXPECT_FALSE(rig.button("Save File").isEnabled());
    EXPECT_FALSE(rig.button("Send to Synth").isEnabled());
}

TEST(GUIIncomingMidi, AMessageInFlightWhenTheGUIGoesIsDropped)
{
    BootloaderControl::reset();
    SimulatedSynth synth;
    synth.setInputs({ synthPort });
    auto gui = std::make_unique<GUI>(synth.makePorts());
    gui->stopTimer();

    // Both messages are posted in one delivery; the assertion below shows neither has been handled
    // yet.
    synth.sendFromSynth(synthPort, { patchMessage(2, 7, "Pad"), { 0xF0, 0x43, 0x00, 0xF7 } });
    synth.waitUntilDelivered();
    ASSERT_EQ(bytesOf(patchPageOf(*gui).currentPatch.data), Bytes(38, 0)) << "posted, not yet handled";

    // The GUI goes while its messages are still posted; the pump then runs whatever was queued,
    // and the input must be closed afterwards.
    gui.reset();
    pump(150);
    EXPECT_EQ(synth.inputsOpenNow(synthPort), 0);
}
