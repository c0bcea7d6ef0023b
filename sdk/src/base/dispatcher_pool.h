#pragma once
// The dispatcher pool: a thread pool without workers whose manager thread
// runs the dispatcher job for each posted record strictly in posting order,
// so the events of a session reach its sink one at a time and in order.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "sdk/src/base/dispatcher_job.h"
#include "sdk/src/base/event_record.h"
#include "sdk/src/base/thread_pool.h"

class CDispatcherPool {
public:
    static constexpr uint32_t kDrainLimitMs = 5000;

    CDispatcherPool() = default;
    ~CDispatcherPool() { Stop(); }
    CDispatcherPool(const CDispatcherPool&) = delete;
    CDispatcherPool& operator=(const CDispatcherPool&) = delete;

    bool Start();
    // Delivers what was posted before it, within the drain limit, then stops.
    void Stop();

    // From any thread; a record posted while the pool is not running is dropped.
    void Post(std::unique_ptr<CEventRecord> record);

    // Returns once no event is being delivered to the old target. A target
    // that changes itself from inside a delivery finishes that delivery after.
    void ChangeTarget(CEventTarget* target);
    // The same, running `whileHeld` with the dispatcher's lock held and no delivery under way.
    void ChangeTarget(CEventTarget* target, const std::function<void()>& whileHeld);

    CDispatcherJob& Job() { return job_; }
    size_t QueuedRecords() const { return pool_.QueuedJobs(); }

private:
    CDispatcherJob job_;
    CThreadPool pool_;
    std::mutex postMutex_;
    bool running_ = false;
};
