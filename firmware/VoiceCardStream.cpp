/*
 * Builds the SysEx messages that carry a voice-card image: a boot-load message, numbered write
 * messages and a reset message, all beginning with the same three-byte header and a two-byte
 * command. Each write message splits the image bytes into nibbles and adds a closing 8-bit sum,
 * and writeMessageCount says how many write messages cover the image.
 */
#include "firmware/VoiceCardStream.h"

namespace
{
const juce::uint8 sysex_header[] = { 0x7D, 0x00, 0x7F };
const juce::uint8 cmd_bootload[] = { 0x7C, 0x00 };
const juce::uint8 cmd_write[] = { 0x7E, 0x00 };
const juce::uint8 cmd_reset[] = { 0x7F, 0x00 };
// The reset body carries an F7 of its own before the one every SysEx message ends with.
const juce::uint8 sysex_end[] = { 0xF7 };

juce::MidiMessage sysexFromBody(const juce::MemoryBlock& body)
{
    return juce::MidiMessage::createSysExMessage(body.getData(), (int) body.getSize());
}

juce::MemoryBlock bodyStartingWith(const juce::uint8 (&command)[2])
{
    juce::MemoryBlock body(sysex_header, sizeof(sysex_header));
    body.append(command, sizeof(command));
    return body;
}

// Splitting a byte into its high and low four bits keeps every sent data byte below 0x80, which
// SysEx requires: 0xA7 goes out as 0A 07.
void appendNibbles(juce::MemoryBlock& body, juce::uint8 value)
{
    const juce::uint8 nibbles[] = { (juce::uint8) (value >> 4), (juce::uint8) (value & 0x0F) };
    body.append(nibbles, sizeof(nibbles));
}
}

namespace VoiceCardStream
{
juce::MidiMessage bootLoadMessage()
{
    return sysexFromBody(bodyStartingWith(cmd_bootload));
}

juce::MidiMessage writeMessage(const juce::uint8* image, juce::uint32 index, juce::uint32 lastPosition,
                               juce::uint32 blockSize)
{
    auto body = bodyStartingWith(cmd_write);

    juce::uint8 sum = 0;
    for (juce::uint32 i = 0; i < blockSize; ++i)
    {
        // The position is widened to 64 bits so that index plus i cannot wrap around to the start
        // of the image.
        const auto position = (juce::uint64) index + i;
        const juce::uint8 byte = position <= lastPosition ? image[position] : 0;
        appendNibbles(body, byte);
        // The sum wraps at 256: 0xF0 plus 0x20 leaves 0x10.
        sum = (juce::uint8) (sum + byte);
    }
    appendNibbles(body, sum);
    return sysexFromBody(body);
}

juce::MidiMessage resetMessage()
{
    auto body = bodyStartingWith(cmd_reset);
    body.append(sysex_end, sizeof(sysex_end));
    return sysexFromBody(body);
}

juce::uint32 writeMessageCount(juce::uint32 lastPosition, juce::uint32 blockSize)
{
    if (blockSize == 0)
        return 0;
    // This rounds up, giving (lastPosition + 1) / blockSize blocks: lastPosition 255 with
    // blockSize 64 gives 319 / 64 = 4. The 64-bit sum keeps a lastPosition near the 32-bit limit
    // from overflowing.
    return (juce::uint32) (((juce::uint64) lastPosition + blockSize) / blockSize);
}
}
