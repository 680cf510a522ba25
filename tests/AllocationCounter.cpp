#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local ScopedAllocationCounter* activeCounter = nullptr;
} // namespace

ScopedAllocationCounter::ScopedAllocationCounter (std::function<void()> onAllocation)
    : check (std::move (onAllocation))
{
    activeCounter = this;
}

ScopedAllocationCounter::~ScopedAllocationCounter()
{
    activeCounter = nullptr;
}

void ScopedAllocationCounter::noteAllocation()
{
    auto* counter = activeCounter;

    if (counter == nullptr || counter->isChecking)
        return;

    ++counter->count;

    if (counter->check)
    {
        counter->isChecking = true;
        counter->check();
        counter->isChecking = false;
    }
}

// The library's nothrow and array forms forward to these two, and its aligned forms pair with their
// own deletes, so replacing the plain forms sees every ordinary allocation.
void* operator new (std::size_t size)
{
    ScopedAllocationCounter::noteAllocation();

    if (void* memory = std::malloc (size == 0 ? 1 : size))
        return memory;

    throw std::bad_alloc();
}

void operator delete (void* memory) noexcept
{
    std::free (memory);
}

void operator delete (void* memory, std::size_t) noexcept
{
    std::free (memory);
}
