#pragma once

#include "patches/patchPage.h"
#include "shell/GUI.h"
#include "tests/sim/PatchStore.h"
#include "tests/sim/SimulatedBootloader.h"
#include "tests/sim/SimulatedSynth.h"
#include "tests/support/GuiProbe.h"
#include "tests/support/MessageLoop.h"
#include "tests/support/TestConstants.h"

// A GUI on the simulated synthesizer, with the "Patch Manager" tab current and
// the detection timer held off, read and worked the way a user would.
namespace support
{
inline patchPage& patchPageOf(GUI& gui)
{
    return *dynamic_cast<patchPage*>(tabsOf(gui).getTabContentComponent(1));
}

inline juce::TextEditor& boxOf(patchPage& page, const juce::String& componentName)
{
    for (auto* child : page.getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*>(child); editor != nullptr && child->getName() == componentName)
            return *editor;
    throw std::logic_error("no box " + componentName.toStdString());
}

inline juce::Button& buttonOf(patchPage& page, const juce::String& caption)
{
    for (auto* child : page.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*>(child); b != nullptr && b->getButtonText() == caption)
            return *b;
    throw std::logic_error("no button " + caption.toStdString());
}

// A name of which a patch holds only "uro": the euro sign, two CJK characters and an
// emoji lie above U+00FF, the emoji beyond the Basic Multilingual Plane.
inline const juce::String nameMostlyBeyondAPatch =
    juce::String::fromUTF8("\xe2\x82\xac" "uro\xe6\x97\xa5\xe6\x9c\xac\xf0\x9f\x98\x80");

// Key by key, through the editor's own key handling.
inline void type(juce::TextEditor& editor, const juce::String& text)
{
    for (auto c : text)
        editor.keyPressed(juce::KeyPress((int) c, juce::ModifierKeys(), c));
}

inline void empty(juce::TextEditor& editor)
{
    editor.selectAll();
    editor.keyPressed(juce::KeyPress(juce::KeyPress::backspaceKey));
}

struct PatchRig
{
    enum Link { connected, noInput, noOutput };

    explicit PatchRig(Link link = connected)
    {
        sim::BootloaderControl::reset();
        if (link != noInput)
        {
            synth.setInputs({ synthPort });
            synth.setOutputs({ synthPort });
        }
        synth.setOutputOpenFails(synthPort, link == noOutput);
        synth.setResponder(store.responder(), synthPort);
        gui = std::make_unique<GUI>(synth.makePorts());
        gui->stopTimer();
        tabsOf(*gui).setCurrentTabIndex(1);
    }

    ~PatchRig()
    {
        gui.reset();
        sim::BootloaderControl::reset();
    }

    patchPage& page() { return patchPageOf(*gui); }
    juce::TextEditor& box(const juce::String& componentName) { return boxOf(page(), componentName); }
    juce::Button& button(const juce::String& caption) { return buttonOf(page(), caption); }

    // Delivered by the message loop, as a mouse click is.
    void click(const juce::String& caption)
    {
        button(caption).triggerClick();
        pump(50);
    }

    // Lets what the synthesizer sent arrive, and the box notifications that follow.
    void settle()
    {
        synth.waitUntilDelivered();
        pump(150);
    }

    void sendFromSynth(const sim::Bytes& message)
    {
        synth.sendFromSynth(synthPort, { message });
        settle();
    }

    // Fills the bank and slot boxes as typed and lets their edits land.
    void choose(const juce::String& bank, const juce::String& slot)
    {
        empty(box("patchBankBox"));
        type(box("patchBankBox"), bank);
        empty(box("patchSlotBox"));
        type(box("patchSlotBox"), slot);
        pump(100);
    }

    juce::String log() { return loggedText(*gui); }

    std::vector<sim::Bytes> sent()
    {
        std::vector<sim::Bytes> out;
        for (const auto& s : synth.sentMessages())
            out.push_back(sim::bytesOf(s.message));
        return out;
    }

    sim::SimulatedSynth synth;
    sim::PatchStore store;
    std::unique_ptr<GUI> gui;
};
}
