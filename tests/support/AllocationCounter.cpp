/*
 * Counts the C heap calls each thread makes while an AllocationCounter lives. The constructor
 * zeroes that thread's counters and turns counting on, the destructor turns it off, and the
 * getters read the counters back. When counting is compiled in, the malloc family below takes the
 * place of glibc's: each function notes the call and then forwards it to glibc's own function, and
 * free counts releases.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

#if KORVELUND_COUNTS_ALLOCATIONS
    #include <malloc.h>
#endif

namespace
{
// Constant-initialised thread-locals need no allocation of their own, so the allocator may touch them.
thread_local bool counting = false;
thread_local std::size_t allocations = 0;
thread_local std::size_t releases = 0;
thread_local const std::function<void()>* checkAtAllocation = nullptr;
thread_local bool checking = false;

#if KORVELUND_COUNTS_ALLOCATIONS
// Returns early outside a counter's life and while the check runs, so the check's own allocations
// are not counted and cannot start the check again.
void noteAllocation() noexcept
{
    if (! counting || checking)
        return;

    ++allocations;

    if (checkAtAllocation != nullptr)
    {
        checking = true;
        (*checkAtAllocation)();
        checking = false;
    }
}
#endif
} // namespace

AllocationCounter::AllocationCounter() noexcept
    : AllocationCounter (std::function<void()>())
{
}

AllocationCounter::AllocationCounter (std::function<void()> checkAtEachAllocation) noexcept
    : check (std::move (checkAtEachAllocation))
{
    // Starting again from zero is why instances must not nest: an inner one would wipe the outer
    // one's counts, and its destructor would stop the outer one's counting.
    allocations = 0;
    releases = 0;
    // Points at the member, so the pointer stays valid until the destructor clears it. An empty
    // function leaves it null, and then no check runs.
    checkAtAllocation = check ? &check : nullptr;
    counting = true;
}

AllocationCounter::~AllocationCounter() noexcept
{
    counting = false;
    checkAtAllocation = nullptr;
}

std::size_t AllocationCounter::getAllocations() const noexcept
{
    return allocations;
}

std::size_t AllocationCounter::getReleases() const noexcept
{
    return releases;
}

#if KORVELUND_COUNTS_ALLOCATIONS
// glibc's own allocator, under the names it exports for allocators that wrap it.
extern "C"
{
    void* __libc_malloc (std::size_t size) noexcept;
    void* __libc_calloc (std::size_t count, std::size_t size) noexcept;
    void* __libc_realloc (void* pointer, std::size_t size) noexcept;
    void __libc_free (void* pointer) noexcept;
    void* __libc_memalign (std::size_t alignment, std::size_t size) noexcept;
    void* __libc_valloc (std::size_t size) noexcept;
    void* __libc_pvalloc (std::size_t size) noexcept;

    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    // Each realloc call counts as one allocation and never as a release, whatever it does with the
    // old block.
    void* realloc (void* pointer, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void free (void* pointer) noexcept
    {
        // Freeing null releases nothing, so it is not counted.
        if (counting && pointer != nullptr)
            ++releases;

        __libc_free (pointer);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();

        // Zero needs its own test, because 0 % 8 and 0 & (0 - 1) are both 0. With 8-byte pointers,
        // 24 passes the multiple test but 24 & 23 = 16, so it is refused. The call has already
        // counted an allocation by then.
        if (alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0 || alignment == 0)
            return EINVAL;

        auto* pointer = __libc_memalign (alignment, size);

        if (pointer == nullptr)
            return ENOMEM;

        *result = pointer;
        return 0;
    }

    void* valloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_valloc (size);
    }

    void* pvalloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_pvalloc (size);
    }
}
#endif
