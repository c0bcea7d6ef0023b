#pragma once
// The test town with people: the house world of the house tests, the terrain editor, the
// statistics and the ware tally, and a tick that runs units and houses as the session does,
// with the invariant check after every tick.

#include <gtest/gtest.h>

#include "tests/world/houses/house_fixture.h"
#include "tests/world/world_invariants.h"
#include "world/players/player_stats.h"
#include "world/players/ware_tally.h"

class TownWorld : public HouseWorld {
protected:
    void SetUp() override
    {
        HouseWorld::SetUp();
        g_terrainEditor = &editor;
        g_playerStats = &stats;
        g_wareTally = &tally;
        for (uint8_t t = 0; t < UnitTypes::kTypes; ++t) UnitTypes::Edit(t)->speed = 64;
        for (int t = 0; t < HouseTypes::kTypes; ++t) {
            HouseTypes::Edit(uint8_t(t))->outputAmount = 1;
            for (int w = 0; w < HouseTypes::kWares; ++w) g_session->player(0).distribution[t][w] = 5;
        }
    }

    void TearDown() override
    {
        g_playerStats = nullptr;
        g_wareTally = nullptr;
        HouseWorld::TearDown();
    }

    // Ticks as the session runs them, checking the world after each; false when a rule broke.
    bool Run(uint32_t ticks)
    {
        for (uint32_t i = 0; i < ticks; ++i) {
            ++tick;
            units.Tick();
            houses.TickSounds();
            if (tick % 10 == 0) houses.Tick();
            if (tick % 10 == 5) units.TickJobs();
            if (tick % 100 == 20) units.TickCondition();
            const std::string broken = invariants::Check();
            if (!broken.empty()) {
                ADD_FAILURE() << "tick " << tick << ": " << broken;
                return false;
            }
        }
        return true;
    }

    // Runs until the condition holds; false when it did not within the ticks.
    template <typename Pred>
    bool RunUntil(uint32_t ticks, Pred done)
    {
        for (uint32_t i = 0; i < ticks; ++i) {
            if (done()) return true;
            if (!Run(1)) return false;
        }
        return done();
    }

    uint16_t Person(uint8_t type, uint8_t x, uint8_t y, uint8_t owner = 0)
    {
        const uint16_t id = units.Create(type, owner, x, y);
        EXPECT_NE(id, kNoUnit);
        return id;
    }

    uint32_t tick = 0;
    std::vector<std::string> log;
    PlayerStats stats{kMaxPlayers};
    WareTally tally;
};
