#pragma once
// Turns queued event records back into calls of the application's sink, one
// at a time on the dispatcher pool's manager thread. The sink is changed only
// between deliveries.

#include <atomic>
#include <thread>

#include "sdk/src/base/event_record.h"
#include "sdk/src/base/named_lock.h"
#include "sdk/src/base/thread_pool.h"

// Where delivered events go: the session's adapter onto the application's sink.
class CEventTarget {
public:
    virtual void OnEvent(const CEventRecord& record) = 0;

protected:
    ~CEventTarget() = default;
};

class CDispatcherJob : public CJobHandler {
public:
    CDispatcherJob();

    // The pool's job entry: the argument is a CEventRecord, which this deletes.
    void Run(void* argument) override;
    void Deliver(CEventRecord* record);

    // Held while the target changes, which therefore waits out a delivery in progress.
    void Enter();
    void Leave();
    // Only between Enter and Leave.
    void SetTarget(CEventTarget* target) { target_.store(target); }
    CEventTarget* Target() const { return target_.load(); }

    // The thread inside a delivery; an empty id when none.
    std::thread::id DeliveringThread() const { return delivering_.load(); }

private:
    CNamedLock lock_;
    std::atomic<std::thread::id> delivering_{};
    std::atomic<CEventTarget*> target_{nullptr};
};
