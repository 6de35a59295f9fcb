#include "shell/MainWindow.h"

#include "shell/GUI.h"
#include "shell/QuitSignalRelay.h"

ObrixUtilApplication::ObrixUtilApplication() = default;
ObrixUtilApplication::~ObrixUtilApplication() = default;

const juce::String ObrixUtilApplication::getApplicationName() { return "ObrixUtil"; }
const juce::String ObrixUtilApplication::getApplicationVersion() { return "0.2.0"; }
bool ObrixUtilApplication::moreThanOneInstanceAllowed() { return true; }

void ObrixUtilApplication::initialise(const juce::String&)
{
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
