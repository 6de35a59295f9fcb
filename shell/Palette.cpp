/*
 * Gives a page button its fills for rest and for toggled on, with the light text colour for its
 * caption either way.
 */
#include "shell/Palette.h"

namespace Palette
{
void setPageButtonColours(juce::TextButton& button)
{
    button.setColour(juce::TextButton::buttonColourId, juce::Colour(0x00073642));
    button.setColour(juce::TextButton::buttonOnColourId, divider);
    button.setColour(juce::TextButton::textColourOffId, lightText);
    button.setColour(juce::TextButton::textColourOnId, lightText);
}
}
