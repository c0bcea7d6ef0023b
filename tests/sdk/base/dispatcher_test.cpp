/*
 * Tests the path of an event from Post to the target's OnEvent. Post hands over ownership of a
 * record, and the pool delivers the records one at a time, in posting order, from a thread of its
 * own. The targets defined here note what reaches them, through atomics or under a mutex, because
 * the test thread looks at it while deliveries may still run. Tests therefore wait for a condition
 * before they check, and take a local target out of the pool before it goes out of scope.
 */
#include "sdk/src/base/dispatcher_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sdk/wait_until.h"

namespace {

TEST(EventRecord, ValuesTextsAndBlob)
{
    CEventRecord record(kEventGameChat, 3, 4);
    EXPECT_EQ(record.Code(), 107u);
    EXPECT_EQ(record.Value(1), 3u);
    EXPECT_EQ(record.Value(2), 4u);
    EXPECT_EQ(record.Value(3), 0u) << "values not given are 0";
    // Values are numbered from 1 to 4; 0 and 5 lie outside and read as 0 instead of reaching past
    // the array.
    EXPECT_EQ(record.Value(0), 0u);
    EXPECT_EQ(record.Value(5), 0u);
    EXPECT_STREQ(record.Text(2), "");

    const std::string longText(400, 'a');
    record.SetText(2, longText.c_str());
    // kTextChars includes the terminator, so one character less of the 400 remains.
    EXPECT_EQ(std::strlen(record.Text(2)), CEventRecord::kTextChars - 1) << "cut, terminated";
    // There is no text at position 4: setting it does nothing, and reading it gives an empty text,
    // not null.
    record.SetText(4, "nowhere");
    EXPECT_STREQ(record.Text(4), "");

    uint8_t bytes[] = {1, 2, 3};
    record.SetBlob(bytes, 3);
    bytes[0] = 9;
    EXPECT_EQ(record.Blob()[0], 1) << "a private copy";
    record.SetBlob(bytes, 0);
    EXPECT_EQ(record.BlobLength(), 3u) << "an empty blob sets nothing";
    const uint8_t second[] = {7};
    record.SetBlob(second, 1);
    EXPECT_EQ(record.BlobLength(), 1u);
    EXPECT_EQ(record.Blob()[0], 7);
}

// Notes what it gets, checks that deliveries never overlap and come from one thread.
class RecordingTarget : public CEventTarget {
public:
    void OnEvent(const CEventRecord& record) override
    {
        // fetch_add returns the count before the call, so anything but 0 means that another
        // delivery is still inside. It is counted before the lock is taken, since the lock would
        // make the two take turns and hide the overlap.
        if (inside.fetch_add(1) != 0) overlapped = true;
        {
            std::lock_guard<std::mutex> hold(mutex);
            // A default thread id stands for no thread, so the first delivery sets the one that
            // later deliveries are compared with.
            if (thread == std::thread::id()) thread = std::this_thread::get_id();
            if (thread != std::this_thread::get_id()) otherThread = true;
            values.push_back(record.Value(1));
            texts.emplace_back(record.Text(2));
        }
        inside.fetch_sub(1);
        // Counted last, so whoever sees the new count also finds the value and text already
        // stored.
        delivered.fetch_add(1);
    }

    std::atomic<int> inside{0};
    std::atomic<size_t> delivered{0};
    std::atomic<bool> overlapped{false};
    bool otherThread = false;
    std::mutex mutex;
    std::thread::id thread;
    std::vector<uint32_t> values;
    std::vector<std::string> texts;
};

class Dispatcher : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pool.Start()); }

    void Post(uint32_t value, const char* text = "")
    {
        auto record = std::make_unique<CEventRecord>(kEventGameChat, value);
        record->SetText(2, text);
        pool.Post(std::move(record));
    }

    bool WaitDelivered(RecordingTarget& target, size_t count)
    {
        return WaitUntil([&] { return target.delivered.load() >= count; }, 20000);
    }

    CDispatcherPool pool;
};

TEST_F(Dispatcher, TenThousandEventsFromThreeProducersArriveInPostingOrder)
{
    constexpr uint32_t kEvents = 10000;
    RecordingTarget target;
    pool.ChangeTarget(&target);
    // The ticket is drawn with the post, so ticket order is posting order.
    std::mutex postOrder;
    uint32_t ticket = 0;
    std::atomic<bool> go{false};
    // The producers spin until go is set, so that they post at the same time and not one after the
    // other.
    auto produce = [&](uint32_t count) {
        while (!go.load()) std::this_thread::yield();
        for (uint32_t n = 0; n < count; ++n) {
            std::lock_guard<std::mutex> hold(postOrder);
            Post(ticket++);
        }
    };
    std::thread a(produce, 3334), b(produce, 3333), c(produce, 3333);
    go = true;
    a.join();
    b.join();
    c.join();
    ASSERT_TRUE(WaitDelivered(target, kEvents));
    // The pool belongs to the fixture and outlives the local target, so the target has to be
    // removed first.
    pool.ChangeTarget(nullptr);

    std::lock_guard<std::mutex> hold(target.mutex);
    ASSERT_EQ(target.values.size(), kEvents);
    // 3334 + 3333 + 3333 tickets number the posts from 0 to 9999, so in posting order the value at
    // n is n itself.
    for (uint32_t n = 0; n < kEvents; ++n) ASSERT_EQ(target.values[n], n) << "at " << n;
    EXPECT_FALSE(target.overlapped.load());
    EXPECT_FALSE(target.otherThread);
    EXPECT_NE(target.thread, std::this_thread::get_id());
}

TEST_F(Dispatcher, EventsWithoutATargetGoNowhereAndAreFreed)
{
    for (uint32_t n = 0; n < 50; ++n) Post(n, "lost");
    // The queue must run empty while there is no target; records still waiting would otherwise
    // reach the target set next, and 99 would not be its only value.
    ASSERT_TRUE(WaitUntil([&] { return pool.QueuedRecords() == 0; }, 5000));
    RecordingTarget target;
    pool.ChangeTarget(&target);
    Post(99, "kept");
    ASSERT_TRUE(WaitDelivered(target, 1));
    pool.ChangeTarget(nullptr);
    std::lock_guard<std::mutex> hold(target.mutex);
    ASSERT_EQ(target.values, std::vector<uint32_t>{99});
    EXPECT_EQ(target.texts[0], "kept");
}

// Holds its first delivery until told to go on.
class SlowTarget : public CEventTarget {
public:
    void OnEvent(const CEventRecord&) override
    {
        std::unique_lock<std::mutex> hold(mutex);
        entered = true;
        changed.notify_all();
        // Waiting gives the mutex back, so the test can see entered and the other thread can set
        // release. The limit of ten seconds keeps a failing test from hanging.
        changed.wait_for(hold, std::chrono::seconds(10), [&] { return release; });
        finished = true;
    }

    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool release = false;
    std::atomic<bool> finished{false};
};

TEST_F(Dispatcher, RemovingTheTargetWaitsForTheDeliveryInProgress)
{
    SlowTarget slow;
    pool.ChangeTarget(&slow);
    Post(1);
    {
        std::unique_lock<std::mutex> hold(slow.mutex);
        // The delivery must have begun before the target is removed, or there would be nothing to
        // wait for.
        ASSERT_TRUE(slow.changed.wait_for(hold, std::chrono::seconds(10), [&] { return slow.entered; }));
    }
    std::thread releaser([&] {
        // The pause gives ChangeTarget below time to start waiting before the delivery is
        // released.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::lock_guard<std::mutex> hold(slow.mutex);
        slow.release = true;
        slow.changed.notify_all();
    });
    pool.ChangeTarget(nullptr);
    // finished is set only after the wait inside OnEvent ends, so seeing it here means that
    // ChangeTarget did not return early.
    EXPECT_TRUE(slow.finished.load()) << "returned while the old target was still being called";
    releaser.join();
}

TEST_F(Dispatcher, EventsPostedDuringAChangeReachTheNewTarget)
{
    RecordingTarget first, second;
    pool.ChangeTarget(&first);
    Post(1);
    ASSERT_TRUE(WaitDelivered(first, 1));
    // Between Enter and Leave no delivery runs, so events 2 and 3 stay queued until the second
    // target is in place. The first target keeps its single event.
    pool.Job().Enter();
    Post(2);
    Post(3);
    pool.Job().SetTarget(&second);
    pool.Job().Leave();
    ASSERT_TRUE(WaitDelivered(second, 2));
    pool.ChangeTarget(nullptr);
    EXPECT_EQ(first.delivered.load(), 1u);
    std::lock_guard<std::mutex> hold(second.mutex);
    EXPECT_EQ(second.values, (std::vector<uint32_t>{2, 3}));
}

// Removes itself from inside a delivery, as an application may from its sink.
class SelfRemovingTarget : public CEventTarget {
public:
    explicit SelfRemovingTarget(CDispatcherPool& pool) : pool_(pool) {}
    void OnEvent(const CEventRecord&) override
    {
        calls.fetch_add(1);
        // This runs on the delivering thread. Waiting here for the delivery in progress, as a
        // removal from another thread does, would mean waiting for itself forever.
        pool_.ChangeTarget(nullptr);
    }
    std::atomic<int> calls{0};

private:
    CDispatcherPool& pool_;
};

TEST_F(Dispatcher, TargetMayRemoveItselfFromItsOwnEvent)
{
    SelfRemovingTarget target(pool);
    pool.ChangeTarget(&target);
    Post(1);
    Post(2);
    // Event 1 removes the target, so event 2 is taken from the queue and dropped.
    ASSERT_TRUE(WaitUntil([&] { return pool.QueuedRecords() == 0 && target.calls.load() == 1; }, 5000));
    // The queue can be empty while its last record is still being handled; the pause gives a wrong
    // second call time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(target.calls.load(), 1);
    EXPECT_EQ(pool.Job().Target(), nullptr);
}

TEST_F(Dispatcher, StopDeliversWhatWasPostedAndDropsLaterPosts)
{
    RecordingTarget target;
    pool.ChangeTarget(&target);
    for (uint32_t n = 0; n < 200; ++n) Post(n);
    pool.Stop();
    // Checked without waiting: Stop may return only when all 200 queued events have been
    // delivered.
    EXPECT_EQ(target.delivered.load(), 200u);
    Post(500);
    EXPECT_EQ(target.delivered.load(), 200u);
}

} // namespace
