/*
 * Each test builds a fresh patchPage and drives its bank, slot and name text boxes and its
 * buttons. It then checks what the boxes show and the bytes in currentPatch.data. In those bytes
 * the bank byte sits at offset 4, the slot byte at 5 and 32 name-pair bytes at 6 to 37, so the
 * starting patch is 38 zero bytes. Typing and pasting post change notifications, so every edit is
 * followed by pump() before anything is checked. show() parses a whole message into currentPatch
 * and then has the page display it.
 */
#include <gtest/gtest.h>

#include "patches/patchPage.h"
#include "tests/sim/PatchStore.h"
#include "tests/support/PatchRig.h"
#include "tests/support/TestConstants.h"

#include <cstring>
#include <vector>

namespace
{
using sim::Bytes;
using sim::bytesOf;
using sim::operator+;
using support::empty;
using support::type;

// Returns the bytes from offset from to offset to, both ends included, so range(data, 6, 37)
// yields the 32 name-pair bytes; at() is not used, so offsets are not range-checked.
Bytes range(const juce::MemoryBlock& m, size_t from, size_t to)
{
    const auto all = bytesOf(m);
    return Bytes(all.begin() + (long) from, all.begin() + (long) to + 1);
}

const Bytes& head = support::messageHead;
// The tests check only that these parameter bytes, placed between the name pairs and the tail,
// come back unchanged.
const Bytes params = { 0x11, 0x22, 0x33 };
const Bytes& tail = support::messageTail;

class PatchPage : public ::testing::Test
{
protected:
    // Lets the posted change notifications, and those they post in turn, arrive.
    static void pump() { support::pump(60); }

    // box() finds an editor by its component name, and button() finds a button by its caption.
    juce::TextEditor& box(const juce::String& componentName) { return support::boxOf(*page, componentName); }
    juce::Button& button(const juce::String& caption) { return support::buttonOf(*page, caption); }

    // Goes through the system clipboard so the editor's own paste handling, input filter included,
    // sees the text; whatever the clipboard held before is overwritten.
    static void paste(juce::TextEditor& editor, const juce::String& text)
    {
        juce::SystemClipboard::copyTextToClipboard(text);
        editor.paste();
    }

    void show(const Bytes& message)
    {
        // A parse result other than 0 fails here; ASSERT returns only from this helper, so the
        // calling test still runs its own checks.
        ASSERT_EQ(page->currentPatch.parseData(sim::blockOf(message)), 0);
        page->showPatch();
        pump();
    }

    // at() throws if the patch is shorter than offset + 1 bytes.
    juce::uint8 byte(size_t offset) { return bytesOf(page->currentPatch.data).at(offset); }

    std::unique_ptr<patchPage> page = std::make_unique<patchPage>();
};

// Load File and Dump All start enabled and the other three buttons start disabled, because no
// bank, slot or patch exists yet.
TEST_F(PatchPage, StartingState)
{
    EXPECT_EQ(page->getWidth(), 600);
    EXPECT_EQ(page->getHeight(), 400);
    EXPECT_EQ(page->getNumChildComponents(), 11);
    EXPECT_FALSE(page->isOpaque());
    EXPECT_EQ(page->receiveMode, patchPage::singlePatch);

    for (auto* name : { "patchBankBox", "patchSlotBox", "patchNameBox" })
        EXPECT_TRUE(box(name).isEmpty()) << name;

    EXPECT_TRUE(button("Load File").isEnabled());
    EXPECT_TRUE(button("Dump All").isEnabled());
    EXPECT_FALSE(button("Load from Synth").isEnabled());
    EXPECT_FALSE(button("Send to Synth").isEnabled());
    EXPECT_FALSE(button("Save File").isEnabled());
    // These two buttons have component names that differ from their captions, so lookups must go
    // by caption.
    EXPECT_EQ(button("Dump All").getName(), "getAllButton");
    EXPECT_EQ(button("Load File").getName(), "new button");

    EXPECT_EQ(bytesOf(page->currentPatch.data), Bytes(38, 0));
}

// A lowercase bank letter is shown uppercased and stored as 0x40 plus its place from A, so b gives
// 0x41. Load from Synth needs both a bank and a slot.
TEST_F(PatchPage, TypingBankThenSlotStoresThemAndEnablesLoadFromSynth)
{
    type(box("patchBankBox"), "b");
    pump();
    EXPECT_EQ(box("patchBankBox").getText(), "B");
    EXPECT_EQ(byte(4), 0x41);
    EXPECT_FALSE(button("Load from Synth").isEnabled());

    type(box("patchSlotBox"), "7");
    pump();
    EXPECT_EQ(box("patchSlotBox").getText(), "7");
    EXPECT_EQ(byte(5), 0x07);
    EXPECT_TRUE(button("Load from Synth").isEnabled());

    // Edits before any load fill the empty patch; nothing else changes.
    EXPECT_EQ(bytesOf(page->currentPatch.data), Bytes({ 0, 0, 0, 0, 0x41, 0x07 }) + Bytes(32, 0));
    EXPECT_FALSE(button("Send to Synth").isEnabled());
    EXPECT_FALSE(button("Save File").isEnabled());
}

// Emptying either box disables Load from Synth and rewrites its byte; an emptied slot stores 0.
TEST_F(PatchPage, EmptyingEitherBoxDisablesLoadFromSynth)
{
    type(box("patchBankBox"), "F");
    type(box("patchSlotBox"), "12");
    pump();
    ASSERT_TRUE(button("Load from Synth").isEnabled());

    empty(box("patchBankBox"));
    pump();
    EXPECT_EQ(byte(4), 0x36);
    EXPECT_FALSE(button("Load from Synth").isEnabled());

    type(box("patchBankBox"), "a");
    pump();
    EXPECT_EQ(byte(4), 0x40);
    EXPECT_TRUE(button("Load from Synth").isEnabled());

    empty(box("patchSlotBox"));
    pump();
    EXPECT_EQ(byte(5), 0x00);
    EXPECT_FALSE(button("Load from Synth").isEnabled());
}

// Slots 0 to 63 are kept as typed. Anything from 64 up shows as 00 and is stored as 0.
TEST_F(PatchPage, SlotOfSixtyFourOrMoreBecomesZero)
{
    const struct { const char* typed; const char* shown; juce::uint8 stored; } cases[] = {
        { "63", "63", 63 }, { "64", "00", 0 }, { "70", "00", 0 }, { "99", "00", 0 }, { "05", "05", 5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.typed);
        empty(box("patchSlotBox"));
        type(box("patchSlotBox"), c.typed);
        pump();
        EXPECT_EQ(box("patchSlotBox").getText(), c.shown);
        EXPECT_EQ(byte(5), c.stored);
    }
}

// Each case starts from an emptied box. In pasted names, a line feed, a carriage return and a tab
// each become one space before the cut to sixteen, so CR LF takes two places.
TEST_F(PatchPage, InputRestrictions)
{
    const struct
    {
        const char* what;
        const char* box;
        bool pasted;
        juce::String input;
        juce::String shown;
    } cases[] = {
        { "bank refuses g", "patchBankBox", false, "g", "" },
        { "bank refuses a digit", "patchBankBox", false, "1", "" },
        { "bank refuses a second letter", "patchBankBox", false, "ab", "A" },
        { "slot refuses letters", "patchSlotBox", false, "x4y", "4" },
        { "slot refuses a third digit", "patchSlotBox", false, "123", "12" },
        { "name refuses a seventeenth character", "patchNameBox", false, "ABCDEFGHIJKLMNOPQ", "ABCDEFGHIJKLMNOP" },
        { "name takes any character a patch name holds", "patchNameBox", false,
          juce::String::fromUTF8("a-B 9/:\xc3\xa9\xc3\xbf"), juce::String::fromUTF8("a-B 9/:\xc3\xa9\xc3\xbf") },
        { "name drops what a patch name cannot hold", "patchNameBox", false,
          support::nameMostlyBeyondAPatch, "uro" },
        { "pasted bank keeps its first allowed letter", "patchBankBox", true, "g1ce", "C" },
        { "pasted slot keeps two digits", "patchSlotBox", true, "a1b2c3", "12" },
        { "pasted name is cut to sixteen", "patchNameBox", true, "Twenty characters!!!", "Twenty character" },
        { "pasted name drops what a patch name cannot hold, then is cut to sixteen", "patchNameBox", true,
          juce::String::fromUTF8("\xe2\x82\xac" "uro\xe6\x97\xa5\xf0\x9f\x98\x80\t\x1f \xc3\xbf\xc4\x80" "0123456789AB"),
          juce::String::fromUTF8("uro  \xc3\xbf" "0123456789") },
        { "pasted line feed becomes a space", "patchNameBox", true, "Warm\nPad", "Warm Pad" },
        { "pasted carriage return becomes a space", "patchNameBox", true, "Warm\rPad", "Warm Pad" },
        { "pasted CR LF becomes two spaces", "patchNameBox", true, "Warm\r\nPad", "Warm  Pad" },
        { "pasted tab becomes a space", "patchNameBox", true, "Warm\tPad", "Warm Pad" },
        { "spaces from line breaks count towards sixteen", "patchNameBox", true, "Warm\r\nPad\tStrings", "Warm  Pad String" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto& editor = box(c.box);
        empty(editor);
        pump();

        if (c.pasted)
            paste(editor, c.input);
        else
            type(editor, c.input);

        pump();
        EXPECT_EQ(editor.getText(), c.shown);
    }
}

// With places 4 to 8 selected in a full sixteen-character name, four places are free. Only wxyz
// goes in, and the rest of the paste is dropped.
TEST_F(PatchPage, PasteOverASelectionCountsItAsFree)
{
    auto& name = box("patchNameBox");
    type(name, "ABCDEFGHIJKLMNOP");
    name.setHighlightedRegion({ 4, 8 });
    paste(name, "wxyz0123");
    pump();
    EXPECT_EQ(name.getText(), "ABCDwxyzIJKLMNOP");
}

// Each place past the typed name holds a space pair, as sim::namePairs fills it. For Pad, P (0x50)
// gives 05 00, a (0x61) gives 06 01 and d (0x64) gives 06 04, high four bits first.
TEST_F(PatchPage, NameBoxWritesNamePairs)
{
    const Bytes spacePairs = sim::namePairs("");
    const struct
    {
        const char* what;
        juce::String typed;
        Bytes stored;
    } cases[] = {
        { "short name filled with 02 00",
          "Pad",
          Bytes { 0x05, 0x00, 0x06, 0x01, 0x06, 0x04 } + Bytes(spacePairs.begin() + 6, spacePairs.end()) },
        { "e acute as 0E 09",
          juce::String::fromUTF8("\xc3\xa9"),
          Bytes { 0x0E, 0x09 } + Bytes(spacePairs.begin() + 2, spacePairs.end()) },
        { "y diaeresis, the highest a pair holds, as 0F 0F",
          juce::String::fromUTF8("\xc3\xbf"),
          Bytes { 0x0F, 0x0F } + Bytes(spacePairs.begin() + 2, spacePairs.end()) },
        { "sixteen characters",
          "0123456789ABCDEF",
          Bytes { 0x03, 0x00, 0x03, 0x01, 0x03, 0x02, 0x03, 0x03, 0x03, 0x04, 0x03, 0x05, 0x03, 0x06, 0x03, 0x07,
                  0x03, 0x08, 0x03, 0x09, 0x04, 0x01, 0x04, 0x02, 0x04, 0x03, 0x04, 0x04, 0x04, 0x05, 0x04, 0x06 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        empty(box("patchNameBox"));
        type(box("patchNameBox"), c.typed);
        pump();
        EXPECT_EQ(range(page->currentPatch.data, 6, 37), c.stored);
    }

    // An empty name still writes all sixteen pairs as spaces, not zeros.
    empty(box("patchNameBox"));
    pump();
    EXPECT_EQ(range(page->currentPatch.data, 6, 37), spacePairs);
}

// Edits rewrite bytes 4 and 5 and the name pairs in place, and typed slot 42 is stored as 0x2A.
// The parsed bank, slot and name keep what parseData read.
TEST_F(PatchPage, EditsChangeTheBytesButNotTheParsedFields)
{
    const Bytes message = head + Bytes { 0x42, 0x07 } + sim::namePairs("Pad") + params + tail;
    show(message);

    empty(box("patchBankBox"));
    type(box("patchBankBox"), "e");
    empty(box("patchSlotBox"));
    type(box("patchSlotBox"), "42");
    empty(box("patchNameBox"));
    type(box("patchNameBox"), "Bass");
    pump();

    EXPECT_EQ(bytesOf(page->currentPatch.data), head + Bytes({ 0x44, 0x2A }) + sim::namePairs("Bass") + params + tail);
    EXPECT_EQ(page->currentPatch.bank, 2);
    EXPECT_EQ(page->currentPatch.slot, 7);
    EXPECT_EQ(page->currentPatch.name, "Pad");
}

// Bank byte 0x42 shows as C, counting 0x40 as A, and slot 7 shows with a leading zero.
TEST_F(PatchPage, ShowingAPatch)
{
    const Bytes message = head + Bytes { 0x42, 0x07 } + sim::namePairs("Pad") + params + tail;
    show(message);

    EXPECT_EQ(box("patchBankBox").getText(), "C");
    EXPECT_EQ(box("patchSlotBox").getText(), "07");
    EXPECT_EQ(box("patchNameBox").getText(), "Pad");
    EXPECT_TRUE(button("Send to Synth").isEnabled());
    EXPECT_TRUE(button("Save File").isEnabled());
    EXPECT_TRUE(button("Load from Synth").isEnabled());
    EXPECT_EQ(bytesOf(page->currentPatch.data), message);
}

// Banks 6 and 15 show as 10 and 19, four more than the bank. Slot 70 shows 00 and stores 0.
// Command byte 0x71 has bank 1 in its low bits, so the empty box takes B and byte 4 becomes 0x41.
TEST_F(PatchPage, ShowingRewritesFromTheBoxes)
{
    const struct
    {
        const char* what;
        Bytes message;
        const char* bankShown;
        const char* slotShown;
        juce::uint8 byte4;
        juce::uint8 byte5;
    } cases[] = {
        { "bank 6", head + Bytes { 0x46, 0x01 } + sim::namePairs("X") + tail, "10", "01", 0x46, 0x01 },
        { "bank 15", head + Bytes { 0x4F, 0x01 } + sim::namePairs("X") + tail, "19", "01", 0x4F, 0x01 },
        { "slot 70", head + Bytes { 0x41, 0x46 } + sim::namePairs("X") + tail, "B", "00", 0x41, 0x00 },
        { "command 0x71 into an empty bank box", head + Bytes { 0x71, 0x01 } + sim::namePairs("X") + tail, "B", "01", 0x41, 0x01 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        page = std::make_unique<patchPage>();
        show(c.message);
        EXPECT_EQ(box("patchBankBox").getText(), c.bankShown);
        EXPECT_EQ(box("patchSlotBox").getText(), c.slotShown);
        EXPECT_EQ(byte(4), c.byte4);
        EXPECT_EQ(byte(5), c.byte5);
    }
}

// 0x71 and 0x41 share their low four bits, so the box already shows B and byte 4 keeps 0x71, while
// byte 5 still takes the new slot.
TEST_F(PatchPage, BankBoxAlreadyShowingTheLetterKeepsTheCommandByte)
{
    show(head + Bytes { 0x41, 0x01 } + sim::namePairs("X") + tail);
    show(head + Bytes { 0x71, 0x02 } + sim::namePairs("Y") + tail);
    EXPECT_EQ(box("patchBankBox").getText(), "B");
    EXPECT_EQ(byte(4), 0x71);
    EXPECT_EQ(byte(5), 0x02);
}

// A box showing 10 refuses an appended letter; only replacing the whole text, here with d, stores
// 0x43.
TEST_F(PatchPage, BankLetterTenTakesNoTypingUntilReplaced)
{
    show(head + Bytes { 0x46, 0x01 } + sim::namePairs("X") + tail);
    auto& bank = box("patchBankBox");
    bank.moveCaretToEnd();
    type(bank, "a");
    pump();
    EXPECT_EQ(bank.getText(), "10");
    EXPECT_EQ(byte(4), 0x46);

    bank.selectAll();
    type(bank, "d");
    pump();
    EXPECT_EQ(bank.getText(), "D");
    EXPECT_EQ(byte(4), 0x43);
}

// A message whose header is not right after F0 must come back unchanged from
// being shown, or loading and saving a file would rewrite its fields.
TEST_F(PatchPage, ShowingLeavesAMessageWithItsHeaderElsewhereIntact)
{
    // The first case begins straight at the header bytes and the second has two bytes before head,
    // so in neither case is the bank byte at offset 4.
    const struct { const char* what; Bytes message; } cases[] = {
        { "header at offset 0", Bytes { 0x7D, 0x00, 0x7F, 0x41, 0x03 } + sim::namePairs("Hi") + Bytes { 0x00 } },
        { "header at offset 3", Bytes { 0x00, 0x00 } + head + Bytes { 0x44, 0x21 } + sim::namePairs("Organ") + params + tail },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        show(c.message);
        EXPECT_EQ(bytesOf(page->currentPatch.data), c.message);
    }
}
}
