/*
 * Measures how long hosts take to answer, on a worker thread that posts the times as results. A
 * server probe times a TCP connect; an address ping goes out as an ICMP echo, or as a UDP probe
 * when no ICMP service could be opened. OnStart opens that service and OnStop drops it.
 */
#include "sdk/src/lobby/ping_thread.h"

#include <string>
#include <sys/socket.h>

#include "platform/net/socket_api.h"

CPingThread::CPingThread(os::Clock* clock, IcmpOpener opener)
    : CWorkerThread(clock), opener_(opener ? opener : &net::IcmpEcho::Open)
{
    SetIdleTimeout(kIdleMs);
    SetPostResults(false);
}

CPingThread::~CPingThread() = default;

void CPingThread::OnStart() { icmp_ = opener_(); }

void CPingThread::OnStop() { icmp_.reset(); }

uint32_t CPingThread::HandleRequest(const Request& request)
{
    // Searches need no ICMP: without it only address pings go unanswered,
    // so a search always ends.
    if (request.kind == kEndOfSearch) {
        PostResult(kEndOfSearch, request.value, 1);
    } else if (request.kind >= kPingBase) {
        // Kinds from kPingBase up come back unchanged in the result, so the receiver can match it
        // to its request.
        if (icmp_) PostResult(request.kind, request.value, Echo(request.value));
        else SendProbe(static_cast<uint32_t>(request.kind), request.value);
    } else if (request.kind == kProbeServer) {
        const std::string host(request.data.begin(), request.data.end());
        uint32_t address = 0;
        const uint32_t ms = TimeConnect(host.c_str(), address);
        PostResult(kProbeServer, address, ms);
    }
    return 0;
}

uint32_t CPingThread::Echo(uint32_t address)
{
    uint8_t payload[kEchoBytes];
    for (auto& b : payload) b = kEchoFill;
    uint32_t roundTrip = 0;
    return icmp_->Echo(address, payload, sizeof payload, kEchoTimeoutMs, roundTrip) ? roundTrip : kNoEchoReply;
}

void CPingThread::SendProbe(uint32_t kind, uint32_t address)
{
    CSocketBase* socket = probeSocket_.load();
    if (!socket) return;
    // Type 0 with the time sent and the request kind, which the answer (type 1) carries back.
    const uint32_t words[5] = {0, clock().Now(), kind, 0, 0};
    uint8_t probe[kProbeBytes];
    // Words go low byte first, so the request kind, word 2, fills bytes 8 to 11.
    for (int w = 0; w < 5; ++w)
        for (int i = 0; i < 4; ++i) probe[4 * w + i] = static_cast<uint8_t>(words[w] >> (8 * i));
    socket->SendToAddress(probe, sizeof probe, kServerPort, address);
}

uint32_t CPingThread::TimeConnect(const char* host, uint32_t& address)
{
    address = 0;
    int error = 0;
    const int fd = net::OpenSocket(SOCK_STREAM, error);
    if (fd == net::kInvalidSocket) return kNoSocket;
    uint32_t result = kConnectFailed;
    if (!net::ResolveHost(host, address)) address = 0;
    else if (net::SetAddressReuse(fd, error) && net::Bind(fd, 0, 0, error)) {
        // The clock starts after the name is resolved and the socket bound, so the connect alone
        // is timed. If an earlier step fails, the result stays kConnectFailed.
        const uint32_t start = clock().Now();
        if (net::ConnectWithin(fd, address, kServerPort, connectLimitMs_.load(), error)) result = clock().Now() - start;
    }
    net::CloseSocket(fd);
    return result;
}
