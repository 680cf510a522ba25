#pragma once

#include <sys/resource.h>

#include <csignal>
#include <cstddef>

/** Makes every write that would take a file beyond the given size come up short, as on a full disk,
    for its lifetime. The signal the kernel sends for such writes is ignored meanwhile. */
class ScopedFileSizeLimit
{
public:
    explicit ScopedFileSizeLimit (std::size_t maximumBytes);
    ~ScopedFileSizeLimit();

private:
    rlimit previousLimit {};
    void (*previousHandler) (int) = SIG_DFL;

    ScopedFileSizeLimit (const ScopedFileSizeLimit&) = delete;
    ScopedFileSizeLimit& operator= (const ScopedFileSizeLimit&) = delete;
};
