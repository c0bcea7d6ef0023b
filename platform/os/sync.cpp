/*
 * Implements events as a flag under a mutex, with the waiting left to a Clock so that tests can
 * control time-outs.
 */
#include "platform/os/sync.h"

namespace os {

void Event::Set()
{
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = true;
    if (manual_reset_)
        cv_.notify_all();
    else
        cv_.notify_one();
}

void Event::Reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    set_ = false;
}

bool Event::IsSet()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return set_;
}

bool Event::Wait(uint32_t ms)
{
    return Wait(ms, CurrentClock());
}

bool Event::Wait(uint32_t ms, Clock& clock)
{
    std::unique_lock<std::mutex> lock(mutex_);
    const bool signalled = clock.WaitFor(lock, cv_, ms, [this] { return set_; });
    // Cleared with the lock still held, so one Set lets a single waiter through.
    if (signalled && !manual_reset_) set_ = false;
    return signalled;
}

}  // namespace os
