/*
 * Tests for the main window: its startup layout and colours, the detection tick that looks for the
 * synthesizer's MIDI ports or else the USB bootloader, and how input and output ports are opened,
 * kept and closed as port lists change, including the synthesizer leaving and returning. It also
 * checks that the read-only console puts logged text at the caret and that destroying the GUI
 * closes its ports. GuiOnSim and ReconnectingSynth build a GUI over the simulated synthesizer with
 * its timer stopped, so each test decides when a tick runs; the parameterised suites read their
 * expectations from tables of cases.
 */
#include "shell/GUI.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/sim/SimulatedSynth.h"
#include "tests/support/DetectionTick.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/PatchRig.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <functional>

using sim::BootloaderControl;
using support::banner;

namespace
{
// A GUI on the simulated synthesizer, with the detection timer held off so that
// each test decides when a tick happens.
struct GuiOnSim
{
    // The bootloader state is reset and the port lists set before the GUI is built, because its
    // constructor already scans the ports and opens the first matching input.
    explicit GuiOnSim(const juce::StringArray& inputs = {}, const juce::StringArray& outputs = {})
    {
        BootloaderControl::reset();
        synth.setInputs(inputs);
        synth.setOutputs(outputs);
        gui = std::make_unique<GUI>(synth.makePorts());
        gui->stopTimer();
    }

    // Members go in reverse order, so the GUI closes its ports while the simulated synthesizer
    // still exists; the reset keeps bootloader state from reaching the next test.
    ~GuiOnSim() { BootloaderControl::reset(); }

    void tick() { support::detectionTick(*gui, synth); }

    // Which output the GUI holds, told by where a message sent on it arrives.
    juce::String heldOutput()
    {
        // Empty when no output is held. Otherwise one note is sent and the name of the output it
        // arrived on is returned, or "?" when not exactly one message arrived; the sent list is
        // cleared before and after so the probe neither sees nor leaves other traffic.
        if (gui->midiOutput == nullptr)
            return {};
        synth.clearSentMessages();
        gui->midiOutput->sendMessageNow(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
        auto sent = synth.sentMessages();
        synth.clearSentMessages();
        return sent.size() == 1 ? sent[0].outputName : juce::String("?");
    }

    sim::SimulatedSynth synth;
    std::unique_ptr<GUI> gui;
};
}

TEST(GUIStartup, ConsoleHoldsTheBannerAndTheStatusLineWaitsForTheFirstTick)
{
    BootloaderControl::reset();
    sim::SimulatedSynth synth;
    GUI gui(synth.makePorts());

    EXPECT_EQ(support::consoleText(gui), banner);
    EXPECT_EQ(support::consoleOf(gui).getCaretPosition(), banner.length());
    EXPECT_EQ(support::statusText(gui), "");
    EXPECT_EQ(gui.getWidth(), 600);
    EXPECT_EQ(gui.getHeight(), 376);
    EXPECT_EQ(gui.getTimerInterval(), support::detectionIntervalMs);

    auto& tabs = support::tabsOf(gui);
    EXPECT_EQ(tabs.getCurrentTabIndex(), 0);
    EXPECT_EQ(tabs.getTabNames(), juce::StringArray({ "  Firmware Update  ", "Patch Manager" }));
    EXPECT_EQ(tabs.getBounds(), juce::Rectangle<int>(0, 0, 608, 152));
    EXPECT_EQ(support::consoleOf(gui).getBounds(), juce::Rectangle<int>(8, 184, 592, 160));
    EXPECT_TRUE(support::consoleOf(gui).isReadOnly());

    // The sleep blocks the message thread, so no timer can fire during it; about half a second
    // then passes with the loop running and the status must still be empty.
    juce::Thread::sleep(200);
    support::pump(300);
    EXPECT_EQ(support::statusText(gui), "") << "nothing is shown before a second has passed";
    EXPECT_TRUE(support::pumpUntil([&] { return support::statusText(gui).isNotEmpty(); }, 2000));
    EXPECT_EQ(support::statusText(gui), "No Device Detected");
}

TEST(GUIStartup, PaintingKeepsToTheComponentsColours)
{
    BootloaderControl::reset();
    sim::SimulatedSynth synth;
    GUI gui(synth.makePorts());
    const auto image = gui.createComponentSnapshot(gui.getLocalBounds(), true, 1.0f);

    EXPECT_EQ(image.getWidth(), 600);
    EXPECT_EQ(image.getPixelAt(300, 155).getARGB(), 0xff002b36u) << "background above the console";
    EXPECT_EQ(image.getPixelAt(300, 374).getARGB(), 0xff073642u) << "status strip";
    EXPECT_EQ(image.getPixelAt(2, 360).getARGB(), 0xff073642u) << "status strip spans the whole width";
    // Row 152 is the bottom edge of the tab area, and column 599 the last column of the
    // 600-pixel-wide window.
    const auto dividerPixel = image.getPixelAt(599, 152);
    EXPECT_NE(dividerPixel.getARGB(), 0xff002b36u) << "the divider reaches the right edge";
}

// One detection case: the port names listed, whether the bootloader is attached, and what a single
// tick must show; usbEnumerations is how many USB device listings that tick makes, and heldOutput
// is the output name the probe must find, empty for none.
struct DetectionCase
{
    const char* name;
    juce::StringArray inputs, outputs;
    bool bootloaderAttached;
    const char* status;
    bool synthConnected, bootloaderConnected;
    int usbEnumerations;
    const char* heldOutput;
};

void PrintTo(const DetectionCase& c, std::ostream* os) { *os << c.name; }

class Detection : public ::testing::TestWithParam<DetectionCase> {};

TEST_P(Detection, OneTickShowsWhatItFound)
{
    const auto& c = GetParam();
    GuiOnSim sim(c.inputs, c.outputs);
    if (c.bootloaderAttached)
        BootloaderControl::attach();
    // Counted after construction so that only the tick's own USB listings are compared.
    const int enumerationsBefore = BootloaderControl::enumerationCount();

    sim.tick();

    EXPECT_EQ(support::statusText(*sim.gui), c.status);
    EXPECT_EQ(sim.gui->synthConnected, c.synthConnected);
    EXPECT_EQ(sim.gui->bootloaderConnected, c.bootloaderConnected);
    EXPECT_EQ(BootloaderControl::enumerationCount() - enumerationsBefore, c.usbEnumerations);
    EXPECT_EQ(BootloaderControl::liveEnumerations(), 0) << "every device list is released";
    EXPECT_EQ(sim.heldOutput(), c.heldOutput);
}

// The table shows the rules: the synthesizer is found by the case-sensitive word "Obrix" anywhere
// in an input name; USB is enumerated only when no such input exists; an output alone does not
// count as connected; an input without a matching output connects with no output held; and of
// several matching outputs the last is kept.
INSTANTIATE_TEST_SUITE_P(GUI, Detection, ::testing::Values(
    DetectionCase { "nothing", {}, {}, false, "No Device Detected", false, false, 1, "" },
    DetectionCase { "bootloaderOnly", {}, {}, true, "Obrix Bootloader Connected", false, true, 1, "" },
    DetectionCase { "otherPortsOnly", { "Midi Through" }, { "Midi Through" }, true, "Obrix Bootloader Connected", false, true, 1, "" },
    DetectionCase { "synth", { "Obrix MIDI 1" }, { "Obrix MIDI 1" }, false, "Obrix Connected", true, false, 0, "Obrix MIDI 1" },
    DetectionCase { "synthAndBootloader", { "Obrix MIDI 1" }, { "Obrix MIDI 1" }, true, "Obrix Connected", true, false, 0, "Obrix MIDI 1" },
    DetectionCase { "nameAmongOtherWords", { "USB Obrix Port" }, { "My Obrixes" }, false, "Obrix Connected", true, false, 0, "My Obrixes" },
    DetectionCase { "capitalsDoNotMatch", { "OBRIX" }, { "OBRIX" }, false, "No Device Detected", false, false, 1, "" },
    DetectionCase { "smallLettersDoNotMatch", { "obrix" }, { "obrix" }, false, "No Device Detected", false, false, 1, "" },
    DetectionCase { "outputWithoutInput", { "Other" }, { "Obrix MIDI 1" }, false, "No Device Detected", false, false, 1, "" },
    DetectionCase { "inputWithoutOutput", { "Obrix MIDI 1" }, { "Other" }, false, "Obrix Connected", true, false, 0, "" },
    DetectionCase { "twoOutputsLastStays", { "Obrix In" }, { "Obrix A", "Other", "Obrix B" }, false, "Obrix Connected", true, false, 0, "Obrix B" }),
    [](const auto& info) { return std::string(info.param.name); });

// The bootloader flag is only refreshed by a USB check, and there is none while a synthesizer
// input is listed, so the unplugged bootloader still reads as connected until the input goes too.
TEST(GUIDetection, TheBootloaderFlagKeepsItsValueWhileTheSynthIsConnected)
{
    GuiOnSim sim;
    BootloaderControl::attach();
    sim.tick();
    ASSERT_TRUE(sim.gui->bootloaderConnected);

    BootloaderControl::unplug();
    sim.synth.setInputs({ "Obrix" });
    sim.tick();
    EXPECT_EQ(support::statusText(*sim.gui), "Obrix Connected");
    EXPECT_TRUE(sim.gui->bootloaderConnected) << "no USB check while the synthesizer's input exists";

    sim.synth.setInputs({});
    sim.tick();
    EXPECT_FALSE(sim.gui->bootloaderConnected);
    EXPECT_EQ(support::statusText(*sim.gui), "No Device Detected");
}

TEST(GUIDetection, OnlyTheFirstMatchingInputIsOpened)
{
    // Only "Obrix 1", the first input whose name matches, is opened; the two ticks that follow
    // must neither open "Obrix 2" nor open "Obrix 1" again.
    GuiOnSim sim({ "Other", "Obrix 1", "Obrix 2" });
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix 1"), 1) << "the constructor's scan already opened it";
    sim.tick();
    sim.tick();
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix 2"), 0);
    EXPECT_EQ(sim.synth.inputOpens("Obrix 1"), 1);
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix 1"), 1);

    // "Obrix 2" is now the first match and is opened; "Obrix 1" is still listed and stays open
    // alongside it.
    sim.synth.setInputs({ "Other", "Obrix 2", "Obrix 1" });
    sim.tick();
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix 2"), 1) << "opened once it is the first match";
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix 1"), 1) << "an input still listed stays open";
}

TEST(GUIDetection, EveryTickReopensEveryMatchingOutputAndKeepsTheLast)
{
    GuiOnSim sim({ "Obrix In" }, { "Obrix A", "Obrix B" });
    // Both outputs have been opened the same number of times by the constructor, so one start
    // count serves for both; each tick opens each one once more.
    const int opensA = sim.synth.outputOpens("Obrix A");
    sim.tick();
    sim.tick();
    EXPECT_EQ(sim.synth.outputOpens("Obrix A"), opensA + 2);
    EXPECT_EQ(sim.synth.outputOpens("Obrix B"), opensA + 2);
    EXPECT_EQ(sim.synth.outputsOpenNow("Obrix A"), 0) << "closed again within the scan";
    EXPECT_EQ(sim.synth.outputsOpenNow("Obrix B"), 1);
    EXPECT_EQ(sim.heldOutput(), "Obrix B");
}

TEST(GUIDetection, AFailedOpenOfTheLastMatchingOutputLeavesNoOutput)
{
    GuiOnSim sim({ "Obrix In" }, { "Obrix A", "Obrix B" });
    ASSERT_EQ(sim.heldOutput(), "Obrix B");

    // The tick first closes the old "Obrix B", then fails to open it again, and holds no output;
    // the input alone keeps the synthesizer connected.
    sim.synth.setOutputOpenFails("Obrix B", true);
    sim.tick();
    EXPECT_EQ(sim.gui->midiOutput, nullptr);
    EXPECT_EQ(sim.synth.outputsOpenNow("Obrix A"), 0);
    EXPECT_EQ(sim.synth.outputsOpenNow("Obrix B"), 0) << "the old output was closed";
    EXPECT_TRUE(sim.gui->synthConnected);
    EXPECT_EQ(support::statusText(*sim.gui), "Obrix Connected");

    // Now "Obrix A" fails and "Obrix B" opens, so the last output that opens is held.
    sim.synth.setOutputOpenFails("Obrix B", false);
    sim.synth.setOutputOpenFails("Obrix A", true);
    sim.tick();
    EXPECT_EQ(sim.heldOutput(), "Obrix B") << "a later output that opens takes the place of a failed one";
}

TEST(GUIDetection, AnInputThatGoesIsClosedAndOpenedAnewWhenItComesBack)
{
    GuiOnSim sim({ "Obrix In" }, { "Obrix Out" });
    sim.tick();
    const int opens = sim.synth.outputOpens("Obrix Out");

    // With both lists empty the input is closed, but the output is kept as it was and not opened
    // again.
    sim.synth.setInputs({});
    sim.synth.setOutputs({});
    sim.tick();
    EXPECT_FALSE(sim.gui->synthConnected);
    EXPECT_EQ(support::statusText(*sim.gui), "No Device Detected");
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix In"), 0);
    EXPECT_NE(sim.gui->midiOutput, nullptr) << "the output of the last scan that found the input stays";
    EXPECT_EQ(sim.synth.outputsOpenNow("Obrix Out"), 1);
    EXPECT_EQ(sim.synth.outputOpens("Obrix Out"), opens);

    sim.synth.setInputs({ "Obrix In" });
    sim.synth.setOutputs({ "Obrix Out" });
    sim.tick();
    // The returning input is opened a second time, its first open having been in the constructor's
    // scan.
    EXPECT_EQ(sim.synth.inputOpens("Obrix In"), 2);
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix In"), 1);
    EXPECT_EQ(sim.heldOutput(), "Obrix Out");
}

TEST(GUIDetection, AnInputThatCannotBeOpenedIsTriedAgainOnEveryScan)
{
    GuiOnSim sim;
    sim.synth.setInputOpenFails("Obrix In", true);
    sim.synth.setInputs({ "Obrix In" });
    sim.tick();
    // The status follows the listing, not whether the open worked; the open is simply tried again
    // on the next tick.
    EXPECT_EQ(support::statusText(*sim.gui), "Obrix Connected");
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix In"), 0);

    sim.synth.setInputOpenFails("Obrix In", false);
    sim.tick();
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix In"), 1);
}

// How many input and output listings a single tick may make for a given set of port names.
struct ListingCase
{
    const char* name;
    juce::StringArray ports;
    int inputListings, outputListings;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

class ListingsPerTick : public ::testing::TestWithParam<ListingCase> {};

// With no port held, every listing makes and drops a sequencer client that every
// other MIDI program on the machine is told of.
TEST_P(ListingsPerTick, ATickListsEachKindOfPortOnceAtMost)
{
    const auto& c = GetParam();
    GuiOnSim sim(c.ports, c.ports);
    // The first tick settles the state the constructor left, so only the second tick's listings
    // are counted.
    sim.tick();
    const int inputs = sim.synth.inputListings(), outputs = sim.synth.outputListings();

    sim.tick();
    EXPECT_EQ(sim.synth.inputListings() - inputs, c.inputListings);
    EXPECT_EQ(sim.synth.outputListings() - outputs, c.outputListings);
}

// With no synthesizer input found, outputs are not listed at all; once it is found, each kind is
// listed exactly once.
INSTANTIATE_TEST_SUITE_P(GUIDetection, ListingsPerTick, ::testing::Values(
    ListingCase { "idle", {}, 1, 0 },
    ListingCase { "otherPortsOnly", { "Midi Through" }, 1, 0 },
    ListingCase { "synthesizer", { support::synthPort }, 1, 1 }),
    [](const auto& info) { return std::string(info.param.name); });

struct ReorderCase
{
    const char* name;
    juce::StringArray before, after;
    int oldInputsOpen;   // on "Obrix One" after the change
};

void PrintTo(const ReorderCase& c, std::ostream* os) { *os << c.name; }

class InputReordering : public ::testing::TestWithParam<ReorderCase> {};

// The input closed for the new one is the one at the remembered position of the
// new list, which may now name another input or none at all; an input no longer
// listed is closed whatever stands there.
TEST_P(InputReordering, TheInputAtTheRememberedPositionIsClosed)
{
    const auto& c = GetParam();
    GuiOnSim sim(c.before);
    ASSERT_EQ(sim.synth.inputsOpenNow("Obrix One"), 1);

    sim.synth.setInputs(c.after);
    sim.tick();
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix Two"), 1);
    EXPECT_EQ(sim.synth.inputsOpenNow("Obrix One"), c.oldInputsOpen);
}

// Traced from the lists: in the first case the remembered position 1 now holds "Obrix One", so it
// is closed; in the second position 0 holds "Other" and it stays open; in the third position 0
// holds the new input itself; in the fourth position 2 is past the end of a two-name list; in the
// last "Obrix One" is no longer listed and is closed.
INSTANTIATE_TEST_SUITE_P(GUI, InputReordering, ::testing::Values(
    ReorderCase { "positionNowHoldsTheOldInput", { "X", "Obrix One" }, { "Obrix Two", "Obrix One" }, 0 },
    ReorderCase { "positionNowHoldsAnotherName", { "Obrix One" }, { "Other", "Obrix Two", "Obrix One" }, 1 },
    ReorderCase { "positionNowHoldsTheNewInput", { "Obrix One" }, { "Obrix Two", "Obrix One" }, 1 },
    ReorderCase { "positionPastTheEnd", { "X", "Y", "Obrix One" }, { "Obrix Two", "Obrix One" }, 1 },
    ReorderCase { "oldInputGone", { "X", "Obrix One" }, { "Obrix Two", "X" }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

namespace
{
// A synthesizer whose ports can go away and come back, asked for a patch the
// way a user does it.
struct ReconnectingSynth : support::PatchRig
{
    // The store answers requests for bank 2, slot 7, which the log shows as C07.
    ReconnectingSynth() { store.store(2, 7, sim::patchMessage(2, 7, "Pad")); }

    void tick() { support::detectionTick(*gui, synth); }

    void listPorts(const juce::StringArray& names)
    {
        synth.setInputs(names);
        synth.setOutputs(names);
    }

    // "Load from Synth" for C07: true when the request went out and its reply was shown.
    bool loadAnswered()
    {
        synth.clearSentMessages();
        const auto before = log();
        choose("C", "07");
        click("Load from Synth");
        settle();
        return sent() == std::vector<sim::Bytes> { sim::patchRequest(2, 7) }
            && log() == before + "Waiting for response...\nLoaded patch C07:Pad\n\n";
    }
};
}

struct ReturnCase
{
    const char* name;
    // Takes the rig from listening to its synthesizer to the moment the port to
    // use is listed again; a detection tick follows.
    std::function<void(ReconnectingSynth&)> goAndReturn;
    // The input that must be heard afterwards: a name, or an identifier.
    juce::String inUse;
};

void PrintTo(const ReturnCase& c, std::ostream* os) { *os << c.name; }

class SynthesizerReturns : public ::testing::TestWithParam<ReturnCase> {};

namespace
{
// Identifiers given to ports that all carry the synthesizer's name, so the GUI can tell them apart
// only by identifier.
const juce::String otherSynth = "Obrix Two";
const juce::String secondOfOneName = "24-0", newClientNumbers = "28-0";

// Each identifier becomes a device with the synthesizer's port name, in the order given.
juce::Array<juce::MidiDeviceInfo> portsNamedAlike(const juce::StringArray& identifiers)
{
    juce::Array<juce::MidiDeviceInfo> devices;
    for (const auto& identifier : identifiers)
        devices.add({ support::synthPort, identifier });
    return devices;
}

void listAlike(ReconnectingSynth& rig, const juce::StringArray& identifiers)
{
    rig.synth.setInputDevices(portsNamedAlike(identifiers));
    rig.synth.setOutputDevices(portsNamedAlike(identifiers));
}
}

// Every case closes or loses the only input and needs another started in the
// same scan: JUCE's shared input thread (MidiInputKeeper.h) must never be left
// stopping then.
TEST_P(SynthesizerReturns, TheSynthesizerInUseAfterwardsIsHeard)
{
    const auto& c = GetParam();
    ReconnectingSynth rig;
    // The first tick and a successful load prove the rig is listening before the case takes its
    // port away.
    rig.tick();
    ASSERT_TRUE(rig.loadAnswered());

    // Each case ends with the port to use listed, and the tick after it must switch to it.
    c.goAndReturn(rig);
    rig.tick();

    EXPECT_EQ(support::statusText(*rig.gui), "Obrix Connected");
    EXPECT_TRUE(rig.loadAnswered());
    EXPECT_EQ(rig.synth.inputsOpenNow(c.inUse), 1) << "the dead input is closed once the new one has started";

    // A further tick must leave the working input alone and the synthesizer still answering.
    const int opens = rig.synth.inputOpens(c.inUse);
    rig.tick();
    EXPECT_EQ(rig.synth.inputOpens(c.inUse), opens) << "a live input is not opened again";
    EXPECT_TRUE(rig.loadAnswered());
}

INSTANTIATE_TEST_SUITE_P(GUIReconnection, SynthesizerReturns, ::testing::Values(
    ReturnCase { "goneAndBackWithinOneTick", [](ReconnectingSynth& rig)
        {
            // Gone and back before any tick runs, so the tick sees the same name listed as before,
            // yet the input must still be heard.
            rig.listPorts({});
            rig.listPorts({ support::synthPort });
        }, support::synthPort },
    ReturnCase { "goneForATickThenBack", [](ReconnectingSynth& rig)
        {
            rig.listPorts({});
            rig.tick();
            EXPECT_EQ(support::statusText(*rig.gui), "No Device Detected");
            EXPECT_EQ(rig.synth.inputsOpenNow(support::synthPort), 0);
            rig.listPorts({ support::synthPort });
        }, support::synthPort },
    ReturnCase { "firstOfTwoUnpluggedTheOtherNamedApart", [](ReconnectingSynth& rig)
        {
            // Requests already go to the last matching output, the other one's.
            rig.listPorts({ support::synthPort, otherSynth });
            // Replies now come only through the other synthesizer's port, so a later load succeeds
            // only when that input is open.
            rig.synth.setResponder(rig.store.responder(), otherSynth);
            rig.tick();
            rig.listPorts({ otherSynth });
        }, otherSynth },
    ReturnCase { "firstOfTwoUnpluggedBothNamedAlike", [](ReconnectingSynth& rig)
        {
            // The one in use stays the port it was; another of its name joins it.
            const auto inUse = rig.synth.identifierOf(support::synthPort);
            listAlike(rig, { inUse, secondOfOneName });
            rig.synth.setResponder(rig.store.responder(), secondOfOneName);
            rig.tick();
            // The tick with two alike-named ports must not have reopened the port already in use.
            ASSERT_EQ(rig.synth.inputOpens(inUse), 1);
            listAlike(rig, { secondOfOneName });
        }, secondOfOneName },
    ReturnCase { "backUnderNewClientNumbers", [](ReconnectingSynth& rig)
        {
            rig.listPorts({});
            // The port vanishes and comes back with a new identifier before the next tick, so only
            // the identifier shows that it changed.
            listAlike(rig, { newClientNumbers });
            rig.synth.setResponder(rig.store.responder(), newClientNumbers);
        }, newClientNumbers }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GUIReconnection, ASecondSynthesizerThatAppearsWhileTheFirstIsGoneIsUsedAndTheFirstReturns)
{
    const juce::String secondPort = "Obrix MIDI 2";
    ReconnectingSynth rig;
    rig.listPorts({});
    rig.tick();
    EXPECT_EQ(rig.synth.inputsOpenNow(support::synthPort), 0);

    // Only the second synthesizer is listed and it alone answers, so a successful load proves its
    // input was opened.
    rig.listPorts({ secondPort });
    rig.synth.setResponder(rig.store.responder(), secondPort);
    rig.tick();
    EXPECT_TRUE(rig.loadAnswered()) << "the second one answers";

    // The first comes back ahead of it in the list; its output is the last matching one.
    rig.synth.setInputs({ support::synthPort, secondPort });
    rig.synth.setOutputs({ secondPort, support::synthPort });
    rig.synth.setResponder(rig.store.responder(), support::synthPort);
    rig.tick();
    // Two opens: one in the constructor's scan and one now that it is listed again.
    EXPECT_EQ(rig.synth.inputOpens(support::synthPort), 2);
    EXPECT_EQ(rig.synth.inputsOpenNow(support::synthPort), 1);
    EXPECT_EQ(rig.synth.inputsOpenNow(secondPort), 1) << "the name at the remembered position was the first one's";
    EXPECT_TRUE(rig.loadAnswered()) << "the first one answers, once";
}

struct AppearingCase
{
    const char* name;
    sim::SimulatedSynth::Listing between;
};

void PrintTo(const AppearingCase& c, std::ostream* os) { *os << c.name; }

class APortAppearsMidScan : public ::testing::TestWithParam<AppearingCase> {};

// A port listed ahead of the synthesizer's between the scan's listing and its
// opening stands where the synthesizer's stood: opening by position would listen
// to it, or send to it.
TEST_P(APortAppearsMidScan, OnlyThePortFoundIsOpened)
{
    const juce::String keyboard = "Keyboard MIDI 1";
    ReconnectingSynth rig;
    rig.tick();
    ASSERT_TRUE(rig.loadAnswered());

    // The synthesizer returns in the very tick in which the keyboard appears ahead of
    // it, so that tick has an input to open as well as an output.
    rig.listPorts({});
    rig.tick();
    rig.listPorts({ support::synthPort });
    const int inputOpens = rig.synth.inputOpens(support::synthPort);
    const int outputOpens = rig.synth.outputOpens(support::synthPort);
    // The hook relists with the keyboard ahead of the synthesizer after the chosen listing and
    // before the ports are opened, so opening by list position would pick the keyboard.
    rig.synth.afterNextListing(GetParam().between, [&] { rig.listPorts({ keyboard, support::synthPort }); });
    rig.tick();
    // The synthesizer's input and output are each opened exactly once in that tick; the following
    // tick must then change nothing that matters.
    EXPECT_EQ(rig.synth.inputOpens(support::synthPort), inputOpens + 1);
    EXPECT_EQ(rig.synth.outputOpens(support::synthPort), outputOpens + 1);
    rig.tick();

    EXPECT_EQ(rig.synth.inputOpens(keyboard), 0);
    EXPECT_EQ(rig.synth.outputOpens(keyboard), 0);
    EXPECT_TRUE(rig.loadAnswered());

    // A message from the keyboard must reach nothing, which holds only if no input on it is open.
    const auto before = rig.log();
    rig.synth.sendFromSynth(keyboard, { { 0xF0, 0x41, 0x10, 0x42, 0x12, 0x40, 0x00, 0x7F, 0x00, 0x41, 0xF7 } });
    rig.settle();
    EXPECT_EQ(rig.log(), before) << "another maker's SysEx from the keyboard is not heard";
}

INSTANTIATE_TEST_SUITE_P(GUIReconnection, APortAppearsMidScan, ::testing::Values(
    AppearingCase { "afterTheInputListing", sim::SimulatedSynth::Listing::inputs },
    AppearingCase { "afterTheOutputListing", sim::SimulatedSynth::Listing::outputs }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GUIConsole, LoggedTextsJoinAtTheCaret)
{
    GuiOnSim sim;
    // The two calls join with nothing added between them, as a progress text and its report do.
    sim.gui->logText("Updating...");
    sim.gui->logText("Complete.\n\n");
    EXPECT_EQ(support::consoleText(*sim.gui), banner + "Updating...Complete.\n\n");
}

TEST(GUIConsole, TextLoggedBeforeTheMessageLoopRunsStays)
{
    GuiOnSim sim;
    // Text logged before the loop runs must survive the first pump rather than be overwritten by
    // anything the loop does.
    sim.gui->logText("Loading file a.hex\n");
    support::pump(50);
    sim.gui->logText("Error in file a.hex\n\n");
    EXPECT_EQ(support::consoleText(*sim.gui), banner + "Loading file a.hex\nError in file a.hex\n\n");
}

TEST(GUIConsole, AClickMovesWhereTextGoesAndASelectionIsReplaced)
{
    GuiOnSim sim;
    auto& console = support::consoleOf(*sim.gui);
    console.setText("first line\nsecond line\n", false);
    console.moveCaretToEnd();

    // A click on the word "line" of the first line, as the mouse would give it.
    const auto target = console.getTextBounds({ 6, 7 }).getBounds().getCentre();
    const juce::MouseEvent click(juce::Desktop::getInstance().getMainMouseSource(), target.toFloat(), {},
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &console, &console, juce::Time::getCurrentTime(), target.toFloat(),
                                 juce::Time::getCurrentTime(), 1, false);
    console.mouseDown(click);
    console.mouseUp(click);
    sim.gui->logText("X");
    EXPECT_TRUE(console.getText().startsWith("first X")) << console.getText();

    // The selection covers "first", characters 0 to 4; the logged text replaces it and the caret
    // ends just after it, so the next text follows "1st".
    console.setHighlightedRegion({ 0, 5 });
    sim.gui->logText("1st");
    EXPECT_TRUE(console.getText().startsWith("1st X")) << console.getText();
    sim.gui->logText("!");
    EXPECT_TRUE(console.getText().startsWith("1st! X")) << "the caret ends behind the inserted text";
}

TEST(GUIConsole, TypingChangesNothing)
{
    GuiOnSim sim;
    auto& console = support::consoleOf(*sim.gui);
    // The console is read-only: keys and a paste must leave only the banner.
    console.keyPressed(juce::KeyPress('a', juce::ModifierKeys(), 'a'));
    console.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
    console.keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    juce::SystemClipboard::copyTextToClipboard("pasted");
    console.pasteFromClipboard();
    EXPECT_EQ(console.getText(), banner);
}

TEST(GUILifetime, DestroyingTheGUIClosesItsPorts)
{
    BootloaderControl::reset();
    sim::SimulatedSynth synth;
    synth.setInputs({ "Obrix In" });
    synth.setOutputs({ "Obrix Out" });
    auto gui = std::make_unique<GUI>(synth.makePorts());
    // The constructor's scan opens both ports, and destroying the GUI must close both.
    ASSERT_EQ(synth.outputsOpenNow("Obrix Out"), 1);
    ASSERT_EQ(synth.inputsOpenNow("Obrix In"), 1);

    gui.reset();
    EXPECT_EQ(synth.outputsOpenNow("Obrix Out"), 0);
    EXPECT_EQ(synth.inputsOpenNow("Obrix In"), 0);
}
