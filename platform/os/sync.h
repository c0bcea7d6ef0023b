#pragma once
// Critical sections and events in the shape the game and the service library use.

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/os/clock.h"

namespace os {

// A recursive lock (a critical section): the owning thread may enter again.
// Also usable with std::lock_guard / std::unique_lock.
class RecursiveLock {
public:
    RecursiveLock() = default;
    RecursiveLock(const RecursiveLock&) = delete;
    RecursiveLock& operator=(const RecursiveLock&) = delete;

    void Enter() { mutex_.lock(); }
    bool TryEnter() { return mutex_.try_lock(); }
    void Leave() { mutex_.unlock(); }

    void lock() { Enter(); }
    bool try_lock() { return TryEnter(); }
    void unlock() { Leave(); }

private:
    std::recursive_mutex mutex_;
};

class LockGuard {
public:
    explicit LockGuard(RecursiveLock& lock) : lock_(lock) { lock_.Enter(); }
    ~LockGuard() { lock_.Leave(); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    RecursiveLock& lock_;
};

// A signalled/unsignalled flag to wait on. A manual-reset event stays set
// until Reset; an auto-reset event releases one waiter and clears itself.
// Timed waits run on the process clock (or a given one).
class Event {
public:
    explicit Event(bool manual_reset = true, bool initially_set = false)
        : manual_reset_(manual_reset), set_(initially_set) {}
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet();
    // True when the event was set within `ms` (kWaitForever: no limit).
    bool Wait(uint32_t ms = kWaitForever);
    bool Wait(uint32_t ms, Clock& clock);

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    bool manual_reset_;
    bool set_;
};

}  // namespace os
