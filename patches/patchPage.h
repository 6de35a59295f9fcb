#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "patches/Patch.h"

#include <memory>

class GUI;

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

    // The GUI whose tab the page is. The page lies inside it only while its tab
    // is current, and incoming patches must reach the console at any time.
    void setOwner(GUI* gui);

    // Takes one complete incoming SysEx message, F0 to F7.
    void receivePatch(juce::MemoryBlock message);

    // The work behind the file choosers, for the file or folder the user chose.
    void loadPatchFrom(const juce::File& file);
    // Writes the bytes as the file, replacing one of that name. A failure is logged
    // and leaves the file that was there as it was.
    void savePatchTo(const juce::File& file, const juce::MemoryBlock& bytes);
    // folder is juce::File() when the folder chooser was cancelled.
    void dumpAllInto(const juce::File& folder);
    // What "Save File" offers: the current patch's file name in the working directory.
    juce::File suggestedSaveFile() const;

    // Call once currentPatch has taken a new patch: enables "Send to Synth" and
    // "Save File" and puts the patch into the boxes, whose change notifications
    // then rewrite its bytes from them.
    void showPatch();

    Patch currentPatch;
    ReceiveMode receiveMode = singlePatch;

private:
    void textEditorTextChanged(juce::TextEditor& editor) override;

    void loadPatchFile();
    void dumpPatch();
    void sendPatch();
    void savePatch();
    void dumpAll();

    GUI* findGUI();
    void log(const juce::String& text);
    // The GUI when the synthesizer can be sent to; otherwise logs so and gives nullptr.
    GUI* reachableGUI();
    void send(GUI& gui, const juce::MemoryBlock& body);
    void showLoadedPatch();
    // After a load that failed, nothing that would send or save the patch stays enabled.
    void disablePatchActions();

    juce::Component::SafePointer<GUI> owner;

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
