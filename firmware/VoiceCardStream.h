#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The SysEx messages that carry a voice-card image to the synthesizer: a
// boot-load message, one write message per block of the image, and a reset
// message. Building them here keeps the bytes apart from their pacing.
namespace VoiceCardStream
{
juce::MidiMessage bootLoadMessage();

// The block of blockSize bytes starting at index, as nibble pairs with an 8-bit
// sum; positions beyond lastPosition are sent as 00 00 and add nothing to the sum.
juce::MidiMessage writeMessage(const juce::uint8* image, juce::uint32 index, juce::uint32 lastPosition,
                               juce::uint32 blockSize);

juce::MidiMessage resetMessage();

// Write messages needed for positions 0 to lastPosition; none for a block size of 0.
juce::uint32 writeMessageCount(juce::uint32 lastPosition, juce::uint32 blockSize);
}
