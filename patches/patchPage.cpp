#include "patches/patchPage.h"

namespace
{
std::unique_ptr<juce::TextButton> makeButton(juce::Component& page, juce::Button::Listener& listener,
                                             const juce::String& componentName, const char* caption)
{
    auto button = std::make_unique<juce::TextButton>(componentName);
    page.addAndMakeVisible(button.get());
    button->setButtonText(juce::translate(caption));
    button->addListener(&listener);
    button->setColour(juce::TextButton::buttonColourId, juce::Colour(0x00073642));
    button->setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff586e75));
    button->setColour(juce::TextButton::textColourOffId, juce::Colour(0xffeee8d5));
    button->setColour(juce::TextButton::textColourOnId, juce::Colour(0xffeee8d5));
    return button;
}

std::unique_ptr<juce::Label> makeLabel(juce::Component& page, const char* text)
{
    auto label = std::make_unique<juce::Label>("new label", juce::translate(text));
    page.addAndMakeVisible(label.get());
    label->setFont(juce::Font(15.0f, juce::Font::plain));
    label->setJustificationType(juce::Justification::centredLeft);
    label->setEditable(false, false, false);
    label->setColour(juce::Label::textColourId, juce::Colour(0xff839496));
    label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00000000));
    return label;
}

std::unique_ptr<juce::TextEditor> makeBox(juce::Component& page, const juce::String& componentName)
{
    auto box = std::make_unique<juce::TextEditor>(componentName);
    page.addAndMakeVisible(box.get());
    box->setMultiLine(false, true);
    box->setReturnKeyStartsNewLine(false);
    box->setReadOnly(false);
    box->setScrollbarsShown(false);
    box->setCaretVisible(true);
    box->setPopupMenuEnabled(true);
    box->setColour(juce::TextEditor::textColourId, juce::Colour(0xff839496));
    box->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffff));
    box->setColour(juce::TextEditor::highlightColourId, juce::Colour(0xff2aa198));
    box->setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff839496));
    box->setColour(juce::TextEditor::shadowColourId, juce::Colour(0x00000000));
    box->setColour(juce::CaretComponent::caretColourId, juce::Colour(0xff2aa198));
    return box;
}
}

patchPage::patchPage()
{
    loadFileButton = makeButton(*this, *this, "new button", "Load File");
    loadFromSynthButton = makeButton(*this, *this, "new button", "Load from Synth");
    sendToSynthButton = makeButton(*this, *this, "new button", "Send to Synth");
    saveFileButton = makeButton(*this, *this, "new button", "Save File");
    bankLabel = makeLabel(*this, "Bank");
    slotLabel = makeLabel(*this, "Slot");
    nameLabel = makeLabel(*this, "Name");
    patchNameBox = makeBox(*this, "patchNameBox");
    patchBankBox = makeBox(*this, "patchBankBox");
    patchSlotBox = makeBox(*this, "patchSlotBox");
    getAllButton = makeButton(*this, *this, "getAllButton", "Dump All");

    const juce::Font boxFont(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain);
    patchBankBox->setFont(boxFont);
    patchSlotBox->setFont(boxFont);
    patchNameBox->setFont(boxFont);

    patchBankBox->setInputRestrictions(1, "abcdefABCDEF");
    patchSlotBox->setInputRestrictions(2, "0123456789");
    patchNameBox->setInputRestrictions(16, {});

    patchBankBox->addListener(this);
    patchSlotBox->addListener(this);
    patchNameBox->addListener(this);

    setSize(600, 400);

    sendToSynthButton->setEnabled(false);
    saveFileButton->setEnabled(false);
    loadFromSynthButton->setEnabled(false);
}

patchPage::~patchPage()
{
    loadFileButton.reset();
    loadFromSynthButton.reset();
    sendToSynthButton.reset();
    saveFileButton.reset();
    bankLabel.reset();
    slotLabel.reset();
    nameLabel.reset();
    patchNameBox.reset();
    patchBankBox.reset();
    patchSlotBox.reset();
    getAllButton.reset();
}

void patchPage::paint(juce::Graphics&) {}

void patchPage::resized()
{
    loadFileButton->setBounds(32, 56, 128, 32);
    loadFromSynthButton->setBounds(168, 56, 128, 32);
    sendToSynthButton->setBounds(304, 56, 128, 32);
    saveFileButton->setBounds(440, 56, 128, 32);
    bankLabel->setBounds(32, 16, 40, 24);
    slotLabel->setBounds(104, 16, 40, 24);
    nameLabel->setBounds(200, 16, 48, 24);
    patchNameBox->setBounds(248, 16, 150, 24);
    patchBankBox->setBounds(72, 16, 24, 24);
    patchSlotBox->setBounds(144, 16, 48, 24);
    getAllButton->setBounds(440, 12, 128, 32);
}

void patchPage::buttonClicked(juce::Button*) {}

void patchPage::receivePatch(juce::MemoryBlock) {}

void patchPage::showPatch()
{
    sendToSynthButton->setEnabled(true);
    saveFileButton->setEnabled(true);
    patchBankBox->setText(Patch::bankLetter(currentPatch.bank), true);
    patchSlotBox->setText(Patch::slotText(currentPatch.slot), true);
    patchNameBox->setText(currentPatch.name, true);
}

void patchPage::textEditorTextChanged(juce::TextEditor& editor)
{
    const auto box = editor.getName();

    if (box == "patchBankBox")
    {
        // Setting the same text again raises no notification, so this settles.
        editor.setText(editor.getText().toUpperCase(), true);
        currentPatch.writeCommandByte(0x36 + editor.getText().getHexValue32());
    }
    else if (box == "patchSlotBox")
    {
        if (editor.getText().getIntValue() >= 64)
            editor.setText("00", true);

        currentPatch.writeSlotByte(editor.getText().getIntValue());
    }
    else if (box == "patchNameBox")
    {
        currentPatch.writeNameBytes(editor.getText());
    }

    loadFromSynthButton->setEnabled(patchBankBox->getText().isNotEmpty()
                                    && patchSlotBox->getText().isNotEmpty());
}
