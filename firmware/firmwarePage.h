#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The "Firmware Update" tab: opens a firmware file and starts the matching update.
class firmwarePage : public juce::Component
{
public:
    firmwarePage();
    ~firmwarePage() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(firmwarePage)
};
