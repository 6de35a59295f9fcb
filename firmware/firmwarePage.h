#pragma once

#include "firmware/HIDBoot.h"
#include "firmware/IntelHex.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class GUI;
class updateJob;

// The "Firmware Update" tab: opens a firmware file into the page's image and
// writes it to the main board or the voice cards, chosen by the image's kind.
class firmwarePage : public juce::Component,
                     public juce::Button::Listener
{
public:
    firmwarePage();
    ~firmwarePage() override;

    void paint(juce::Graphics& g) override;
    void resized() override;
    void buttonClicked(juce::Button* button) override;

    // "Open File": asks for a file, then loads it.
    void loadFirmwareButtonClicked();
    // Everything the open flow does once a file has been chosen: opens it, then loads it.
    void loadFirmwareFile(const juce::File& file);
    // Everything after the file opened: loads the image and reports it under the file's name.
    void loadFirmwareStream(juce::InputStream& stream, const juce::String& fileName);

    void updateMainboard();
    void updateVoicecard();

    bool voiceCardFirmware = false;
    bool mainBoardFirmware = false;
    HIDBoot hidBoot;
    IntelHex intelHex;
    std::unique_ptr<juce::TextButton> openButton;
    std::unique_ptr<juce::TextButton> updateButton;

private:
    GUI* gui() const;
    void log(const juce::String& text) const;
    void reportLoadedImage();
    // Disables "Update Firmware", starts the "Updating..." line and hands the job over.
    void launch(updateJob* job, GUI& owner);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(firmwarePage)
};
