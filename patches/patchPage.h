#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patches/Patch.h"

#include <memory>

// The "Patch Manager" tab: shows the current patch's bank, slot and name in boxes
// whose edits go straight into its bytes, and carries the five patch buttons.
class patchPage : public juce::Component,
                  private juce::TextEditor::Listener,
                  public juce::Button::Listener
{
public:
    enum ReceiveMode : juce::int32 { singlePatch = 0, allPatches = 1 };

    patchPage();
    ~patchPage() override;

    void paint(juce::Graphics&) override;
    void resized() override;
    void buttonClicked(juce::Button*) override;

    // Takes one complete incoming SysEx message, F0 to F7.
    void receivePatch(juce::MemoryBlock message);

    // Call once currentPatch has taken a new patch: enables "Send to Synth" and
    // "Save File" and puts the patch into the boxes, whose change notifications
    // then rewrite its bytes from them.
    void showPatch();

    Patch currentPatch;
    ReceiveMode receiveMode = singlePatch;

private:
    void textEditorTextChanged(juce::TextEditor& editor) override;

    std::unique_ptr<juce::TextButton> loadFileButton;
    std::unique_ptr<juce::TextButton> loadFromSynthButton;
    std::unique_ptr<juce::TextButton> sendToSynthButton;
    std::unique_ptr<juce::TextButton> saveFileButton;
    std::unique_ptr<juce::Label> bankLabel;
    std::unique_ptr<juce::Label> slotLabel;
    std::unique_ptr<juce::Label> nameLabel;
    std::unique_ptr<juce::TextEditor> patchNameBox;
    std::unique_ptr<juce::TextEditor> patchBankBox;
    std::unique_ptr<juce::TextEditor> patchSlotBox;
    std::unique_ptr<juce::TextButton> getAllButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(patchPage)
};
