#include "TemporaryHome.h"
#include "tunings/ExclusiveFileLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

TEST (ExclusiveFileLock, ExcludesAnotherHolderUntilItLetsGo)
{
    const TemporaryHome home;
    const auto lockFile = home.getFolder().getChildFile ("settings.lock");
    auto first = std::make_unique<ExclusiveFileLock> (lockFile);
    ASSERT_TRUE (first->getOutcome().wasOk());

    // Not waited for at all: the answer comes at once.
    EXPECT_EQ (ExclusiveFileLock (lockFile, 0).getOutcome().getErrorMessage(), "another program holds ~/settings.lock");

    first.reset();
    EXPECT_TRUE (ExclusiveFileLock (lockFile, 0).getOutcome().wasOk());
}

TEST (ExclusiveFileLock, TakesTheLockWhenItsHolderLetsGoWithinTheWait)
{
    const TemporaryHome home;
    const auto lockFile = home.getFolder().getChildFile ("settings.lock");
    auto holder = std::make_unique<ExclusiveFileLock> (lockFile);
    std::atomic<bool> waiting { false };

    std::thread letGo ([&]
                       {
                           while (! waiting)
                               std::this_thread::yield();

                           holder.reset(); });

    // A wait far longer than the holder keeps the lock: only a lock that is never taken fails.
    waiting = true;
    const ExclusiveFileLock waiter (lockFile, 120000);
    letGo.join();

    EXPECT_TRUE (waiter.getOutcome().wasOk()) << waiter.getOutcome().getErrorMessage();
}
