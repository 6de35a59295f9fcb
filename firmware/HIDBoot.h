#pragma once

#include "firmware/IntelHex.h"

#include <atomic>

// hidapi's opaque handle, declared as hidapi declares it, so that only HIDBoot.cpp includes hidapi.
struct hid_device_;
typedef struct hid_device_ hid_device;

// Client of the main board's USB HID bootloader: opens it, checks that it answers, and
// programs a main-board image block by block, ending with the board's checksum check.
class HIDBoot
{
public:
    enum BootResult
    {
        bootOk = 0,
        bootNoDevice = 1,
        bootFailed = 2
    };

    // The main board's bootloader on USB.
    static constexpr unsigned short bootloaderVendorId = 0x16D0;
    static constexpr unsigned short bootloaderProductId = 0x0B80;

    // Whether the bootloader is on the bus right now; asks the system afresh at every call.
    static bool bootloaderPresent();

    HIDBoot();
    ~HIDBoot();   // closes the last handle; its owner outlives every update it starts

    // Closes the handle of the previous open, then opens the device and asks for its information.
    int open(unsigned short vendorId, unsigned short productId);
    int GetBootloaderInfo();
    int UpdateFirmware(IntelHex* image);

    // b / n after block b of n has been acknowledged; written by the update's worker thread.
    std::atomic<double> progress { 0.0 };
    hid_device* hidDevice = nullptr;
    juce::uint8 bootloaderInfo[4] {};

private:
    bool sendCommand(juce::uint8 command, juce::uint16 parameter = 0);
    bool sendData(const IntelHex& image, juce::uint32 position);
    bool readReply(juce::uint8 command, juce::uint16 parameter, int timeoutMs, juce::uint8* reply);

    JUCE_DECLARE_NON_COPYABLE(HIDBoot)
};
