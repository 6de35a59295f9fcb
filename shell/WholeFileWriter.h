#pragma once

#include <juce_core/juce_core.h>

// Writes the bytes as the whole file, in place of one of that name. They go to a
// temporary file beside it first, which has the group and permissions of the file
// it replaces before its first byte and takes that file's place in one rename once
// every byte is down; otherwise it is deleted and the file that was there stays as
// it was. Where the file cannot be given the group of the one it replaces, it is in the
// user's group, and that group has the bits that others have: 0640 becomes 0600.
// False when the file could not be written.
bool writeWholeFile(const juce::File& target, const juce::MemoryBlock& bytes);
