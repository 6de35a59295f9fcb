#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

#include <optional>
#include <vector>

// Stands in for the file calls the program makes when it replaces a file: the test
// executable is linked with --wrap for rename, fsync, close, write, fchmod and fchown,
// so that every call to them from the program (and from JUCE) lands here first. With no
// watch in place, each goes straight on to the real call. A watch fails the calls it is
// told to for files in one folder only, as a disk or a file system that refuses them
// would, and notes the group and mode of each regular file there as the calls find them.
namespace sim
{
struct FileSeen
{
    struct State
    {
        mode_t mode;   // permission bits
        gid_t group;
    };

    juce::String name;
    // As each fchmod or fchown before the first write found it, then as the first write
    // found it. Nothing else changes a file's mode or group between its opening and the
    // first of these, so the first state is the one it was created with.
    std::vector<State> beforeFirstWrite;
    std::optional<State> atFirstWrite;
};

class FileCallWatch
{
public:
    explicit FileCallWatch(const juce::File& folder);
    ~FileCallWatch();

    FileCallWatch(const FileCallWatch&) = delete;
    FileCallWatch& operator=(const FileCallWatch&) = delete;

    enum class Call { rename, fsync, close, fchown };

    // The call fails with this errno from now on for a file in the folder; 0 lets it
    // through. A refused close has still closed the descriptor, as on Linux; a refused
    // fchown has changed nothing.
    void fail(Call call, int error);

    // Every file in the folder that a write, fchmod or fchown reached, in order.
    std::vector<FileSeen> filesSeen() const;
};
}
