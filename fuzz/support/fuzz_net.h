#pragma once
// A lockstep network inside one process: what one machine sends reaches every other machine's
// inbox, read at its next receive pass. Ids are fixed; the first machine hosts.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "world/session/net_transport.h"

namespace fuzz {

class FuzzNet;

class FuzzNetTransport final : public NetTransport {
public:
    FuzzNetTransport(FuzzNet& net, uint32_t id) : net_(net), id_(id) {}

    bool SendToAll(const void* data, size_t size, bool guaranteed) override;
    bool HasMessages() override { return !inbox_.empty(); }
    void ReceiveAll(const Handler& handler) override;
    uint32_t LocalPlayerId() override { return id_; }
    uint32_t HostPlayerId() override;
    bool IsHost() override { return HostPlayerId() == id_; }
    std::vector<uint32_t> Players() override;

    void Deliver(const uint8_t* data, size_t size, uint32_t sender);

private:
    struct Message {
        uint32_t sender;
        std::vector<uint8_t> bytes;
    };
    // Resends of a stalled exchange must not pile up without end.
    static constexpr size_t kInboxLimit = 64;

    FuzzNet& net_;
    uint32_t id_;
    std::deque<Message> inbox_;
};

class FuzzNet {
public:
    std::vector<FuzzNetTransport*> members;
    uint32_t hostId = 0;
};

}  // namespace fuzz
