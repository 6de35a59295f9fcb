#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The console's scroll-back limit: it keeps the last lines logged and drops the oldest.
// JUCE's TextEditor lays out all of its text on every insert, so a console that only
// grew would make each log call slower than the last. Lines go a hundred at a time,
// since a drop costs about as much as two inserts. Text after the caret (the user
// clicked higher up, and what is logged goes in there) always stays.
class ConsoleScrollback
{
public:
    // Once more than keptLines + dropLines complete lines lie before the caret, the
    // oldest go, down to keptLines: enough for a whole dump's log.
    static constexpr int keptLines = 2500;
    static constexpr int dropLines = 100;

    // Inserts the text at the console's caret, in place of any selection, as
    // insertTextAtCaret does; then drops the oldest lines if they are due.
    void insert(juce::TextEditor& console, const juce::String& text);

private:
    void dropOldest(juce::TextEditor& console);

    // Complete lines before the caret, valid while the caret and the length of the
    // text are still what the last insert left.
    int linesBeforeCaret = 0;
    int caret = -1;
    int length = -1;
};
