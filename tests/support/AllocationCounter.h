#pragma once

#include <cstddef>
#include <functional>

// Sanitizers interpose malloc themselves, so the counting allocator is compiled out under them.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define KORVELUND_COUNTS_ALLOCATIONS 0
#elif defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
        #define KORVELUND_COUNTS_ALLOCATIONS 0
    #endif
#endif

#ifndef KORVELUND_COUNTS_ALLOCATIONS
    #if defined(__linux__) && defined(__GLIBC__)
        #define KORVELUND_COUNTS_ALLOCATIONS 1
    #else
        #define KORVELUND_COUNTS_ALLOCATIONS 0
    #endif
#endif

/** Counts the heap allocations and releases the calling thread makes while an instance lives.
    Counting happens at the C allocator (malloc and its relatives), which operator new and JUCE's
    HeapBlock both end in. Instances must not nest.

    An optional check runs at each counted allocation (its own allocations are not counted), which
    lets a test look at the program's state at the moment it allocates. */
class AllocationCounter
{
public:
    static constexpr bool isAvailable = KORVELUND_COUNTS_ALLOCATIONS != 0;

    AllocationCounter() noexcept;
    explicit AllocationCounter (std::function<void()> checkAtEachAllocation) noexcept;
    ~AllocationCounter() noexcept;

    std::size_t getAllocations() const noexcept;
    std::size_t getReleases() const noexcept;

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

private:
    std::function<void()> check;
};
