/*
 * Runs one thread that works through queued requests and collects their results. PostRequest
 * queues a copy and wakes the thread, Run alternates between waiting and HandleQueued, and
 * TakeResult fetches stored results without blocking. One mutex guards the queues and signal
 * flags, and it is free while HandleRequest runs. Stop ends the thread within a limit; Destroy
 * then deletes the object or leaves that to a thread that is still running.
 */
#include "sdk/src/base/worker_thread.h"

#include <atomic>

#include "platform/os/message.h"

namespace {

constexpr size_t kMaxQueuedRequests = 1u << 20;

// Linux cannot end a thread safely from outside: one that would not stop is
// left running, and said so once per process.
void NoteAbandonedThread(const char* what)
{
    static std::atomic<bool> said{false};
    if (!said.exchange(true))
        os::DebugPrintf("%s did not stop within its limit; it is left running\n", what);
}

} // namespace

CWorkerThread::CWorkerThread(os::Clock* clock) : clock_(clock ? clock : &os::CurrentClock()) {}

CWorkerThread::~CWorkerThread() = default;

uint32_t CWorkerThread::HandleRequest(const Request&) { return 0; }

bool CWorkerThread::Start()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Reset before the thread starts, or it would see an earlier stop and end at once.
        stopSignal_ = false;
        finished_ = false;
    }
    return thread_.Start([this] { ThreadMain(); });
}

void CWorkerThread::ThreadMain()
{
    Run();
    bool selfDelete;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        finished_ = true;
        // Read under the same hold of the lock that sets finished_, so Destroy and this thread
        // agree on which of them deletes the object.
        selfDelete = deleteOnExit_;
    }
    // The lock is already released, as the mutex dies with the object; no member may be touched
    // after this.
    if (selfDelete) delete this;
}

void CWorkerThread::Run()
{
    OnStart();
    while (WaitForWork()) {
        if (!HandleQueued()) break;
        OnIdle();
    }
    OnStop();
    ClearQueues();
}

bool CWorkerThread::WaitForWork()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // A timeout also counts as a reason to go on: HandleQueued then finds nothing and OnIdle gets
    // its turn.
    clock_->WaitFor(lock, wake_, idleTimeoutMs_, [this] { return stopSignal_ || requestSignal_; });
    // Cleared before the queue is emptied, so a request posted during the emptying sets it again
    // and is not missed.
    requestSignal_ = false;
    return !stopSignal_;
}

bool CWorkerThread::HandleQueued()
{
    bool goOn = true;
    for (;;) {
        Request request;
        {
            std::lock_guard<std::mutex> hold(mutex_);
            if (requests_.empty()) break;
            request = std::move(requests_.front());
            requests_.pop_front();
        }
        if (request.kind == kEndRequest) {
            goOn = false;
            // The end marker does not cut the loop short: requests queued behind it are still
            // handled, and Run stops afterwards.
            continue;
        }
        const uint32_t result = HandleRequest(request);
        if (postResults_) PostResult(request.kind, request.value, result);
    }
    return goOn;
}

int CWorkerThread::PostRequest(int32_t kind, uint32_t value, uint32_t dataLength, const void* data)
{
    Request request;
    request.kind = kind;
    request.value = value;
    // A null pointer means no data whatever the length says, while a non-null one with length 0
    // gives hasData with an empty block.
    if (data) {
        request.hasData = true;
        const uint8_t* p = static_cast<const uint8_t*>(data);
        request.data.assign(p, p + dataLength);
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // At 1,048,576 waiting requests a new one is refused with 0.
    if (requests_.size() >= kMaxQueuedRequests) return 0;
    requests_.push_back(std::move(request));
    requestSignal_ = true;
    wake_.notify_all();
    return 1;
}

void CWorkerThread::PostResult(int32_t kind, uint32_t value, uint32_t result)
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        results_.push_back(Result{kind, value, result});
    }
    resultEvent_.Set();
}

std::optional<CWorkerThread::Result> CWorkerThread::TakeResult()
{
    std::lock_guard<std::mutex> hold(mutex_);
    if (results_.empty()) return std::nullopt;
    Result r = results_.front();
    results_.pop_front();
    return r;
}

void CWorkerThread::Stop()
{
    {
        std::lock_guard<std::mutex> hold(mutex_);
        // Requests not yet begun are dropped. The flag ends a thread that is waiting, the end
        // marker one that is inside HandleQueued.
        requests_.clear();
        Request end;
        end.kind = kEndRequest;
        requests_.push_back(std::move(end));
        requestSignal_ = true;
        stopSignal_ = true;
        wake_.notify_all();
    }
    if (thread_.Started() && !thread_.Join(stopLimitMs_, *clock_)) {
        thread_.Detach();
        abandoned_ = true;
        NoteAbandonedThread("A worker thread");
    }
    std::lock_guard<std::mutex> hold(mutex_);
    // A thread that was never started cannot take the end marker out, and a later Start would find
    // it and end early.
    requests_.clear();
}

void CWorkerThread::Destroy(CWorkerThread* thread)
{
    if (!thread) return;
    thread->Stop();
    {
        std::lock_guard<std::mutex> hold(thread->mutex_);
        // The thread may have ended after the join gave up, so finished_ decides: still running,
        // it deletes the object itself; otherwise it is deleted here.
        if (thread->abandoned_ && !thread->finished_) {
            thread->deleteOnExit_ = true;
            return;
        }
    }
    delete thread;
}

void CWorkerThread::ClearQueues()
{
    // Run calls this as its last step, so results not taken by then are lost.
    std::lock_guard<std::mutex> hold(mutex_);
    requests_.clear();
    results_.clear();
}

void CWorkerThread::SetIdleTimeout(uint32_t ms)
{
    std::lock_guard<std::mutex> hold(mutex_);
    idleTimeoutMs_ = ms;
}

uint32_t CWorkerThread::IdleTimeout() const
{
    std::lock_guard<std::mutex> hold(mutex_);
    return idleTimeoutMs_;
}
