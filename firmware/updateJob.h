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

    // Blocks until the running job's worker, if any, has returned, then ends the job as
    // the framework's poll would have. For a shutdown: that poll needs the message loop.
    static void finishRunningJob();

    GUI* gui = nullptr;

protected:
    // The console text that ends the job's "Updating..." line.
    virtual juce::String completionText() const;

private:
    int savedTimerInterval = 0;
    // Jobs run one at a time; this one has been launched and has not yet ended.
    static updateJob* runningJob;
};
