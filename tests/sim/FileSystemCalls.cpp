#include "tests/sim/FileSystemCalls.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <string>

extern "C"
{
int __real_rename(const char* from, const char* to);
int __real_fsync(int fd);
int __real_close(int fd);
ssize_t __real_write(int fd, const void* data, size_t size);
int __real_fchmod(int fd, mode_t mode);
int __real_fchown(int fd, uid_t owner, gid_t group);
}

namespace
{
struct Watch
{
    std::string folder;   // resolved, with a trailing slash
    int renameError = 0, fsyncError = 0, closeError = 0, fchownError = 0;
    std::vector<sim::FileSeen> seen;
};

// Every thread of the test executable calls write and close; those that do while no
// watch is in place only read the flag.
std::atomic<bool> watching { false };
std::mutex mutex;
Watch watch;

bool inWatchedFolder(const std::string& path)
{
    return path.compare(0, watch.folder.size(), watch.folder) == 0
           && path.find('/', watch.folder.size()) == std::string::npos;
}

// The path with its folder resolved, as /proc names an open file: a folder reached
// through a symbolic link is the same folder.
std::string resolved(const std::string& path)
{
    const auto slash = path.rfind('/');
    const auto folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    char real[PATH_MAX];
    if (::realpath(folder.c_str(), real) == nullptr)
        return path;
    return std::string(real) + (slash == std::string::npos ? "/" + path : path.substr(slash));
}

// Only regular files are watched. A signal handler may write while a watch is in place,
// to a pipe, and must reach the real call without a lock or an allocation; fstat takes
// neither.
bool statOfRegularFile(int fd, struct stat& info)
{
    const auto savedErrno = errno;
    const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    errno = savedErrno;
    return regular;
}

std::string pathOf(int fd)
{
    char path[4096];
    const auto length = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), path, sizeof(path) - 1);
    return length > 0 ? std::string(path, (size_t) length) : std::string();
}

// The name of fd's file if it lies in the watched folder, else empty; with the lock held.
std::string watchedName(int fd)
{
    const auto path = pathOf(fd);
    return inWatchedFolder(path) ? path.substr(watch.folder.size()) : std::string();
}

// Notes the group and mode of fd's file as a call that may change them finds it.
void note(int fd, bool writing)
{
    struct stat info {};
    if (! watching.load() || ! statOfRegularFile(fd, info))
        return;

    std::lock_guard<std::mutex> l(mutex);
    const auto name = juce::String(watchedName(fd));
    if (name.isEmpty())
        return;

    const sim::FileSeen::State state { info.st_mode & 07777, info.st_gid };
    auto file = std::find_if(watch.seen.begin(), watch.seen.end(), [&](const auto& s) { return s.name == name; });
    if (file == watch.seen.end())
        file = watch.seen.insert(watch.seen.end(), { name, {}, std::nullopt });
    if (file->atFirstWrite)
        return;
    if (writing)
        file->atFirstWrite = state;
    else
        file->beforeFirstWrite.push_back(state);
}

// The errno a call on fd is to fail with, 0 for none.
int errorFor(int fd, int Watch::*error)
{
    struct stat info {};
    if (! watching.load() || ! statOfRegularFile(fd, info))
        return 0;

    std::lock_guard<std::mutex> l(mutex);
    return watchedName(fd).empty() ? 0 : watch.*error;
}

int failWith(int error)
{
    errno = error;
    return -1;
}
}

extern "C"
{
int __wrap_rename(const char* from, const char* to)
{
    if (watching.load())
    {
        std::lock_guard<std::mutex> l(mutex);
        if (watch.renameError != 0 && (inWatchedFolder(resolved(from)) || inWatchedFolder(resolved(to))))
            return failWith(watch.renameError);
    }
    return __real_rename(from, to);
}

int __wrap_fsync(int fd)
{
    if (const auto error = errorFor(fd, &Watch::fsyncError))
        return failWith(error);
    return __real_fsync(fd);
}

int __wrap_close(int fd)
{
    const auto error = errorFor(fd, &Watch::closeError);
    const auto result = __real_close(fd);
    return error != 0 ? failWith(error) : result;
}

ssize_t __wrap_write(int fd, const void* data, size_t size)
{
    note(fd, true);
    return __real_write(fd, data, size);
}

int __wrap_fchmod(int fd, mode_t mode)
{
    note(fd, false);
    return __real_fchmod(fd, mode);
}

int __wrap_fchown(int fd, uid_t owner, gid_t group)
{
    note(fd, false);
    if (const auto error = errorFor(fd, &Watch::fchownError))
        return failWith(error);
    return __real_fchown(fd, owner, group);
}
}

namespace sim
{
FileCallWatch::FileCallWatch(const juce::File& folder)
{
    std::lock_guard<std::mutex> l(mutex);
    jassert(! watching.load());
    watch = Watch { resolved(folder.getFullPathName().toStdString() + "/"), 0, 0, 0, 0, {} };
    watching = true;
}

FileCallWatch::~FileCallWatch()
{
    std::lock_guard<std::mutex> l(mutex);
    watching = false;
    watch = Watch {};
}

void FileCallWatch::fail(Call call, int error)
{
    std::lock_guard<std::mutex> l(mutex);
    switch (call)
    {
        case Call::rename: watch.renameError = error; break;
        case Call::fsync:  watch.fsyncError = error; break;
        case Call::close:  watch.closeError = error; break;
        case Call::fchown: watch.fchownError = error; break;
    }
}

std::vector<FileSeen> FileCallWatch::filesSeen() const
{
    std::lock_guard<std::mutex> l(mutex);
    return watch.seen;
}
}
