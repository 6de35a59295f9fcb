#include "firmware/updateJob.h"

#include "shell/GUI.h"

updateJob* updateJob::runningJob = nullptr;

updateJob::updateJob() : juce::ThreadWithProgressWindow("Updating...", true, false, 10000, {}, nullptr) {}

updateJob::~updateJob() = default;

void updateJob::launchUpdate()
{
    // Read first: a stopped timer reports an interval of 0.
    savedTimerInterval = gui->getTimerInterval();
    gui->updateInProgress = true;
    gui->stopTimer();
    runningJob = this;
    launchThread(juce::Thread::Priority::normal);
}

juce::String updateJob::completionText() const
{
    return "Complete.\n\n";
}

void updateJob::threadComplete(bool)
{
    runningJob = nullptr;
    gui->logText(completionText());
    gui->updateInProgress = false;
    gui->startTimer(savedTimerInterval);
    delete this;
}

void updateJob::finishRunningJob()
{
    if (runningJob == nullptr)
        return;

    runningJob->waitForThreadToExit(-1);
    runningJob->getAlertWindow()->exitModalState(1);
    runningJob->getAlertWindow()->setVisible(false);
    runningJob->threadComplete(false);
}
