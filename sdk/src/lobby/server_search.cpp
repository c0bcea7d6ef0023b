/*
 * Runs server searches and single address pings through the ping thread and turns its results into
 * sink calls. FindServer queues one probe per host followed by an end marker, and
 * ProcessPingResults later drains whatever has come back. Search results are gathered in search_
 * until the marker's result announces the winner, while address pings go to ReportPing.
 */
#include "sdk/src/lobby/server_search.h"

#include "platform/net/socket_api.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/lobby/ping_thread.h"

// A time must be below kNoTimeYet (30000) to win at all, and a failed probe still counts as a
// result. Times 80, 45, 45 leave the second address as best and resultCount at 3.
void CServerSearch::Record(uint32_t address, uint32_t ms)
{
    if (ms < lowestMs) {
        lowestMs = ms;
        bestAddress = address;
    }
    ++resultCount;
}

void CServerSearch::Reset()
{
    bestAddress = 0;
    lowestMs = kNoTimeYet;
    resultCount = 0;
}

std::vector<std::string> SplitServerList(const std::string& list)
{
    // The cut ignores separators, so a host that crosses character 255 is kept in shortened form.
    const std::string used = list.substr(0, CServerSearch::kMaxListChars);
    std::vector<std::string> hosts;
    size_t start = 0;
    // For "a;;b" the pieces are "a", an empty one that is skipped, and "b"; start then becomes 5,
    // past the size of 4, and the loop ends. Equality is allowed because find accepts a start at
    // the very end.
    while (start <= used.size()) {
        size_t end = used.find(';', start);
        if (end == std::string::npos) end = used.size();
        if (end > start) hosts.push_back(used.substr(start, end - start));
        start = end + 1;
    }
    return hosts;
}

uint32_t CLobbyClient::FindServer()
{
    if (uint32_t r = Gate(ServiceSlot::FindServer)) return r;
    const std::vector<std::string> hosts = SplitServerList(ReadServerList());
    // The count belongs to this search: the reports of the last one must not add up.
    serverCount_ = static_cast<uint32_t>(hosts.size());
    for (const std::string& host : hosts)
        pingThread_->PostRequest(CPingThread::kProbeServer, 0, static_cast<uint32_t>(host.size()), host.data());
    // Queued after the probes, and also when the list held no host.
    pingThread_->PostRequest(CPingThread::kEndOfSearch, 0, 0, nullptr);
    return kTavoOk;
}

uint32_t CLobbyClient::PingAddress(uint32_t id, uint32_t address)
{
    if (uint32_t r = Gate(ServiceSlot::PingAddress)) return r;
    // The request kind carries the id: one that does not fit would alias the thread's stop request.
    if (id > static_cast<uint32_t>(INT32_MAX - CPingThread::kPingBase)) return kTavoOutOfRange;
    pingThread_->PostRequest(static_cast<int32_t>(CPingThread::kPingBase + id), address, 0, nullptr);
    return kTavoOk;
}

void CLobbyClient::ProcessPingResults()
{
    while (std::optional<CWorkerThread::Result> result = pingThread_->TakeResult()) {
        if (result->kind == CPingThread::kEndOfSearch) {
            // Taken before Reset, which zeroes it so that the next search starts fresh.
            const uint32_t best = search_.bestAddress;
            search_.Reset();
            if (best) {
                const std::string text = net::DottedAddress(best);
                Deliver([&](ITavoServiceSink& sink) { sink.OnServerChosen(text.c_str()); });
            } else {
                // A best address of 0 means that no probe answered in under 30000 ms.
                Deliver([](ITavoServiceSink& sink) { sink.OnServerChosen(nullptr); });
            }
        } else if (result->kind < CPingThread::kPingBase) {
            search_.Record(result->value, result->result);
            // Read after Record, so the first report of a search already says 1.
            const uint32_t count = search_.resultCount;
            const uint32_t servers = serverCount_.load();
            const CWorkerThread::Result r = *result;
            Deliver([&](ITavoServiceSink& sink) { sink.OnServerPinged(count, servers, r.value, r.result); });
        } else {
            ReportPing(static_cast<uint32_t>(result->kind - CPingThread::kPingBase), result->value, result->result);
        }
    }
}

void CLobbyClient::ReportPing(uint32_t id, uint32_t address, uint32_t ms)
{
    // The user's fields are copied under the lock and delivered after it is released, so the sink
    // never runs while lobbyLock_ is held by this method.
    std::string name;
    uint32_t icon = 0, numberIcon = 0, flags = 0;
    bool listed = false;
    {
        os::LockGuard hold(lobbyLock_);
        for (auto& user : lists_.users) {
            if (user->userId != id) continue;
            user->pingMs = ms;
            user->lastPingSeconds = clock().Now() / 1000;
            name = user->name;
            icon = user->icon;
            flags = user->flags;
            numberIcon = icons_.RankIndex(ms);
            listed = true;
            break;
        }
    }
    // An id that matches no listed user is reported as a plain address ping.
    if (listed)
        Deliver([&](ITavoServiceSink& sink) { sink.OnUserChanged(name.c_str(), icon, ms, numberIcon, flags, id); });
    else
        Deliver([&](ITavoServiceSink& sink) { sink.OnAddressPinged(id, address, ms); });
}
