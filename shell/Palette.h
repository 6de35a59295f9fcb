#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's fixed colours, and the colour set both pages give their buttons.
namespace Palette
{
const juce::Colour background(0xff002b36);
const juce::Colour panel(0xff073642);
const juce::Colour divider(0xff586e75);
const juce::Colour text(0xff839496);
const juce::Colour title(0xff93a1a1);
const juce::Colour lightText(0xffeee8d5);
const juce::Colour highlight(0xff2aa198);
const juce::Colour transparent(0x00000000);

// A transparent fill at rest, so that only the caption shows until the mouse is over it.
void setPageButtonColours(juce::TextButton& button);
}
