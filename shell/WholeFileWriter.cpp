#include "shell/WholeFileWriter.h"

bool writeWholeFile(const juce::File& target, const juce::MemoryBlock& bytes)
{
    // Beside the target, so that taking its place is a rename within one file system.
    // Its destructor deletes it unless it has taken the target's place.
    const juce::TemporaryFile temporary(target, juce::TemporaryFile::useHiddenFile);
    const auto file = temporary.getFile();

    {
        juce::FileOutputStream out(file);

        if (out.failedToOpen() || (! bytes.isEmpty() && ! out.write(bytes.getData(), bytes.getSize())))
            return false;

        // A small write waits in the stream's buffer, and its destructor would write
        // it without telling anyone whether it went down. flush() also syncs the file,
        // so that a crash after the rename cannot leave it empty in the target's place.
        out.flush();

        // A write that a full disk or a size limit cuts short is no error to the
        // stream: only the size tells.
        if (out.getStatus().failed() || file.getSize() != (juce::int64) bytes.getSize())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}
