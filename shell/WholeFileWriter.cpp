#include "shell/WholeFileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace
{
// A name of its own rather than one made from the target's: a target whose name is
// close to the longest the folder holds leaves no room for anything added to it.
int createTemporaryFileIn(const juce::File& folder, juce::File& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = folder.getChildFile("." + juce::String::toHexString(juce::Random::getSystemRandom().nextInt())
                                                   .paddedLeft('0', 8) + ".tmp");
        // The mode a file the program makes has always had, less the umask.
        const int fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

// A write that a full disk or a size limit cuts short returns less than it was given;
// only the next one says why, by failing.
bool writeAll(int fd, const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const char*>(bytes.getData());
    size_t done = 0;

    while (done < bytes.getSize())
    {
        const auto n = ::write(fd, data + done, bytes.getSize() - done);

        if (n > 0)
            done += (size_t) n;
        else if (n == 0 || errno != EINTR)
            return false;
    }

    return true;
}

// A private file stays private, a shared one shared.
bool takePermissionsOf(int fd, const juce::File& target)
{
    struct stat existing;

    if (::stat(target.getFullPathName().toRawUTF8(), &existing) != 0)
        return errno == ENOENT;

    return ! S_ISREG(existing.st_mode) || ::fchmod(fd, existing.st_mode & 0777) == 0;
}
}

bool writeWholeFile(const juce::File& target, const juce::MemoryBlock& bytes)
{
    juce::File temporary;
    const int fd = createTemporaryFileIn(target.getParentDirectory(), temporary);

    if (fd < 0)
        return false;

    // fsync, so that a crash after the rename cannot leave an empty file in the target's place.
    bool written = writeAll(fd, bytes) && takePermissionsOf(fd, target) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;

    // One rename within one folder takes the target's place at once or not at all. Where
    // it is refused, nothing else is tried: deleting the target and copying over it
    // could leave it lost to a disk too full to hold the copy.
    if (written && ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink(temporary.getFullPathName().toRawUTF8());
    return false;
}
