/*
 * Drives the sockets from the worker's idle step: the lobby client's Tick first, then a registry
 * sweep, then the choice of the next idle time. Requests posted to the thread switch the periodic
 * work or pass on query answers.
 */
#include "sdk/src/net/network_poll_thread.h"

#include "sdk/src/net/socket_base.h"
#include "sdk/src/net/socket_registry.h"

CNetworkPollThread::CNetworkPollThread(CSocketBase* lobbyClient, os::Clock* clock)
    : CWorkerThread(clock), lobbyClient_(lobbyClient)
{
    SetIdleTimeout(kBusyIdleMs);
}

void CNetworkPollThread::OnIdle()
{
    if (lobbyClient_ && !periodicDisabled_.load()) lobbyClient_->Tick();
    CSocketRegistry& registry = CSocketRegistry::Global();
    registry.Sweep(sweepWaitMs_.load());
    sweeps_.fetch_add(1);
    // Chosen after the sweep, so sockets closed during it no longer count: 100 ms with sockets,
    // 1000 without.
    SetIdleTimeout(registry.Count() ? kBusyIdleMs : kQuietIdleMs);
}

void CNetworkPollThread::Stop()
{
    // A sweep may be waiting for readiness; it should see the stop at once.
    CSocketRegistry::Global().Wake();
    CWorkerThread::Stop();
}

uint32_t CNetworkPollThread::HandleRequest(const Request& request)
{
    switch (request.kind) {
    case kEnablePeriodicWork:
        periodicDisabled_ = false;
        break;
    case kDisablePeriodicWork:
        periodicDisabled_ = true;
        break;
    case kQueryAnswer: {
        // Held during the call, so a taker is not replaced while it runs; the taker must not call
        // SetQueryAnswerTaker itself.
        std::lock_guard<std::mutex> hold(takerMutex_);
        if (queryAnswerTaker_ && request.hasData) queryAnswerTaker_(request.data);
        break;
    }
    default:
        break;
    }
    return 0;
}

void CNetworkPollThread::SetQueryAnswerTaker(QueryAnswerTaker taker)
{
    std::lock_guard<std::mutex> hold(takerMutex_);
    queryAnswerTaker_ = std::move(taker);
}
