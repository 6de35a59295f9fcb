#pragma once

#include <juce_core/juce_core.h>

// Writes the bytes as the whole file, in place of one of that name. They go to a
// temporary file beside it first, which takes the file's place in one rename once
// every byte is down, with the permissions of the file it replaces; otherwise it is
// deleted and the file that was there stays as it was. False when the file could
// not be written.
bool writeWholeFile(const juce::File& target, const juce::MemoryBlock& bytes);
