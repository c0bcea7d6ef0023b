#pragma once
// A started single-player session on the recording host and a virtual clock.

#include "game/shell/dplay_net_transport.h"
#include "tests/support/temp_dir.h"
#include "tests/world/recording_host.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/session/lan_slot_table.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <filesystem>

// The other machine of a two-member hub session, held by the test; slot 0 of the lobby table
// is the host.
class HubPeer {
public:
    std::unique_ptr<NetTransport> Connect(bool sessionHosts)
    {
        auto mine = std::make_unique<SYS_NET_DPLAY>();
        peer_ = std::make_unique<SYS_NET_DPLAY>();
        SYS_NET_DPLAY& host = sessionHosts ? *mine : *peer_;
        SYS_NET_DPLAY& client = sessionHosts ? *peer_ : *mine;
        EXPECT_TRUE(mine->InitWith(dplay::kLoopbackProviderGuid, hub_->Connect()));
        EXPECT_TRUE(peer_->InitWith(dplay::kLoopbackProviderGuid, hub_->Connect()));
        EXPECT_TRUE(host.HostSession("game", "host", 6, "v"));
        EXPECT_TRUE(client.EnumSessions(0, 0));
        EXPECT_TRUE(client.SessionGuidAt(0) && client.JoinSession(*client.SessionGuidAt(0), "v"));
        EXPECT_TRUE(client.CreatePlayer("client", false));
        LanSlotTable t{};
        for (uint8_t i = 0; i < 6; ++i) {
            t.slots[i].slotIndex = i;
            t.slots[i].playerId = LanSlot::kNoPlayer;
        }
        for (uint8_t i = 0; i < 2; ++i) {
            t.slots[i].used = t.slots[i].open = 1;
            t.slots[i].playerId = (i == 0 ? host : client).localPlayer();
            t.slots[i].SetName(i == 0 ? "host" : "client");
        }
        t.slots[0].host = 1;
        t.playerCount = 2;
        g_lanSlotTable = t;
        return std::make_unique<DplayNetTransport>(std::move(mine));
    }
    SYS_NET_DPLAY& peer() { return *peer_; }

private:
    std::shared_ptr<dplay::LoopbackHub> hub_ = dplay::LoopbackHub::Create();
    std::unique_ptr<SYS_NET_DPLAY> peer_;
};

class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(uint32_t start = 1000) : clock(start, os::VirtualClock::Mode::Manual), scoped(clock) {}

    void SetUp() override
    {
        // Saves made by the session (the autosave) land in the test's own folder.
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        g_session->SetHost(&host);
        ASSERT_TRUE(g_session->Start(kModeSingle, 1));
        g_session->SetPlayerCount(2);
        g_session->SetLocalPlayer(0);
        for (int p = 0; p < 2; ++p) g_session->player(static_cast<uint8_t>(p)).present = 1;
        // A victory goal that is never met keeps the game running past its end tests.
        Goal never{};
        never.type = 5;
        never.victory = 1;
        g_session->player(0).AddGoal(never);
        host.trace.clear();
    }

    void TearDown() override
    {
        g_session->Shutdown();
        g_lanSlotTable = {};
        g_session->SetHost(nullptr);
        std::filesystem::current_path(home);
    }

    // One pass of the loop after the clock moved on by ms.
    uint8_t Pass(uint32_t ms = 100)
    {
        clock.Advance(ms);
        return g_session->Run();
    }

    CommandQueue& queue() { return *g_commandQueue; }

    // A network game of two players over a hub, this machine the host or the client.
    void StartNetworkGame(bool sessionHosts)
    {
        g_session->Shutdown();
        ASSERT_TRUE(g_session->Start(kModeNetwork, 0, peer.Connect(sessionHosts)));
        g_session->SetPlayerCount(2);
        for (int p = 0; p < 2; ++p) g_session->player(static_cast<uint8_t>(p)).present = 1;
        host.trace.clear();
    }

    TempDir dir;
    std::filesystem::path home;
    os::VirtualClock clock;
    os::ScopedClock scoped;
    RecordingHost host;
    HubPeer peer;
};
