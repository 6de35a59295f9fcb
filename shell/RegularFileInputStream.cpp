/*
 * Opens a file only after stat, and then fstat on the open descriptor, both find a regular file,
 * and records any failure in status instead of throwing. Reads use pread at the stream's own
 * position, so setPosition only moves a number and no read depends on the descriptor's offset. A
 * short or failed read sets status, which then stops every later read.
 */
#include "shell/RegularFileInputStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace
{
// Reads errno as it stands, so it must be called straight after the failing call, before anything
// else can change it.
juce::Result errnoFailure()
{
    return juce::Result::fail(juce::String(juce::CharPointer_UTF8(std::strerror(errno))));
}
}

RegularFileInputStream::RegularFileInputStream(const juce::File& file)
{
    const auto path = file.getFullPathName();
    struct stat info;

    if (::stat(path.toRawUTF8(), &info) != 0)
    {
        status = errnoFailure();
        return;
    }

    if (! S_ISREG(info.st_mode))
    {
        status = juce::Result::fail("not a regular file");
        return;
    }

    // Not blocking, and checked again once open, in case a FIFO or a device took
    // the file's place between the two calls.
    const auto opened = ::open(path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (opened < 0)
    {
        status = errnoFailure();
        return;
    }

    if (::fstat(opened, &info) != 0 || ! S_ISREG(info.st_mode))
    {
        status = juce::Result::fail("not a regular file");
        ::close(opened);
        return;
    }

    fd = opened;
    size = (juce::int64) info.st_size;
}

RegularFileInputStream::~RegularFileInputStream()
{
    if (fd >= 0)
        ::close(fd);
}

int RegularFileInputStream::read(void* destBuffer, int maxBytesToRead)
{
    auto* dest = static_cast<char*>(destBuffer);
    int got = 0;

    // A stream that did not open has failed already.
    while (status.wasOk() && got < maxBytesToRead && position < size)
    {
        // Never asks past the size seen at opening: with a size of 100, a position of 90 and 64
        // bytes wanted, only 10 are asked for.
        const auto wanted = (size_t) juce::jmin((juce::int64) (maxBytesToRead - got), size - position);
        const auto n = ::pread(fd, dest + got, wanted, (off_t) position);

        if (n > 0)
        {
            got += (int) n;
            position += n;
        }
        else if (n == 0)
            status = juce::Result::fail("the file ended at byte " + juce::String(position) + " of " + juce::String(size));
        else if (errno != EINTR)
            status = errnoFailure();
    }

    return got;
}

// Any position at or past the size is accepted; reads then return 0 and isExhausted is true.
bool RegularFileInputStream::setPosition(juce::int64 newPosition)
{
    if (newPosition < 0)
        return false;

    position = newPosition;
    return true;
}
