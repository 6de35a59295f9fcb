#include "shell/ConsoleScrollback.h"

namespace
{
int countLines(const juce::String& text)
{
    int lines = 0;
    for (auto c = text.getCharPointer(); ! c.isEmpty(); ++c)
        if (*c == '\n')
            ++lines;
    return lines;
}

// The position just behind the given number of line breaks.
int behindLines(const juce::String& text, int lines)
{
    int position = 0;
    for (auto c = text.getCharPointer(); lines > 0 && ! c.isEmpty(); ++c, ++position)
        if (*c == '\n')
            --lines;
    return position;
}
}

void ConsoleScrollback::insert(juce::TextEditor& console, const juce::String& text)
{
    const int insertAt = console.getHighlightedRegion().getStart();
    // A click or a selection moved where text goes: count afresh, once.
    if (insertAt != caret || console.getTotalNumChars() != length)
        linesBeforeCaret = countLines(console.getTextInRange({ 0, insertAt }));

    console.insertTextAtCaret(text);
    linesBeforeCaret += countLines(text);
    caret = console.getCaretPosition();
    length = console.getTotalNumChars();

    if (linesBeforeCaret > keptLines + dropLines)
        dropOldest(console);
}

void ConsoleScrollback::dropOldest(juce::TextEditor& console)
{
    const int drop = behindLines(console.getTextInRange({ 0, caret }), linesBeforeCaret - keptLines);

    // The console is read-only: text leaves it only as a selection replaced.
    console.setHighlightedRegion({ 0, drop });
    console.insertTextAtCaret({});
    console.setCaretPosition(caret - drop);

    linesBeforeCaret = keptLines;
    caret = console.getCaretPosition();
    length = console.getTotalNumChars();
}
