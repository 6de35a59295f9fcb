#pragma once

#include "shell/GUI.h"
#include "tests/support/TestConstants.h"

// Reads the main component the way a user sees it: by its visible children.
namespace support
{
inline juce::TextEditor& consoleOf(GUI& gui)
{
    for (auto* child : gui.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child))
            return *editor;
    throw std::logic_error("no console");
}

inline juce::Label& statusLineOf(GUI& gui)
{
    for (auto* child : gui.getChildren())
        if (auto* label = dynamic_cast<juce::Label*>(child); label != nullptr && label->getY() == 348)
            return *label;
    throw std::logic_error("no status line");
}

inline juce::TabbedComponent& tabsOf(GUI& gui)
{
    for (auto* child : gui.getChildren())
        if (auto* tabs = dynamic_cast<juce::TabbedComponent*>(child))
            return *tabs;
    throw std::logic_error("no tabs");
}

inline juce::String consoleText(GUI& gui) { return consoleOf(gui).getText(); }
inline juce::String statusText(GUI& gui) { return statusLineOf(gui).getText(); }

// What was logged since the start: the console after the banner.
inline juce::String loggedText(GUI& gui) { return consoleText(gui).fromFirstOccurrenceOf(banner, false, false); }
}
