/*
 * Tests for the firmware page: loading HEX images and the console text, update button and
 * board-kind flags that result, refused opens of files that are not regular, a file cut short
 * after opening, the guards that run before an update, and both update paths against a simulated
 * synth and bootloader. FirmwarePageFixture supplies the page, the GUI, console(), load and
 * loadText, clickUpdate and waitForJobEnd. Every load first prints "Loading file <name>" and then
 * one result line ending in a blank line. The update button follows the last load: enabled after a
 * good one, disabled after a failed one or after a completed update.
 */
#include "firmware/firmwarePage.h"
#include "shell/GUI.h"
#include "shell/MainWindow.h"
#include "shell/RegularFileInputStream.h"
#include "tests/sim/PatchStore.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/sim/SimulatedSynth.h"
#include "tests/support/FifoWatchdog.h"
#include "tests/support/FirmwareRig.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using support::hexText;
using sim::BootloaderControl;
using support::FirmwarePageFixture;
using support::ascii;
using support::firmwareImage;

namespace
{
// Installs itself as JUCE's current logger for its lifetime and keeps every message in order. The
// destructor resets the current logger to nullptr, so one instance at a time is expected, and a
// fresh instance sees only messages logged after it was built.
class LogCapture : public juce::Logger
{
public:
    LogCapture() { juce::Logger::setCurrentLogger(this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger(nullptr); }
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

// One load case: the HEX text to load, the console text expected after the "Loading file" line,
// and whether the update button, voiceCardFirmware and mainBoardFirmware end up set.
struct LoadCase
{
    const char* name;
    std::string text;
    const char* console;
    bool updateEnabled, voiceCard, mainBoard;
};

// Lets gtest print the case name instead of dumping the struct's bytes when a case fails.
void PrintTo(const LoadCase& c, std::ostream* os) { *os << c.name; }

class FirmwareLoadResults : public FirmwarePageFixture, public ::testing::WithParamInterface<LoadCase> {};
}

TEST_F(FirmwarePageFixture, StartsWithOnlyOpenFileEnabled)
{
    EXPECT_TRUE(page->openButton->isEnabled());
    EXPECT_FALSE(page->updateButton->isEnabled());
    EXPECT_EQ(page->openButton->getButtonText(), "Open File");
    EXPECT_EQ(page->updateButton->getButtonText(), "Update Firmware");
    EXPECT_EQ(page->openButton->getBounds(), juce::Rectangle<int>(152, 32, 144, 32));
    EXPECT_EQ(page->updateButton->getBounds(), juce::Rectangle<int>(320, 32, 144, 32));
    EXPECT_EQ(page->updateButton->findColour(juce::TextButton::buttonColourId).getARGB(), 0x00073642u);
    EXPECT_EQ(page->updateButton->findColour(juce::TextButton::textColourOffId).getARGB(), 0xffeee8d5u);
}

// The CRC examples: "abcd" over 4 bytes is 0xA0A1, "abc" over 3 is 0x3BA1, a to z over 26 is 0x804FAA.
TEST_P(FirmwareLoadResults, ConsoleTextAndPageState)
{
    // The file name is fixed as image.hex, so the expected console is always that prefix followed
    // by the case's own text.
    const auto& c = GetParam();
    loadText(c.text, "image.hex");
    EXPECT_EQ(console(), juce::String("Loading file image.hex\n") + c.console);
    EXPECT_EQ(page->updateButton->isEnabled(), c.updateEnabled);
    EXPECT_EQ(page->voiceCardFirmware, c.voiceCard);
    EXPECT_EQ(page->mainBoardFirmware, c.mainBoard);
}

// The naming lambda turns each case's name into the test suffix. In mainBoardMB2CrcZero the fourth
// argument is 0 and no payload is given; the CRC then prints as 0x0, with no zero padding. noData
// holds only an end-of-file record, so no address falls in range.
INSTANTIATE_TEST_SUITE_P(firmwarePage, FirmwareLoadResults, ::testing::Values(
    LoadCase { "voiceCardVC2", hexText(firmwareImage("ObrixVC2", 1, 5, 4, 16, ascii("abcd"))),
               "Obrix voice card firmware v1.5 (CRC: 0xA0A1)\n\n", true, true, false },
    LoadCase { "voiceCardVox", hexText(firmwareImage("ObrixVox", 2, 10, 3, 16, ascii("abc"))),
               "Obrix voice card firmware v2.10 (CRC: 0x3BA1)\n\n", true, true, false },
    LoadCase { "mainBoardMBD", hexText(firmwareImage("ObrixMBD", 255, 0, 26, 64, ascii("abcdefghijklmnopqrstuvwxyz"))),
               "Obrix main board firmware v255.0 (CRC: 0x804FAA)\n\n", true, false, true },
    LoadCase { "mainBoardMB2CrcZero", hexText(firmwareImage("ObrixMB2", 0, 7, 0, 64)),
               "Obrix main board firmware v0.7 (CRC: 0x0)\n\n", true, false, true },
    LoadCase { "noData", support::endOfFile() + "\n",
               "No address within range in file: image.hex.  Verify the correct firmware image was specified and is designed for your device.\n\n",
               false, false, false },
    LoadCase { "notHex", "this is not a hex file\n", "Error in file image.hex\n\n", false, false, false },
    LoadCase { "noTag", hexText(support::pattern(64)), "Not a valid Obrix firmware file. \n\n", false, false, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FirmwarePageFixture, AFailedLoadAfterAGoodOneDisablesTheUpdate)
{
    // A good voice-card load first, so the failed load that follows has enabled state and a set
    // flag to clear.
    load(firmwareImage("ObrixVC2", 1, 0, 4, 16));
    ASSERT_TRUE(page->updateButton->isEnabled());
    loadText("garbage\n", "bad.hex");
    EXPECT_FALSE(page->updateButton->isEnabled());
    EXPECT_FALSE(page->voiceCardFirmware);
    EXPECT_FALSE(page->mainBoardFirmware);

    // A main-board load right after a voice-card load must clear the voice-card flag, not leave
    // both flags set.
    load(firmwareImage("ObrixVC2", 1, 0, 4, 16));
    load(firmwareImage("ObrixMBD", 1, 0, 4, 64));
    EXPECT_FALSE(page->voiceCardFirmware) << "a main-board image replaces the voice-card kind";
    EXPECT_TRUE(page->mainBoardFirmware);
}

// Only a regular file opens: a FIFO would hold the window until something wrote to it.
// The console says so; the image loaded before stays, ready to be written.
TEST_F(FirmwarePageFixture, AFileThatDoesNotOpenChangesNothing)
{
    support::ScratchFolder scratch;
    const auto fifo = scratch / "firmware.hex";
    // mkfifo returns 0 on success; mode 0600 is enough for this process to open the FIFO.
    ASSERT_EQ(::mkfifo(fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A good image is loaded before the failures, so each case can check that it survives with the
    // button still enabled.
    load(firmwareImage("ObrixVC2", 1, 0, 4, 16));

    const struct
    {
        const char* what;
        juce::File file;
    } cases[] = {
        { "missing file", juce::File("/nonexistent/folder/firmware.hex") },
        { "folder", scratch.folder },
        { "FIFO without a writer", fifo },
        { "device", juce::File("/dev/null") },
        { "endless device", juce::File("/dev/zero") },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The console is captured per case, so each failure must add exactly one error line and
        // nothing else.
        const auto earlier = console();
        LogCapture log;
        // The watchdog is armed on the file before the load. stop() must return false, or the load
        // blocked waiting for a writer to the FIFO.
        support::FifoWatchdog watchdog(c.file);
        page->loadFirmwareFile(c.file);
        EXPECT_FALSE(watchdog.stop()) << "the load waited for a writer";

        EXPECT_EQ(console(), earlier + "Error: Could not open file " + c.file.getFileName() + "\n\n");
        // Each case builds its own LogCapture, so the single expected line shows that the stream
        // logged its open failure exactly once.
        EXPECT_EQ(log.lines, juce::StringArray({ "failed to open stream" }));
        EXPECT_TRUE(page->updateButton->isEnabled());
        EXPECT_TRUE(page->voiceCardFirmware);
        EXPECT_FALSE(page->mainBoardFirmware);
    }

    const auto afterTheFailures = console();
    // After all five refusals a normal load still works, and the main-board kind replaces the
    // voice-card kind.
    load(firmwareImage("ObrixMBD", 2, 3, 4, 64, ascii("abcd")), "next.hex");
    EXPECT_EQ(console(), afterTheFailures + "Loading file next.hex\nObrix main board firmware v2.3 (CRC: 0xA0A1)\n\n");
    EXPECT_TRUE(page->mainBoardFirmware);
    EXPECT_FALSE(page->voiceCardFirmware);
}

// A full-size main-board file with its block near the start, cut after the page opened it,
// as a stick pulled out mid-read leaves it: its head would make a valid image, which
// "Update Firmware" would flash. It takes the path of a file with a bad record instead.
TEST_F(FirmwarePageFixture, AFileCutShortAfterOpeningLoadsNothing)
{
    // The info block sits at 0x100 and its length is imageSize, so the CRC covers the whole image,
    // including the part that the cut removes.
    auto image = support::pattern(support::imageSize, 5);
    support::put(image, 0x100, support::infoBlock("ObrixMB2", 3, 1, support::imageSize, 256));
    const auto text = hexText(image);
    // This is the start of the first line that begins after 70% of the text. Cutting there leaves
    // only whole records; the cut at lineStart + 17 ends inside a record.
    const auto lineStart = text.find('\n', text.size() * 7 / 10) + 1;
    // Upper-case hex with no leading zeros, matching how the console prints CRCs such as 0xA0A1.
    const auto crc = juce::String::toHexString((juce::int64) BootloaderControl::checksum(image.data(), support::imageSize)).toUpperCase();

    const struct
    {
        const char* what;
        std::size_t cutAt;
        juce::String console;
        bool mainBoard;
    } cases[] = {
        { "whole file", std::string::npos, "Obrix main board firmware v3.1 (CRC: 0x" + crc + ")\n\n", true },
        { "cut at a line start", lineStart, "Error in file full.hex\n\n", false },
        { "cut mid-line", lineStart + 17, "Error in file full.hex\n\n", false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The voice-card load is repeated every iteration. Because of it, the check that
        // voiceCardFirmware is false shows that even a failed load clears the kind.
        load(firmwareImage("ObrixVC2", 1, 0, 4, 16));
        ASSERT_TRUE(page->voiceCardFirmware);
        const auto before = console();

        support::TempFile file("full.hex");
        file.write(text);
        // The stream is opened before resizeFile shrinks the file. Handing this stream to
        // loadFirmwareStream makes the read see a file that changed after it was opened.
        RegularFileInputStream stream(file.file);
        ASSERT_TRUE(stream.openedOk());
        if (c.cutAt != std::string::npos)
        {
            ASSERT_TRUE(support::resizeFile(file.file, (std::int64_t) c.cutAt));
        }
        page->loadFirmwareStream(stream, file.file.getFileName());

        EXPECT_EQ(console(), before + "Loading file full.hex\n" + c.console);
        // Only the uncut file may enable the update. A cut file must behave like a file with a bad
        // record.
        EXPECT_EQ(page->updateButton->isEnabled(), c.mainBoard);
        EXPECT_EQ(page->mainBoardFirmware, c.mainBoard);
        EXPECT_FALSE(page->voiceCardFirmware);
    }
}

TEST_F(FirmwarePageFixture, GuardsLeaveTheButtonEnabled)
{
    load(firmwareImage("ObrixMBD", 1, 0, 4, 64));
    const auto afterLoad = console();

    // With no bootloader connected, the click only prints the instructions. The opens() count of 0
    // shows that the bootloader client was never opened.
    clickUpdate();
    EXPECT_EQ(console(), afterLoad + "Please connect synth and enter update mode.\nPower on while holding down the 'B' button.\n\n") << support::consoleText(*gui);
    EXPECT_EQ(BootloaderControl::opens(), 0) << "the bootloader client is not touched";
    EXPECT_TRUE(page->updateButton->isEnabled());

    connectBootloader();
    // A bootloader is present but never answers the ping, so the click ends at "Failed to
    // connect." and no job starts.
    BootloaderControl::misbehave(BootloaderControl::cmdPing, sim::Misbehaviour::silent);
    auto beforeClick = console();
    clickUpdate();
    EXPECT_EQ(console(), beforeClick + "Failed to connect.\n\n");
    EXPECT_TRUE(page->updateButton->isEnabled());
    EXPECT_FALSE(gui->updateInProgress);

    // A voice-card image makes the click go down the MIDI path. No synth port exists yet, so that
    // path stops with the MIDI output error.
    load(firmwareImage("ObrixVC2", 1, 0, 4, 16));
    beforeClick = console();
    clickUpdate();
    EXPECT_EQ(console(), beforeClick + "\nMIDI Output Error\n") << "no synthesizer";

    synth.setInputs({ support::synthPort });
    // Calling timerCallback directly runs one detection pass. With only an input port,
    // synthConnected becomes true while midiOutput stays null.
    gui->timerCallback();
    ASSERT_TRUE(gui->synthConnected);
    ASSERT_EQ(gui->midiOutput, nullptr);
    beforeClick = console();
    clickUpdate();
    EXPECT_EQ(console(), beforeClick + "\nMIDI Output Error\n") << "an input but no output";
    EXPECT_TRUE(page->updateButton->isEnabled());
    EXPECT_TRUE(synth.sentMessages().empty());
}

TEST_F(FirmwarePageFixture, VoiceCardUpdateSendsThePacedStreamAndEnds)
{
    connectSynth();
    // 51 bytes written (the block ends at 50), 16 to a message: four write messages,
    // the last one carrying three bytes and thirteen 00 00 pairs.
    auto image = firmwareImage("ObrixVC2", 1, 2, 40, 16, support::pattern(32), 40);
    ASSERT_EQ(image.size(), 51u);
    load(image);
    const auto afterLoad = console();
    // Clears messages sent during connection and loading, so that sent holds only what the update
    // produced.
    synth.clearSentMessages();
    ASSERT_EQ(gui->getTimerInterval(), support::detectionIntervalMs);

    // While the job runs, detection polling stops, the button is disabled, quitting is refused,
    // and the console holds "Updating..." with no newline until the job ends.
    clickUpdate();
    EXPECT_TRUE(gui->updateInProgress);
    EXPECT_FALSE(gui->isTimerRunning());
    EXPECT_FALSE(page->updateButton->isEnabled());
    EXPECT_FALSE(ObrixUtilApplication::mayQuit(gui.get())) << "a quit request is refused while the job runs";
    EXPECT_EQ(console(), afterLoad + "Updating...");

    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(console(), afterLoad + "Updating...Complete.\n\n");
    EXPECT_TRUE(gui->isTimerRunning());
    EXPECT_EQ(gui->getTimerInterval(), support::detectionIntervalMs);
    EXPECT_TRUE(ObrixUtilApplication::mayQuit(gui.get()));
    // A completed update disables the button. Only a fresh good load, as at 254, enables it again.
    EXPECT_FALSE(page->updateButton->isEnabled()) << "the same image is not written twice without a new load";
    load(image);
    EXPECT_TRUE(page->updateButton->isEnabled()) << "until the next good load";

    const auto sent = synth.sentMessages();
    // The six messages are the start message, four write messages for 51 bytes at 16 per message,
    // and the end message.
    ASSERT_EQ(sent.size(), 6u);
    auto bytes = [&](size_t i) { return sim::bytesOf(sent[i].message); };
    EXPECT_EQ(bytes(0), sim::Bytes({ 0xF0, 0x7D, 0x00, 0x7F, 0x7C, 0x00, 0xF7 }));
    for (size_t m = 1; m <= 4; ++m)
    {
        const auto write = bytes(m);
        // Each data byte travels as two nibbles, 32 bytes for 16 data bytes, placed after a 6-byte
        // header.
        ASSERT_EQ(write.size(), 9u + 32u);
        for (size_t i = 0; i < 16; ++i)
        {
            const size_t position = (m - 1) * 16 + i;
            // Positions past the image are padded with zero. For m = 4: i = 2 is position 50, the
            // image's last byte, and i = 3 is position 51, which must read 0.
            const int expected = position < image.size() ? image[position] : 0;
            EXPECT_EQ((write[6 + 2 * i] << 4) | write[7 + 2 * i], expected) << "position " << position;
        }
    }
    EXPECT_EQ(bytes(5), sim::Bytes({ 0xF0, 0x7D, 0x00, 0x7F, 0x7F, 0x00, 0xF7, 0xF7 }));
    // The cards need the full pause; a loaded machine may stretch it, never shorten it.
    for (size_t i = 1; i < sent.size(); ++i)
    {
        const auto pause = sent[i].secondsSinceStart - sent[i - 1].secondsSinceStart;
        EXPECT_GE(pause, 0.48) << "pause before message " << i;
        EXPECT_LT(pause, 5.0) << "pause before message " << i;
    }
}

TEST_F(FirmwarePageFixture, MainBoardUpdateProgramsTheBoardAndSaysSo)
{
    connectBootloader();
    // The bootloader's block size is set to 64 to match the image's block size argument of 64.
    BootloaderControl::setBlockSize(64);
    const auto image = firmwareImage("ObrixMB2", 3, 1, 256, 64, support::pattern(32), 256);
    load(image);
    const auto afterLoad = console();

    clickUpdate();
    EXPECT_TRUE(gui->updateInProgress);
    ASSERT_TRUE(waitForJobEnd());

    EXPECT_EQ(console(), afterLoad + "Updating...Complete.\n\n");
    EXPECT_TRUE(BootloaderControl::resetReceived());
    const auto flash = BootloaderControl::flash();
    // Only the first image.size() bytes of the flash are compared, since the flash may be longer
    // than the image.
    EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin())) << "the board holds the file's bytes";
    EXPECT_EQ(gui->getTimerInterval(), support::detectionIntervalMs);
}

// One main-board failure: the bootloader command that misbehaves, how it misbehaves, and the value
// passed to misbehave with it.
struct FailureCase
{
    const char* name;
    std::uint8_t command;
    sim::Misbehaviour how;
    std::uint32_t value;
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class MainBoardFailures : public FirmwarePageFixture, public ::testing::WithParamInterface<FailureCase> {};

// Any failing bootloader exchange must end the job with "Failed." and send no reset. The job must
// also clear updateInProgress and restart detection polling.
TEST_P(MainBoardFailures, AFailedUpdateIsNotReportedAsComplete)
{
    const auto& c = GetParam();
    connectBootloader();
    load(firmwareImage("ObrixMBD", 1, 0, 256, 64, support::pattern(32), 256));
    const auto afterLoad = console();
    BootloaderControl::misbehave(c.command, c.how, c.value);

    clickUpdate();
    ASSERT_TRUE(waitForJobEnd());
    EXPECT_EQ(console(), afterLoad + "Updating...Failed.\n\n");
    EXPECT_FALSE(gui->updateInProgress);
    EXPECT_FALSE(BootloaderControl::resetReceived());
    EXPECT_TRUE(gui->isTimerRunning());
}

// One case goes silent on a block write partway through the update; the other answers the checksum
// command with a wrong checksum.
INSTANTIATE_TEST_SUITE_P(firmwarePage, MainBoardFailures, ::testing::Values(
    FailureCase { "stopsAnsweringMidway", BootloaderControl::cmdWriteBlock, sim::Misbehaviour::silent, 0 },
    FailureCase { "wrongChecksum", BootloaderControl::cmdChecksum, sim::Misbehaviour::wrongChecksum, 1 }),
    [](const auto& info) { return std::string(info.param.name); });
