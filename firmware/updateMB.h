#pragma once

#include "firmware/updateJob.h"

#include <atomic>

class HIDBoot;
class IntelHex;

// Writes a main-board image through the USB HID bootloader on a worker thread.
class updateMB : public updateJob
{
public:
    updateMB();
    ~updateMB() override;

    void run() override;

    HIDBoot* hidBoot = nullptr;
    IntelHex* intelHex = nullptr;

protected:
    juce::String completionText() const override;

private:
    std::atomic<int> result { -1 };
};
