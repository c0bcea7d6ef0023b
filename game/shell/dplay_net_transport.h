/*
 * Adapts a DirectPlay connection to the transport interface, so that session code can send,
 * receive and ask about players without knowing the network library.
 */
#pragma once
// The world's network transport over SYS_NET_DPLAY, which it owns.

#include "world/session/net_transport.h"
#include "sys/net/sys_net_dplay.h"

#include <memory>

class DplayNetTransport final : public NetTransport {
public:
    // The pointer must not be null: the methods use it without a check.
    explicit DplayNetTransport(std::unique_ptr<SYS_NET_DPLAY> dplay) : dplay_(std::move(dplay)) {}

    bool SendToAll(const void* data, size_t size, bool guaranteed) override;
    bool HasMessages() override;
    void ReceiveAll(const Handler& handler) override;
    uint32_t LocalPlayerId() override { return dplay_->localPlayer(); }
    uint32_t HostPlayerId() override { return dplay_->hostPlayer(); }
    bool IsHost() override { return dplay_->isHost(); }
    std::vector<uint32_t> Players() override;

    SYS_NET_DPLAY& dplay() { return *dplay_; }

private:
    std::unique_ptr<SYS_NET_DPLAY> dplay_;
};
