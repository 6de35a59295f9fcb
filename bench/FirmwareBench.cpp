// Benchmarks of the firmware path: loading and checksumming a maximal HEX file, and
// programming a maximal image into a simulated bootloader that answers at once.
// Usage: obrix_bench [benchmark flags] [MAXIMAL.hex ...]; each file given is loaded in a
// benchmark of its own. Without files one is made with objcopy, which ends its records
// with CR LF, and from it the same records ended by LF and by CR alone.

#include <benchmark/benchmark.h>

#include "firmware/HIDBoot.h"
#include "firmware/IntelHex.h"
#include "shell/RegularFileInputStream.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/support/HexFiles.h"
#include "tests/support/ScratchFiles.h"
#include "tests/support/TestConstants.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace
{
using support::imageSize;

// The USB link moves one 64-byte report per millisecond.
constexpr double usbSecondsForMaximalImage = imageSize / 64 / 1000.0;

support::Bytes maximalImage(std::uint16_t blockSize)
{
    auto image = support::pattern(imageSize, 17);
    support::put(image, 0x3F000, support::infoBlock("ObrixMB2", 1, 0, imageSize, blockSize));
    return image;
}

void loadMaximalHex(benchmark::State& state, const juce::File& maximalHexFile)
{
    auto hex = std::make_unique<IntelHex>();
    for (auto _ : state)
    {
        RegularFileInputStream stream(maximalHexFile);
        const int result = hex->ImportHexFile(stream);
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
    if (support::loadText(*hex, support::hexText(maximalImage(blockSize))) != IntelHex::importOk)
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
        if (boot->open(support::bootloaderVendorId, support::bootloaderProductId) != HIDBoot::bootOk || boot->UpdateFirmware(hex.get()) != HIDBoot::bootOk)
            state.SkipWithError("update failed");
        measured += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double perRun = measured / static_cast<double>(state.iterations());
    state.counters["blocks"] = blocks;
    state.counters["ns_per_block"] = perRun / blocks * 1e9;
    // How many times longer the USB link alone needs for the image than the whole run here.
    state.counters["usb_link_x"] = usbSecondsForMaximalImage / perRun;
}

// The same lines with other line ends, as a file saved by another tool or system has them.
std::string withLineEnds(const std::string& crlfText, const char* lineEnd)
{
    std::string text;
    text.reserve(crlfText.size());
    for (const char c : crlfText)
    {
        if (c == '\n')
            text += lineEnd;
        else if (c != '\r')
            text += c;
    }
    return text;
}
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);

    std::vector<juce::File> maximalHexFiles;
    std::unique_ptr<support::TempFile> made;
    for (int i = 1; i < argc; ++i)
        maximalHexFiles.push_back(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(juce::CharPointer_UTF8(argv[i]))));
    if (maximalHexFiles.empty())
    {
        made = std::make_unique<support::TempFile>("image.bin");
        made->write(maximalImage(256));
        const auto crlf = made->scratch / "max-crlf.hex";
        if (! support::run("objcopy -I binary -O ihex '" + made->path() + "' '" + crlf.getFullPathName().toStdString() + "'"))
            return 1;
        const auto text = crlf.loadFileAsString().toStdString();
        maximalHexFiles.push_back(crlf);
        for (const auto& [name, lineEnd] : { std::pair { "max-lf.hex", "\n" }, std::pair { "max-cr.hex", "\r" } })
        {
            const auto file = made->scratch / name;
            const auto variant = withLineEnds(text, lineEnd);
            support::writeFile(file, sim::Bytes(variant.begin(), variant.end()));
            maximalHexFiles.push_back(file);
        }
    }

    for (const auto& file : maximalHexFiles)
        benchmark::RegisterBenchmark(("loadMaximalHex/" + file.getFileName()).toRawUTF8(), loadMaximalHex, file)
            ->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("programMaximalImage", programMaximalImage)
        ->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
