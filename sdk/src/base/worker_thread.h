#pragma once
// Base of the library's single-purpose threads: a request queue handled in
// order, a result queue, an idle step, and a stop with a time limit.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

class CWorkerThread {
public:
    static constexpr int32_t kEndRequest = -1;
    static constexpr uint32_t kDefaultStopLimitMs = 20000;

    struct Request {
        int32_t kind = 0;
        uint32_t value = 0;
        bool hasData = false;
        std::vector<uint8_t> data;
    };
    struct Result {
        int32_t kind = 0;
        uint32_t value = 0;
        uint32_t result = 0;
    };

    // Null takes the process clock at construction.
    explicit CWorkerThread(os::Clock* clock = nullptr);
    CWorkerThread(const CWorkerThread&) = delete;
    CWorkerThread& operator=(const CWorkerThread&) = delete;

    virtual void OnIdle() {}
    virtual void Stop();
    // Owners call Stop first (or use Destroy): the thread calls this object's operations.
    virtual ~CWorkerThread();
    virtual void OnStart() = 0;
    virtual uint32_t HandleRequest(const Request& request);
    virtual void OnStop() = 0;
    virtual void Run();

    bool Start();
    // Copies the data. 1, or 0 when the queue could not take it.
    int PostRequest(int32_t kind, uint32_t value, uint32_t dataLength, const void* data);
    void PostResult(int32_t kind, uint32_t value, uint32_t result);
    std::optional<Result> TakeResult();
    os::Event& ResultEvent() { return resultEvent_; }

    // Stops the thread and deletes it; a thread that would not end keeps its
    // object and deletes it itself if it ever returns.
    static void Destroy(CWorkerThread* thread);

    bool Abandoned() const { return abandoned_; }
    void SetStopLimit(uint32_t ms) { stopLimitMs_ = ms; }

protected:
    void SetIdleTimeout(uint32_t ms);
    uint32_t IdleTimeout() const;
    void SetPostResults(bool on) { postResults_ = on; }
    os::Clock& clock() { return *clock_; }

private:
    void ThreadMain();
    // Waits for requests or stop; false when stop ended the wait.
    bool WaitForWork();
    // Handles what is queued now; false when an end request came.
    bool HandleQueued();
    void ClearQueues();

    os::Clock* clock_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Request> requests_;
    std::deque<Result> results_;
    bool requestSignal_ = false;
    bool stopSignal_ = false;
    bool finished_ = false;
    bool deleteOnExit_ = false;
    bool postResults_ = false;
    bool abandoned_ = false;
    uint32_t idleTimeoutMs_ = os::kWaitForever;
    uint32_t stopLimitMs_ = kDefaultStopLimitMs;
    os::Event resultEvent_{false, false};
    os::Thread thread_;
};
