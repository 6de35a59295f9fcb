/*
 * Runs a firmware update on a worker thread. launchUpdate saves the GUI's timer interval, marks
 * the update as running, stops the timer and registers the job. threadComplete undoes these steps
 * and then deletes the job.
 */
#include "firmware/updateJob.h"

#include "shell/GUI.h"

// The window has a progress bar and no cancel button, and it allows 10000 ms for the thread to
// stop.
updateJob::updateJob() : juce::ThreadWithProgressWindow("Updating...", true, false, 10000, {}, nullptr) {}

updateJob::~updateJob() = default;

void updateJob::launchUpdate()
{
    // Read first: a stopped timer reports an interval of 0.
    savedTimerInterval = gui->getTimerInterval();
    gui->updateInProgress = true;
    gui->stopTimer();
    gui->runningUpdate = this;
    launchThread(juce::Thread::Priority::normal);
}

juce::String updateJob::completionText() const
{
    return "Complete.\n\n";
}

void updateJob::threadComplete(bool)
{
    gui->runningUpdate = nullptr;
    gui->logText(completionText());
    gui->updateInProgress = false;
    gui->startTimer(savedTimerInterval);
    // This must come last. No member may be touched after it.
    delete this;
}

void updateJob::finishNow()
{
    // A timeout of -1 waits without limit.
    waitForThreadToExit(-1);
    getAlertWindow()->exitModalState(1);
    getAlertWindow()->setVisible(false);
    threadComplete(false);
}
