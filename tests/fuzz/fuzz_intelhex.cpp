// The HEX loader on a stream of arbitrary bytes. AddressSanitizer catches
// accesses outside the object; what lies behind the image inside it (crc,
// maxAddress, firmwareInfo) is checked against values worked out apart from the
// loader: the tag search and the bytes no record wrote here, the CRC by the
// simulated bootloader's own checksum.

#include "firmware/IntelHex.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/support/FuzzCheck.h"
#include "tests/support/TestConstants.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
using support::check;
using support::imageSize;
constexpr juce::uint32 infoSize = 19;

// Lowest position of one of the four tags among the searched ones, or -1.
long lowestTag(const juce::uint8* image)
{
    static const char* const tags[] = { "ObrixMBD", "ObrixVox", "ObrixMB2", "ObrixVC2" };
    const auto* end = image + imageSize - 8;
    for (auto* at = image; at < end; ++at)
    {
        at = static_cast<const juce::uint8*>(std::memchr(at, 'O', (size_t) (end - at)));
        if (at == nullptr)
            return -1;
        for (auto* tag : tags)
            if (std::memcmp(at, tag, 8) == 0)
                return at - image;
    }
    return -1;
}

juce::uint32 littleEndian(const juce::uint8* at, int bytes)
{
    juce::uint32 v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (juce::uint32) at[i] << (8 * i);
    return v;
}

bool allFF(const juce::uint8* from, const juce::uint8* to)
{
    static const std::vector<juce::uint8> ff(imageSize, 0xFF);
    return std::memcmp(from, ff.data(), (size_t) (to - from)) == 0;
}

// One image for the whole run, as the firmware page keeps one for its life; a global,
// so that AddressSanitizer's red zone lies right behind the object.
IntelHex loader;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    auto* hex = &loader;
    const auto* image = hex->image;
    juce::MemoryInputStream stream(data, size, false);
    const int result = hex->ImportHexFile(stream);
    check(stream.getPosition() >= 0 && stream.getPosition() <= (juce::int64) size, "stream position inside the input");

    check(result == IntelHex::importOk || result == IntelHex::importNoAddressInRange
              || result == IntelHex::importFileError || result == IntelHex::importNotFirmware,
          "result is one of the defined codes");
    check(hex->maxAddress < imageSize, "maxAddress inside the image");
    // What the last load wrote ends at maxAddress.
    check(allFF(image + hex->maxAddress + 1, image + imageSize), "nothing written above maxAddress");

    const auto* info = reinterpret_cast<const juce::uint8*>(hex->firmwareInfo);
    if (info != nullptr)
        check(info >= image && info <= image + imageSize - infoSize, "firmwareInfo lies wholly inside the image");

    if (result == IntelHex::importNotFirmware)
    {
        check(info == nullptr, "importNotFirmware empties firmwareInfo");
        const auto at = lowestTag(image);
        // A tag found may only be refused for a block that could not be used.
        if (at >= 0)
            check((juce::uint32) at > imageSize - infoSize || littleEndian(image + at + 13, 4) > imageSize
                      || littleEndian(image + at + 17, 2) == 0,
                  "a usable block is not refused");
    }

    if (result == IntelHex::importOk)
    {
        const auto at = lowestTag(image);
        check(at >= 0 && info == image + at, "firmwareInfo is the lowest tag");
        const auto length = littleEndian(info + 13, 4);
        check(length <= imageSize, "length keeps the CRC inside the image");
        check(littleEndian(info + 17, 2) >= 1, "blockSize at least 1");
        check(hex->firmwareInfo->length == length && hex->firmwareInfo->blockSize == littleEndian(info + 17, 2),
              "block fields read little-endian");
        check(hex->crc < (1u << 24), "crc below 2^24");
        check(hex->crc == sim::BootloaderControl::checksum(image, length), "crc as computed independently");
    }

    return 0;
}
