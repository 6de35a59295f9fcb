#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <deque>
#include <functional>
#include <vector>

// Answers the file dialogs and message boxes that come up while a click runs,
// as a user would: it notes what each offers, then chooses a file or folder and
// presses the dialog's own button, or cancels. A dialog nobody planned an answer
// for is cancelled, so that a test never hangs in a modal loop.
namespace support
{
class DialogDriver : private juce::Timer
{
public:
    struct Seen
    {
        juce::String title;
        bool saveMode = false;
        bool takesSyxFiles = false;
        bool takesOtherFiles = false;
        juce::File offered;   // what the dialog would return as it opens
    };

    DialogDriver() { startTimer(20); }
    ~DialogDriver() override { stopTimer(); }

    void cancel() { answers.push_back({ Answer::cancel, {} }); }
    // A folder is chosen as the dialog's root with an empty file name.
    void choose(const juce::File& fileOrFolder) { answers.push_back({ Answer::choose, fileOrFolder }); }
    // Takes what the dialog offers as it opens.
    void accept() { answers.push_back({ Answer::accept, {} }); }
    // The answer to a message box the dialog raises, such as the overwrite question.
    void confirm() { answers.push_back({ Answer::confirm, {} }); }
    // Something to happen while the next file dialog is open: taken as the dialog is
    // first seen, and the dialog answered only on a later tick, so after whatever the
    // step has posted to the message loop meanwhile.
    void whileOpen(std::function<void()> step) { steps.push_back(std::move(step)); }

    std::vector<Seen> dialogs;
    juce::StringArray messageBoxes;

private:
    struct Answer
    {
        enum Kind { cancel, choose, accept, confirm } kind;
        juce::File file;
    };

    template <typename T>
    static T* find(juce::Component& root)
    {
        if (auto* match = dynamic_cast<T*>(&root))
            return match;
        for (auto* child : root.getChildren())
            if (auto* match = find<T>(*child))
                return match;
        return nullptr;
    }

    static juce::TextButton* buttonCalled(juce::Component& root, const juce::String& caption)
    {
        if (auto* b = dynamic_cast<juce::TextButton*>(&root); b != nullptr && b->getButtonText() == caption)
            return b;
        for (auto* child : root.getChildren())
            if (auto* b = buttonCalled(*child, caption))
                return b;
        return nullptr;
    }

    void timerCallback() override
    {
        auto* modal = juce::Component::getCurrentlyModalComponent();
        if (modal == nullptr)
            return;

        if (auto* alert = dynamic_cast<juce::AlertWindow*>(modal))
        {
            messageBoxes.add(alert->getName());
            const bool yes = ! answers.empty() && answers.front().kind == Answer::confirm;
            if (yes)
                answers.pop_front();
            alert->exitModalState(yes ? 1 : 0);
            return;
        }

        auto* dialog = dynamic_cast<juce::FileChooserDialogBox*>(modal);
        auto* browser = dialog != nullptr ? find<juce::FileBrowserComponent>(*dialog) : nullptr;
        if (browser == nullptr)
            return;

        if (dialog != current.getComponent())
        {
            current = dialog;
            pressing = nullptr;
            answered = false;
            dialogs.push_back({ dialog->getName(), browser->isSaveMode(),
                                browser->isFileSuitable(juce::File("/x/a.syx")),
                                browser->isFileSuitable(juce::File("/x/a.txt")), browser->getSelectedFile(0) });

            if (! steps.empty())
            {
                const auto step = std::move(steps.front());
                steps.pop_front();
                step();
                return;
            }
        }

        if (! answered)
        {
            answered = true;
            const auto kind = answers.empty() ? Answer::cancel : answers.front().kind;
            if (kind != Answer::choose && kind != Answer::accept)
            {
                if (kind == Answer::cancel && ! answers.empty())
                    answers.pop_front();
                dialog->exitModalState(0);
                return;
            }

            const auto file = answers.front().file;
            answers.pop_front();
            if (kind == Answer::choose)
            {
                browser->setRoot(file.isDirectory() ? file : file.getParentDirectory());
                browser->setFileName(file.isDirectory() ? juce::String() : file.getFileName());
            }
            pressing = buttonCalled(*dialog, browser->getActionVerb());
            return;
        }

        // The button follows the selection a little later; press it once it may be
        // pressed. A dialog still open after its press (a declined question) is cancelled.
        if (pressing == nullptr)
        {
            if (++ticksSincePress > 5)
                dialog->exitModalState(0);
        }
        else if (pressing->isEnabled())
        {
            pressing->triggerClick();
            pressing = nullptr;
            ticksSincePress = 0;
        }
    }

    std::deque<Answer> answers;
    std::deque<std::function<void()>> steps;
    juce::Component::SafePointer<juce::Component> current;
    bool answered = false;
    juce::TextButton* pressing = nullptr;
    int ticksSincePress = 0;
};
}
