/*
 * Lowers the soft file-size limit for the object's lifetime and ignores SIGXFSZ, so oversized
 * writes fail instead of ending the process.
 */
#include "ScopedFileSizeLimit.h"

ScopedFileSizeLimit::ScopedFileSizeLimit (std::size_t maximumBytes)
{
    previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    ::getrlimit (RLIMIT_FSIZE, &previousLimit);

    auto limit = previousLimit;
    limit.rlim_cur = static_cast<rlim_t> (maximumBytes);
    ::setrlimit (RLIMIT_FSIZE, &limit);
}

ScopedFileSizeLimit::~ScopedFileSizeLimit()
{
    ::setrlimit (RLIMIT_FSIZE, &previousLimit);
    std::signal (SIGXFSZ, previousHandler);
}
