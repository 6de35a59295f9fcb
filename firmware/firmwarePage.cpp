/*
 * Shows the firmware tab's two buttons. Open File reads a .hex file into intelHex, records whether
 * the image is voice-card or main-board firmware, and enables Update. Update checks the matching
 * connection, builds an updateMB or updateVC job that points at this page's intelHex (and
 * hidBoot), and passes it to launch. The two kind flags are shared between loading and updating,
 * and the job uses the page's members while it runs.
 */
#include "firmware/firmwarePage.h"

#include "firmware/updateMB.h"
#include "firmware/updateVC.h"
#include "shell/GUI.h"
#include "shell/Palette.h"
#include "shell/RegularFileInputStream.h"

firmwarePage::firmwarePage()
{
    openButton = std::make_unique<juce::TextButton>("new button");
    addAndMakeVisible(openButton.get());
    openButton->setButtonText(juce::translate("Open File"));
    openButton->addListener(this);
    Palette::setPageButtonColours(*openButton);

    updateButton = std::make_unique<juce::TextButton>("new button");
    addAndMakeVisible(updateButton.get());
    updateButton->setButtonText(juce::translate("Update Firmware"));
    updateButton->addListener(this);
    Palette::setPageButtonColours(*updateButton);

    setSize(600, 300);
    // Update stays off until an image has loaded.
    updateButton->setEnabled(false);
}

firmwarePage::~firmwarePage()
{
    openButton = nullptr;
    updateButton = nullptr;
}

void firmwarePage::paint(juce::Graphics&) {}

void firmwarePage::resized()
{
    openButton->setBounds(152, 32, 144, 32);
    updateButton->setBounds(320, 32, 144, 32);
}

void firmwarePage::buttonClicked(juce::Button* button)
{
    if (button == openButton.get())
        loadFirmwareButtonClicked();
    else if (button == updateButton.get())
    {
        // Only the kind recorded by the last successful load is written.
        if (voiceCardFirmware)
            updateVoicecard();
        else if (mainBoardFirmware)
            updateMainboard();
    }
}

GUI* firmwarePage::gui() const
{
    // This walks up the parent chain. While the page is not inside a GUI it returns null, and
    // logging and updates then do nothing.
    return findParentComponentOfClass<GUI>();
}

void firmwarePage::log(const juce::String& text) const
{
    if (auto* owner = gui())
        owner->logText(text);
}

void firmwarePage::loadFirmwareButtonClicked()
{
    juce::FileChooser chooser("Open...", juce::File(), "*.hex", true, false);
    if (chooser.browseForFileToOpen())
        loadFirmwareFile(chooser.getResult());
}

void firmwarePage::loadFirmwareFile(const juce::File& file)
{
    RegularFileInputStream stream(file);
    if (! stream.openedOk())
    {
        // The framework's log reaches standard error only; the console is what the user reads.
        juce::Logger::writeToLog("failed to open stream");
        log("Error: Could not open file " + file.getFileName() + "\n\n");
        return;
    }

    loadFirmwareStream(stream, file.getFileName());
}

void firmwarePage::loadFirmwareStream(juce::InputStream& stream, const juce::String& fileName)
{
    log("Loading file " + fileName + "\n");
    const int result = intelHex.ImportHexFile(stream);

    // A failed import turns Update off and clears both flags, so no earlier image kind is still
    // selected.
    const bool loaded = result == IntelHex::importOk;
    updateButton->setEnabled(loaded);
    if (! loaded)
    {
        voiceCardFirmware = false;
        mainBoardFirmware = false;
    }

    switch (result)
    {
        case IntelHex::importOk:
            reportLoadedImage();
            break;
        case IntelHex::importNoAddressInRange:
            log("No address within range in file: " + fileName
                + ".  Verify the correct firmware image was specified and is designed for your device.\n\n");
            break;
        case IntelHex::importFileError:
            log("Error in file " + fileName + "\n\n");
            break;
        case IntelHex::importNotFirmware:
        default:
            log("Not a valid Obrix firmware file. \n\n");
            break;
    }
}

void firmwarePage::reportLoadedImage()
{
    // firmwareInfo is only read here, after the import has reported importOk.
    const auto& info = *intelHex.firmwareInfo;
    if (info.isVoiceCard())
    {
        voiceCardFirmware = true;
        mainBoardFirmware = false;
        log("Obrix voice card firmware");
    }
    else if (info.isMainBoard())
    {
        mainBoardFirmware = true;
        voiceCardFirmware = false;
        log("Obrix main board firmware");
    }

    log(" v" + juce::String((int) info.versionMajor) + "." + juce::String((int) info.versionMinor));
    // For example, a CRC of 0xab12 is logged as "(CRC: 0xAB12)".
    log(" (CRC: 0x" + juce::String::toHexString((juce::int64) (juce::uint64) intelHex.crc).toUpperCase() + ")\n\n");
}

void firmwarePage::updateMainboard()
{
    auto* owner = gui();
    if (owner == nullptr)
        return;

    // The GUI sets bootloaderConnected. The board is only reachable when it was powered up in
    // update mode.
    if (! owner->bootloaderConnected)
    {
        owner->logText("Please connect synth and enter update mode.\n");
        owner->logText("Power on while holding down the 'B' button.\n\n");
        return;
    }

    // The job writes through this same hidBoot, so it has to be open before the job starts.
    if (hidBoot.open(HIDBoot::bootloaderVendorId, HIDBoot::bootloaderProductId) != HIDBoot::bootOk)
    {
        owner->logText("Failed to connect.\n\n");
        return;
    }

    // The job is created with new and deletes itself in threadComplete. The page does not keep it.
    auto* job = new updateMB();
    job->hidBoot = &hidBoot;
    job->intelHex = &intelHex;
    launch(job, *owner);
}

void firmwarePage::updateVoicecard()
{
    auto* owner = gui();
    if (owner == nullptr)
        return;

    // Voice cards are reached only through the synthesizer's MIDI output, so the port must exist
    // as well as the connection.
    if (! owner->synthConnected || owner->midiOutput == nullptr)
    {
        owner->logText("\nMIDI Output Error\n");
        return;
    }

    auto* job = new updateVC();
    job->midiOutput = owner->midiOutput.get();
    job->intelHex = &intelHex;
    launch(job, *owner);
}

// gui has to be set before launchUpdate, which reads it straight away.
void firmwarePage::launch(updateJob* job, GUI& owner)
{
    // The same image is not written twice without being opened again.
    updateButton->setEnabled(false);
    owner.logText("Updating...");
    job->gui = &owner;
    job->launchUpdate();
}
