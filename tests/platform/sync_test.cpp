/*
 * Exercises the recursive lock, the events and the threads of the OS layer with small two-thread
 * scenarios. Results written by a second thread are checked after it has been joined, so the
 * outcome does not depend on scheduling. Waits with a limit are given a VirtualClock.
 */
#include "platform/os/sync.h"

#include <gtest/gtest.h>

#include <atomic>

#include "platform/os/clock.h"
#include "platform/os/thread.h"

namespace {

TEST(RecursiveLock, OwnerEntersAgainOthersWait)
{
    os::RecursiveLock lock;
    lock.Enter();
    lock.Enter();
    std::atomic<int> other{-1};
    os::Thread probe;
    // The probe needs its own thread: the owner would be let in again and prove nothing.
    ASSERT_TRUE(probe.Start([&] { other = lock.TryEnter() ? 1 : 0; }));
    ASSERT_TRUE(probe.Join());
    EXPECT_EQ(other, 0);
    // Two Enter() calls need two Leave() calls; after only one, the taker below would block and
    // Join() would hang.
    lock.Leave();
    lock.Leave();
    os::Thread taker;
    ASSERT_TRUE(taker.Start([&] {
        os::LockGuard guard(lock);
        other = 2;
    }));
    ASSERT_TRUE(taker.Join());
    EXPECT_EQ(other, 2);
}

TEST(Event, ManualResetStaysSetUntilReset)
{
    os::VirtualClock clock;
    os::Event event(true, true);
    EXPECT_TRUE(event.Wait(0, clock));
    EXPECT_TRUE(event.Wait(0, clock));
    event.Reset();
    EXPECT_FALSE(event.Wait(0, clock));
}

TEST(Event, AutoResetReleasesOneWait)
{
    os::VirtualClock clock;
    os::Event event(false, false);
    event.Set();
    EXPECT_TRUE(event.Wait(5, clock));
    EXPECT_FALSE(event.Wait(5, clock));
}

TEST(Event, WakesAWaiterOnAnotherThread)
{
    os::Event event;
    std::atomic<bool> woke{false};
    os::Thread waiter;
    ASSERT_TRUE(waiter.Start([&] { woke = event.Wait(); }));
    // Set() may come before the waiter reaches Wait(); the event stays set until then, so both
    // orders pass.
    event.Set();
    ASSERT_TRUE(waiter.Join());
    EXPECT_TRUE(woke);
}

TEST(Thread, JoinWithLimitReportsARunningThread)
{
    os::VirtualClock clock;
    os::Event release;
    os::Thread thread;
    ASSERT_TRUE(thread.Start([&] { release.Wait(); }));
    EXPECT_FALSE(thread.Start([] {}));  // one body per object
    EXPECT_FALSE(thread.Join(20000, clock));
    EXPECT_TRUE(thread.Running());
    release.Set();
    EXPECT_TRUE(thread.Join());
    EXPECT_FALSE(thread.Running());
    EXPECT_FALSE(thread.Started());
    EXPECT_TRUE(thread.Join());  // nothing left to wait for
}

TEST(Thread, IdsTellThreadsApart)
{
    const uint64_t mine = os::CurrentThreadId();
    // Starts equal to mine, so a body that stored nothing would fail the comparison.
    uint64_t theirs = mine;
    os::Thread thread;
    ASSERT_TRUE(thread.Start([&] { theirs = os::CurrentThreadId(); }));
    ASSERT_TRUE(thread.Join());
    EXPECT_NE(mine, theirs);
    EXPECT_EQ(mine, os::CurrentThreadId());
}

}  // namespace
