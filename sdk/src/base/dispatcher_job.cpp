/*
 * Delivers each record to the current target under the lock that also guards target changes, and
 * deletes it even without a target.
 */
#include "sdk/src/base/dispatcher_job.h"

#include <memory>

CDispatcherJob::CDispatcherJob() : lock_("Dispatcher") {}

void CDispatcherJob::Run(void* argument) { Deliver(static_cast<CEventRecord*>(argument)); }

void CDispatcherJob::Deliver(CEventRecord* record)
{
    std::unique_ptr<CEventRecord> owned(record);
    CNamedLockGuard hold(lock_, "PJ");
    // Lets other threads see that a delivery is running; cleared before the lock is released.
    delivering_.store(std::this_thread::get_id());
    if (CEventTarget* target = target_.load(); target && owned) target->OnEvent(*owned);
    delivering_.store(std::thread::id());
}

void CDispatcherJob::Enter() { lock_.Acquire("Dispatcher"); }

void CDispatcherJob::Leave() { lock_.Release("Dispatcher"); }
