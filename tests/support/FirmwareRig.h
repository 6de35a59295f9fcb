#pragma once

#include "firmware/firmwarePage.h"
#include "shell/GUI.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/sim/SimulatedSynth.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/HexFiles.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFiles.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <cstring>

// The firmware page as a user meets it: inside a real GUI on the simulated
// synthesizer and bootloader, with firmware files made by the test.
namespace sim
{
// An image whose first bytes are `start`, with the information block behind them.
inline fixtures::Bytes firmwareImage(const char* tag, int major, int minor, juce::uint32 length, juce::uint16 blockSize,
                                      const fixtures::Bytes& start = {}, std::size_t size = 64)
{
    fixtures::Bytes image(size, 0xFF);
    fixtures::put(image, 0, start);
    fixtures::put(image, 32, fixtures::infoBlock(tag, (std::uint8_t) major, (std::uint8_t) minor, length, blockSize));
    return image;
}

inline fixtures::Bytes ascii(const char* text) { return fixtures::Bytes(text, text + std::strlen(text)); }

// The firmware page inside a real GUI on the simulated synthesizer and bootloader.
struct FirmwarePageFixture : ::testing::Test
{
    FirmwarePageFixture()
    {
        sim::BootloaderControl::reset();
        gui = std::make_unique<GUI>(synth.makePorts());
        page = dynamic_cast<firmwarePage*>(sim::tabsOf(*gui).getTabContentComponent(0));
    }

    ~FirmwarePageFixture() override
    {
        gui.reset();
        sim::BootloaderControl::reset();
    }

    juce::String console() { return sim::loggedText(*gui); }

    void load(const fixtures::Bytes& image, const std::string& name = "firmware.hex")
    {
        loadText(fixtures::hexText(image), name);
    }

    void loadText(const std::string& text, const std::string& name)
    {
        TempFile file(name);
        file.write(text);
        page->loadFirmwareFile(file.file);
    }

    void connectSynth()
    {
        synth.setInputs({ synthPort });
        synth.setOutputs({ synthPort });
        gui->timerCallback();
    }

    void connectBootloader()
    {
        sim::BootloaderControl::attach();
        gui->timerCallback();
    }

    void clickUpdate()
    {
        page->updateButton->triggerClick();
        sim::pump(20);
    }

    bool waitForJobEnd(int timeoutMs = 15000)
    {
        return sim::pumpUntil([this] { return ! gui->updateInProgress; }, timeoutMs);
    }

    sim::SimulatedSynth synth;
    std::unique_ptr<GUI> gui;
    firmwarePage* page = nullptr;
};

}
