// Benchmark of the console: the cost of one GUI::logText once a given number of lines
// has been logged, on a main component shown on the desktop (run it under Xvfb).
// Usage: obrix_console_bench [benchmark flags]

#include <benchmark/benchmark.h>

#include "shell/AlsaSilencer.h"
#include "shell/GUI.h"
#include "tests/support/GuiProbe.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/sim/SimulatedSynth.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace
{
// Shaped like a dump's line: a bank letter, a slot and a name.
juce::String dumpLine(int n)
{
    return juce::String::charToString((juce::juce_wchar) ('A' + n % 4)) + juce::String(n % 100).paddedLeft('0', 2)
           + " Patch number " + juce::String(n) + "\n";
}

// Logs lines [first, first + count) in calls of at most a thousand lines each, so that
// fifty thousand lines are reached in seconds, however slow one call becomes.
void logLines(GUI& gui, int first, int count)
{
    constexpr int linesPerCall = 1000;
    for (int done = 0; done < count; done += linesPerCall)
    {
        juce::String text;
        for (int n = first + done; n < first + juce::jmin(count, done + linesPerCall); ++n)
            text << dumpLine(n);
        gui.logText(text);
    }
}

// Whether the console ends with the last `lines` lines logged, numbered up to `next`.
bool endsWithLines(GUI& gui, int next, int lines)
{
    juce::String expected;
    for (int n = next - lines; n < next; ++n)
        expected << dumpLine(n);
    return support::consoleText(gui).endsWith(expected);
}

int consoleLines(GUI& gui)
{
    return support::consoleText(gui).retainCharacters("\n").length();
}

// Argument: the lines logged before the measurement.
void logTextAfterLines(benchmark::State& state)
{
    const auto linesBefore = static_cast<int>(state.range(0));
    sim::BootloaderControl::reset();
    sim::SimulatedSynth synth;
    auto gui = std::make_unique<GUI>(synth.makePorts());
    gui->stopTimer();
    gui->addToDesktop(0);
    gui->setVisible(true);

    logLines(*gui, 0, linesBefore);
    juce::MessageManager::getInstance()->runDispatchLoopUntil(50);

    std::vector<juce::String> lines;
    for (int n = linesBefore; n < linesBefore + static_cast<int>(state.max_iterations); ++n)
        lines.push_back(dumpLine(n));

    int next = linesBefore;
    for (auto _ : state)
        gui->logText(lines[static_cast<std::size_t>(next++ - linesBefore)]);

    // A dump's whole log must still be there.
    constexpr int mustKeep = 2500;
    if (! endsWithLines(*gui, next, juce::jmin(next, mustKeep)))
        state.SkipWithError("the console lost some of the last lines logged");
    state.counters["lines_held"] = consoleLines(*gui);
    gui = nullptr;
}

// Each case runs several times on a fresh console; the fastest run is the figure
// to compare, since other load on the machine only ever adds time.
double fastest(const std::vector<double>& runs) { return *std::min_element(runs.begin(), runs.end()); }

void measured(benchmark::internal::Benchmark* b, int linesBefore, int calls, int runs)
{
    b->Arg(linesBefore)->Iterations(calls)->Repetitions(runs)->ComputeStatistics("min", fastest)
        ->Unit(benchmark::kMillisecond)->UseRealTime();
}
}

// Just past a thousand lines; past fifty thousand over many more calls, so that any
// periodic work the console does is averaged in.
BENCHMARK(logTextAfterLines)->Apply([](auto* b) { measured(b, 1000, 100, 9); });
BENCHMARK(logTextAfterLines)->Apply([](auto* b) { measured(b, 10000, 100, 9); });
BENCHMARK(logTextAfterLines)->Apply([](auto* b) { measured(b, 50000, 1000, 5); });

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    silenceAlsaErrors();
    // Without an application factory JUCE installs no X11 error handler, and the
    // first harmless error from a bare Xvfb would end the process.
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
