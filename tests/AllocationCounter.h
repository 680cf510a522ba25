#pragma once

#include <functional>

/** Counts the heap allocations made through operator new on the calling thread while it lives, and
    can run a check at each of them (the check's own allocations are not counted). The test
    executable replaces the global operator new for this. One counter per thread at a time. */
class ScopedAllocationCounter
{
public:
    explicit ScopedAllocationCounter (std::function<void()> onAllocation = {});
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    int getCount() const noexcept { return count; }

    /** Called by the replaced operator new. */
    static void noteAllocation();

private:
    std::function<void()> check;
    int count = 0;
    bool isChecking = false;
};
