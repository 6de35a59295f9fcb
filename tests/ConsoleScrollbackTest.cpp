#include "shell/GUI.h"
#include "tests/support/GuiProbe.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/sim/SimulatedSynth.h"

#include <gtest/gtest.h>

namespace
{
// What the console must always show: a whole dump's log.
constexpr int dumpLines = 2500;
// What keeps a log call's cost near its cost at a thousand lines.
constexpr int mostLines = 3000;

juce::String line(int n) { return "line " + juce::String(n) + "\n"; }

juce::String lines(int first, int count)
{
    juce::String text;
    for (int n = first; n < first + count; ++n)
        text << line(n);
    return text;
}

int lineCount(const juce::String& text) { return text.retainCharacters("\n").length(); }

// A GUI on the simulated synthesizer whose console receives numbered lines.
struct LongConsole : ::testing::Test
{
    LongConsole()
    {
        sim::BootloaderControl::reset();
        gui = std::make_unique<GUI>(synth.makePorts());
        gui->stopTimer();
    }

    ~LongConsole() override
    {
        gui.reset();
        sim::BootloaderControl::reset();
    }

    // Logs the next `count` lines, `perCall` to a call.
    void logLines(int count, int perCall)
    {
        for (int done = 0; done < count; done += perCall)
        {
            gui->logText(lines(next, juce::jmin(perCall, count - done)));
            next += juce::jmin(perCall, count - done);
        }
    }

    juce::TextEditor& console() { return support::consoleOf(*gui); }
    juce::String text() { return console().getText(); }

    sim::SimulatedSynth synth;
    std::unique_ptr<GUI> gui;
    int next = 0;
};
}

TEST_F(LongConsole, KeepsTheLastLinesWhileItsLengthStaysBounded)
{
    for (int round = 0; round < 30; ++round)
    {
        logLines(200, 40);
        ASSERT_TRUE(text().endsWith(lines(juce::jmax(0, next - dumpLines), juce::jmin(next, dumpLines))))
            << "after " << next << " lines";
        ASSERT_LE(lineCount(text()), mostLines) << "after " << next << " lines";
    }
    EXPECT_EQ(console().getCaretPosition(), text().length()) << "the next text goes at the end";
    EXPECT_TRUE(console().getLocalBounds().contains(console().getCaretRectangle())) << "the newest line is in view";
    const int held = lineCount(text());
    EXPECT_EQ(text(), lines(next - held, held)) << "whole lines go, never part of one";
}

TEST_F(LongConsole, OneHugeCallKeepsItsLastLinesWhole)
{
    gui->logText(lines(0, 10000));
    EXPECT_TRUE(text().endsWith(lines(10000 - dumpLines, dumpLines)));
    const int held = lineCount(text());
    EXPECT_LE(held, mostLines);
    EXPECT_EQ(text(), lines(10000 - held, held));
}

TEST_F(LongConsole, TextWithoutLineBreaksIsNeverCut)
{
    logLines(3000, 100);

    // Progress texts, each completed on its line by a report; only the reports add
    // lines, so they are what makes lines go.
    const auto report = juce::String("Updating...") + "Complete.\n\n";
    for (int i = 0; i < 100; ++i)
    {
        gui->logText("Updating...");
        gui->logText("Complete.\n\n");
    }
    EXPECT_TRUE(text().endsWith(lines(next - (dumpLines - 200), dumpLines - 200) + juce::String::repeatedString(report, 100)));

    // One line far longer than any other, in many calls and in one.
    const auto piece = juce::String::repeatedString("progress ", 100);
    for (int i = 0; i < 20; ++i)
        gui->logText(piece);
    const auto huge = juce::String::repeatedString(piece, 100);
    gui->logText(huge);
    EXPECT_TRUE(text().endsWith(juce::String::repeatedString(piece, 20) + huge));
    EXPECT_GE(lineCount(text()), dumpLines);
}

TEST_F(LongConsole, TextGoesWhereTheUserPutTheCaretInTheKeptText)
{
    logLines(3000, 100);
    const auto before = text();

    // The caret put ten lines above the end, where a click leaves it; what is logged goes there.
    const int clicked = before.length() - lines(next - 10, 10).length();
    console().setCaretPosition(clicked);
    const int first = next;
    logLines(2000, 50);

    const auto after = text();
    EXPECT_TRUE(after.endsWith(lines(first, 2000) + lines(first - 10, 10)))
        << "the newest lines, then the ten lines that were below the caret";
    EXPECT_EQ(console().getCaretPosition(), after.length() - lines(first - 10, 10).length());
    EXPECT_LE(lineCount(after), mostLines);

    // A selection in the kept text is replaced.
    const int start = after.indexOf(line(first + 1000));
    console().setHighlightedRegion({ start, start + line(first + 1000).length() });
    gui->logText("replaced\n");
    EXPECT_TRUE(text().contains(line(first + 999) + "replaced\n" + line(first + 1001)));
}

TEST_F(LongConsole, LoggedTextAtTheTopKeepsTheNewestLinesAndWhatFollows)
{
    logLines(dumpLines, 500);
    const auto old = text();
    console().setCaretPosition(0);
    const int first = next;
    logLines(6000, 100);

    EXPECT_TRUE(text().endsWith(lines(next - dumpLines, dumpLines) + old)) << "nothing below the caret goes";
    EXPECT_EQ(console().getCaretPosition(), text().length() - old.length());
    EXPECT_FALSE(text().contains(line(first))) << "the oldest of the logged lines went";
}

TEST_F(LongConsole, ASelectionOfManyLinesReplacedStillLeavesTheLastLines)
{
    logLines(dumpLines, 500);
    const auto firstThousand = lines(0, 1000);
    const int start = text().indexOf(firstThousand);
    console().setHighlightedRegion({ start, start + firstThousand.length() });
    gui->logText("cut\n");
    console().moveCaretToEnd();

    logLines(1000, 50);
    EXPECT_TRUE(text().endsWith(lines(next - dumpLines, dumpLines)));
}
