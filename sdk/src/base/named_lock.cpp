/*
 * Wraps a recursive timed mutex with bookkeeping that shows who holds it and how long threads wait
 * for it. Acquire counts itself in, waits in steps and notes a diagnosis for each step that times
 * out; Release counts out and then unlocks. The guard pairs the two for one scope. The diagnosis
 * text has its own mutex because threads that do not hold the main lock yet write it.
 */
#include "sdk/src/base/named_lock.h"

#include <chrono>
#include <cstdio>
#include <cstring>

#include "platform/os/clock.h"

namespace {

constexpr uint32_t kLongWaitMs = 100;
constexpr size_t kWaitLabelChars = 127;

// What a thread is waiting for, kept where a debugger can find it.
struct WaitRecord {
    uint32_t since;
    char label[kWaitLabelChars + 1];
};

thread_local WaitRecord* t_waitRecord = nullptr;

} // namespace

CNamedLock::CNamedLock(const char* name, uint32_t waitStepMs)
    : name_(name ? name : ""), waitStepMs_(waitStepMs ? waitStepMs : 1)
{
}

void CNamedLock::Acquire(const char* label)
{
    entryCount_.fetch_add(1);
    const std::thread::id self = std::this_thread::get_id();
    const std::thread::id owner = owner_.load();
    WaitRecord record{};
    // A wait is timed only when another thread shows as owner; a recursive entry by the holder
    // leaves the record unregistered.
    if (owner != std::thread::id() && owner != self) {
        record.since = os::TickCount();
        std::snprintf(record.label, sizeof record.label, "%s", label ? label : "");
        t_waitRecord = &record;
    }
    while (!mutex_.try_lock_for(std::chrono::milliseconds(waitStepMs_))) {
        timedOutSteps_.fetch_add(1);
        char text[256];
        std::snprintf(text, sizeof text, "lock %s: %s still waiting", name_.c_str(), label ? label : "");
        NoteDiagnosis(text);
    }
    if (t_waitRecord == &record) {
        const uint32_t waited = os::Elapsed(record.since, os::TickCount());
        t_waitRecord = nullptr;
        if (waited > kLongWaitMs) {
            longWaits_.fetch_add(1);
            char text[256];
            std::snprintf(text, sizeof text, "lock %s: %s waited %u ms", name_.c_str(), record.label, waited);
            NoteDiagnosis(text);
        }
    }
    owner_.store(self);
    lastAcquireTime_.store(os::TickCount());
}

void CNamedLock::Release(const char*)
{
    // fetch_sub gives the count before the subtraction, so 1 means no one else is inside or
    // waiting. The owner is cleared before the unlock, as a clear after it could wipe out the id
    // of the next holder.
    if (entryCount_.fetch_sub(1) == 1) owner_.store(std::thread::id());
    mutex_.unlock();
}

std::string CNamedLock::LastDiagnosis() const
{
    std::lock_guard<std::mutex> hold(diagnosisMutex_);
    return lastDiagnosis_;
}

void CNamedLock::NoteDiagnosis(const std::string& text)
{
    std::lock_guard<std::mutex> hold(diagnosisMutex_);
    lastDiagnosis_ = text;
}

CNamedLockGuard::CNamedLockGuard(CNamedLock& lock, const char* label) : lock_(lock)
{
    std::snprintf(label_, sizeof label_, "%s", label ? label : "");
    lock_.Acquire(label_);
}

CNamedLockGuard::~CNamedLockGuard() { lock_.Release(label_); }
