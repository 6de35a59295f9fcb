#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class GUI;

// What both firmware update jobs share: a worker thread behind a modal progress
// window, with the detection timer held off and the update marked as running
// from the start until the completion line is on the console.
class updateJob : public juce::ThreadWithProgressWindow
{
public:
    updateJob();
    ~updateJob() override;

    // Starts the job on the message thread. The job deletes itself when done.
    void launchUpdate();
    void threadComplete(bool userPressedCancel) override;

    // Blocks until the worker has returned, then ends the job as the framework's
    // poll would have: for a window going away without a message loop to poll.
    void finishNow();

    GUI* gui = nullptr;

protected:
    // The console text that ends the job's "Updating..." line.
    virtual juce::String completionText() const;

private:
    int savedTimerInterval = 0;
};
