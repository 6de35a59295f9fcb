#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

// What several tests expect of the product, spelled once on the test side and
// never read from the product.
namespace support
{
// The console's text as the GUI starts.
inline const juce::String banner = "Marrowlight Obrix Firmware Update Utility v0.5\n\n";

// The name the synthesizer's MIDI input and output are listed under.
inline const juce::String synthPort = "Obrix MIDI";

// The frame of a message to or from the synthesizer: F0 and the 7D 00 7F
// header in front, F7 behind.
inline const std::vector<juce::uint8> messageHead = { 0xF0, 0x7D, 0x00, 0x7F };
inline const std::vector<juce::uint8> messageTail = { 0xF7 };

// The USB identity the bootloader enumerates with.
constexpr unsigned short bootloaderVendorId = 0x16D0;
constexpr unsigned short bootloaderProductId = 0x0B80;

// The largest firmware image: positions 0 to 0x40FFF.
constexpr std::uint32_t imageSize = 0x41000;

// How often the GUI looks for the synthesizer and the bootloader.
constexpr int detectionIntervalMs = 1000;
}
