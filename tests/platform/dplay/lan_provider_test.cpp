/*
 * Runs whole LAN sessions inside one process over loopback, with each transport owning its own
 * provider. Host has to come first: it records the discovery port that Join and the probing
 * transports search. Network traffic arrives in its own time, so the tests poll GetMessage through
 * two helpers, one for system notices and one for player data. The last test goes below the
 * transport and speaks to the mesh port with a bare ENet host.
 */
#include "platform/dplay/lan_provider.h"
#include "platform/dplay/provider_registry.h"
#include "sys/net/sys_net_dplay.h"
#include "sys/net/sys_net_system_message.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

// Used both as the session password and as part of the session name.
constexpr const char* kVersion = "1.471 DEMO";

class LanTest : public ::testing::Test {
protected:
    dplay::LanOptions Options(uint16_t probePort = 0)
    {
        dplay::LanOptions o;
        o.bindAddress = "127.0.0.1";
        // The host takes no fixed port and its real one is read back later, so runs do not
        // collide. Only a searching transport gets a probe entry.
        o.discoveryPort = 0;
        o.timeoutMs = 1500;
        if (probePort) o.probes.push_back({"127.0.0.1", probePort});
        return o;
    }

    // A transport over a LAN provider; `provider` keeps a view of it.
    std::unique_ptr<SYS_NET_DPLAY> Transport(const dplay::LanOptions& o, dplay::LanProvider** provider = nullptr)
    {
        auto p = std::make_unique<dplay::LanProvider>(o);
        // The pointer has to be taken before the move empties p. It is good only as long as the
        // transport keeps its provider.
        if (provider) *provider = p.get();
        auto d = std::make_unique<SYS_NET_DPLAY>();
        EXPECT_TRUE(d->InitWith(dplay::kLanProviderGuid, std::move(p)));
        return d;
    }

    std::unique_ptr<SYS_NET_DPLAY> Host(const char* player)
    {
        auto d = Transport(Options(), &hostProvider);
        std::string name = std::string("name(V") + kVersion + ")";
        EXPECT_TRUE(d->HostSession(name.c_str(), player, 6, kVersion));
        // Read after hosting, when the discovery port is known.
        port = hostProvider->DiscoveryPort();
        return d;
    }

    std::unique_ptr<SYS_NET_DPLAY> Join(const char* player, const char* password = kVersion)
    {
        auto d = Transport(Options(port));
        EXPECT_TRUE(d->EnumSessions(0, 0x41));
        EXPECT_EQ(d->sessionCount(), 1);
        // EXPECT does not leave the function, and without this return SessionGuidAt(0) would be
        // dereferenced with no session found.
        if (d->sessionCount() != 1) return d;
        EXPECT_TRUE(d->JoinSession(*d->SessionGuidAt(0), password)) << d->errorText();
        EXPECT_TRUE(d->CreatePlayer(player, false));
        return d;
    }

    // Points into the transport that Host returned, so that transport must outlive its use.
    dplay::LanProvider* hostProvider = nullptr;
    uint16_t port = 0;
};

// Polls until a notice of that type arrives, about player `id` when it is not 0 (other
// messages are passed over).
bool WaitForNotice(SYS_NET_DPLAY& d, uint32_t type, uint32_t id = 0, int ms = 8000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        std::vector<uint8_t> m;
        uint32_t sender = 0;
        // Drains everything queued before sleeping again.
        while (d.GetMessage(m, sender)) {
            // System notices carry sender 0. The size is checked before the bytes are copied into
            // the struct.
            if (sender != 0 || m.size() != sizeof(SYS_NET_SYSTEM_MESSAGE)) continue;
            SYS_NET_SYSTEM_MESSAGE n;
            std::memcpy(&n, m.data(), sizeof n);
            // Notices passed over here are consumed, so a test must wait for them in the order
            // they arrive: waiting for a later one first would swallow the earlier one.
            if (n.type != type || (id && n.firstId != id)) continue;
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

// Returns the first message from a player and drops system notices on the way. On time-out the
// result is empty and sender is 0.
std::vector<uint8_t> WaitForData(SYS_NET_DPLAY& d, uint32_t& sender, int ms = 3000)
{
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < until) {
        std::vector<uint8_t> m;
        while (d.GetMessage(m, sender)) {
            if (sender != 0) return m;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    sender = 0;
    return {};
}

}  // namespace

TEST_F(LanTest, HostEnumerateJoinListAndSendToAllButTheSender)
{
    auto host = Host("alda");
    auto probe = Transport(Options(port));
    ASSERT_TRUE(probe->EnumSessions(0, 0x41));
    ASSERT_EQ(probe->sessionCount(), 1);
    EXPECT_STREQ(probe->SessionNameAt(0), "name(V1.471 DEMO)");
    // The refused attempt uses up no player id: the next to join still gets 3.
    EXPECT_FALSE(probe->JoinSession(*probe->SessionGuidAt(0), "1.470"));
    EXPECT_STREQ(probe->errorText(), "The session is full or an incorrect password was supplied.");

    auto a = Join("bran");
    auto b = Join("cora");
    // Ids start at 2 with the host and rise in the order of joining.
    EXPECT_EQ(host->localPlayer(), 2u);
    EXPECT_EQ(a->localPlayer(), 3u);
    EXPECT_EQ(b->localPlayer(), 4u);
    EXPECT_EQ(b->hostPlayer(), 2u);
    ASSERT_TRUE(a->EnumPlayers());
    ASSERT_EQ(a->playerCount(), 3);
    EXPECT_STREQ(a->PlayerNameAt(0), "alda");
    EXPECT_STREQ(a->PlayerNameAt(2), "cora");

    const char hello[] = "hello";
    // sizeof counts the terminating zero, so the receivers can compare the data as a string.
    ASSERT_TRUE(b->SendToAll(hello, sizeof hello, true));
    for (SYS_NET_DPLAY* d : {host.get(), a.get()}) {
        uint32_t sender = 0;
        std::vector<uint8_t> m = WaitForData(*d, sender);
        EXPECT_EQ(sender, 4u);
        EXPECT_STREQ(reinterpret_cast<const char*>(m.data()), "hello");
    }
    uint32_t sender = 0;
    // This wait runs its full length when the test passes, hence the short limit.
    EXPECT_TRUE(WaitForData(*b, sender, 200).empty()) << "the sender gets nothing back";
}

TEST_F(LanTest, CloseAndAKilledMemberAreDestroyedAndTheLowestIdHosts)
{
    auto host = Host("alda");
    auto a = Join("bran");
    // Built by hand instead of through Join, because Vanish needs the provider itself.
    dplay::LanProvider* cProvider = nullptr;
    auto c = Transport(Options(port), &cProvider);
    ASSERT_TRUE(c->EnumSessions(0, 0x41));
    ASSERT_TRUE(c->JoinSession(*c->SessionGuidAt(0), kVersion));
    ASSERT_TRUE(c->CreatePlayer("cora", false));
    auto d = Join("dana");

    cProvider->Vanish();  // killed: the others hear of it by the time-out
    // Player 4 is cora. The helper's limit of 8000 ms leaves ample room beyond the provider's 1500
    // ms time-out.
    EXPECT_TRUE(WaitForNotice(*host, dplay::kNoticeDestroyPlayer, 4));
    EXPECT_TRUE(WaitForNotice(*a, dplay::kNoticeDestroyPlayer, 4));
    EXPECT_TRUE(WaitForNotice(*d, dplay::kNoticeDestroyPlayer, 4));

    // With 2 and 4 gone, bran (3) and dana (5) are left, so bran must become host.
    host->Shutdown();
    EXPECT_TRUE(WaitForNotice(*a, dplay::kNoticeDestroyPlayer, 2));
    // The destroy notice was awaited first, since this call would discard it.
    ASSERT_TRUE(WaitForNotice(*a, dplay::kNoticeHost));
    EXPECT_TRUE(a->isHost());
    EXPECT_TRUE(WaitForNotice(*d, dplay::kNoticeDestroyPlayer, 2));
    EXPECT_FALSE(d->isHost());
    EXPECT_EQ(d->hostPlayer(), 3u);
    EXPECT_TRUE(a->CloseJoining());
}

TEST_F(LanTest, CloseJoiningHidesTheSession)
{
    auto host = Host("alda");
    ASSERT_TRUE(host->CloseJoining());
    auto probe = Transport(Options(port));
    ASSERT_TRUE(probe->EnumSessions(0, 0x41));
    // A search that finds nothing still succeeds, with a count of 0.
    EXPECT_EQ(probe->sessionCount(), 0);
}

TEST_F(LanTest, AMeshConnectionWithoutTheSecretIsRefused)
{
    auto host = Host("alda");
    auto a = Join("bran");
    ENetAddress bind{};
    enet_address_set_host_ip(&bind, "127.0.0.1");
    ENetHost* stranger = enet_host_create(&bind, 1, 2, 0, 0);
    ASSERT_NE(stranger, nullptr);
    ENetAddress target{};
    enet_address_set_host_ip(&target, "127.0.0.1");
    target.port = hostProvider->MeshPort();
    ENetPeer* peer = enet_host_connect(stranger, &target, 2, 0);
    bool connected = false, refused = false;
    // ENet moves packets only while it is being serviced. With nothing arriving, 300 rounds of 10
    // ms give up after about 3 seconds.
    for (int i = 0; i < 300 && !refused; ++i) {
        ENetEvent ev;
        while (enet_host_service(stranger, &ev, 10) > 0) {
            if (ev.type == ENET_EVENT_TYPE_CONNECT) {
                connected = true;
                // A hello naming member 3 with a made-up secret.
                uint8_t hello[13] = {7, 1, 2, 3, 4, 5, 6, 7, 8, 3, 0, 0, 0};
                // A packet that is sent successfully belongs to ENet, while a received one must be
                // destroyed by its receiver, as below.
                enet_peer_send(peer, 0, enet_packet_create(hello, sizeof hello, ENET_PACKET_FLAG_RELIABLE));
            }
            if (ev.type == ENET_EVENT_TYPE_DISCONNECT) refused = true;
            if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
        }
    }
    enet_host_destroy(stranger);
    // ENet also reports a failed connection attempt as a disconnect, so only both flags together
    // show that the link came up and was then dropped.
    EXPECT_TRUE(connected);
    EXPECT_TRUE(refused);
    ASSERT_TRUE(host->EnumPlayers());
    EXPECT_EQ(host->playerCount(), 2);
}
