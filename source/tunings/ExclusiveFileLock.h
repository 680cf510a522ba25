#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock on a file, held from construction to destruction, that excludes every other holder of
    a lock on the same file, whether in this process or in another one. Waits for the lock; creates the file
    when it is missing and leaves it in place. Where the file cannot be opened or its file system has no
    locks, nothing is held and the holder goes ahead unguarded. */
class ExclusiveFileLock
{
public:
    explicit ExclusiveFileLock (const juce::File& lockFile);
    ~ExclusiveFileLock();

private:
    int descriptor = -1;

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
};
