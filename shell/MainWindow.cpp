#include "shell/MainWindow.h"

#include "shell/GUI.h"
#include "shell/QuitSignalRelay.h"

#include <cstdio>

namespace
{
// The display JUCE opened: with DISPLAY unset (a Wayland session, say) it falls back to its own default.
juce::String displayTried()
{
    const auto named = juce::SystemStats::getEnvironmentVariable("DISPLAY", {});
    return named.isNotEmpty() ? named : ":0.0";
}
}

ObrixUtilApplication::ObrixUtilApplication(juce::String invokedAs) : invokedAs(std::move(invokedAs)) {}
ObrixUtilApplication::~ObrixUtilApplication() = default;

const juce::String ObrixUtilApplication::getApplicationName() { return "ObrixUtil"; }
const juce::String ObrixUtilApplication::getApplicationVersion() { return "0.2.0"; }
bool ObrixUtilApplication::moreThanOneInstanceAllowed() { return true; }

void ObrixUtilApplication::initialise(const juce::String&)
{
    // When the X display cannot be opened JUCE lists no screens, and a window would
    // crash centring itself on one. Asked to quit already, JUCE never enters its loop.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf(stderr,
                     "ObrixUtil cannot reach the display %s: set DISPLAY to a running X server, "
                     "or run it as `xvfb-run -a %s`.\n",
                     displayTried().toRawUTF8(), invokedAs.toRawUTF8());
        setApplicationReturnValue(1);
        quit();
        return;
    }

    // JUCE has installed its own SIGINT handler by now, which would quit past the rule.
    quitSignals = std::make_unique<QuitSignalRelay>([this] { systemRequestedQuit(); });
    mainWindow = std::make_unique<MainWindow>(getApplicationName());
}

void ObrixUtilApplication::shutdown()
{
    mainWindow = nullptr;
    quitSignals = nullptr;
}

void ObrixUtilApplication::anotherInstanceStarted(const juce::String&) {}

bool ObrixUtilApplication::mayQuit(juce::Component* content)
{
    auto* gui = dynamic_cast<GUI*>(content);
    return gui == nullptr || ! gui->updateInProgress;
}

void ObrixUtilApplication::systemRequestedQuit()
{
    // A firmware update must not be cut off: the request is dropped without a word.
    if (! mayQuit(mainWindow != nullptr ? mainWindow->getContentComponent() : nullptr))
        return;

    quit();
}

ObrixUtilApplication::MainWindow::MainWindow(juce::String name)
    : DocumentWindow(name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar(true);
    setContentOwned(new GUI(), true);
    centreWithSize(getWidth(), getHeight());
    setVisible(true);
}

ObrixUtilApplication::MainWindow::~MainWindow() = default;

void ObrixUtilApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
