#pragma once
// Millisecond time as a wrapping 32-bit count, like the Windows tick count.
// Everything that waits or sleeps goes through a Clock, so tests can swap in
// a virtual one and run minutes of waiting in no real time.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace os {

constexpr uint32_t kWaitForever = 0xFFFFFFFFu;

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; wraps at 2^32.
    virtual uint32_t Now() = 0;
    virtual void Sleep(uint32_t ms) = 0;
    // With `lock` held on the mutex `cv` belongs to: waits until done() holds
    // or `ms` of this clock's time have passed (kWaitForever: no limit).
    // Returns done(). `done` is only called with the lock held.
    virtual bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                         uint32_t ms, const std::function<bool()>& done) = 0;
};

// Wrap-safe time arithmetic: valid while the span is below 2^31 ms (24 days).
inline uint32_t Elapsed(uint32_t since, uint32_t now) { return now - since; }
inline bool Reached(uint32_t now, uint32_t deadline)
{
    return static_cast<int32_t>(now - deadline) >= 0;
}

// The real steady clock.
class SystemClock final : public Clock {
public:
    uint32_t Now() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& done) override;
};

// Time that moves only when told to. In manual mode Sleep and WaitFor block
// until Advance carries the time past their deadline; in auto mode a sleeper
// or a timed-out waiter moves the time forward itself, so a single-threaded
// loop runs at full speed and stays deterministic.
class VirtualClock final : public Clock {
public:
    enum class Mode { Manual, Auto };
    explicit VirtualClock(uint32_t start = 0, Mode mode = Mode::Auto);

    uint32_t Now() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& done) override;

    void Advance(uint32_t ms);
    void Set(uint32_t now);
    Mode mode() const { return mode_; }
    // Threads blocked in Sleep or WaitFor right now (manual mode).
    int Waiters();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    uint32_t now_;
    Mode mode_;
    int waiters_ = 0;
};

// Real time run faster by a factor: a test of a 10 s timeout takes 10 s / factor.
class ScaledClock final : public Clock {
public:
    explicit ScaledClock(uint32_t factor);
    uint32_t Now() override;
    void Sleep(uint32_t ms) override;
    bool WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, uint32_t ms,
                 const std::function<bool()>& done) override;

private:
    uint32_t factor_;
    uint32_t start_;
    uint64_t start_us_;
};

// The process clock: the system clock unless a test installed another.
Clock& CurrentClock();
// Null restores the system clock. The clock must outlive its use.
void SetCurrentClock(Clock* clock);

// GetTickCount and Sleep of the process clock.
inline uint32_t TickCount() { return CurrentClock().Now(); }
inline void Sleep(uint32_t ms) { CurrentClock().Sleep(ms); }

// Installs a clock for one scope and restores the previous one after it.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

}  // namespace os
