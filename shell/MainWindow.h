#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class QuitSignalRelay;

// The application object: hosts the one main window and refuses to quit while a
// firmware update runs.
class ObrixUtilApplication : public juce::JUCEApplication
{
public:
    // invokedAs is how the program was started, for advice that repeats it.
    explicit ObrixUtilApplication(juce::String invokedAs = "ObrixUtil");
    ~ObrixUtilApplication() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise(const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted(const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    // A plain window with native title bar whose content is the GUI.
    class MainWindow : public juce::DocumentWindow
    {
    public:
        explicit MainWindow(juce::String name);
        ~MainWindow() override;
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainWindow)
    };

    // Whether a quit request would be honoured now.
    static bool mayQuit(juce::Component* content);

    std::unique_ptr<MainWindow> mainWindow;

private:
    juce::String invokedAs;
    std::unique_ptr<QuitSignalRelay> quitSignals;
};
