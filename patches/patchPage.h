#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The "Patch Manager" tab: fetches, edits, sends, loads and saves single patches
// and receives every patch of the synthesizer into a folder.
class patchPage : public juce::Component
{
public:
    patchPage();
    ~patchPage() override;

    // Takes one complete incoming SysEx message, F0 to F7.
    void receivePatch(juce::MemoryBlock message);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(patchPage)
};
