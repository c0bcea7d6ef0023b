#pragma once
// The local-network provider: sessions are found by UDP discovery and played over a full ENet
// mesh. Channel 0 is reliable (guaranteed sends and control), channel 1 unreliable. The host
// checks the password, JOINDISABLED and the player limit, hands out ids in join order from 2
// and a session secret that every mesh connection presents from the address the host saw. When
// the host goes, the lowest surviving id hosts: it announces itself on channel 0 first, then
// raises DPSYS-HOST. ENet runs on the provider's own thread; calls meet it under one lock.
//
// Settings (environment): HEARTHMOOR_LAN_DISCOVERY_PORT (6120), HEARTHMOOR_LAN_PORT (the
// hosting side's ENet port; the program's default 6121, 0 any), HEARTHMOOR_LAN_PROBE (where
// probes go, "ADDR[:PORT],..."; the broadcast address by default), HEARTHMOOR_LAN_TIMEOUT_MS
// (5000 ms of silence drop a member), HEARTHMOOR_DPLAY_FAULTS (faults of unguaranteed sends).

#include "platform/dplay/fault_injector.h"
#include "platform/dplay/provider.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace dplay {

struct LanEndpoint {
    std::string address;
    uint16_t port = 0;
};

struct LanOptions {
    std::string bindAddress = "0.0.0.0";  // ENet and, when hosting, discovery
    uint16_t discoveryPort = 6120;        // 0: any free port
    uint16_t meshPort = 0;                // the hosting side's ENet port; 0: any free port
    std::vector<LanEndpoint> probes;      // empty: 255.255.255.255 at the discovery port
    uint32_t timeoutMs = 5000;
    FaultSpec faults;

    // The defaults overridden by the environment; a bad fault text is reported and ignored.
    static LanOptions FromEnvironment();
    static LanOptions FromEnvironment(const LanOptions& defaults);
};

// "ADDR:PORT" or "ADDR" (port left as given); false for anything else.
bool ParseLanEndpoint(const std::string& text, LanEndpoint& out);

class LanProvider final : public Provider {
public:
    explicit LanProvider(const LanOptions& options);
    ~LanProvider() override;

    uint32_t Host(const SessionDesc& desc) override;
    uint32_t EnumSessions(const Guid& application, uint32_t timeoutMs, std::vector<SessionDesc>& out) override;
    uint32_t Join(const Guid& instance, const Guid& application, const std::string& password) override;
    uint32_t CreatePlayer(const std::string& name, uint32_t& id) override;
    uint32_t DestroyPlayer(uint32_t id) override;
    uint32_t Players(std::vector<PlayerEntry>& out) override;
    uint32_t Send(uint32_t from, uint32_t to, const uint8_t* data, size_t size, bool guaranteed) override;
    uint32_t MessageCount(uint32_t& count) override;
    uint32_t Receive(Packet& out) override;
    uint32_t GetSessionDesc(SessionDesc& out) override;
    uint32_t SetSessionDesc(const SessionDesc& desc) override;
    uint32_t HostPlayer() override;
    void Close() override;

    // The port the hosting side answers probes on; 0 before Host.
    uint16_t DiscoveryPort();
    // The ENet port of this machine; 0 before it hosts or joins.
    uint16_t MeshPort();
    // Leaves without a word, as a killed process does: the others hear of it by the time-out.
    void Vanish();
    // Bytes ENet put on the wire so far.
    uint64_t WireBytesSent();

    // Registers a provider made from the environment under kLanProviderGuid; meshPort is the
    // hosting side's ENet port unless HEARTHMOOR_LAN_PORT says otherwise.
    static void Register(const std::string& name = "Local network (UDP)", uint16_t meshPort = 0);

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace dplay
