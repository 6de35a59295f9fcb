#pragma once

#include "shell/ConsoleScrollback.h"
#include "shell/MidiInputKeeper.h"
#include "shell/MidiPorts.h"
#include "shell/SquareLookAndFeel.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class patchPage;
class updateJob;

// The main window's content: the two tabs, the console every subsystem reports
// through, the status line, and the once-a-second search for the synthesizer's
// MIDI ports and the main board's USB bootloader.
class GUI : public juce::Component,
            public juce::Timer,
            private juce::MidiInputCallback
{
public:
    GUI();
    // Reaches the MIDI ports through the given implementation instead of the system's.
    explicit GUI(std::unique_ptr<MidiPorts> ports);
    ~GUI() override;

    void paint(juce::Graphics& g) override;
    void resized() override;

    // Inserts the text, unchanged, at the console's caret, in place of any selection;
    // the console keeps its last lines only (ConsoleScrollback).
    void logText(juce::String text);

    // The detection tick: MIDI scan, then the USB check while no synthesizer input exists.
    void timerCallback() override;
    void scanMidi();

    bool updateInProgress = false;
    // The update job launched and not yet ended, if any; it ends itself.
    updateJob* runningUpdate = nullptr;
    std::unique_ptr<MidiOutputPort> midiOutput;
    bool synthConnected = false;
    bool bootloaderConnected = false;

    static constexpr int detectionIntervalMs = 1000;

    // Carries one incoming MIDI message from the MIDI input thread to the message thread.
    class IncomingMessageCallback : public juce::CallbackMessage
    {
    public:
        IncomingMessageCallback(GUI* owner, const juce::MidiMessage& message);
        void messageCallback() override;

        juce::Component::SafePointer<GUI> owner;
        juce::MidiMessage message;
    };

private:
    // Listens to the input at that position of the scan's input listing, or to none for -1.
    void setMidiInput(const juce::Array<juce::MidiDeviceInfo>& inputs, int index);
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;

    SquareLookAndFeel squareLookAndFeel;
    std::unique_ptr<MidiPorts> deviceManager;
    MidiInputKeeper inputKeeper;
    patchPage* patchTab = nullptr;
    std::unique_ptr<juce::TabbedComponent> tabbedComponent;
    std::unique_ptr<juce::Label> statusLabel;
    std::unique_ptr<juce::TextEditor> console;
    ConsoleScrollback consoleScrollback;
    std::unique_ptr<juce::Label> consoleLabel;
    juce::Path dividerPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(GUI)
};
