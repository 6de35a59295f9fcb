#include "firmware/firmwarePage.h"
#include "shell/GUI.h"
#include "shell/MainWindow.h"
#include "tests/sim/PatchStore.h"
#include "tests/sim/SimulatedSynth.h"
#include "tests/support/FirmwareRig.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/ScratchFiles.h"
#include "tests/support/TestConstants.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <unistd.h>
#include <vector>

namespace
{
// The program as main() runs it, JUCE's own start-up and message loop included, with a
// script on its message thread: each step is tried every 10 ms until it says it is done.
class ScriptedProgram : private juce::Timer
{
public:
    using Step = std::function<bool(ObrixUtilApplication&)>;

    explicit ScriptedProgram(std::vector<Step> script) : steps(std::move(script)) {}

    // Returns the program's exit status.
    int run()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new ObrixUtilApplication(); };
        startTimer(10);
        const int status = juce::JUCEApplicationBase::main();
        stopTimer();
        return status;
    }

private:
    void timerCallback() override
    {
        auto* app = dynamic_cast<ObrixUtilApplication*>(juce::JUCEApplication::getInstance());
        if (app != nullptr && next < steps.size() && steps[next](*app))
            ++next;
    }

    std::vector<Step> steps;
    std::size_t next = 0;
};

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "%s\n", why);
    std::_Exit(1);
}

GUI& guiOf(ObrixUtilApplication& app) { return *dynamic_cast<GUI*>(app.mainWindow->getContentComponent()); }

ScriptedProgram::Step sendSignal(int signalNumber)
{
    return [signalNumber](ObrixUtilApplication&) { return ::kill(::getpid(), signalNumber) == 0; };
}

ScriptedProgram::Step pause(int ms)
{
    return [ms, start = juce::uint32 { 0 }](ObrixUtilApplication&) mutable
    {
        const auto now = juce::Time::getMillisecondCounter();
        if (start == 0)
            start = now;
        return now - start >= (juce::uint32) ms;
    };
}

// A last step for a program that should have ended by now.
ScriptedProgram::Step failAfter(int ms, const char* why)
{
    return [wait = pause(ms), why](ObrixUtilApplication& app) mutable
    {
        if (wait(app))
            fail(why);
        return false;
    };
}

// The program with the shortest voice-card job on the simulated synthesizer: the boot-load
// message, one write message, the reset message, 500 ms apart. The script starts the job,
// waits for its first message and goes on with the given steps.
struct VoiceCardJobProgram
{
    explicit VoiceCardJobProgram(std::vector<ScriptedProgram::Step> then) : program(withJobFirst(std::move(then))) {}

    // Whether the synthesizer received the whole stream, the reset message last.
    bool wholeStreamSent() const
    {
        const auto sent = synth.sentMessages();
        const sim::Bytes reset { 0xF0, 0x7D, 0x00, 0x7F, 0x7F, 0x00, 0xF7, 0xF7 };
        return sent.size() == 3 && sim::bytesOf(sent.back().message) == reset;
    }

    sim::SimulatedSynth synth;
    support::TempFile file;
    ScriptedProgram program;

private:
    std::vector<ScriptedProgram::Step> withJobFirst(std::vector<ScriptedProgram::Step> then)
    {
        std::vector<ScriptedProgram::Step> steps { [this](ObrixUtilApplication& app) { startJob(app); return true; },
                                                   [this](ObrixUtilApplication&) { return ! synth.sentMessages().empty(); } };
        steps.insert(steps.end(), then.begin(), then.end());
        return steps;
    }

    // Opens a voice-card file on the firmware page and starts its update, the GUI given
    // the simulated synthesizer's output as its scan would have given it.
    void startJob(ObrixUtilApplication& app)
    {
        auto& gui = guiOf(app);
        auto* page = dynamic_cast<firmwarePage*>(support::tabsOf(gui).getTabContentComponent(0));
        file.write(support::hexText(support::firmwareImage("ObrixVC2", 1, 0, 4, 64, support::ascii("abcd"))));
        page->loadFirmwareFile(file.file);
        if (! page->voiceCardFirmware)
            fail("the voice-card file did not load");

        synth.setInputs({ support::synthPort });
        synth.setOutputs({ support::synthPort });
        gui.midiOutput = synth.makePorts()->openOutput(synth.identifierOf(support::synthPort));
        gui.synthConnected = true;
        page->updateVoicecard();
        if (! gui.updateInProgress)
            fail("the update did not start");
    }
};
}

TEST(MainWindow, ShowsTheGUICentredAndFixedInSize)
{
    ObrixUtilApplication::MainWindow window("ObrixUtil");

    EXPECT_EQ(window.getName(), "ObrixUtil");
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isUsingNativeTitleBar());
    EXPECT_FALSE(window.isResizable());
    ASSERT_NE(dynamic_cast<GUI*>(window.getContentComponent()), nullptr);
    EXPECT_EQ(window.getContentComponent()->getBounds(), juce::Rectangle<int>(0, 0, 600, 376));
    EXPECT_EQ(window.getBackgroundColour(), juce::Colours::lightgrey);
    EXPECT_EQ(window.getDesktopWindowStyleFlags() & (juce::ComponentPeer::windowHasMinimiseButton
                                                     | juce::ComponentPeer::windowHasMaximiseButton
                                                     | juce::ComponentPeer::windowHasCloseButton
                                                     | juce::ComponentPeer::windowIsResizable),
              juce::ComponentPeer::windowHasMinimiseButton | juce::ComponentPeer::windowHasMaximiseButton
                  | juce::ComponentPeer::windowHasCloseButton);

    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window.getScreenBounds())->userArea;
    EXPECT_NEAR(window.getBounds().getCentreX(), screen.getCentreX(), 1);
    EXPECT_NEAR(window.getBounds().getCentreY(), screen.getCentreY(), 1);
}

// Quitting ends the message loop for good, so this runs in a process of its own,
// which ends at once, JUCE's threads still running, without static destructors.
TEST(MainWindowDeathTest, EveryQuitRequestIsIgnoredWhileAnUpdateRunsAndHonouredAfter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            ObrixUtilApplication app;
            app.initialise("--ignored");
            auto* gui = dynamic_cast<GUI*>(app.mainWindow->getContentComponent());
            auto* messages = juce::MessageManager::getInstance();

            gui->updateInProgress = true;
            app.mainWindow->closeButtonPressed();
            app.systemRequestedQuit();
            app.perform(juce::ApplicationCommandTarget::InvocationInfo(juce::StandardApplicationCommandIDs::quit));
            support::pump(200);
            if (messages->hasStopMessageBeenSent() || app.mainWindow == nullptr)
                std::_Exit(3);

            gui->updateInProgress = false;
            app.mainWindow->closeButtonPressed();
            if (! messages->hasStopMessageBeenSent())
                std::_Exit(4);
            app.shutdown();
            std::_Exit(app.mainWindow == nullptr ? 0 : 5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(MainWindow, AQuitWithoutWindowOrContentIsHonoured)
{
    EXPECT_TRUE(ObrixUtilApplication::mayQuit(nullptr));
    juce::Component notTheGUI;
    EXPECT_TRUE(ObrixUtilApplication::mayQuit(&notTheGUI));
}

// JUCE quits on SIGINT by itself, past systemRequestedQuit, and SIGTERM ends the process
// where it stands: either would cut a voice-card stream short, cards left in boot-load mode.
TEST(MainWindowDeathTest, InterruptAndTerminateDuringAnUpdateAreIgnoredAndHonouredAfter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            bool jobEnded = false;
            VoiceCardJobProgram job({
                sendSignal(SIGINT),
                pause(100),
                sendSignal(SIGTERM),
                [&jobEnded](ObrixUtilApplication& app) { return jobEnded = ! guiOf(app).updateInProgress; },
                sendSignal(SIGTERM),
                failAfter(10000, "SIGTERM after the update did not end the program"),
            });
            const int status = job.program.run();
            if (! jobEnded)
                fail("the program ended during the update");
            if (! job.wholeStreamSent())
                fail("the voice-card stream was cut short");
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}

class IdleQuitSignal : public ::testing::TestWithParam<int> {};

TEST_P(IdleQuitSignal, EndsTheProgramWithStatusZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const int signalNumber = GetParam();
    EXPECT_EXIT(
        {
            ScriptedProgram program({
                sendSignal(signalNumber),
                failAfter(10000, "the signal did not end the program"),
            });
            std::_Exit(program.run());
        },
        ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(MainWindowDeathTest, IdleQuitSignal, ::testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) { return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM"); });

// A message loop ended without asking the rule (as JUCE's own SIGINT handling does)
// must not free, under the job's worker, the output and image it uses.
TEST(MainWindowDeathTest, ShutdownWaitsForARunningJobsWorker)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            VoiceCardJobProgram job({
                [](ObrixUtilApplication&) { juce::JUCEApplicationBase::quit(); return true; },
                failAfter(10000, "quit() did not end the message loop"),
            });
            const int status = job.program.run();
            if (! job.wholeStreamSent())
                fail("shutdown went on while the job's worker was still sending");
            std::_Exit(status);
        },
        ::testing::ExitedWithCode(0), "");
}
