#pragma once

#include <chrono>
#include <functional>
#include <future>

/** Catches a hang without timing anything that should merely be quick. */
namespace watchdog
{
/** Runs the work on a thread of its own and waits for it for a minute, far longer than any bounded wait the
    work may make, so that only a true hang fails. When the minute passes, the release is called to let the
    hung work go on, so that its thread can end; returns whether the work ended by itself. */
inline bool finishesUnaided (const std::function<void()>& work, const std::function<void()>& release)
{
    auto done = std::async (std::launch::async, work);

    if (done.wait_for (std::chrono::minutes (1)) == std::future_status::ready)
        return true;

    release();
    done.wait();
    return false;
}
} // namespace watchdog
