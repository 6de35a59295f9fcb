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
#include <type_traits>

// The firmware page as a user meets it: inside a real GUI on the simulated
// synthesizer and bootloader, with firmware files made by the test.
namespace support
{
// The HEX files' bytes and the simulation's bytes are one type: a test that uses both
// namespaces names either unqualified, and hands one where the other is taken.
static_assert(std::is_same_v<Bytes, sim::Bytes>);

// An image whose first bytes are `start`, with the information block behind them.
inline Bytes firmwareImage(const char* tag, int major, int minor, juce::uint32 length, juce::uint16 blockSize,
                           const Bytes& start = {}, std::size_t size = 64)
{
    Bytes image(size, 0xFF);
    put(image, 0, start);
    put(image, 32, infoBlock(tag, (std::uint8_t) major, (std::uint8_t) minor, length, blockSize));
    return image;
}

inline Bytes ascii(const char* text) { return Bytes(text, text + std::strlen(text)); }

// The firmware page inside a real GUI on the simulated synthesizer and bootloader.
struct FirmwarePageFixture : ::testing::Test
{
    FirmwarePageFixture()
    {
        sim::BootloaderControl::reset();
        gui = std::make_unique<GUI>(synth.makePorts());
        page = dynamic_cast<firmwarePage*>(tabsOf(*gui).getTabContentComponent(0));
    }

    ~FirmwarePageFixture() override
    {
        gui.reset();
        sim::BootloaderControl::reset();
    }

    juce::String console() { return loggedText(*gui); }

    void load(const Bytes& image, const std::string& name = "firmware.hex")
    {
        loadText(hexText(image), name);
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
        pump(20);
    }

    bool waitForJobEnd(int timeoutMs = 15000)
    {
        return pumpUntil([this] { return ! gui->updateInProgress; }, timeoutMs);
    }

    sim::SimulatedSynth synth;
    std::unique_ptr<GUI> gui;
    firmwarePage* page = nullptr;
};

}
