#pragma once

#include <juce_core/juce_core.h>

// The firmware information block: 19 bytes that lie inside the image wherever their tag
// stands. It is a view onto image bytes, so it has no alignment and its numbers are
// little-endian bytes that read as integers.
struct FirmwareInfo
{
    template <int numBytes, typename Value>
    struct LittleEndian
    {
        juce::uint8 bytes[numBytes];

        operator Value() const noexcept
        {
            Value v = 0;
            for (int i = numBytes; --i >= 0;)
                v = static_cast<Value>((v << 8) | bytes[i]);
            return v;
        }
    };

    char tag[8];
    juce::uint8 versionMajor;
    juce::uint8 versionMinor;
    juce::uint8 unused[3];
    LittleEndian<4, juce::uint32> length;    // bytes from image position 0 that the CRC covers
    LittleEndian<2, juce::uint16> blockSize; // bytes per programmed block / per voice-card message

    // The two tags of each kind mean the same.
    bool isVoiceCard() const noexcept;
    bool isMainBoard() const noexcept;
};

static_assert(sizeof(FirmwareInfo) == 19 && alignof(FirmwareInfo) == 1, "FirmwareInfo must match the image bytes");

// The firmware image: loaded from an Intel HEX file, with its information block and CRC,
// read by both update paths.
class IntelHex
{
public:
    static constexpr juce::uint32 imageSize = 0x41000;

    enum ImportResult
    {
        importOk = 0,
        importNoAddressInRange = 2,
        importFileError = 3,
        importNotFirmware = 5
    };

    IntelHex();
    ~IntelHex();

    // Loads the image from the stream's current position on; neither closes nor rewinds it.
    // A file without an end-of-file record loads only when read to its end: a stream that
    // gives no more bytes before it is exhausted failed to read, and that is importFileError.
    int ImportHexFile(juce::InputStream& stream);

    // After a failed load the image holds what was read before the failure; crc and
    // firmwareInfo keep the last successful values, except that importNotFirmware empties firmwareInfo.
    juce::uint8 image[imageSize];             // 0xFF wherever the last load wrote nothing
    juce::uint32 crc = 0;
    juce::uint32 maxAddress;                  // highest image position written by the last load
    FirmwareInfo* firmwareInfo = nullptr;

private:
    int readRecords(juce::InputStream& stream, bool& dataSeen);
    FirmwareInfo* findTag();
    juce::uint32 computeCrc(juce::uint32 length) const;

    JUCE_DECLARE_NON_COPYABLE(IntelHex)
};
