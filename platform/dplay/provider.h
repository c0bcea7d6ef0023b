#pragma once
// The DirectPlay service-provider seam: one Provider object per machine's transport. The
// transport above it (sys/net) keeps DirectPlay's shape; providers carry packets between the
// machines of one session. Results are DirectPlay result codes (dplay_results.h).

#include "platform/dplay/dplay_results.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dplay {

using Guid = std::array<uint8_t, 16>;

constexpr uint32_t kSystemSender = 0;  // sender of a system notice
constexpr uint32_t kAllPlayers = 0;    // send target: every other player
constexpr uint32_t kFirstPlayerId = 2;  // ids are handed out in join order from here
constexpr size_t kMaxPacket = 16 * 1024;

// Session flags that the providers act on.
constexpr uint32_t kSessionJoinDisabled = 0x20;
constexpr uint32_t kSessionMigrateHost = 0x4;
constexpr uint32_t kSessionKeepAlive = 0x40;
constexpr uint32_t kSessionPasswordRequired = 0x400;

// System notice types.
constexpr uint32_t kNoticeCreatePlayer = 0x0003;
constexpr uint32_t kNoticeDestroyPlayer = 0x0005;
constexpr uint32_t kNoticeSessionLost = 0x0031;
constexpr uint32_t kNoticeHost = 0x0101;

struct SessionDesc {
    uint32_t flags = 0;
    Guid instance{};
    Guid application{};
    uint32_t maxPlayers = 0;
    uint32_t currentPlayers = 0;
    std::string name;
    std::string password;  // only ever set on the hosting side
};

struct PlayerEntry {
    uint32_t id = 0;
    std::string name;
};

struct Notice {
    uint32_t type = 0;
    uint32_t id1 = 0;
    uint32_t id2 = 0;
};

struct Packet {
    uint32_t from = 0;  // kSystemSender for a notice
    uint32_t to = 0;
    std::vector<uint8_t> data;
    Notice notice;  // when from is kSystemSender
};

class Provider {
public:
    virtual ~Provider() = default;

    // Opens a new session with this machine as its host.
    virtual uint32_t Host(const SessionDesc& desc) = 0;
    // Sessions of that application that can be seen; timeoutMs 0 is the provider's default.
    virtual uint32_t EnumSessions(const Guid& application, uint32_t timeoutMs,
                                  std::vector<SessionDesc>& out) = 0;
    virtual uint32_t Join(const Guid& instance, const Guid& application, const std::string& password) = 0;
    // The one local player of this machine.
    virtual uint32_t CreatePlayer(const std::string& name, uint32_t& id) = 0;
    virtual uint32_t DestroyPlayer(uint32_t id) = 0;
    virtual uint32_t Players(std::vector<PlayerEntry>& out) = 0;
    virtual uint32_t Send(uint32_t from, uint32_t to, const uint8_t* data, size_t size, bool guaranteed) = 0;
    virtual uint32_t MessageCount(uint32_t& count) = 0;
    // kNoMessages when nothing is due.
    virtual uint32_t Receive(Packet& out) = 0;
    virtual uint32_t GetSessionDesc(SessionDesc& out) = 0;
    // Host only.
    virtual uint32_t SetSessionDesc(const SessionDesc& desc) = 0;
    // The session's current host player; 0 while none is known.
    virtual uint32_t HostPlayer() = 0;
    // Leaves the session; the others see the local player destroyed.
    virtual void Close() = 0;
};

}  // namespace dplay
