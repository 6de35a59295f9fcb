/*
 * Sends the image as one boot-load message, then one write message per block, then a reset. A
 * fixed pause follows each message except the reset.
 */
#include "firmware/updateVC.h"

#include "firmware/IntelHex.h"
#include "firmware/VoiceCardStream.h"
#include "shell/MidiPorts.h"

updateVC::updateVC() = default;
updateVC::~updateVC() = default;

void updateVC::run()
{
    // Every position from 0 to maxAddress is sent. Positions past it in the last block are padded
    // with zeros.
    const juce::uint32 lastPosition = intelHex->maxAddress;
    const juce::uint32 blockSize = intelHex->firmwareInfo->blockSize;
    const juce::uint32 messages = VoiceCardStream::writeMessageCount(lastPosition, blockSize);

    midiOutput->sendMessageNow(VoiceCardStream::bootLoadMessage());
    // wait pauses this worker thread, not the message thread.
    wait(messagePauseMs);

    for (juce::uint32 m = 0; m < messages; ++m)
    {
        const juce::uint32 index = m * blockSize;
        // For example, with blockSize 64 and lastPosition 255, the fourth message (index 192)
        // shows 192 / 256 = 0.75.
        setProgress((double) index / ((double) lastPosition + 1.0));
        midiOutput->sendMessageNow(VoiceCardStream::writeMessage(intelHex->image, index, lastPosition, blockSize));
        wait(messagePauseMs);
    }

    midiOutput->sendMessageNow(VoiceCardStream::resetMessage());
    setProgress(1.0);
}
