/*
 * Checks the clocks behind timed waits, mostly with a virtual clock whose time moves only when the
 * test says so. An auto-mode clock is moved by the Sleep or timed wait itself, while a manual one
 * blocks the caller until Advance reaches its deadline. The threaded tests therefore spin on
 * Waiters() before they advance or signal, so that the other thread is already blocked by then.
 */
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/os/sync.h"
#include "platform/os/thread.h"

namespace {

// This is 0x100 ticks short of 2^32, so advancing by 0x100 brings the counter to exactly 0.
constexpr uint32_t kNearWrap = 0xFFFFFF00u;

TEST(VirtualClock, TimeArithmeticHoldsAcrossTheWrap)
{
    os::VirtualClock clock(kNearWrap, os::VirtualClock::Mode::Manual);
    const uint32_t start = clock.Now();
    // 0xFFFFFF00 + 0x180 wraps to 0x80, so a plain comparison would call the deadline passed at
    // once.
    const uint32_t deadline = start + 0x180;  // lies past 2^32
    EXPECT_LT(deadline, start);
    clock.Advance(0x17F);
    EXPECT_FALSE(os::Reached(clock.Now(), deadline));
    clock.Advance(1);
    EXPECT_EQ(clock.Now(), 0x80u);
    EXPECT_TRUE(os::Reached(clock.Now(), deadline));
    EXPECT_EQ(os::Elapsed(start, clock.Now()), 0x180u);
}

TEST(VirtualClock, AutoModeSleepMovesTime)
{
    os::VirtualClock clock(kNearWrap);
    clock.Sleep(0x200);
    EXPECT_EQ(clock.Now(), 0x100u);
    clock.Sleep(0);
    EXPECT_EQ(clock.Now(), 0x100u);
}

TEST(VirtualClock, ManualSleepEndsOnlyWhenTimeReachesItsDeadline)
{
    os::VirtualClock clock(kNearWrap, os::VirtualClock::Mode::Manual);
    std::atomic<bool> woke{false};
    std::thread sleeper([&] {
        clock.Sleep(0x200);
        woke = true;
    });
    while (clock.Waiters() == 0) std::this_thread::yield();
    clock.Advance(0x1FF);
    // A real pause gives a sleeper that woke one tick early time to set the flag.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(woke);
    EXPECT_EQ(clock.Waiters(), 1);
    clock.Advance(1);
    sleeper.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.Now(), 0x100u);
}

TEST(VirtualClock, TimedEventWaitRunsOnVirtualTime)
{
    os::VirtualClock clock(kNearWrap);
    os::Event event;
    // Ten virtual seconds pass without ten real ones.
    EXPECT_FALSE(event.Wait(10000, clock));
    // The sum wraps in unsigned arithmetic, to 0x2610.
    EXPECT_EQ(clock.Now(), kNearWrap + 10000u);
    // An event set beforehand ends the wait without using any virtual time.
    event.Set();
    EXPECT_TRUE(event.Wait(10000, clock));
    EXPECT_EQ(clock.Now(), kNearWrap + 10000u);
}

TEST(VirtualClock, ManualTimedWaitEndsWhenAdvancedOrSignalled)
{
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::Event timeout_event;
    os::Event signalled_event;
    // -1 marks a wait that has not returned, as distinct from 0 for a time-out.
    std::atomic<int> timed_out{-1};
    std::atomic<int> signalled{-1};
    std::thread a([&] { timed_out = timeout_event.Wait(1000, clock) ? 1 : 0; });
    std::thread b([&] { signalled = signalled_event.Wait(1000, clock) ? 1 : 0; });
    while (clock.Waiters() < 2) std::this_thread::yield();
    // Time stands still here, so b can only be released by its event.
    signalled_event.Set();
    b.join();
    EXPECT_EQ(signalled, 1);
    clock.Advance(1000);
    a.join();
    EXPECT_EQ(timed_out, 0);
}

TEST(ProcessClock, ScopedClockReplacesAndRestores)
{
    os::Clock* before = &os::CurrentClock();
    {
        os::VirtualClock clock(kNearWrap);
        // Declared after the clock, so it is destroyed first and the old clock is back before this
        // one dies.
        os::ScopedClock scope(clock);
        EXPECT_EQ(os::TickCount(), kNearWrap);
        os::Sleep(0x100);
        EXPECT_EQ(os::TickCount(), 0u);
    }
    EXPECT_EQ(&os::CurrentClock(), before);
}

TEST(ScaledClock, TimeoutPassesFaster)
{
    os::ScaledClock clock(100);
    os::Event event;
    const uint32_t start = clock.Now();
    EXPECT_FALSE(event.Wait(1000, clock));
    EXPECT_GE(os::Elapsed(start, clock.Now()), 1000u);
}

TEST(SystemClock, MovesForward)
{
    os::SystemClock clock;
    const uint32_t start = clock.Now();
    clock.Sleep(2);
    EXPECT_GE(os::Elapsed(start, clock.Now()), 1u);
}

}  // namespace
