#pragma once
// An in-process DirectPlay network: every provider made by one hub sees the sessions of the
// others. Guaranteed sends arrive at once and in order; unguaranteed ones pass the hub's
// FaultInjector. Ids are given in join order from 2; when the host leaves, the lowest
// surviving id becomes host.

#include "platform/dplay/fault_injector.h"
#include "platform/dplay/provider.h"

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace dplay {

class LoopbackHub : public std::enable_shared_from_this<LoopbackHub> {
public:
    static std::shared_ptr<LoopbackHub> Create(const FaultSpec& faults = {});

    std::unique_ptr<Provider> Connect();
    // Registers the hub as the loopback provider of this process.
    void Register(const std::string& name = "Loopback");

    // Bytes of application data handed to the hub (each copy counted once it is sent).
    uint64_t BytesSent();

private:
    friend class LoopbackEndpoint;
    struct Queued {
        uint32_t due = 0;
        Packet packet;
    };
    struct Member {
        uint32_t endpoint = 0;
        uint32_t player = 0;  // 0 until the member made its player
        std::string name;
    };
    struct Session {
        SessionDesc desc;
        std::vector<Member> members;
        uint32_t nextId = kFirstPlayerId;
        uint32_t host = 0;
    };
    struct Endpoint {
        bool alive = true;
        int session = -1;
        std::deque<Queued> queue;
    };

    explicit LoopbackHub(const FaultSpec& faults) : faults_(faults) {}

    Session* SessionOf(uint32_t endpoint);
    void Deliver(uint32_t endpoint, Packet packet, uint32_t due);
    void Notify(uint32_t endpoint, const Notice& notice);
    void Leave(uint32_t endpoint);

    std::mutex mutex_;
    FaultInjector faults_;
    std::vector<Endpoint> endpoints_;
    std::vector<Session> sessions_;
    uint64_t bytesSent_ = 0;
};

}  // namespace dplay
