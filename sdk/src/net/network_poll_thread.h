#pragma once
// The one thread that drives every socket of the library: each idle step
// runs the lobby client's periodic work (once enabled) and sweeps the
// socket registry.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

#include "sdk/src/base/worker_thread.h"

class CSocketBase;

class CNetworkPollThread : public CWorkerThread {
public:
    enum RequestKind : int32_t {
        kEnablePeriodicWork = 0,
        kDisablePeriodicWork = 1,
        kQueryAnswer = 2,
    };
    static constexpr uint32_t kBusyIdleMs = 100;
    static constexpr uint32_t kQuietIdleMs = 1000;

    // The lobby client's Tick is its periodic work; null for none.
    explicit CNetworkPollThread(CSocketBase* lobbyClient, os::Clock* clock = nullptr);

    void OnIdle() override;
    void Stop() override;
    void OnStart() override {}
    uint32_t HandleRequest(const Request& request) override;
    void OnStop() override {}

    // Bound of a sweep's wait for readiness, in real milliseconds.
    void SetSweepWait(int ms) { sweepWaitMs_.store(ms); }
    bool PeriodicWorkEnabled() const { return !periodicDisabled_.load(); }
    uint32_t Sweeps() const { return sweeps_.load(); }
    // Who gets the query answers posted here; null drops them.
    using QueryAnswerTaker = std::function<void(const std::vector<uint8_t>& answer)>;
    void SetQueryAnswerTaker(QueryAnswerTaker taker);

private:
    CSocketBase* lobbyClient_;
    std::atomic<bool> periodicDisabled_{true};
    std::atomic<uint32_t> sweeps_{0};
    std::atomic<int> sweepWaitMs_{1000};
    std::mutex takerMutex_;
    QueryAnswerTaker queryAnswerTaker_;
};
