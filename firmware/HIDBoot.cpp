#include "firmware/HIDBoot.h"

#include <hidapi.h>

#include <cstring>

namespace
{
enum Command : juce::uint8
{
    boot_cmd_ping = 0x0C,
    boot_cmd_info = 0x05,
    boot_cmd_begin = 0x03,
    boot_cmd_write_block = 0x07,
    boot_cmd_crc = 0x04,
    boot_cmd_reset = 0x0E
};

constexpr int replyTimeoutMs = 100;
constexpr int checksumTimeoutMs = 5000; // the board's one slow answer: a checksum over its flash

// Reports are 64 bytes without a report ID; hidapi wants the ID 0 in front of them.
constexpr size_t reportSize = 64;
constexpr size_t bufferSize = reportSize + 1;

// The reply bytes the client looks at: code, two bytes of echo or status, four of payload.
constexpr int replyBytesUsed = 7;
}

bool HIDBoot::bootloaderPresent()
{
    auto* devices = hid_enumerate(bootloaderVendorId, bootloaderProductId);
    const bool present = devices != nullptr;
    hid_free_enumeration(devices);
    return present;
}

HIDBoot::HIDBoot() = default;

HIDBoot::~HIDBoot()
{
    if (hidDevice != nullptr)
        hid_close(hidDevice);
}

int HIDBoot::open(unsigned short vendorId, unsigned short productId)
{
    // Closed before the new open, so that the device is never held by two handles at once.
    if (hidDevice != nullptr)
        hid_close(hidDevice);

    hidDevice = hid_open(vendorId, productId, nullptr);
    if (hidDevice == nullptr)
        return bootNoDevice;

    return GetBootloaderInfo() == bootOk ? bootOk : bootFailed;
}

int HIDBoot::GetBootloaderInfo()
{
    if (hidDevice == nullptr)
        return bootFailed;

    juce::uint8 reply[bufferSize];

    if (! sendCommand(boot_cmd_ping) || ! readReply(boot_cmd_ping, 0, replyTimeoutMs, reply))
        return bootFailed;

    if (! sendCommand(boot_cmd_info) || ! readReply(boot_cmd_info, 0, replyTimeoutMs, reply))
        return bootFailed;

    std::memcpy(bootloaderInfo, reply + 3, sizeof(bootloaderInfo));
    return bootOk;
}

int HIDBoot::UpdateFirmware(IntelHex* image)
{
    if (hidDevice == nullptr || image == nullptr || image->firmwareInfo == nullptr)
        return bootFailed;

    const juce::uint32 length = image->firmwareInfo->length;
    const juce::uint32 blockSize = image->firmwareInfo->blockSize;
    // The loader refuses such images; a block size of 0 would leave no block count.
    if (blockSize == 0 || length > IntelHex::imageSize)
        return bootFailed;

    const juce::uint32 blocks = length / blockSize;
    juce::uint8 reply[bufferSize];
    progress = 0.0;

    if (! sendCommand(boot_cmd_begin))
        return bootFailed;

    for (juce::uint32 block = 0; block < blocks; ++block)
    {
        const juce::uint32 blockStart = block * blockSize;
        for (juce::uint32 offset = 0; offset < blockSize; offset += reportSize)
            if (! sendData(*image, blockStart + offset))
                return bootFailed;

        // Block numbers travel as 16 bits and repeat after 65,536 blocks.
        const auto number = (juce::uint16) block;
        if (! sendCommand(boot_cmd_write_block, number)
            || ! readReply(boot_cmd_write_block, number, replyTimeoutMs, reply))
            return bootFailed;

        progress = (double) block / (double) blocks;
    }

    if (! sendCommand(boot_cmd_crc) || ! readReply(boot_cmd_crc, 0, checksumTimeoutMs, reply))
        return bootFailed;

    const juce::uint32 deviceChecksum = (juce::uint32) reply[3] | ((juce::uint32) reply[4] << 8)
                                      | ((juce::uint32) reply[5] << 16) | ((juce::uint32) reply[6] << 24);
    if (deviceChecksum != image->crc)
        return bootFailed;

    return sendCommand(boot_cmd_reset) ? bootOk : bootFailed;
}

bool HIDBoot::sendCommand(juce::uint8 command, juce::uint16 parameter)
{
    juce::uint8 buffer[bufferSize] {};
    buffer[1] = command;
    buffer[2] = (juce::uint8) (parameter & 0xFF);
    buffer[3] = (juce::uint8) (parameter >> 8);
    return hid_send_feature_report(hidDevice, buffer, bufferSize) >= 0;
}

bool HIDBoot::sendData(const IntelHex& image, juce::uint32 position)
{
    juce::uint8 buffer[bufferSize];
    buffer[0] = 0;
    // Only the last block of an image that ends close to the image's end can reach past it;
    // what lies beyond is sent as erased flash.
    const size_t available = position < IntelHex::imageSize
                                 ? juce::jmin(reportSize, (size_t) (IntelHex::imageSize - position)) : 0;
    if (available > 0)
        std::memcpy(buffer + 1, image.image + position, available);
    std::memset(buffer + 1 + available, 0xFF, reportSize - available);
    return hid_write(hidDevice, buffer, bufferSize) >= 0;
}

bool HIDBoot::readReply(juce::uint8 command, juce::uint16 parameter, int timeoutMs, juce::uint8* reply)
{
    std::memset(reply, 0, bufferSize);
    const int got = hid_read_timeout(hidDevice, reply, bufferSize, timeoutMs);

    // 0 is a time-out, -1 an error or a vanished device; a report too short to hold the
    // fields we test is no reply either.
    if (got < replyBytesUsed)
        return false;

    return reply[0] == (juce::uint8) (command | 0x80)
        && reply[1] == (juce::uint8) (parameter & 0xFF)
        && reply[2] == (juce::uint8) (parameter >> 8);
}
