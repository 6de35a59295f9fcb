// Loads an Intel HEX firmware file the way the firmware page does and prints the result,
// the CRC, the highest position written and how long the load took inside this fresh
// process (opening the file, a new image, reading, tag search and CRC): the loader's side
// of the comparison with `objcopy -I ihex -O binary` in scripts/bench.

#include "firmware/IntelHex.h"
#include "shell/RegularFileInputStream.h"

#include <chrono>
#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s FILE.hex\n", argv[0]);
        return 2;
    }

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(juce::CharPointer_UTF8(argv[1])));

    const auto start = std::chrono::steady_clock::now();
    RegularFileInputStream stream(file);
    if (! stream.openedOk())
    {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 2;
    }
    auto hex = std::make_unique<IntelHex>();
    const int result = hex->ImportHexFile(stream);
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();

    std::printf("result %d crc %06X max %05X load_us %lld\n", result, (unsigned) hex->crc, (unsigned) hex->maxAddress, (long long) micros);
    return result == IntelHex::importOk ? 0 : 1;
}
