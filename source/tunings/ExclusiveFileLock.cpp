#include "tunings/ExclusiveFileLock.h"

#include "tunings/FileProblem.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr mode_t ownerOnly = S_IRUSR | S_IWUSR;
constexpr int pollMs = 1;

/** Long enough for every other process polling for the lock to try once. */
constexpr int turnMs = 2 * pollMs;

/** When a lock of this process was last let go. Taking it again at once would win over every other process
    polling for it, time after time: a process that just let go gives them a turn first. */
std::atomic<double> lastLetGoMs { -1.0e9 };

/** What an error in opening the lock file says: about the file when it is there, else about the folder it
    would be made in, or about what stands in its place. */
juce::String problemOpening (const juce::File& lockFile, int error)
{
    if (error == EACCES || error == EPERM)
        return lockFile.existsAsFile() ? FileProblem::cannotBeRead (lockFile) : FileProblem::of (lockFile.getParentDirectory(), error);

    const auto aboutTheFolder = error == ENOENT || error == ENOTDIR || error == EROFS || error == ENOSPC || error == EDQUOT;
    return FileProblem::of (aboutTheFolder ? lockFile.getParentDirectory() : lockFile, error);
}
} // namespace

ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile, int maxWaitMs)
{
    held = open (lockFile);

    if (held.wasOk())
        held = take (lockFile, maxWaitMs);

    if (held.failed())
        close();
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing the only descriptor of this lock releases it.
    if (held.wasOk())
        lastLetGoMs = juce::Time::getMillisecondCounterHiRes();

    close();
}

juce::Result ExclusiveFileLock::open (const juce::File& lockFile)
{
    // Without blocking, so that a named pipe in the lock's place cannot hold this up, and without following a
    // link, so that nothing is created or locked elsewhere.
    descriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, ownerOnly);

    if (descriptor < 0)
        return juce::Result::fail (problemOpening (lockFile, errno));

    struct stat status = {};

    if (::fstat (descriptor, &status) != 0 || ! S_ISREG (status.st_mode))
        return juce::Result::fail (FileProblem::notAPlainFile (lockFile));

    // One left readable by others by an earlier version: whoever can open it can hold it.
    if ((status.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        ::fchmod (descriptor, ownerOnly);

    return juce::Result::ok();
}

juce::Result ExclusiveFileLock::take (const juce::File& lockFile, int maxWaitMs)
{
    // flock, unlike fcntl's record locks, also excludes another descriptor of this same process, and is not
    // dropped when some other descriptor of the file is closed. It has no timeout, so it is asked without
    // waiting until the time is up.
    const auto startedAt = juce::Time::getMillisecondCounterHiRes();
    const auto giveUpAt = startedAt + maxWaitMs;

    if (const auto sinceLetGo = startedAt - lastLetGoMs.load(); sinceLetGo < turnMs)
        juce::Thread::sleep (turnMs - juce::jmax (0, (int) sinceLetGo));

    for (;;)
    {
        if (::flock (descriptor, LOCK_EX | LOCK_NB) == 0)
            return juce::Result::ok();

        const auto error = errno;

        if (error == EINTR)
            continue;

        if (error != EWOULDBLOCK)
            return juce::Result::fail (FileProblem::of (lockFile, error));

        if (juce::Time::getMillisecondCounterHiRes() >= giveUpAt)
            return juce::Result::fail (FileProblem::heldByAnother (lockFile));

        juce::Thread::sleep (pollMs);
    }
}

void ExclusiveFileLock::close()
{
    if (descriptor >= 0)
        ::close (descriptor);

    descriptor = -1;
}
