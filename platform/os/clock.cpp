/*
 * Supplies the process clock and its three kinds: real time, time moved by hand or by its waiters,
 * and real time sped up. Callers reach the current one through CurrentClock, which reads an atomic
 * pointer and falls back to the system clock when it is null. Each WaitFor runs on the caller's
 * lock and condition variable, while VirtualClock also guards its own time with a separate mutex.
 * That inner mutex is taken after the caller's lock, so code holding it must not go on to take a
 * caller's lock.
 */
#include "platform/os/clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace os {

namespace {

uint64_t SteadyMicroseconds()
{
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count());
}

SystemClock& TheSystemClock()
{
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*> g_current{nullptr};

// A virtual-time waiter rechecks its deadline this often in real time.
constexpr auto kPollSlice = std::chrono::milliseconds(1);

}  // namespace

uint32_t SystemClock::Now()
{
    // The cast drops the high bits, which is what makes the count wrap at 2^32.
    return static_cast<uint32_t>(SteadyMicroseconds() / 1000);
}

void SystemClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool SystemClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint32_t ms, const std::function<bool()>& done)
{
    if (ms == kWaitForever) {
        cv.wait(lock, done);
        return true;
    }
    return cv.wait_for(lock, std::chrono::milliseconds(ms), done);
}

VirtualClock::VirtualClock(uint32_t start, Mode mode) : now_(start), mode_(mode) {}

uint32_t VirtualClock::Now()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return now_;
}

void VirtualClock::Sleep(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms == 0) return;
    if (mode_ == Mode::Auto) {
        now_ += ms;
        changed_.notify_all();
        return;
    }
    // May wrap: 0xFFFFFFF0 + 0x20 gives 0x10, and Reached still sees 32 ms to go.
    const uint32_t deadline = now_ + ms;
    ++waiters_;
    changed_.wait(lock, [&] { return Reached(now_, deadline); });
    --waiters_;
}

bool VirtualClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                           uint32_t ms, const std::function<bool()>& done)
{
    if (done()) return true;
    if (ms == 0) return false;
    if (ms == kWaitForever) {
        cv.wait(lock, done);
        return true;
    }
    // Now() locks mutex_ itself, so it has to be called before the guard below is taken.
    const uint32_t deadline = Now() + ms;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        ++waiters_;
    }
    bool result = false;
    for (;;) {
        // A short real wait lets other threads finish before time moves on.
        if (cv.wait_for(lock, kPollSlice, done)) {
            result = true;
            break;
        }
        // Released at the end of each round, so Advance and Set can move the time during the next
        // real wait.
        std::lock_guard<std::mutex> guard(mutex_);
        // The time may already be past this deadline through another thread; setting it then would
        // turn it back.
        if (mode_ == Mode::Auto && !Reached(now_, deadline)) {
            now_ = deadline;
            changed_.notify_all();
        }
        if (Reached(now_, deadline)) {
            // One last check at the deadline. done() runs here with mutex_ held too, so it must
            // not call into this clock.
            result = done();
            break;
        }
    }
    std::lock_guard<std::mutex> guard(mutex_);
    --waiters_;
    return result;
}

void VirtualClock::Advance(uint32_t ms)
{
    std::lock_guard<std::mutex> guard(mutex_);
    now_ += ms;
    changed_.notify_all();
}

void VirtualClock::Set(uint32_t now)
{
    std::lock_guard<std::mutex> guard(mutex_);
    now_ = now;
    changed_.notify_all();
}

int VirtualClock::Waiters()
{
    std::lock_guard<std::mutex> guard(mutex_);
    return waiters_;
}

// A factor of 0 becomes 1, since the waits divide by it.
ScaledClock::ScaledClock(uint32_t factor)
    : factor_(factor == 0 ? 1 : factor), start_(TheSystemClock().Now()),
      start_us_(SteadyMicroseconds())
{
}

uint32_t ScaledClock::Now()
{
    // Multiplied before dividing, so fractions of a millisecond count: 500 us at factor 10 are 5
    // ms.
    return start_ + static_cast<uint32_t>((SteadyMicroseconds() - start_us_) * factor_ / 1000);
}

void ScaledClock::Sleep(uint32_t ms)
{
    std::this_thread::sleep_for(std::chrono::microseconds(uint64_t{ms} * 1000 / factor_));
}

bool ScaledClock::WaitFor(std::unique_lock<std::mutex>& lock, std::condition_variable& cv,
                          uint32_t ms, const std::function<bool()>& done)
{
    if (ms == kWaitForever) {
        cv.wait(lock, done);
        return true;
    }
    // 10000 ms at factor 100 become 100000 us, a real wait of 100 ms.
    return cv.wait_for(lock, std::chrono::microseconds(uint64_t{ms} * 1000 / factor_), done);
}

Clock& CurrentClock()
{
    // Pairs with the release store in SetCurrentClock: a thread that sees the pointer also sees
    // the clock it points to fully built.
    Clock* clock = g_current.load(std::memory_order_acquire);
    return clock ? *clock : TheSystemClock();
}

void SetCurrentClock(Clock* clock)
{
    g_current.store(clock, std::memory_order_release);
}

ScopedClock::ScopedClock(Clock& clock) : previous_(g_current.load(std::memory_order_acquire))
{
    SetCurrentClock(&clock);
}

ScopedClock::~ScopedClock()
{
    // Scopes must end in reverse order of their start, or an older pointer is put back over a
    // newer one.
    SetCurrentClock(previous_);
}

}  // namespace os
