#pragma once
// The lobby client's measuring thread: it times TCP connects to lobby
// servers and ICMP echoes to addresses, one request at a time, so neither the
// game's thread nor the network poll thread waits on a slow host.

#include <atomic>
#include <cstdint>
#include <memory>

#include "sdk/src/base/worker_thread.h"
#include "platform/net/icmp_echo.h"
#include "sdk/src/net/socket_base.h"

class CPingThread : public CWorkerThread {
public:
    enum RequestKind : int32_t {
        kProbeServer = 1,
        kEndOfSearch = 2,
        kPingBase = 1000,
    };
    static constexpr uint32_t kIdleMs = 10000;
    static constexpr uint16_t kServerPort = 6112;
    static constexpr uint32_t kConnectFailed = 0xFFFFFFFFu;
    static constexpr uint32_t kNoSocket = 90000;
    static constexpr uint32_t kNoEchoReply = 10000;
    static constexpr uint32_t kEchoTimeoutMs = 1000;
    static constexpr uint32_t kEchoBytes = 64;
    static constexpr uint8_t kEchoFill = 0xAA;
    // A blocking connect gives up like the system's own would.
    static constexpr uint32_t kDefaultConnectLimitMs = 21000;

    using IcmpOpener = std::unique_ptr<net::IcmpEcho> (*)();

    // Null opener: the system's ICMP service.
    explicit CPingThread(os::Clock* clock = nullptr, IcmpOpener opener = nullptr);
    ~CPingThread() override;

    void OnStart() override;
    uint32_t HandleRequest(const Request& request) override;
    void OnStop() override;

    bool IcmpAvailable() const { return icmp_ != nullptr; }
    // Without ICMP, address pings go as UDP probes from this socket; its receiver posts the
    // answers. Null: address pings report nothing.
    void SetProbeSocket(CSocketBase* socket) { probeSocket_.store(socket); }
    static constexpr size_t kProbeBytes = 20;
    void SetConnectLimit(uint32_t ms) { connectLimitMs_ = ms; }

    // The elapsed milliseconds, kConnectFailed or kNoSocket; `address` gets
    // what the host resolved to (0 when it did not).
    uint32_t TimeConnect(const char* host, uint32_t& address);

private:
    uint32_t Echo(uint32_t address);
    void SendProbe(uint32_t kind, uint32_t address);

    IcmpOpener opener_;
    std::unique_ptr<net::IcmpEcho> icmp_;
    std::atomic<uint32_t> connectLimitMs_{kDefaultConnectLimitMs};
    std::atomic<CSocketBase*> probeSocket_{nullptr};
};
