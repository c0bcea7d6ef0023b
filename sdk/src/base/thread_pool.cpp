/*
 * Runs queued jobs on worker threads that a manager thread feeds, grows and shrinks, or on the
 * manager itself when the maximum is 0. Queue appends a job and wakes the manager, which hands
 * jobs to idle workers; a worker that finishes reports idle and wakes the manager again. One mutex
 * guards the queue, the flags and the worker records, and it is let go while a handler runs or a
 * thread is joined. The threads share ownership of the state, so one that outlives Stop still
 * finds its mutex and queue. Start comes before Queue, since jobs queued earlier are dropped.
 */
#include "sdk/src/base/thread_pool.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/os/message.h"
#include "platform/os/thread.h"
#include "sdk/src/base/debug_log.h"

namespace {

constexpr uint32_t kManagerWaitMs = 5000;
// Matters while jobs keep waking the manager; a wait that times out leads to a load check whatever
// this interval says.
constexpr uint32_t kCheckIntervalMs = 5001;
constexpr uint32_t kBusyWarningMs = 3000;
constexpr uint32_t kWorkerStopLimitMs = 5000;
constexpr uint32_t kGrowStep = 2;

enum WorkerState { kNew = 0, kIdle = 1, kBusy = 2 };

struct Job {
    void* argument;
    CJobHandler* handler;
    uint32_t queued;
};

// Apart from the thread handle, the fields are guarded by the pool's mutex. `work` is set when a
// job is handed over and cleared after it has run, so it also covers the time before the worker
// wakes up and turns busy.
struct Worker {
    os::Thread thread;
    std::condition_variable wake;
    bool work = false;
    bool stop = false;
    int state = kNew;
    uint32_t changed = 0;
    std::optional<Job> job;
};

void NoteAbandonedPoolThread()
{
    static std::atomic<bool> said{false};
    // exchange returns the old value, so even when two threads get here together just one of them
    // prints.
    if (!said.exchange(true))
        os::DebugOutput("A pool thread did not stop within its limit; it is left running\n");
}

} // namespace

struct CThreadPool::State {
    os::Clock* clock = nullptr;
    std::mutex mutex;
    std::condition_variable managerWake;
    std::deque<Job> jobs;
    bool started = false;
    bool paused = false;
    // Tells the manager that jobs may be waiting. Pause and Stop clear it, and so does the manager
    // once the queue is empty.
    bool jobEvent = false;
    bool stop = false;
    uint32_t minimum = 0;
    uint32_t maximum = 0;
    uint32_t stopLimitMs = CThreadPool::kDefaultStopLimitMs;
    std::vector<std::shared_ptr<Worker>> workers;
    os::Thread manager;
    std::atomic<uint32_t> abandoned{0};
    std::atomic<uint32_t> loadChecks{0};
};

namespace {

using State = CThreadPool::State;

void WorkerMain(const std::shared_ptr<State>& s, const std::shared_ptr<Worker>& w)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    for (;;) {
        w->state = kIdle;
        w->changed = s->clock->Now();
        // The manager waits for an idle worker as well as for jobs, so without this wake-up queued
        // jobs could sit until its wait times out.
        s->managerWake.notify_all();
        s->clock->WaitFor(lock, w->wake, os::kWaitForever, [&] { return w->stop || w->work; });
        // Stop is looked at before work, so a job handed over but not yet begun is dropped when
        // the pool stops.
        if (w->stop) break;
        w->state = kBusy;
        w->changed = s->clock->Now();
        Job job = *w->job;
        w->job.reset();
        // The job runs without the lock, so its handler may call Queue and other workers can go
        // on.
        lock.unlock();
        const uint32_t began = s->clock->Now();
        job.handler->Run(job.argument);
        DebugLogPrintf(TraceLevel::Diagnosis, "Dispatched Function took %d ticks\n",
                       static_cast<int>(os::Elapsed(began, s->clock->Now())));
        lock.lock();
        // Cleared under the same hold of the lock that sets the state back to idle, so the manager
        // sees both change together.
        w->work = false;
    }
}

// With the pool's lock held.
void AddWorker(const std::shared_ptr<State>& s)
{
    auto w = std::make_shared<Worker>();
    w->changed = s->clock->Now();
    s->workers.push_back(w);
    // The lock is still held, so the last entry is this worker and pop_back removes the one that
    // could not start.
    if (!w->thread.Start([s, w] { WorkerMain(s, w); })) s->workers.pop_back();
}

bool HasIdleWorker(const State& s)
{
    for (const auto& w : s.workers)
        if (w->state == kIdle && !w->work) return true;
    return false;
}

void AssignJobs(State& s)
{
    for (const auto& w : s.workers) {
        if (s.jobs.empty()) return;
        // A worker that has been given a job still shows as idle until it wakes, hence the second
        // test. Jobs beyond the free workers stay queued in order.
        if (w->state != kIdle || w->work) continue;
        w->job = s.jobs.front();
        s.jobs.pop_front();
        w->work = true;
        w->wake.notify_all();
    }
}

void RunJobsInOrder(State& s, std::unique_lock<std::mutex>& lock)
{
    // The flags are tested again for each job because the lock was free in between: a Pause or
    // Stop during a job takes effect before the next one. Jobs queued meanwhile are picked up by
    // this same loop.
    while (!s.jobs.empty() && !s.stop && !s.paused) {
        Job job = s.jobs.front();
        s.jobs.pop_front();
        lock.unlock();
        job.handler->Run(job.argument);
        lock.lock();
    }
}

// Takes out the first worker unless it is busy; the lock is let go while it ends.
void RetireFirstWorker(State& s, std::unique_lock<std::mutex>& lock)
{
    // Just the front worker is considered; if it is busy, no one is retired by this call even when
    // later workers are idle.
    if (s.workers.empty() || s.workers.front()->state == kBusy) return;
    std::shared_ptr<Worker> w = s.workers.front();
    s.workers.erase(s.workers.begin());
    w->stop = true;
    w->wake.notify_all();
    // The worker needs this lock to see its stop flag, so joining while holding it would only run
    // into the limit.
    lock.unlock();
    if (!w->thread.Join(kWorkerStopLimitMs, *s.clock)) {
        w->thread.Detach();
        s.abandoned.fetch_add(1);
        NoteAbandonedPoolThread();
    }
    lock.lock();
}

void CheckLoad(const std::shared_ptr<State>& s, std::unique_lock<std::mutex>& lock)
{
    const uint32_t now = s->clock->Now();
    uint32_t busy = 0;
    for (const auto& w : s->workers) {
        if (w->state != kBusy) continue;
        ++busy;
        const uint32_t forMs = os::Elapsed(w->changed, now);
        // Only a warning: the worker is not touched, and it is reported again at later checks for
        // as long as the same job runs.
        if (forMs > kBusyWarningMs) {
            DebugLogPrintf(TraceLevel::Diagnosis,
                           "Workerthread %08X possible Deadlock! Thread signaled Busy for %d Ticks already!\n",
                           static_cast<unsigned>(reinterpret_cast<uintptr_t>(w.get())), static_cast<int>(forMs));
        }
    }
    const uint32_t count = static_cast<uint32_t>(s->workers.size());
    // An empty pool (minimum 0) counts as fully loaded while jobs wait, so it can start growing.
    const double load = count ? static_cast<double>(busy) / count : (s->jobs.empty() ? 0.0 : 1.0);
    // With 4 of 4 workers busy the load is 1.0 and the target is 6, or the maximum if that is
    // lower. With 4 of 5 it is exactly 0.8 and the count stays.
    if (load > 0.8) {
        const uint32_t target = std::min(count + kGrowStep, s->maximum);
        for (uint32_t n = count; n < target; ++n) AddWorker(s);
    } else if (load < 0.2) {
        // With 5 idle workers and a minimum of 2 the floor is 3, so up to two are retired. The
        // test on count keeps the unsigned subtraction from wrapping below zero.
        const uint32_t floor = std::max(s->minimum, count > kGrowStep ? count - kGrowStep : 0);
        // `stop` is tested each time round, as RetireFirstWorker lets the lock go.
        for (uint32_t n = count; n > floor && !s->stop; --n) RetireFirstWorker(*s, lock);
    }
    s->loadChecks.fetch_add(1);
}

void ManagerMain(const std::shared_ptr<State>& s)
{
    std::unique_lock<std::mutex> lock(s->mutex);
    uint32_t lastCheck = s->clock->Now();
    for (;;) {
        // Jobs that no worker can take yet do not keep the manager spinning.
        const bool signalled = s->clock->WaitFor(lock, s->managerWake, kManagerWaitMs, [&] {
            return s->stop || (s->jobEvent && (s->maximum == 0 || HasIdleWorker(*s)));
        });
        if (s->stop) break;
        if (signalled) {
            if (s->maximum == 0)
                RunJobsInOrder(*s, lock);
            else
                AssignJobs(*s);
            // While jobs remain the flag stays set, so the next wait ends as soon as a worker is
            // idle.
            if (s->jobs.empty()) s->jobEvent = false;
            if (s->stop) break;
            // A busy pool would seldom time out, so the load is also checked here once the
            // interval has passed. A pool without workers has nothing to size and goes straight
            // back to waiting.
            if (s->maximum == 0 || os::Elapsed(lastCheck, s->clock->Now()) < kCheckIntervalMs) continue;
        } else if (s->maximum == 0) {
            continue;
        }
        lastCheck = s->clock->Now();
        CheckLoad(s, lock);
        if (s->stop) break;
    }
}

} // namespace

CThreadPool::CThreadPool(os::Clock* clock) : state_(std::make_shared<State>())
{
    state_->clock = clock ? clock : &os::CurrentClock();
}

CThreadPool::~CThreadPool() { Stop(); }

bool CThreadPool::Start(uint32_t minimum, uint32_t maximum)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    State& s = *state_;
    if (s.started) return false;
    s.started = true;
    s.stop = false;
    s.paused = false;
    s.jobEvent = false;
    s.maximum = maximum;
    // A minimum above the maximum is lowered to it: Start(4, 2) begins with 2 workers. The new
    // threads block on the mutex until Start returns, so they find the settings complete.
    s.minimum = std::min(minimum, maximum);
    for (uint32_t n = 0; n < s.minimum; ++n) AddWorker(state_);
    std::shared_ptr<State> shared = state_;
    if (!s.manager.Start([shared] { ManagerMain(shared); })) return false;
    return true;
}

void CThreadPool::Queue(void* argument, CJobHandler* handler)
{
    // The pool stores bare pointers and frees neither, so handler and argument must live until the
    // job has run. A job dropped here, or cleared by Stop, is not reported to its handler.
    if (!handler) return;
    std::lock_guard<std::mutex> hold(state_->mutex);
    State& s = *state_;
    if (!s.started || s.stop) return;
    s.jobs.push_back(Job{argument, handler, s.clock->Now()});
    // While paused the job is kept without a signal; Resume raises it later.
    if (!s.paused) {
        s.jobEvent = true;
        s.managerWake.notify_all();
    }
}

void CThreadPool::Pause()
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    // Holds back queued jobs only; those already handed to a worker still run.
    state_->paused = true;
    state_->jobEvent = false;
}

void CThreadPool::Resume()
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    State& s = *state_;
    if (s.stop) return;
    s.paused = false;
    if (!s.jobs.empty()) {
        s.jobEvent = true;
        s.managerWake.notify_all();
    }
}

void CThreadPool::Stop()
{
    State& s = *state_;
    std::vector<std::shared_ptr<Worker>> workers;
    {
        std::lock_guard<std::mutex> hold(s.mutex);
        // A second call returns at once, even while the first is still waiting for the threads.
        if (!s.started || s.stop) return;
        s.stop = true;
        s.paused = true;
        s.jobEvent = false;
        s.managerWake.notify_all();
        for (const auto& w : s.workers) {
            w->stop = true;
            w->wake.notify_all();
        }
        // Joining goes through a copy without the lock, because the threads need the lock to leave
        // their loops.
        workers = s.workers;
    }
    const uint32_t began = s.clock->Now();
    // All joins share one time budget: with a limit of 10000 ms and 4000 spent on the manager, the
    // workers have 6000 left between them. Once it is used up the result is 0 instead of a wrapped
    // difference.
    auto remaining = [&] {
        const uint32_t spent = os::Elapsed(began, s.clock->Now());
        return spent >= s.stopLimitMs ? 0u : s.stopLimitMs - spent;
    };
    auto finish = [&](os::Thread& thread) {
        if (thread.Started() && !thread.Join(remaining(), *s.clock)) {
            thread.Detach();
            s.abandoned.fetch_add(1);
            NoteAbandonedPoolThread();
        }
    };
    finish(s.manager);
    for (const auto& w : workers) finish(w->thread);
    std::lock_guard<std::mutex> hold(s.mutex);
    s.jobs.clear();
    s.workers.clear();
    // Cleared last, so Start is refused until the joins are over and the queue is empty.
    s.started = false;
}

void CThreadPool::SetStopLimit(uint32_t ms)
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    state_->stopLimitMs = ms;
}

uint32_t CThreadPool::WorkerCount() const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    return static_cast<uint32_t>(state_->workers.size());
}

uint32_t CThreadPool::BusyWorkers() const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    uint32_t busy = 0;
    for (const auto& w : state_->workers)
        if (w->state == kBusy) ++busy;
    return busy;
}

size_t CThreadPool::QueuedJobs() const
{
    std::lock_guard<std::mutex> hold(state_->mutex);
    return state_->jobs.size();
}

uint32_t CThreadPool::LoadChecks() const { return state_->loadChecks.load(); }

uint32_t CThreadPool::AbandonedThreads() const { return state_->abandoned.load(); }
