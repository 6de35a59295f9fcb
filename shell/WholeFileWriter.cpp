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
int createTemporaryFileIn(const juce::File& folder, mode_t mode, juce::File& temporary)
{
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        temporary = folder.getChildFile("." + juce::String::toHexString(juce::Random::getSystemRandom().nextInt())
                                                   .paddedLeft('0', 8) + ".tmp");
        const int fd = ::open(temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);

        if (fd >= 0 || errno != EEXIST)
            return fd;
    }

    return -1;
}

// A private file stays private, a shared one shared. The group comes first, while the
// file is still the owner's alone: bits for the group given while the file is still in
// the user's own group would open it to that group. Where the file cannot be given that
// group, for whatever reason (not a group the user may give, one a user namespace does not
// map, a file system that refuses), it keeps the user's group, and that group gets no more
// than others have: the old group's bits were meant for other people.
bool takeGroupAndPermissionsOf(int fd, const struct stat& replaced)
{
    auto mode = replaced.st_mode & 0777;

    if (::fchown(fd, (uid_t) -1, replaced.st_gid) != 0)
        mode = (mode & ~(mode_t) 070) | ((mode & 07) << 3);

    return ::fchmod(fd, mode) == 0;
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
}

bool writeWholeFile(const juce::File& target, const juce::MemoryBlock& bytes)
{
    struct stat existing;
    const bool exists = ::stat(target.getFullPathName().toRawUTF8(), &existing) == 0;

    if (! exists && errno != ENOENT)
        return false;

    // Access is checked when a file is opened, and a descriptor opened then reads
    // whatever is written later, so the temporary file is never more open than the
    // file it replaces, from its creation on. A new file has the mode a file the
    // program makes has always had, less the umask.
    const bool replacesRegularFile = exists && S_ISREG(existing.st_mode);
    juce::File temporary;
    const int fd = createTemporaryFileIn(target.getParentDirectory(), replacesRegularFile ? 0600 : 0644, temporary);

    if (fd < 0)
        return false;

    // fsync, so that a crash after the rename cannot leave an empty file in the target's place.
    bool written = (! replacesRegularFile || takeGroupAndPermissionsOf(fd, existing))
                   && writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;

    // One rename within one folder takes the target's place at once or not at all. Where
    // it is refused, nothing else is tried: deleting the target and copying over it
    // could leave it lost to a disk too full to hold the copy.
    if (written && ::rename(temporary.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return true;

    ::unlink(temporary.getFullPathName().toRawUTF8());
    return false;
}
