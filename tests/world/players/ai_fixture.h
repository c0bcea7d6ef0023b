#pragma once
// The small town of house_fixture.h with statistics, a command queue and a computer player 1
// whose start is (30, 12). House types get a 3 x 3 search box over their 3 x 3 footprint, so
// a candidate's plan point is its box's bottom middle tile.

#include "tests/world/houses/house_fixture.h"
#include "world/players/ai.h"
#include "world/players/player_stats.h"
#include "world/session/command_queue.h"

#include <vector>

class AiWorld : public HouseWorld {
protected:
    static constexpr uint8_t kAi = 1;
    static constexpr uint8_t kStartX = 30, kStartY = 12;

    void SetUp() override
    {
        HouseWorld::SetUp();
        g_session->SetPlayerCount(8);
        g_playerStats = &stats;
        g_commandQueue = &queue;
        for (uint8_t id = 0; id < HouseTypes::kTypes; ++id) {
            HouseType& t = *HouseTypes::Edit(id);
            t.boxLeft = 4;
            t.boxTop = 3;
            t.boxWidth = 3;
            t.boxHeight = 3;
        }
        g_session->player(kAi).computer = 1;
        g_session->player(kAi).startX = kStartX;
        g_session->player(kAi).startY = kStartY;
        g_session->ai[kAi] = Ai::InitForMission(kAi);
        ai = g_session->ai[kAi].get();
        ai->builder.startX = kStartX;
        ai->builder.startY = kStartY;
    }

    void TearDown() override
    {
        g_session->ai[kAi].reset();
        g_playerStats = nullptr;
        g_commandQueue = nullptr;
        HouseWorld::TearDown();
    }

    // The commands pushed since the last call, which are then dropped unexecuted.
    std::vector<Command> Pushed()
    {
        std::vector<Command> out;
        for (uint16_t i = 0; i < queue.mainCount(); ++i) out.push_back(queue.main(i));
        queue.Reset();
        return out;
    }
    static std::vector<Command> WithCode(const std::vector<Command>& all, uint8_t code)
    {
        std::vector<Command> out;
        for (const Command& c : all)
            if (c.code == code) out.push_back(c);
        return out;
    }
    // Executes what was pushed, as the next tick would.
    void Execute() { queue.ExecuteAll(); }

    PlayerStatsRecord& Stats(uint8_t player = kAi) { return *stats.Get(player); }

    PlayerStats stats;
    CommandQueue queue;
    Ai* ai = nullptr;
};
