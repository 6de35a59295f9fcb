// Benchmarks of the firmware path: loading and checksumming a maximal HEX file, and
// programming a maximal image into a simulated bootloader that answers at once.
// Usage: obrix_bench [benchmark flags] [MAXIMAL.hex]; without a file one is made with objcopy.

#include <benchmark/benchmark.h>

#include "firmware/HIDBoot.h"
#include "firmware/IntelHex.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/support/HexFiles.h"
#include "tests/support/ScratchFiles.h"
#include "tests/support/TestConstants.h"

#include <chrono>
#include <memory>

namespace
{
using sim::imageSize;
juce::File maximalHexFile;

// The USB link moves one 64-byte report per millisecond.
constexpr double usbSecondsForMaximalImage = imageSize / 64 / 1000.0;

fixtures::Bytes maximalImage(std::uint16_t blockSize)
{
    auto image = fixtures::pattern(imageSize, 17);
    fixtures::put(image, 0x3F000, fixtures::infoBlock("ObrixMB2", 1, 0, imageSize, blockSize));
    return image;
}

void loadMaximalHex(benchmark::State& state)
{
    auto hex = std::make_unique<IntelHex>();
    for (auto _ : state)
    {
        juce::FileInputStream stream(maximalHexFile);
        const int result = hex->ImportHexFile(&stream);
        if (result != IntelHex::importOk)
            state.SkipWithError("the maximal file did not load");
        benchmark::DoNotOptimize(hex->crc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * maximalHexFile.getSize());
}

void programMaximalImage(benchmark::State& state)
{
    using Sim = sim::BootloaderControl;
    const auto blockSize = static_cast<std::uint16_t>(state.range(0));
    auto hex = std::make_unique<IntelHex>();
    if (fixtures::loadText(*hex, fixtures::hexText(maximalImage(blockSize))) != IntelHex::importOk)
    {
        state.SkipWithError("image did not load");
        return;
    }
    const double blocks = imageSize / blockSize;

    std::unique_ptr<HIDBoot> boot;
    double measured = 0; // seconds in the timed parts, for the plain-number counters below
    for (auto _ : state)
    {
        // A fresh device and client for each run, set up and torn down outside the measured time.
        state.PauseTiming();
        boot.reset();
        Sim::reset();
        Sim::attach();
        Sim::setBlockSize(blockSize);
        Sim::setChecksumLength(imageSize);
        boot = std::make_unique<HIDBoot>();
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        if (boot->open(sim::bootloaderVendorId, sim::bootloaderProductId) != HIDBoot::bootOk || boot->UpdateFirmware(hex.get()) != HIDBoot::bootOk)
            state.SkipWithError("update failed");
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = measured / static_cast<double>(state.iterations());
    state.counters["blocks"] = blocks;
    state.counters["ns_per_block"] = perRun / blocks * 1e9;
    // How many times longer the USB link alone needs for the image than the whole run here.
    state.counters["usb_link_x"] = usbSecondsForMaximalImage / perRun;
}
}

BENCHMARK(loadMaximalHex)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(programMaximalImage)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    std::unique_ptr<sim::TempFile> made;
    if (argc > 1)
    {
        maximalHexFile = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(juce::CharPointer_UTF8(argv[1])));
    }
    else
    {
        made = std::make_unique<sim::TempFile>("image.bin");
        made->write(maximalImage(256));
        maximalHexFile = made->scratch / "max.hex";
        if (! fixtures::run("objcopy -I binary -O ihex '" + made->path() + "' '" + maximalHexFile.getFullPathName().toStdString() + "'"))
            return 1;
    }

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
