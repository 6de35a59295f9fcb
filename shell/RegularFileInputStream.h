#pragma once

#include <juce_core/juce_core.h>

// A stream over a file the user chose, opened only if it is a regular file. A FIFO
// would hold the message thread in open() until something writes to it, and opening
// a device can have effects of its own, so neither is opened or waited for.
class RegularFileInputStream : public juce::InputStream
{
public:
    explicit RegularFileInputStream(const juce::File& file);
    ~RegularFileInputStream() override;

    // False for anything but a readable regular file: nothing can be read then.
    bool openedOk() const noexcept { return fd >= 0; }

    // Why the file did not open, or why reading stopped short of the size seen when it
    // opened: a failed read, or a file that shrank meanwhile. Once failed, it stays failed
    // and reads give nothing, so that no reader takes a cut file for a whole one.
    const juce::Result& getStatus() const noexcept { return status; }

    // The size when opened; what the file gains later is not read.
    juce::int64 getTotalLength() override { return size; }
    // Only at the size seen when opened: a failed stream is never exhausted.
    bool isExhausted() override { return position >= size; }
    // Fills the buffer unless the end or a failure comes first; getStatus tells the two apart.
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition(juce::int64 newPosition) override;

private:
    int fd = -1;
    juce::int64 size = 0;
    juce::int64 position = 0;
    juce::Result status = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE(RegularFileInputStream)
};
