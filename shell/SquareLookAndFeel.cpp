/*
 * Replaces the V3 look-and-feel's drawing of buttons, alert titles, progress bars, text-editor
 * outlines, combo boxes and tab buttons with flat rectangles and plain text. The progress strip's
 * geometry comes from a static function kept apart from drawing, and drawButtonText takes its font
 * from getTextButtonFont, so text is measured and drawn at one height. Tab buttons ask for half
 * their bar's width and draw their caption through a TextLayout turned to the bar's orientation.
 */
#include "shell/SquareLookAndFeel.h"

#include <cmath>

SquareLookAndFeel::~SquareLookAndFeel() = default;

void SquareLookAndFeel::drawButtonBackground(juce::Graphics& g, juce::Button& button, const juce::Colour& backgroundColour,
                                             bool isMouseOverButton, bool isButtonDown)
{
    // Focus anywhere inside the button multiplies saturation by 1.3, and its absence by 0.9; a
    // disabled button gets alpha 0.5 instead of 0.9.
    auto baseColour = backgroundColour.withMultipliedSaturation(button.hasKeyboardFocus(true) ? 1.3f : 0.9f)
                                      .withMultipliedAlpha(button.isEnabled() ? 0.9f : 0.5f);

    // Pressing shifts the colour twice as far toward contrast as hovering does.
    if (isButtonDown || isMouseOverButton)
        baseColour = baseColour.contrasting(isButtonDown ? 0.2f : 0.1f);

    // A button no more than one pixel wide or high gets no fill.
    if (button.getWidth() - 1 > 0 && button.getHeight() - 1 > 0)
    {
        g.setColour(baseColour);
        g.fillRect(button.getLocalBounds());
    }
}

float SquareLookAndFeel::buttonFontHeight(int buttonHeight)
{
    // Four tenths of the height, capped at 15: a 20-pixel button gets 8, and a 50-pixel one gets
    // 15 rather than 20.
    return juce::jmin((float) buttonHeight * 0.4f, 15.0f);
}

juce::Font SquareLookAndFeel::getTextButtonFont(juce::TextButton&, int buttonHeight)
{
    return juce::Font(buttonFontHeight(buttonHeight), juce::Font::plain);
}

void SquareLookAndFeel::drawButtonText(juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const auto font = getTextButtonFont(button, button.getHeight());
    g.setFont(font);
    g.setColour(button.findColour(button.getToggleState() ? juce::TextButton::textColourOnId
                                                           : juce::TextButton::textColourOffId)
                      .withMultipliedAlpha(button.isEnabled() ? 1.0f : 0.5f));

    // For example, a 30 by 100 button with a 12-pixel font gets yIndent min(4, 9) = 4, cornerSize
    // 15, fontMeasure 7, and each side min(7, 2 + 15 / 2 = 9) = 7, which leaves 86 pixels for the
    // text.
    const int yIndent = juce::jmin(4, button.proportionOfHeight(0.3f));
    const int cornerSize = juce::jmin(button.getHeight(), button.getWidth()) / 2;
    const int fontMeasure = juce::roundToInt(font.getHeight() * 0.6f);
    const int leftIndent = juce::jmin(fontMeasure, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
    const int rightIndent = juce::jmin(fontMeasure, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
    const int textWidth = button.getWidth() - leftIndent - rightIndent;

    // The caption is drawn in capitals on at most two lines, and is skipped when the indents leave
    // it no width.
    if (textWidth > 0)
        g.drawFittedText(button.getButtonText().toUpperCase(), leftIndent, yIndent, textWidth,
                         button.getHeight() - yIndent * 2, juce::Justification::centred, 2, 0.0f);
}

void SquareLookAndFeel::drawAlertBox(juce::Graphics& g, juce::AlertWindow& alert, const juce::Rectangle<int>& textArea,
                                     juce::TextLayout& textLayout)
{
    // The framework's classic alert box; only its colours and title font differ.
    juce::LookAndFeel_V2::drawAlertBox(g, alert, textArea, textLayout);
}

juce::Font SquareLookAndFeel::getAlertWindowTitleFont()
{
    return getAlertWindowMessageFont().withHeight(24.0f);
}

SquareLookAndFeel::ProgressStrip SquareLookAndFeel::progressStripFor(int width, int height, double progress,
                                                                     juce::uint32 millisecondCounter)
{
    // The strip is the top quarter of the bar: a 40-pixel bar gives a 10-pixel strip.
    const int stripHeight = height / 4;
    ProgressStrip strip;
    strip.background = { 0, 0, width, stripHeight };

    // A progress from 0 up to, but not including, 1 fills from the left; every other value takes
    // the moving-block branch.
    if (progress >= 0.0 && progress < 1.0)
    {
        // Clamped to the bar: 0.25 of a 200-pixel bar fills 50 pixels.
        const int fillWidth = (int) juce::jlimit(0.0, (double) width, progress * width);
        strip.fill = { 0, 0, fillWidth, stripHeight };
    }
    else if (width > 0)   // a bar without width has nowhere to move the block
    {
        // The block steps one pixel every 15 ms and wraps at the bar's width: at counter 3000 on a
        // 200-pixel bar, 3000 / 15 = 200, so x is 0.
        const int x = (int) ((millisecondCounter / 15u) % (juce::uint32) width);
        strip.fill = { x, 1, width / 4, stripHeight };
    }
    return strip;
}

void SquareLookAndFeel::drawProgressBar(juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                        double progress, const juce::String&)
{
    const auto strip = progressStripFor(width, height, progress, juce::Time::getMillisecondCounter());

    g.setColour(bar.findColour(juce::ProgressBar::backgroundColourId));
    g.fillRect(strip.background);

    g.setColour(bar.findColour(juce::ProgressBar::foregroundColourId));
    g.fillRect(strip.fill);
}

void SquareLookAndFeel::drawTextEditorOutline(juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    if (! editor.isEnabled())
        return;

    // Only an editable editor with focus, its own or a child's, gets the focused colour and a
    // 2-pixel line; every other enabled editor gets a 1-pixel line.
    const bool focusedEditable = editor.hasKeyboardFocus(true) && ! editor.isReadOnly();
    g.setColour(editor.findColour(focusedEditable ? juce::TextEditor::focusedOutlineColourId
                                                  : juce::TextEditor::outlineColourId));
    g.drawLine(0.0f, (float) height, (float) width, (float) height, focusedEditable ? 2.0f : 1.0f);
}

void SquareLookAndFeel::drawComboBox(juce::Graphics& g, int width, int height, bool, int buttonX, int buttonY,
                                     int buttonW, int buttonH, juce::ComboBox& box)
{
    g.fillAll(box.findColour(juce::ComboBox::backgroundColourId));

    // An enabled box with focus gets a 2-pixel frame in the button colour; otherwise it gets a
    // 1-pixel outline.
    if (box.isEnabled() && box.hasKeyboardFocus(false))
    {
        g.setColour(box.findColour(juce::ComboBox::buttonColourId));
        g.drawRect(0, 0, width, height, 2);
    }
    else
    {
        g.setColour(box.findColour(juce::ComboBox::outlineColourId));
        g.drawRect(0, 0, width, height, 1);
    }

    const auto x = (float) buttonX;
    const auto y = (float) buttonY;
    const auto w = (float) buttonW;
    const auto h = (float) buttonH;

    juce::Path arrow;
    // A downward-pointing triangle in the button area, with its apex at the middle and three
    // quarters down, and its base running from 30% to 70% of the width at 55% of the height.
    arrow.addTriangle(x + w * 0.5f, y + h * 0.75f,
                      x + w * 0.7f, y + h * 0.55f,
                      x + w * 0.3f, y + h * 0.55f);

    g.setColour(box.findColour(juce::ComboBox::arrowColourId).withMultipliedAlpha(box.isEnabled() ? 1.0f : 0.3f));
    g.fillPath(arrow);
}

int SquareLookAndFeel::getTabButtonBestWidth(juce::TabBarButton& button, int)
{
    // The framework only asks for buttons inside their bar; 0 keeps a stray one out of the way.
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
        return bar->getWidth() / 2;
    return 0;
}

void SquareLookAndFeel::drawTabButton(juce::TabBarButton& button, juce::Graphics& g, bool, bool)
{
    const auto activeArea = button.getActiveArea();
    const auto orientation = button.getTabbedButtonBar().getOrientation();

    g.setColour(button.findColour(juce::TabbedButtonBar::tabOutlineColourId));
    // Only the toggled-on tab is underlined, 5 pixels thick along the bottom of its active area.
    if (button.getToggleState())
        g.drawLine((float) activeArea.getX(), (float) activeArea.getBottom(),
                   (float) activeArea.getRight(), (float) activeArea.getBottom(), 5.0f);

    // Only the bar itself or this look-and-feel may colour the text; with neither
    // the text stays transparent.
    juce::Colour textColour(0u);
    if (auto* bar = button.findParentComponentOfClass<juce::TabbedButtonBar>())
    {
        const int colourId = button.isFrontTab() ? juce::TabbedButtonBar::frontTextColourId
                                                 : juce::TabbedButtonBar::tabTextColourId;
        if (bar->isColourSpecified(colourId))
            textColour = bar->findColour(colourId);
        else if (isColourSpecified(colourId))
            textColour = findColour(colourId);
    }

    const auto textArea = button.getTextArea().toFloat();
    auto length = textArea.getWidth();
    auto depth = textArea.getHeight();
    // On a vertical bar the text runs along the button's height, so the layout's width is the
    // area's height.
    if (button.getTabbedButtonBar().isVertical())
        std::swap(length, depth);

    juce::AttributedString text;
    text.setJustification(juce::Justification::horizontallyCentred | juce::Justification::bottom);
    text.append(button.getButtonText().trim(), juce::Font(24.0f, juce::Font::plain), textColour);

    juce::TextLayout layout;
    layout.createLayout(text, length);

    juce::AffineTransform transform;
    // Left tabs turn the text a quarter turn anticlockwise from the area's bottom-left corner, so
    // it reads upward. Right tabs turn it clockwise from the top-right corner, so it reads
    // downward. Top and bottom tabs only shift it, raised 8 pixels.
    switch (orientation)
    {
        case juce::TabbedButtonBar::TabsAtLeft:
            transform = transform.rotated(-juce::MathConstants<float>::halfPi)
                                 .translated(textArea.getX(), textArea.getBottom());
            break;
        case juce::TabbedButtonBar::TabsAtRight:
            transform = transform.rotated(juce::MathConstants<float>::halfPi)
                                 .translated(textArea.getRight(), textArea.getY());
            break;
        case juce::TabbedButtonBar::TabsAtTop:
        case juce::TabbedButtonBar::TabsAtBottom:
            transform = transform.translated(textArea.getX(), textArea.getY() - 8.0f);
            break;
    }

    g.addTransform(transform);
    layout.draw(g, { 0.0f, 0.0f, length, depth });
}

// Left empty, so nothing is drawn behind the front tab.
void SquareLookAndFeel::drawTabAreaBehindFrontButton(juce::TabbedButtonBar&, juce::Graphics&, int, int) {}
