#include "shell/AlsaConnections.h"

#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cerrno>

namespace
{
// A client or port number as JUCE writes it, or -1.
int addressPart(const juce::String& text)
{
    if (text.isEmpty() || text.length() > 3 || ! text.containsOnly("0123456789"))
        return -1;
    const int value = text.getIntValue();
    return value <= 255 ? value : -1;
}

// The process that owns a sequencer client, or a value below 1 for a kernel
// client, and for any client when the kernel is too old to say.
int ownerOf(snd_seq_t* sequencer, int client)
{
    snd_seq_client_info_t* info = nullptr;
    snd_seq_client_info_alloca(&info);
    if (snd_seq_get_any_client_info(sequencer, client, info) < 0)
        return -1;
    return snd_seq_client_info_get_pid(info);
}
}

AlsaConnections::~AlsaConnections()
{
    if (sequencer != nullptr)
        snd_seq_close(sequencer);
}

bool AlsaConnections::processReceivesFrom(const juce::String& identifier)
{
    const int client = addressPart(identifier.upToFirstOccurrenceOf("-", false, false));
    const int port = addressPart(identifier.fromFirstOccurrenceOf("-", false, false));
    if (client < 0 || port < 0)
        return true;

    // Opened once and kept: a sequencer client that came and went every second
    // would be announced to every other program each time.
    if (sequencer == nullptr)
    {
        if (snd_seq_open(&sequencer, "default", SND_SEQ_OPEN_OUTPUT, SND_SEQ_NONBLOCK) < 0)
        {
            sequencer = nullptr;
            return true;
        }
        ownersKnown = ownerOf(sequencer, snd_seq_client_id(sequencer)) == (int) getpid();
    }

    snd_seq_query_subscribe_t* query = nullptr;
    snd_seq_query_subscribe_alloca(&query);
    snd_seq_addr_t root;
    root.client = (unsigned char) client;
    root.port = (unsigned char) port;
    snd_seq_query_subscribe_set_root(query, &root);
    snd_seq_query_subscribe_set_type(query, SND_SEQ_QUERY_SUBS_READ);

    for (int index = 0;; ++index)
    {
        snd_seq_query_subscribe_set_index(query, index);
        const int result = snd_seq_query_port_subscribers(sequencer, query);
        if (result == -ENOENT)
            return false; // past the last reader: none was ours
        if (result < 0)
            return true;

        const int owner = ownerOf(sequencer, snd_seq_query_subscribe_get_addr(query)->client);
        if (owner == (int) getpid() || (owner < 1 && ! ownersKnown))
            return true;
    }
}
