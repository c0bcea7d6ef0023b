/*
 * Exercises a lock, a worker thread and a thread pool with real threads and checks what they
 * report afterwards. Handlers and jobs block on promises or events, so a test can freeze them at a
 * known point, read the counters and then let them go. In several worker and pool tests time comes
 * from a clock handed in: a scaled clock shortens long limits, and a manual one moves when the
 * test advances it. What a stuck thread still touches is kept alive until it has finished, and
 * WaitUntil polls where another thread has to catch up.
 */
#include "sdk/src/base/named_lock.h"
#include "sdk/src/base/thread_pool.h"
#include "sdk/src/base/worker_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "tests/sdk/wait_until.h"

namespace {

TEST(NamedLock, RecursiveEntriesMustAllBeLeftBeforeAnotherThreadGetsIn)
{
    CNamedLock lock("test");
    lock.Acquire("outer");
    lock.Acquire("inner");
    EXPECT_EQ(lock.EntryCount(), 2u);

    std::atomic<bool> entered{false};
    std::thread other([&] {
        lock.Acquire("other");
        entered = true;
        lock.Release("other");
    });
    lock.Release("inner");
    // Gives the other thread time to reach Acquire, where a lock freed by the first Release would
    // let it in.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(entered.load()) << "one release of two must keep the lock";
    lock.Release("outer");
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(lock.EntryCount(), 0u);
}

TEST(NamedLock, SlowAcquireIsNotedWithItsLabel)
{
    CNamedLock lock("slow", 20);
    std::promise<void> held;
    std::promise<void> letGo;
    // The holder signals from inside the lock and keeps it until letGo is set, so the length of
    // the waiter's wait is in the test's hands.
    std::thread holder([&] {
        CNamedLockGuard guard(lock, "holder");
        held.set_value();
        letGo.get_future().wait();
    });
    // The waiter may start only once the lock is taken; if it got the lock first, nothing would
    // time out.
    held.get_future().wait();
    std::thread waiter([&] { CNamedLockGuard guard(lock, "waiter label"); });
    // The waiter may start late on a busy machine: hold on until it is seen
    // waiting, then long enough that its wait counts as long.
    EXPECT_TRUE(WaitUntil([&] { return lock.TimedOutSteps() >= 1; }, 60000));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    letGo.set_value();
    waiter.join();
    holder.join();
    // One wait can time out in several steps, so the steps have a lower bound, while the waiter's
    // single Acquire counts as exactly one long wait.
    EXPECT_GE(lock.TimedOutSteps(), 1u);
    EXPECT_EQ(lock.LongWaits(), 1u);
    EXPECT_NE(lock.LastDiagnosis().find("waiter label"), std::string::npos) << lock.LastDiagnosis();
    EXPECT_EQ(lock.EntryCount(), 0u);
}

// Records what the thread sees; can be made to hang in a handler.
class RecordingThread : public CWorkerThread {
public:
    // Held by shared_ptr from both the test and the thread object, because the tests read these
    // counters after the thread object has been destroyed.
    struct Shared {
        std::mutex mutex;
        std::vector<std::pair<int32_t, std::string>> handled;
        std::atomic<int> starts{0}, stops{0}, idles{0};
        std::atomic<bool> destroyed{false};
        std::atomic<bool> hanging{false};
        os::Event release{true, false};
    };

    // Idle timeout and result posting are set here, before a test calls Start. With posting on,
    // the value HandleRequest returns can be fetched through TakeResult.
    RecordingThread(std::shared_ptr<Shared> shared, os::Clock* clock, uint32_t idleMs)
        : CWorkerThread(clock), shared_(std::move(shared))
    {
        SetIdleTimeout(idleMs);
        SetPostResults(true);
    }
    // The members are still alive while this body runs, so the flag can be set through shared_;
    // the test's own pointer keeps it readable later.
    ~RecordingThread() override { shared_->destroyed = true; }

    void OnStart() override { ++shared_->starts; }
    void OnStop() override { ++shared_->stops; }
    void OnIdle() override { ++shared_->idles; }
    uint32_t HandleRequest(const Request& r) override
    {
        // Kind 99 hangs until release is set. The hanging flag goes up first, so a test can tell
        // that the handler is really inside before it calls Stop.
        if (r.kind == 99) {
            shared_->hanging = true;
            shared_->release.Wait();
        }
        // Taken after the wait, so a hanging handler does not hold the mutex.
        std::lock_guard<std::mutex> hold(shared_->mutex);
        shared_->handled.emplace_back(r.kind, std::string(r.data.begin(), r.data.end()));
        return r.value * 2;
    }

private:
    std::shared_ptr<Shared> shared_;
};

TEST(WorkerThread, HandlesRequestsInOrderAndPostsResults)
{
    auto shared = std::make_shared<RecordingThread::Shared>();
    // A plain pointer, because CWorkerThread::Destroy ends the object's life, and after a stuck
    // handler that happens later than the call.
    auto* t = new RecordingThread(shared, nullptr, os::kWaitForever);
    ASSERT_TRUE(t->Start());
    std::string data = "abc";
    for (int i = 1; i <= 5; ++i) {
        ASSERT_EQ(t->PostRequest(i, 10u * i, static_cast<uint32_t>(data.size()), data.data()), 1);
        // Request 1 is posted with "abc", then the buffer becomes "bbc" for request 2 and "cbc"
        // for request 3. If the queue kept the pointer, earlier requests could show later letters.
        data[0] = static_cast<char>('a' + i); // the queue holds its own copy
    }
    // A request without data is valid and reaches the handler as an empty range.
    ASSERT_EQ(t->PostRequest(6, 0, 0, nullptr), 1);
    std::vector<CWorkerThread::Result> results;
    ASSERT_TRUE(WaitUntil([&] {
        while (auto r = t->TakeResult()) results.push_back(*r);
        return results.size() == 6;
    }));
    // Six results mean six handlers have returned, so handled is read here without its mutex. For
    // i = 0 the kind is 1, the value was 10, the result is 20 and the text is "abc".
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(results[i].kind, i + 1);
        EXPECT_EQ(results[i].result, 20u * (i + 1));
        EXPECT_EQ(shared->handled[i].second, std::string(1, static_cast<char>('a' + i)) + "bc");
    }
    EXPECT_EQ(shared->handled[5].second, "");
    EXPECT_FALSE(t->TakeResult().has_value());
    CWorkerThread::Destroy(t);
    EXPECT_TRUE(shared->destroyed);
    EXPECT_EQ(shared->starts, 1);
    EXPECT_EQ(shared->stops, 1);
}

TEST(WorkerThread, IdleStepRunsOnEveryTimeout)
{
    // At 1000 times speed the idle timeout of 10000 ms passes in about 10 ms.
    os::ScaledClock fast(1000);
    auto shared = std::make_shared<RecordingThread::Shared>();
    auto* t = new RecordingThread(shared, &fast, 10000);
    ASSERT_TRUE(t->Start());
    EXPECT_TRUE(WaitUntil([&] { return shared->idles >= 3; }));
    CWorkerThread::Destroy(t);
}

TEST(WorkerThread, StuckHandlerDoesNotHoldUpStop)
{
    os::ScaledClock fast(200); // the 20 s limit passes in 100 ms
    auto shared = std::make_shared<RecordingThread::Shared>();
    auto* t = new RecordingThread(shared, &fast, os::kWaitForever);
    ASSERT_TRUE(t->Start());
    t->PostRequest(99, 0, 0, nullptr);
    // Without this wait Stop could arrive before the request was taken up, and no handler would be
    // stuck.
    ASSERT_TRUE(WaitUntil([&] { return shared->hanging.load(); }));
    t->Stop();
    EXPECT_TRUE(t->Abandoned());
    // The handler is still running, so Destroy must leave the object in place; it goes away after
    // release lets the handler return.
    CWorkerThread::Destroy(t);
    EXPECT_FALSE(shared->destroyed) << "a running thread keeps its object";
    shared->release.Set();
    EXPECT_TRUE(WaitUntil([&] { return shared->destroyed.load(); }));
    EXPECT_EQ(shared->stops, 1);
}

// Jobs that note their argument, optionally holding until released.
class NotingHandler : public CJobHandler {
public:
    void Run(void* argument) override
    {
        // Waits before taking the mutex, so Count() can be polled while jobs are held, and several
        // held jobs can wait side by side.
        if (hold) release.Wait();
        std::lock_guard<std::mutex> guard(mutex);
        order.push_back(reinterpret_cast<uintptr_t>(argument));
        threads.insert(std::this_thread::get_id());
    }
    size_t Count()
    {
        std::lock_guard<std::mutex> guard(mutex);
        return order.size();
    }

    std::atomic<bool> hold{false};
    os::Event release{true, false};
    std::mutex mutex;
    // Tests read this directly once Count() has reached the full number of jobs, when no job is
    // left to add to it.
    std::vector<uintptr_t> order;
    std::set<std::thread::id> threads;
};

// Packs a job number into the pointer argument; Run turns it back into a number and does not
// dereference it.
void* Arg(uintptr_t n) { return reinterpret_cast<void*>(n); }

TEST(ThreadPool, GrowsByTwoPerCheckToTheMaximumAndShrinksBackWhenIdle)
{
    // Time moves only here, so every load check is one step of the test.
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    // Declared before the pool, so it is destroyed after it and outlives the workers that call
    // into it.
    NotingHandler handler;
    handler.hold = true;
    CThreadPool pool(&clock);
    ASSERT_TRUE(pool.Start(10, 20));
    // 30 jobs against a maximum of 20 workers keep some waiting through the whole growth: 20 wait
    // at the start and 10 are still waiting at the maximum.
    for (uintptr_t i = 0; i < 30; ++i) pool.Queue(Arg(i), &handler);
    // One waiter on the clock means the manager has begun its wait, so the next Advance will end
    // it.
    ASSERT_TRUE(WaitUntil([&] { return pool.BusyWorkers() == 10 && clock.Waiters() == 1; }));

    uint32_t checks = 0;
    // Lets one check run and waits until the manager waits again.
    auto nextCheck = [&](uint32_t workers, uint32_t busy) {
        clock.Advance(5000);
        ++checks;
        // All four conditions are needed: the check has been counted, the manager waits again, the
        // worker count has changed and the new workers have picked up their jobs. Returning
        // earlier would let the next Advance overlap with this step.
        return WaitUntil([&] {
            return pool.LoadChecks() == checks && clock.Waiters() == 1 && pool.WorkerCount() == workers &&
                   pool.BusyWorkers() == busy;
        });
    };
    // Five checks take the pool from 10 workers through 12, 14, 16 and 18 to 20.
    for (uint32_t expected = 12; expected <= 20; expected += 2)
        ASSERT_TRUE(nextCheck(expected, expected)) << "expected " << expected << ", have " << pool.WorkerCount();
    ASSERT_TRUE(nextCheck(20, 20)) << "never above the maximum";

    // One Set frees the jobs being held and those still queued.
    handler.release.Set();
    // A job is counted inside Run, before its worker stops being busy, so both are awaited before
    // the shrinking steps begin.
    ASSERT_TRUE(WaitUntil([&] { return handler.Count() == 30 && pool.BusyWorkers() == 0; }));
    for (uint32_t expected = 18; expected >= 10; expected -= 2)
        ASSERT_TRUE(nextCheck(expected, 0)) << "expected " << expected << ", have " << pool.WorkerCount();
    ASSERT_TRUE(nextCheck(10, 0)) << "never below the minimum";
    pool.Stop();
    EXPECT_EQ(pool.AbandonedThreads(), 0u);
}

TEST(ThreadPool, PoolWithoutMinimumGrowsWhenJobsWait)
{
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    NotingHandler handler;
    CThreadPool pool(&clock);
    ASSERT_TRUE(pool.Start(0, 3));
    EXPECT_EQ(pool.WorkerCount(), 0u);
    pool.Queue(Arg(7), &handler);
    ASSERT_TRUE(WaitUntil([&] { return clock.Waiters() == 1; }));
    // With no workers the job stays queued until this first check, which adds two workers, within
    // the maximum of three.
    clock.Advance(5000);
    ASSERT_TRUE(WaitUntil([&] { return handler.Count() == 1; }));
    EXPECT_EQ(pool.WorkerCount(), 2u);
    pool.Stop();
}

TEST(ThreadPool, PausedPoolRunsNothingUntilResumedThenEverything)
{
    struct Case { uint32_t minimum, maximum; };
    for (const Case c : {Case{0, 0}, Case{2, 4}}) {
        // At 50 times speed the 200 ms sleep below is 10 s of pool time, two checks of 5 s.
        os::ScaledClock fast(50);
        NotingHandler handler;
        CThreadPool pool(&fast);
        ASSERT_TRUE(pool.Start(c.minimum, c.maximum));
        pool.Pause();
        for (uintptr_t i = 0; i < 20; ++i) pool.Queue(Arg(i), &handler);
        std::this_thread::sleep_for(std::chrono::milliseconds(200)); // two manager checks
        EXPECT_EQ(handler.Count(), 0u) << "max " << c.maximum;
        EXPECT_EQ(pool.QueuedJobs(), 20u);
        pool.Resume();
        ASSERT_TRUE(WaitUntil([&] { return handler.Count() == 20; })) << "max " << c.maximum;
        // A pool without workers runs the jobs in queue order. With up to four workers the order
        // is open, so 20 runs with 20 different arguments show that each job ran exactly once.
        if (c.maximum == 0) {
            for (uintptr_t i = 0; i < 20; ++i) EXPECT_EQ(handler.order[i], i);
        } else {
            EXPECT_EQ(std::set<uintptr_t>(handler.order.begin(), handler.order.end()).size(), 20u);
        }
        pool.Stop();
    }
}

TEST(ThreadPool, WithoutWorkersJobsRunInQueueOrderOnOneThread)
{
    NotingHandler handler;
    CThreadPool pool;
    ASSERT_TRUE(pool.Start(0, 0));
    std::mutex queueing;
    std::vector<uintptr_t> expected;
    std::vector<std::thread> producers;
    for (uintptr_t p = 0; p < 4; ++p) {
        producers.emplace_back([&, p] {
            for (uintptr_t i = 0; i < 500; ++i) {
                // Held over both the Queue call and the push_back, so expected records the very
                // order in which the pool received the jobs from the four producers.
                std::lock_guard<std::mutex> hold(queueing);
                // The producer number counts in thousands and i stays below 500, so no two jobs
                // share a number: producer 3 uses 3000 to 3499.
                pool.Queue(Arg(p * 1000 + i), &handler);
                expected.push_back(p * 1000 + i);
            }
        });
    }
    for (auto& t : producers) t.join();
    ASSERT_TRUE(WaitUntil([&] { return handler.Count() == 2000; }));
    EXPECT_EQ(handler.order, expected);
    EXPECT_EQ(handler.threads.size(), 1u);
    EXPECT_EQ(pool.WorkerCount(), 0u);
    pool.Stop();
}

TEST(ThreadPool, StuckJobDoesNotHoldUpStop)
{
    for (uint32_t maximum : {0u, 3u}) {
        // The clock and the handler outlive the left thread, which may still be returning
        // from the job and reading the clock.
        static std::vector<std::unique_ptr<os::ScaledClock>> keptClocks;
        // The vectors hold pointers, so the clock and handler of the first round stay where they
        // are when the second round adds its own.
        keptClocks.push_back(std::make_unique<os::ScaledClock>(100)); // the 10 s limit passes in 100 ms
        os::ScaledClock& fast = *keptClocks.back();
        static std::vector<std::unique_ptr<NotingHandler>> kept;
        kept.push_back(std::make_unique<NotingHandler>());
        NotingHandler* handler = kept.back().get();
        handler->hold = true;
        {
            CThreadPool pool(&fast);
            // Runs once without workers as Start(0, 0) and once with one worker as Start(1, 3).
            ASSERT_TRUE(pool.Start(maximum ? 1 : 0, maximum));
            pool.Queue(Arg(1), handler);
            // A pool without workers shows no busy worker to wait for, so there the sleep below is
            // what gives the job time to start.
            ASSERT_TRUE(WaitUntil([&] { return maximum == 0 || pool.BusyWorkers() == 1; }));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pool.Stop();
            EXPECT_EQ(pool.AbandonedThreads(), 1u) << "max " << maximum;
        }
        // The pool is already gone here; the thread left behind must still finish its job.
        handler->release.Set();
        EXPECT_TRUE(WaitUntil([&] { return handler->Count() == 1; }));
    }
}

} // namespace
