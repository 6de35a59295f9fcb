#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The application's flat, square look: plain button fills with capitalised
// captions, an underline instead of a frame round text boxes, text-only tabs,
// and a thin progress strip. Everything else is drawn as LookAndFeel_V3 does.
class SquareLookAndFeel : public juce::LookAndFeel_V3
{
public:
    ~SquareLookAndFeel() override;

    void drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                              bool isMouseOverButton, bool isButtonDown) override;
    juce::Font getTextButtonFont(juce::TextButton& button, int buttonHeight) override;
    void drawButtonText(juce::Graphics& g, juce::TextButton& button, bool isMouseOverButton, bool isButtonDown) override;

    void drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                      juce::TextLayout& textLayout) override;
    juce::Font getAlertWindowTitleFont() override;

    void drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height, double progress,
                         const juce::String& textToShow) override;
    void drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawComboBox(juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                      int buttonW, int buttonH, juce::ComboBox& box) override;

    int getTabButtonBestWidth(juce::TabBarButton& button, int tabDepth) override;
    void drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown) override;
    void drawTabAreaBehindFrontButton(juce::TabbedButtonBar& bar, juce::Graphics& g, int width, int height) override;

    // The progress strip's geometry, apart from drawing so that it can be checked
    // for any clock value. Both rectangles are in the bar's own pixels.
    struct ProgressStrip
    {
        juce::Rectangle<int> background;
        juce::Rectangle<int> fill;   // empty when nothing is filled
    };
    static ProgressStrip progressStripFor(int width, int height, double progress, juce::uint32 millisecondCounter);

    // Text height for a button of the given height.
    static float buttonFontHeight(int buttonHeight);
};
