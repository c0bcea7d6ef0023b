#pragma once
// Jobs fed to worker threads by a manager thread. The worker count follows
// the load between a minimum and a maximum; with a maximum of 0 there are no
// workers and the manager runs the jobs itself, strictly in queue order.

#include <cstdint>
#include <memory>

#include "platform/os/clock.h"

// What a job runs: the handler's Run with the job's argument.
class CJobHandler {
public:
    virtual void Run(void* argument) = 0;

protected:
    ~CJobHandler() = default;
};

class CThreadPool {
public:
    static constexpr uint32_t kDefaultStopLimitMs = 10000;

    explicit CThreadPool(os::Clock* clock = nullptr);
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    bool Start(uint32_t minimum, uint32_t maximum);
    void Queue(void* argument, CJobHandler* handler);
    void Pause();
    void Resume();
    // Waits for the threads at most the stop limit; those still running then
    // are left to themselves with what they use.
    void Stop();
    void SetStopLimit(uint32_t ms);

    uint32_t WorkerCount() const;
    uint32_t BusyWorkers() const;
    size_t QueuedJobs() const;
    // Load checks done so far: each may grow or shrink the pool.
    uint32_t LoadChecks() const;
    // Threads that did not end within the stop limit.
    uint32_t AbandonedThreads() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};
