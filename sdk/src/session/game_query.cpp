/*
 * Sends one query datagram to the configured target and turns each answer into a TavoGameFound for
 * the sink. A sink must be set first, or Query fails. The clock reading travels out in the query
 * and comes back in the answer, so round trips are measured without keeping a list of queries. The
 * mutex is recursive and held during OnGameFound, so the sink may call back into this object on
 * the same thread.
 */
#include "sdk/src/session/game_query.h"

#include <cstring>
#include <string>

#include "platform/net/socket_api.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/session/datagram_codec.h"

using namespace session_datagram;

namespace {

constexpr uint16_t kQueryPort = 6112;

// "address" or "address:port".
bool ParseTarget(const std::string& text, uint32_t& address, uint16_t& port)
{
    port = kQueryPort;
    std::string host = text;
    if (const size_t colon = text.find(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        // ":7000" gives port 7000, while ":0", ":70000" and a colon with no number fail. Without a
        // colon the default port stays.
        const long value = std::strtol(text.c_str() + colon + 1, nullptr, 10);
        if (value <= 0 || value > 65535) return false;
        port = static_cast<uint16_t>(value);
    }
    return net::ParseDottedAddress(host, address);
}

} // namespace

CTavoGameQuery::CTavoGameQuery(Send send, os::Clock* clock)
    : send_(std::move(send)), clock_(clock ? clock : &os::CurrentClock())
{
}

uint32_t CTavoGameQuery::Query(uint32_t applicationIdA, uint32_t applicationIdB)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (!sink_ || !send_) return kTavoFailed;
    uint32_t address = 0;
    uint16_t port = 0;
    if (!ParseTarget(ReadQueryTarget(), address, port)) return kTavoFailed;
    session_datagram::Query query{};
    query.type = kQuery;
    query.applicationIdA = applicationIdA;
    query.applicationIdB = applicationIdB;
    query.senderTick = clock_->Now();
    const std::vector<uint8_t> bytes = Pack(query);
    if (!send_(bytes.data(), bytes.size(), address, port)) return kTavoFailed;
    return kTavoOk;
}

uint32_t CTavoGameQuery::SetSink(ITavoGameQuerySink* sink)
{
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    // A sink is not replaced in place: TakeSink has to remove the old one first.
    if (sink_) return kTavoFailed;
    sink_ = sink;
    return kTavoOk;
}

uint32_t CTavoGameQuery::TakeSink(ITavoGameQuerySink** sink)
{
    // Waits out an answer being handed to the sink.
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (sink) *sink = sink_;
    sink_ = nullptr;
    return kTavoOk;
}

void CTavoGameQuery::OnQueryAnswer(const std::vector<uint8_t>& bytes)
{
    // The exact size is what makes the unpacking and the copy below stay within the bytes.
    if (bytes.size() != sizeof(QueryAnswer)) return;
    const QueryAnswer answer = Unpack<QueryAnswer>(bytes);
    TavoGameFound found{};
    static_assert(sizeof(TavoGameFound) == sizeof(QueryAnswer) - 4);
    // TavoGameFound is laid out as the answer without its leading type word, hence the copy from
    // byte 4.
    std::memcpy(&found, bytes.data() + 4, sizeof found);
    // A query sent at tick 1000 and answered at 1040 gives 40.
    found.roundTripMs = clock_->Now() - answer.queryTick;
    // Both texts come from the network and may lack their end, so the last byte is forced to zero.
    found.sessionName[sizeof found.sessionName - 1] = 0;
    found.hostName[sizeof found.hostName - 1] = 0;
    std::lock_guard<std::recursive_mutex> hold(mutex_);
    if (sink_) sink_->OnGameFound(&found);
}
