/*
 * Queues event records for one dispatcher job and controls when they may enter, run or change
 * target. Posting and the running flag share postMutex_, so no record enters once Stop has cleared
 * the flag.
 */
#include "sdk/src/base/dispatcher_pool.h"

#include <chrono>

#include "platform/os/clock.h"

bool CDispatcherPool::Start()
{
    std::lock_guard<std::mutex> hold(postMutex_);
    if (running_) return false;
    running_ = pool_.Start(0, 0);
    return running_;
}

void CDispatcherPool::Stop()
{
    {
        std::lock_guard<std::mutex> hold(postMutex_);
        if (!running_) return;
        running_ = false;
    }
    // The pool forgets queued jobs as it stops; each owns a record, so let them run first.
    const uint32_t began = os::TickCount();
    // An empty queue is not enough, as the last record may still be in delivery. The time limit
    // keeps a stuck target from blocking Stop forever.
    while ((pool_.QueuedJobs() || job_.DeliveringThread() != std::thread::id()) &&
           os::Elapsed(began, os::TickCount()) < kDrainLimitMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    pool_.Stop();
}

void CDispatcherPool::Post(std::unique_ptr<CEventRecord> record)
{
    if (!record) return;
    std::lock_guard<std::mutex> hold(postMutex_);
    if (!running_) return;
    // Ownership passes through the queue as a raw pointer, which Deliver takes back.
    pool_.Queue(record.release(), &job_);
}

void CDispatcherPool::ChangeTarget(CEventTarget* target) { ChangeTarget(target, [] {}); }

void CDispatcherPool::ChangeTarget(CEventTarget* target, const std::function<void()>& whileHeld)
{
    pool_.Pause();
    job_.Enter();
    job_.SetTarget(target);
    whileHeld();
    job_.Leave();
    pool_.Resume();
}
