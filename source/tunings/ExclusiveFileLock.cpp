#include "tunings/ExclusiveFileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

ExclusiveFileLock::ExclusiveFileLock (const juce::File& lockFile)
    : descriptor (::open (lockFile.getFullPathName().toRawUTF8(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644))
{
    // flock, unlike fcntl's record locks, also excludes another descriptor of this same process, and is not
    // dropped when some other descriptor of the file is closed.
    while (descriptor >= 0 && ::flock (descriptor, LOCK_EX) != 0)
    {
        if (errno != EINTR)
        {
            ::close (descriptor);
            descriptor = -1;
        }
    }
}

ExclusiveFileLock::~ExclusiveFileLock()
{
    // Closing the only descriptor of this lock releases it.
    if (descriptor >= 0)
        ::close (descriptor);
}
