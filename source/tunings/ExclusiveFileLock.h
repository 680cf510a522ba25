#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock on a file, held from construction to destruction, that excludes every other holder of
    a lock on the same file, whether in this process or in another one. Creates the file, for its owner only,
    when it is missing, and leaves it in place. Nothing is held, and getOutcome() says why, when the file is
    anything but a plain file (a link is not followed), cannot be opened or has no locks, or when another
    holder keeps the lock beyond the wait: no step of taking it can block for longer than that. */
class ExclusiveFileLock
{
public:
    /** Far longer than any holder of this program keeps the lock (one read and one write of a small file),
        and short enough that a click whose save is held up answers at once. */
    static constexpr int defaultWaitMs = 2000;

    explicit ExclusiveFileLock (const juce::File& lockFile, int maxWaitMs = defaultWaitMs);
    ~ExclusiveFileLock();

    /** Ok while the lock is held; otherwise failed, with a FileProblem text saying why. */
    const juce::Result& getOutcome() const noexcept { return held; }

private:
    juce::Result open (const juce::File& lockFile);
    juce::Result take (const juce::File& lockFile, int maxWaitMs);
    void close();

    int descriptor = -1;
    juce::Result held = juce::Result::ok();

    JUCE_DECLARE_NON_COPYABLE (ExclusiveFileLock)
};
