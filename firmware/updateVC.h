#pragma once

#include "firmware/updateJob.h"

class IntelHex;
class MidiOutputPort;

// Sends a voice-card image to the synthesizer as a paced SysEx stream on a worker
// thread. Nothing comes back: the voice cards take the stream blind.
class updateVC : public updateJob
{
public:
    updateVC();
    ~updateVC() override;

    void run() override;

    MidiOutputPort* midiOutput = nullptr;
    IntelHex* intelHex = nullptr;

    // The voice cards need this long to take each message in.
    static constexpr int messagePauseMs = 500;
};
