#pragma once
// What the lockstep needs of the network: the world declares it, the game adapts its DirectPlay
// transport to it, tests use a hub. Every call is made under the SessionLock.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class NetTransport {
public:
    // Message, size, sender id (0 for a system notice).
    using Handler = std::function<void(const uint8_t* message, size_t size, uint32_t sender)>;

    virtual ~NetTransport() = default;

    virtual bool SendToAll(const void* data, size_t size, bool guaranteed) = 0;
    virtual bool HasMessages() = 0;
    virtual void ReceiveAll(const Handler& handler) = 0;
    virtual uint32_t LocalPlayerId() = 0;
    // 0xFFFFFFFF while no host is known.
    virtual uint32_t HostPlayerId() = 0;
    virtual bool IsHost() = 0;
    virtual std::vector<uint32_t> Players() = 0;
};
