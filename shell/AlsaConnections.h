#pragma once

#include <juce_core/juce_core.h>

typedef struct _snd_seq snd_seq_t;

// Asks the ALSA sequencer whether this process still receives from a port.
// When a port goes away ALSA ends every connection from it, and a port that
// comes back with the same client and port number starts with none; JUCE's
// input keeps its own end and its identifier, so only the sequencer's list
// of the port's readers tells a live input from a dead one.
class AlsaConnections
{
public:
    AlsaConnections() = default;
    ~AlsaConnections();

    // For a port by JUCE's identifier, "client-port": false only when the sequencer
    // lists the port's readers and none of them belongs to this process; true
    // whenever that can't be told, so that a doubt never closes a working input.
    bool processReceivesFrom(const juce::String& identifier);

private:
    snd_seq_t* sequencer = nullptr;
    // Whether the kernel names each client's process; without that, no reader can be ruled out.
    bool ownersKnown = false;

    JUCE_DECLARE_NON_COPYABLE(AlsaConnections)
};
