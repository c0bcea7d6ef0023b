#pragma once
// Recursive lock of the library's shared objects. It carries a name and notes
// slow acquires, so a stuck lock can be told apart from a busy one.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class CNamedLock {
public:
    explicit CNamedLock(const char* name = "", uint32_t waitStepMs = 1000);
    CNamedLock(const CNamedLock&) = delete;
    CNamedLock& operator=(const CNamedLock&) = delete;

    void Acquire(const char* label);
    void Release(const char* label);

    const std::string& Name() const { return name_; }
    // Threads inside or waiting, plus recursive entries.
    uint32_t EntryCount() const { return entryCount_.load(); }
    uint32_t LastAcquireTime() const { return lastAcquireTime_.load(); }

    // Diagnosis points: wait steps that timed out, and acquires that waited over 100 ms.
    uint32_t TimedOutSteps() const { return timedOutSteps_.load(); }
    uint32_t LongWaits() const { return longWaits_.load(); }
    // The text of the last diagnosis point, for a debugger or a test.
    std::string LastDiagnosis() const;

private:
    void NoteDiagnosis(const std::string& text);

    std::string name_;
    uint32_t waitStepMs_;
    std::atomic<uint32_t> lastAcquireTime_{0};
    std::atomic<uint32_t> entryCount_{0};
    std::atomic<std::thread::id> owner_{};
    std::recursive_timed_mutex mutex_;
    std::atomic<uint32_t> timedOutSteps_{0};
    std::atomic<uint32_t> longWaits_{0};
    mutable std::mutex diagnosisMutex_;
    std::string lastDiagnosis_;
};

class CNamedLockGuard {
public:
    CNamedLockGuard(CNamedLock& lock, const char* label);
    ~CNamedLockGuard();
    CNamedLockGuard(const CNamedLockGuard&) = delete;
    CNamedLockGuard& operator=(const CNamedLockGuard&) = delete;

private:
    CNamedLock& lock_;
    char label_[513];
};
