/*
 * Builds the main window's content and runs device detection. The constructor lays out the tabs,
 * the status line and the console, scans once and starts the one-second timer. Each tick rescans
 * MIDI and hands the chosen input to inputKeeper; only while no synthesizer input is listed does
 * it also ask HIDBoot for the bootloader. Incoming MIDI is posted to the message thread, where
 * SysEx goes to the patch page.
 */
#include "shell/GUI.h"

#include "firmware/HIDBoot.h"
#include "firmware/firmwarePage.h"
#include "firmware/updateJob.h"
#include "patches/patchPage.h"
#include "shell/Palette.h"
#include "shell/SystemMidiPorts.h"

namespace
{
// A port is the synthesizer's when its name contains this text, case-sensitively, so "obrix" alone
// does not match.
const juce::String synthPortText = "Obrix";

// The TextEditor colours style the editor a label opens while it is being edited; both labels here
// are not editable.
void setLabelColours(juce::Label& label, juce::Colour text)
{
    label.setColour(juce::Label::textColourId, text);
    label.setColour(juce::TextEditor::textColourId, juce::Colours::black);
    label.setColour(juce::TextEditor::backgroundColourId, Palette::transparent);
}
}

GUI::GUI() : GUI(std::make_unique<SystemMidiPorts>()) {}

// inputKeeper is declared after deviceManager, so it gets a valid MidiPorts reference and is
// destroyed before it; it delivers input to this object as the MidiInputCallback.
GUI::GUI(std::unique_ptr<MidiPorts> ports) : deviceManager(std::move(ports)), inputKeeper(*deviceManager, *this)
{
    setLookAndFeel(&squareLookAndFeel);
    // As the process default it is also used by windows outside this tree, such as alert windows;
    // the destructor takes it back.
    juce::LookAndFeel::setDefaultLookAndFeel(&squareLookAndFeel);

    tabbedComponent = std::make_unique<juce::TabbedComponent>(juce::TabbedButtonBar::TabsAtTop);
    addAndMakeVisible(tabbedComponent.get());
    tabbedComponent->setTabBarDepth(48);
    // Passing true makes the tabbed component delete each page; index 1 is the patch page looked
    // up at the end.
    tabbedComponent->addTab(juce::translate("  Firmware Update  "), Palette::background, new firmwarePage(), true);
    tabbedComponent->addTab(juce::translate("Patch Manager"), Palette::background, new patchPage(), true);
    tabbedComponent->setCurrentTabIndex(0);

    statusLabel = std::make_unique<juce::Label>("new label", juce::String());
    addAndMakeVisible(statusLabel.get());
    statusLabel->setFont(juce::Font(13.0f, juce::Font::plain));
    statusLabel->setJustificationType(juce::Justification::centredLeft);
    statusLabel->setEditable(false, false, false);
    setLabelColours(*statusLabel, Palette::text);

    console = std::make_unique<juce::TextEditor>("new text editor");
    addAndMakeVisible(console.get());
    console->setMultiLine(true, true);
    console->setReturnKeyStartsNewLine(true);
    console->setReadOnly(true);
    console->setScrollbarsShown(true);
    console->setCaretVisible(false);
    console->setPopupMenuEnabled(true);
    console->setColour(juce::TextEditor::textColourId, Palette::text);
    console->setColour(juce::TextEditor::backgroundColourId, Palette::background);
    console->setColour(juce::CaretComponent::caretColourId, Palette::lightText);

    consoleLabel = std::make_unique<juce::Label>("new label", juce::translate("CONSOLE"));
    addAndMakeVisible(consoleLabel.get());
    consoleLabel->setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));
    consoleLabel->setJustificationType(juce::Justification::centredLeft);
    consoleLabel->setEditable(false, false, false);
    setLabelColours(*consoleLabel, Palette::title);

    squareLookAndFeel.setColour(juce::TabbedButtonBar::tabOutlineColourId, Palette::highlight);
    squareLookAndFeel.setColour(juce::TabbedButtonBar::frontOutlineColourId, Palette::transparent);
    squareLookAndFeel.setColour(juce::TabbedButtonBar::frontTextColourId, Palette::highlight);
    squareLookAndFeel.setColour(juce::TabbedButtonBar::tabTextColourId, Palette::divider);
    squareLookAndFeel.setColour(juce::TextEditor::focusedOutlineColourId, Palette::highlight);

    tabbedComponent->setOutline(0);
    console->setFont(juce::Font(juce::Font::getDefaultMonospacedFontName(), 15.0f, juce::Font::plain));

    squareLookAndFeel.setColour(juce::ProgressBar::backgroundColourId, juce::Colour(0x552aa198));
    squareLookAndFeel.setColour(juce::ProgressBar::foregroundColourId, Palette::highlight);
    squareLookAndFeel.setColour(juce::AlertWindow::backgroundColourId, Palette::panel);
    squareLookAndFeel.setColour(juce::AlertWindow::outlineColourId, Palette::title);
    squareLookAndFeel.setColour(juce::AlertWindow::textColourId, Palette::lightText);
    squareLookAndFeel.setColour(juce::ComboBox::backgroundColourId, Palette::transparent);
    squareLookAndFeel.setColour(juce::ComboBox::buttonColourId, Palette::transparent);
    squareLookAndFeel.setColour(juce::ComboBox::arrowColourId, Palette::highlight);
    squareLookAndFeel.setColour(juce::ComboBox::textColourId, Palette::text);
    squareLookAndFeel.setColour(juce::ComboBox::outlineColourId, Palette::text);

    setSize(600, 376);

    // Scanning here shows the first state at once, instead of after the first one-second tick.
    scanMidi();
    startTimer(detectionIntervalMs);

    // Without a change notification: JUCE would deliver it later by resetting the
    // editor to this text, wiping out whatever was logged in between.
    console->setText("Marrowlight Obrix Firmware Update Utility v0.5\n\n", false);
    console->moveCaretToEnd();

    // The page needs its owner to log and send even while another tab is shown; patchTab stays
    // valid while tabbedComponent owns the page.
    patchTab = dynamic_cast<patchPage*>(tabbedComponent->getTabContentComponent(1));
    patchTab->setOwner(this);
}

GUI::~GUI()
{
    // Should anything have ended the message loop under a running job, its worker
    // still uses the output and the image this component owns.
    if (runningUpdate != nullptr)
        runningUpdate->finishNow();

    // The children go first, while the look-and-feel they draw with still exists.
    tabbedComponent = nullptr;
    statusLabel = nullptr;
    console = nullptr;
    consoleLabel = nullptr;
    // The look-and-feel must outlive every component that uses it, this one included.
    setLookAndFeel(nullptr);
    // The default is cleared only if it still points here, so a default set elsewhere meanwhile is
    // left alone.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &squareLookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel(nullptr);
}

void GUI::paint(juce::Graphics& g)
{
    g.fillAll(Palette::background);

    g.setColour(Palette::panel);
    g.fillRect(0, 348, 608, 52);

    g.setColour(Palette::divider);
    g.strokePath(dividerPath, juce::PathStrokeType(1.0f));
}

void GUI::resized()
{
    tabbedComponent->setBounds(0, 0, 608, 152);
    statusLabel->setBounds(8, 348, 584, 24);
    console->setBounds(8, 184, 592, 160);
    consoleLabel->setBounds(8, 160, 150, 24);

    // The path runs along y 152 from x 0 to 608, back to 336, and closes to 0, so stroking it
    // draws one horizontal line under the tabs.
    dividerPath.clear();
    dividerPath.startNewSubPath(0.0f, 152.0f);
    dividerPath.lineTo(608.0f, 152.0f);
    dividerPath.lineTo(336.0f, 152.0f);
    dividerPath.closeSubPath();
}

void GUI::logText(juce::String text)
{
    consoleScrollback.insert(*console, text);
}

void GUI::timerCallback()
{
    scanMidi();

    // While the synthesizer's input is listed the USB check is skipped, so bootloaderConnected
    // keeps the result of the last check made without it.
    if (synthConnected)
    {
        statusLabel->setText("Obrix Connected", juce::dontSendNotification);
        return;
    }

    bootloaderConnected = HIDBoot::bootloaderPresent();

    statusLabel->setText(bootloaderConnected ? "Obrix Bootloader Connected" : "No Device Detected",
                         juce::dontSendNotification);
}

void GUI::scanMidi()
{
    synthConnected = false;

    // One listing of each kind per scan: the port opened is the one found, even
    // when a port comes or goes meanwhile, and with no port held every listing
    // makes and drops a sequencer client that every other MIDI program is told of.
    const auto inputs = deviceManager->getInputs();
    int synthInput = -1;
    for (int i = 0; i < inputs.size(); ++i)
    {
        if (inputs.getReference(i).name.contains(synthPortText))
        {
            synthInput = i;
            synthConnected = true;
            break;
        }
    }
    // Called without a synthesizer too: the inputs it listened to before may have gone.
    setMidiInput(inputs, synthInput);

    if (! synthConnected)
        return;

    // Every matching output is opened anew; the last one opened is the one kept.
    for (const auto& output : deviceManager->getOutputs())
        if (output.name.contains(synthPortText))
            midiOutput = deviceManager->openOutput(output.identifier);
}

void GUI::setMidiInput(const juce::Array<juce::MidiDeviceInfo>& inputs, int index)
{
    inputKeeper.listenTo(inputs, index);
}

// Runs on the MIDI input's thread, where the UI may not be touched; the posted message is
// delivered on the message thread.
void GUI::handleIncomingMidiMessage(juce::MidiInput*, const juce::MidiMessage& message)
{
    (new IncomingMessageCallback(this, message))->post();
}

GUI::IncomingMessageCallback::IncomingMessageCallback(GUI* ownerToUse, const juce::MidiMessage& messageToCarry)
    : owner(ownerToUse), message(messageToCarry)
{
}

void GUI::IncomingMessageCallback::messageCallback()
{
    // The GUI may have been destroyed between posting and delivery, and the safe pointer is then
    // null; anything but SysEx is dropped here.
    auto* gui = owner.getComponent();
    if (gui == nullptr || ! message.isSysEx())
        return;

    // JUCE's raw SysEx data includes the F0 and F7 bytes, so the page gets the whole message it
    // expects.
    gui->patchTab->receivePatch(juce::MemoryBlock(message.getRawData(), (size_t) message.getRawDataSize()));
}
