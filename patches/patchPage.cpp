#include "patches/patchPage.h"

#include "shell/GUI.h"
#include "shell/Palette.h"
#include "shell/WholeFileWriter.h"

namespace
{
std::unique_ptr<juce::TextButton> makeButton(juce::Component& page, juce::Button::Listener& listener,
                                             const juce::String& componentName, const char* caption)
{
    auto button = std::make_unique<juce::TextButton>(componentName);
    page.addAndMakeVisible(button.get());
    button->setButtonText(juce::translate(caption));
    button->addListener(&listener);
    Palette::setPageButtonColours(*button);
    return button;
}

std::unique_ptr<juce::Label> makeLabel(juce::Component& page, const char* text)
{
    auto label = std::make_unique<juce::Label>("new label", juce::translate(text));
    page.addAndMakeVisible(label.get());
    label->setFont(juce::Font(15.0f, juce::Font::plain));
    label->setJustificationType(juce::Justification::centredLeft);
    label->setEditable(false, false, false);
    label->setColour(juce::Label::textColourId, Palette::text);
    label->setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label->setColour(juce::TextEditor::backgroundColourId, Palette::transparent);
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
    box->setColour(juce::TextEditor::textColourId, Palette::text);
    box->setColour(juce::TextEditor::backgroundColourId, juce::Colour(0x00ffffff));
    box->setColour(juce::TextEditor::highlightColourId, Palette::highlight);
    box->setColour(juce::TextEditor::outlineColourId, Palette::text);
    box->setColour(juce::TextEditor::shadowColourId, Palette::transparent);
    box->setColour(juce::CaretComponent::caretColourId, Palette::highlight);
    return box;
}

// Takes only what a patch name holds, so that the box shows what is saved and sent
// rather than a name whose characters lose their high bits on the way. A pasted line
// break or tab becomes a space, as the one-line box turns line breaks into spaces only
// after this filter has run.
class PatchNameFilter : public juce::TextEditor::InputFilter
{
public:
    juce::String filterNewText(juce::TextEditor& editor, const juce::String& newInput) override
    {
        juce::String held;
        for (auto c : newInput.replaceCharacters("\r\n\t", "   "))
            if (Patch::nameCanHold(c))
                held += juce::String::charToString(c);

        return lengthLimit.filterNewText(editor, held);
    }

private:
    juce::TextEditor::LengthAndCharacterRestriction lengthLimit { 16, {} };
};

// Bank letter, two-digit slot, separator and name: how the console names a patch.
juce::String patchText(const Patch& patch, const char* separator)
{
    return Patch::bankLetter(patch.bank) + Patch::slotText(patch.slot) + separator + patch.name;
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
    patchNameBox->setInputFilter(new PatchNameFilter(), true);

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

void patchPage::buttonClicked(juce::Button* button)
{
    if (button == loadFileButton.get())
        loadPatchFile();
    else if (button == loadFromSynthButton.get())
        dumpPatch();
    else if (button == sendToSynthButton.get())
        sendPatch();
    else if (button == saveFileButton.get())
        savePatch();
    else if (button == getAllButton.get())
        dumpAll();
}

void patchPage::setOwner(GUI* gui)
{
    owner = gui;
}

GUI* patchPage::findGUI()
{
    if (auto* gui = findParentComponentOfClass<GUI>())
        return gui;

    return owner.getComponent();
}

void patchPage::log(const juce::String& text)
{
    if (auto* gui = findGUI())
        gui->logText(text);
}

GUI* patchPage::reachableGUI()
{
    auto* gui = findGUI();

    if (gui != nullptr && gui->synthConnected && gui->midiOutput != nullptr)
        return gui;

    log("No device detected.\n\n");
    return nullptr;
}

void patchPage::send(GUI& gui, const juce::MemoryBlock& body)
{
    gui.midiOutput->sendMessageNow(juce::MidiMessage::createSysExMessage(body.getData(), (int) body.getSize()));
}

void patchPage::savePatchTo(const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! writeWholeFile(file, bytes))
        log("Error: Could not write file " + file.getFileName() + "\n\n");
}

void patchPage::loadPatchFile()
{
    juce::FileChooser chooser("Open...", juce::File(), "*.syx", true, false);

    if (chooser.browseForFileToOpen())
        loadPatchFrom(chooser.getResult());
}

void patchPage::loadPatchFrom(const juce::File& file)
{
    const auto name = file.getFileName();
    log("Loading file " + name + "\n");

    const auto result = currentPatch.loadFile(file.getFullPathName());

    if (result == Patch::loaded)
    {
        showLoadedPatch();
        return;
    }

    disablePatchActions();

    if (result == Patch::unreadable)
        log("Error: Could not open file " + name + "\n\n");
    else
        log(name + " is not a valid patch file.\n\n");
}

void patchPage::dumpPatch()
{
    auto* gui = reachableGUI();

    if (gui == nullptr)
        return;

    log("Waiting for response...\n");

    // The bank letter read as hexadecimal is the bank index plus 10.
    const auto body = Patch::patchRequestBody(patchBankBox->getText().getHexValue32() - 10,
                                              patchSlotBox->getText().getIntValue());
    receiveMode = singlePatch;
    send(*gui, body);
}

void patchPage::sendPatch()
{
    log("Sending...");

    auto* gui = reachableGUI();

    if (gui == nullptr)
        return;

    // The boxes' edits may have left a patch the program would refuse; a file may hold
    // anything around and inside its patch, and the sequencer would send a status byte
    // in the body as a note, a program change or another SysEx.
    const auto body = currentPatch.sysexBody();

    if (! body.has_value())
    {
        log("Invalid data.\n\n");
        return;
    }

    send(*gui, *body);
    log("Complete.\n\n");
}

void patchPage::savePatch()
{
    // Never a file the program would refuse to load: the name offered is that of the
    // file the patch came from, which one "Overwrite" would replace.
    if (! currentPatch.wouldLoad())
    {
        log("Invalid data.\n\n");
        return;
    }

    // The patch as it is now: one that arrives while the dialog is open must not
    // end up in a file named after this one.
    const auto bytes = currentPatch.data;
    juce::FileChooser chooser("Save...", suggestedSaveFile(), "*.syx", true, false);

    if (chooser.browseForFileToSave(true))
        savePatchTo(chooser.getResult(), bytes);
}

juce::File patchPage::suggestedSaveFile() const
{
    auto folder = juce::File::getCurrentWorkingDirectory();

    // A working directory that has been deleted reads as no folder at all, and
    // a child of that would be offered in the root folder.
    if (folder == juce::File())
        folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory);

    return folder.getChildFile(Patch::fileName(currentPatch.bank, currentPatch.slot, currentPatch.name));
}

void patchPage::dumpAll()
{
    juce::FileChooser chooser("Save...", juce::File(), "*.syx", true, false);
    dumpAllInto(chooser.browseForDirectory() ? chooser.getResult() : juce::File());
}

void patchPage::dumpAllInto(const juce::File& folder)
{
    // Going on would put the dump where the user did not ask for it.
    if (folder != juce::File() && ! folder.setAsCurrentWorkingDirectory())
    {
        log("Error: Could not open folder " + folder.getFullPathName() + "\n\n");
        return;
    }

    auto* gui = reachableGUI();

    if (gui == nullptr)
        return;

    log("Waiting for response...\n");
    receiveMode = allPatches;
    send(*gui, Patch::dumpAllRequestBody());
}

void patchPage::receivePatch(juce::MemoryBlock message)
{
    const auto result = currentPatch.fromRawData(std::move(message));

    if (receiveMode == singlePatch)
    {
        if (result == Patch::loaded)
        {
            showLoadedPatch();
            return;
        }

        disablePatchActions();
        patchNameBox->setText({}, true);
        log("Invalid data.\n\n");
        return;
    }

    // A dump brings whatever else the synthesizer sends along; only patches count.
    if (result != Patch::loaded)
        return;

    log(patchText(currentPatch, " ") + "\n\n");

    const auto fileName = Patch::fileName(currentPatch.bank, currentPatch.slot, currentPatch.name);
    const auto folder = juce::File::getCurrentWorkingDirectory();

    // A working directory that has been deleted reads as no folder at all, and
    // a child of that would land in the root folder.
    if (folder == juce::File())
        log("Error: Could not write file " + fileName + "\n\n");
    else
        savePatchTo(folder.getChildFile(fileName), currentPatch.data);
}

void patchPage::showPatch()
{
    sendToSynthButton->setEnabled(true);
    saveFileButton->setEnabled(true);
    patchBankBox->setText(Patch::bankLetter(currentPatch.bank), true);
    patchSlotBox->setText(Patch::slotText(currentPatch.slot), true);
    patchNameBox->setText(currentPatch.name, true);
}

void patchPage::showLoadedPatch()
{
    showPatch();
    log("Loaded patch " + patchText(currentPatch, ":") + "\n\n");
}

void patchPage::disablePatchActions()
{
    sendToSynthButton->setEnabled(false);
    saveFileButton->setEnabled(false);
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
