#pragma once

#include "tests/sim/PatchStore.h"

#include <juce_core/juce_core.h>

#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

// Folders and files the tests make and remove again.
namespace support
{
// A folder of its own under the temporary folder, removed with its contents;
// the working directory, which dump-all moves, is put back as it was.
struct ScratchFolder
{
    ScratchFolder()
    {
        folder.createDirectory();
    }

    ~ScratchFolder()
    {
        previousDirectory.setAsCurrentWorkingDirectory();
        folder.deleteRecursively();
    }

    juce::File operator/(const juce::String& name) const { return folder.getChildFile(name); }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
            names.add(f.getFileName());
        names.sort(false);
        return names;
    }

    const juce::File previousDirectory = juce::File::getCurrentWorkingDirectory();
    // Named uniquely: tests run in parallel processes.
    const juce::File folder = juce::File::getSpecialLocation(juce::File::tempDirectory)
                                  .getChildFile("obrix-test-" + juce::Uuid().toString());
};

// Takes away the write permission of a folder for the scope. Root writes
// through permission bits, so meanwhile this thread checks file access as an
// unprivileged user (a no-op for one already).
struct ReadOnlyFolder
{
    explicit ReadOnlyFolder(const juce::File& f) : folder(f)
    {
        folder.setReadOnly(true);
        previousFsuid = setfsuid(65534);
    }

    ~ReadOnlyFolder()
    {
        setfsuid((uid_t) previousFsuid);
        folder.setReadOnly(false);
    }

    juce::File folder;
    int previousFsuid = 0;
};

// Makes and replaces files for the scope as a user who is not root and is in no group
// but its own would, in a folder that everyone may write to. Only on this thread, as
// the file system user is a thread's own; only for root, who may take another's part.
struct AnotherUser
{
    static constexpr uid_t user = 65534;
    static constexpr gid_t group = 65534;

    explicit AnotherUser(const juce::File& f) : folder(f)
    {
        struct stat info {};
        ::stat(folder.getFullPathName().toRawUTF8(), &info);
        previousMode = info.st_mode & 07777;
        ::chmod(folder.getFullPathName().toRawUTF8(), 0777);
        previousFsgid = setfsgid(group);
        previousFsuid = setfsuid(user);
    }

    ~AnotherUser()
    {
        setfsuid((uid_t) previousFsuid);
        setfsgid((gid_t) previousFsgid);
        ::chmod(folder.getFullPathName().toRawUTF8(), previousMode);
    }

    juce::File folder;
    mode_t previousMode = 0;
    int previousFsuid = 0, previousFsgid = 0;
};

inline sim::Bytes fileBytes(const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData(block);
    return sim::bytesOf(block);
}

// Also writes an empty file, which replaceWithData would delete instead.
inline void writeFile(const juce::File& file, const sim::Bytes& bytes)
{
    file.deleteFile();
    file.create();
    file.appendData(bytes.data(), bytes.size());
}

// Sets the file's size without opening it: cut short, as a file that shrinks under a
// stream that opened it, or longer with a hole, a large file that costs no disk.
inline bool resizeFile(const juce::File& file, std::int64_t size)
{
    return ::truncate(file.getFullPathName().toRawUTF8(), (off_t) size) == 0;
}

// A file of the given name, alone in a scratch folder of its own.
struct TempFile
{
    explicit TempFile(const std::string& name = "firmware.hex") : file(scratch / name) {}

    std::string path() const { return file.getFullPathName().toStdString(); }
    void write(const std::string& text) const { writeFile(file, sim::Bytes(text.begin(), text.end())); }
    void write(const sim::Bytes& bytes) const { writeFile(file, bytes); }

    ScratchFolder scratch;
    juce::File file;
};
}
