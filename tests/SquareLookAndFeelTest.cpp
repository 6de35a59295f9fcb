/*
 * Pins down how SquareLookAndFeel draws. The progress bar is a strip and fill in its top quarter,
 * or a moving block when progress is out of range, checked first as geometry from progressStripFor
 * and then as pixels. Button captions are in capitals with a font tied to height, button fills are
 * flat and square, and each tab asks for half the bar. A text editor gets only a bottom line that
 * changes with focus, read-only and disabled state. Drawings go to cleared ARGB images and are
 * read back pixel by pixel.
 */
#include "shell/SquareLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
using Strip = SquareLookAndFeel::ProgressStrip;
using Rect = juce::Rectangle<int>;

// Opaque stand-ins, so that pixels read back exactly.
const juce::Colour stripColour(0xff00ff00);
const juce::Colour fillColour(0xff2aa198);

// Expected rectangles from progressStripFor for a bar of width by height at that progress and
// animation counter.
struct StripCase
{
    const char* name;
    int width, height;
    double progress;
    juce::uint32 counter;
    Rect background, fill;
};

void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class ProgressStripGeometry : public ::testing::TestWithParam<StripCase> {};

// ProgressBar keeps a reference to its value, so value must outlive bar in this frame;
// drawProgressBar is called directly with a caption so the test can show that no text is drawn.
juce::Image drawnProgressBar(SquareLookAndFeel& lookAndFeel, double progress, int width, int height)
{
    double value = progress;
    juce::ProgressBar bar(value);
    bar.setLookAndFeel(&lookAndFeel);
    bar.setColour(juce::ProgressBar::backgroundColourId, stripColour);
    bar.setColour(juce::ProgressBar::foregroundColourId, fillColour);
    bar.setSize(width, height);
    // The true argument clears the image, so every pixel left undrawn reads as transparentBlack.
    juce::Image image(juce::Image::ARGB, width, height, true);
    juce::Graphics g(image);
    lookAndFeel.drawProgressBar(g, bar, width, height, progress, "50%");
    bar.setLookAndFeel(nullptr);
    return image;
}

// Draws only the caption, in white, onto a cleared 120 by 30 image, so two drawings differ only if
// their text does.
juce::Image drawnButton(SquareLookAndFeel& lookAndFeel, const juce::String& caption)
{
    juce::TextButton button(caption);
    button.setLookAndFeel(&lookAndFeel);
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    button.setSize(120, 30);
    juce::Image image(juce::Image::ARGB, 120, 30, true);
    juce::Graphics g(image);
    lookAndFeel.drawButtonText(g, button, false, false);
    button.setLookAndFeel(nullptr);
    return image;
}

// Walks a's size only, so b must be at least as large; the callers always pass two images of one
// size.
bool sameImages(const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt(x, y) != b.getPixelAt(x, y))
                return false;
    return true;
}

// Compares the full ARGB value, so a partly covered, blended pixel is not counted.
int countPixels(const juce::Image& image, juce::Colour colour, int row)
{
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        if (image.getPixelAt(x, row).getARGB() == colour.getARGB())
            ++n;
    return n;
}
}

TEST_P(ProgressStripGeometry, StripAndFill)
{
    const auto& c = GetParam();
    const auto strip = SquareLookAndFeel::progressStripFor(c.width, c.height, c.progress, c.counter);
    EXPECT_EQ(strip.background, c.background);
    EXPECT_EQ(strip.fill, c.fill);
}

// Traced from the rows: the strip is height / 4 tall, so 20 gives 5 and 3 gives 0; the fill is
// width times progress with the fraction dropped, 300 × 0.999 giving 299. Progress of 1, below 0
// or NaN shows a block width / 4 wide at x = (counter / 15) % width: 15000 gives 1000 % 300 = 100,
// 17985 gives 299, and 18000 wraps to 0. A zero-width bar gets an empty block.
INSTANTIATE_TEST_SUITE_P(SquareLookAndFeel, ProgressStripGeometry, ::testing::Values(
    StripCase { "zeroShowsTheStripAlone", 300, 20, 0.0, 0, Rect(0, 0, 300, 5), Rect(0, 0, 0, 5) },
    StripCase { "half", 300, 20, 0.5, 0, Rect(0, 0, 300, 5), Rect(0, 0, 150, 5) },
    StripCase { "almostDoneDropsTheFraction", 300, 20, 0.999, 0, Rect(0, 0, 300, 5), Rect(0, 0, 299, 5) },
    StripCase { "oneShowsTheMovingBlock", 300, 20, 1.0, 15000, Rect(0, 0, 300, 5), Rect(100, 1, 75, 5) },
    StripCase { "negativeShowsTheMovingBlock", 300, 20, -1.0, 15000, Rect(0, 0, 300, 5), Rect(100, 1, 75, 5) },
    StripCase { "notANumberShowsTheMovingBlock", 300, 20, std::nan(""), 15000, Rect(0, 0, 300, 5), Rect(100, 1, 75, 5) },
    StripCase { "blockAtTheRightEdge", 300, 20, -1.0, 17985, Rect(0, 0, 300, 5), Rect(299, 1, 75, 5) },
    StripCase { "blockStartsAgainAtTheLeft", 300, 20, -1.0, 18000, Rect(0, 0, 300, 5), Rect(0, 1, 75, 5) },
    StripCase { "counterWrapsWithoutAJump", 300, 20, -1.0, 0xffffffffu, Rect(0, 0, 300, 5), Rect((int) ((0xffffffffu / 15u) % 300u), 1, 75, 5) },
    StripCase { "lowBarHasNoStrip", 300, 3, 0.5, 0, Rect(0, 0, 300, 0), Rect(0, 0, 150, 0) },
    StripCase { "barWithoutWidthHasNoBlock", 0, 20, -1.0, 15000, Rect(0, 0, 0, 5), Rect() }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SquareLookAndFeel, ProgressBarDrawsOnlyTheTopQuarter)
{
    SquareLookAndFeel lookAndFeel;
    const auto image = drawnProgressBar(lookAndFeel, 0.5, 300, 20);

    // At 0.5 on 300 pixels the fill ends at x 149 and the strip starts at 150; rows 2 and 4 lie
    // inside the 5-row strip.
    EXPECT_EQ(image.getPixelAt(10, 2).getARGB(), fillColour.getARGB());
    EXPECT_EQ(image.getPixelAt(149, 4).getARGB(), fillColour.getARGB());
    EXPECT_EQ(image.getPixelAt(150, 2).getARGB(), stripColour.getARGB()) << "the strip shows right of the fill";
    for (int y = 5; y < 20; ++y)
        EXPECT_EQ(countPixels(image, juce::Colours::transparentBlack, y), 300) << "row " << y << " stays empty, no text";

    // At height 3 the strip is 0 rows tall, so nothing is drawn at all.
    const auto tooLow = drawnProgressBar(lookAndFeel, 0.5, 300, 3);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(countPixels(tooLow, juce::Colours::transparentBlack, y), 300);
}

TEST(SquareLookAndFeel, ButtonFontFollowsTheButtonsHeight)
{
    SquareLookAndFeel lookAndFeel;
    juce::TextButton button("x");
    // Heights follow 0.4 × height up to 15: 20 gives 8, 30 gives 12, while 38 (15.2) and 60 both
    // give 15.
    for (auto [height, expected] : { std::pair { 20, 8.0f }, { 30, 12.0f }, { 38, 15.0f }, { 60, 15.0f } })
        EXPECT_FLOAT_EQ(lookAndFeel.getTextButtonFont(button, height).getHeight(), expected) << height;
}

TEST(SquareLookAndFeel, CaptionsAreDrawnInCapitals)
{
    SquareLookAndFeel lookAndFeel;
    const auto capitals = drawnButton(lookAndFeel, "OPEN FILE");
    EXPECT_TRUE(sameImages(drawnButton(lookAndFeel, "Open File"), capitals));
    EXPECT_TRUE(sameImages(drawnButton(lookAndFeel, "open file"), capitals));
    // Control case: without it, a drawing that showed nothing would pass both equalities above.
    EXPECT_FALSE(sameImages(drawnButton(lookAndFeel, "SAVE FILE"), capitals)) << "the comparison can tell captions apart";
}

TEST(SquareLookAndFeel, ButtonBackgroundIsAFlatSquareFill)
{
    SquareLookAndFeel lookAndFeel;
    juce::TextButton button("x");
    button.setSize(40, 20);
    juce::Image image(juce::Image::ARGB, 40, 20, true);
    juce::Graphics g(image);
    lookAndFeel.drawButtonBackground(g, button, juce::Colour(0xff586e75), false, false);
    EXPECT_NE(image.getPixelAt(0, 0).getAlpha(), 0) << "square corners";
    EXPECT_EQ(image.getPixelAt(0, 0), image.getPixelAt(20, 10)) << "no gradient, no outline";

    // A 1-pixel-wide button gets no fill: the middle of its only column stays clear.
    juce::TextButton tiny("x");
    tiny.setSize(1, 20);
    juce::Image tinyImage(juce::Image::ARGB, 1, 20, true);
    juce::Graphics tg(tinyImage);
    lookAndFeel.drawButtonBackground(tg, tiny, juce::Colour(0xff586e75), false, false);
    EXPECT_EQ(tinyImage.getPixelAt(0, 10).getAlpha(), 0);
}

TEST(SquareLookAndFeel, EveryTabAsksForHalfItsBar)
{
    SquareLookAndFeel lookAndFeel;
    juce::TabbedButtonBar bar(juce::TabbedButtonBar::TabsAtTop);
    bar.addTab("  Firmware Update  ", juce::Colours::black, -1);
    bar.addTab("Patch Manager", juce::Colours::black, -1);
    // Each tab asks for half the bar's width, rounded down so that 607 gives 303, whatever its
    // caption or the depth passed.
    for (auto [width, expected] : { std::pair { 608, 304 }, { 607, 303 } })
    {
        bar.setSize(width, 48);
        EXPECT_EQ(lookAndFeel.getTabButtonBestWidth(*bar.getTabButton(0), 48), expected);
        EXPECT_EQ(lookAndFeel.getTabButtonBestWidth(*bar.getTabButton(1), 7), expected);
    }
}

TEST(SquareLookAndFeel, TextEditorGetsOnlyABottomLine)
{
    SquareLookAndFeel lookAndFeel;
    const juce::Colour outline(0xff123456), focused(0xff2aa198);

    juce::Component window;
    window.setSize(200, 60);
    // On the desktop so that the editor can take keyboard focus; the focused colour is drawn only
    // while it has it.
    window.addToDesktop(0);
    window.setVisible(true);
    juce::TextEditor editor;
    editor.setLookAndFeel(&lookAndFeel);
    editor.setColour(juce::TextEditor::outlineColourId, outline);
    editor.setColour(juce::TextEditor::focusedOutlineColourId, focused);
    editor.setBounds(0, 0, 100, 20);
    window.addAndMakeVisible(editor);

    auto draw = [&] {
        // Two rows taller than the 20 drawn, so that row 20, the half of a line centred on the
        // bottom edge that falls below it, is captured.
        juce::Image image(juce::Image::ARGB, 100, 22, true);
        juce::Graphics g(image);
        lookAndFeel.drawTextEditorOutline(g, 100, 20, editor);
        return image;
    };

    editor.grabKeyboardFocus();
    ASSERT_TRUE(editor.hasKeyboardFocus(true));

    auto editable = draw();
    EXPECT_GE(countPixels(editable, focused, 19), 98) << "2-pixel line centred on the bottom edge";
    EXPECT_GE(countPixels(editable, focused, 20), 98);
    EXPECT_EQ(countPixels(editable, focused, 0), 0) << "no top side";
    EXPECT_EQ(editable.getPixelAt(0, 10).getAlpha(), 0) << "no left side";

    editor.setReadOnly(true);
    // Read-only swaps the focused colour for the outline colour and draws a 1-pixel line.
    auto readOnly = draw();
    EXPECT_EQ(countPixels(readOnly, focused, 19), 0);
    // A 1-pixel line centred on the edge covers half of each row beside it.
    const auto half = readOnly.getPixelAt(50, 19);
    EXPECT_NEAR(half.getRed(), outline.getRed(), 2);
    EXPECT_NEAR(half.getGreen(), outline.getGreen(), 2);
    EXPECT_NEAR(half.getBlue(), outline.getBlue(), 2);
    EXPECT_NEAR(readOnly.getPixelAt(50, 19).getAlpha(), 128, 2);
    EXPECT_EQ(readOnly.getPixelAt(50, 18).getAlpha(), 0) << "1 pixel thin";

    editor.setReadOnly(false);
    editor.setEnabled(false);
    // Disabled after read-only is turned back off, so only the disabled state explains the empty
    // image.
    auto disabled = draw();
    for (int y = 0; y < 22; ++y)
        EXPECT_EQ(countPixels(disabled, juce::Colours::transparentBlack, y), 100);
    editor.setLookAndFeel(nullptr);
}

TEST(SquareLookAndFeel, AlertTitleIsPlainAndLarge)
{
    SquareLookAndFeel lookAndFeel;
    const auto font = lookAndFeel.getAlertWindowTitleFont();
    EXPECT_FLOAT_EQ(font.getHeight(), 24.0f);
    EXPECT_FALSE(font.isBold());
}
