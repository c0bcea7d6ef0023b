// Computer players of the generated missions, played by the session's own tick.

#include "tests/world/mission/mission_world_fixture.h"
#include "world/houses/house_pool.h"
#include "world/map/terrain_map.h"
#include "world/mission/mission_loader.h"
#include "world/session/command_queue.h"

#include <algorithm>
#include <vector>

namespace {

// Records commands as they are executed, in that order, for all players; Of then picks those of
// one player and code.
class ExecutedLog : public CommandObserver {
public:
    void Executed(uint32_t, const Command& c) override { commands.push_back(c); }
    std::vector<Command> Of(uint8_t player, uint8_t code) const
    {
        std::vector<Command> out;
        for (const Command& c : commands)
            if (c.player == player && c.code == code) out.push_back(c);
        return out;
    }
    std::vector<Command> commands;
};

}  // namespace

class AiMission : public MissionWorld {
protected:
    void Play(uint32_t mission, uint32_t ticks)
    {
        // The fixture's session has to end before the mission's own can start. The observer is set
        // only after loading, so the log holds what was executed while the ticks were played.
        g_session->Shutdown();
        ASSERT_TRUE(g_session->Start(kModeSingle, mission));
        ASSERT_TRUE(g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(mission).c_str()));
        g_commandQueue->SetObserver(&seen);
        while (g_session->tick() < ticks) ASSERT_EQ(Pass(), GameSession::kGoOn);
        // The log is a member of the fixture, so the queue must not keep a pointer to it beyond
        // the test.
        g_commandQueue->SetObserver(nullptr);
    }
    ExecutedLog seen;
};

TEST_F(AiMission, TheBuildingComputerPlayerPlansByItsBuildOrderAndRoadsItsHouses)
{
    constexpr uint8_t kAi = 2;
    Play(2, 4000);
    std::vector<uint8_t> planned;
    for (const Command& c : seen.Of(kAi, 29))
        if (c.arg[2] == 2) planned.push_back(uint8_t(c.arg[3]));
    // Guards the two index accesses below.
    ASSERT_GE(planned.size(), 2u);
    EXPECT_EQ(planned[0], Ai::kBuildOrder[0]);
    EXPECT_EQ(planned[1], Ai::kBuildOrder[1]);
    // Every house of the player stands at a road or a road plan.
    int houses = 0;
    // Walks all slots of the pool; free ones give null and are skipped.
    for (uint16_t i = 0; i < HousePool::kCapacity; ++i) {
        const House* h = g_housePool->GetUsed(i);
        if (!h || h->owner != kAi) continue;
        uint8_t x, y;
        h->GetEntrance(&x, &y);
        const Tile* t = g_terrainMap->Tile(x, y);
        // A plan of kind 1 counts as a road still to be built, and a road on the tile above the
        // entrance is accepted too.
        const bool reached = t->HasRoad() || t->PlanKind(kAi) == 1 || g_terrainMap->Tile(x, uint8_t(y - 1))->HasRoad();
        EXPECT_TRUE(reached) << "house " << i << " of type " << +h->type;
        ++houses;
    }
    // Without this the loop would also pass for a player that owns no house.
    EXPECT_GE(houses, 4);
}

TEST_F(AiMission, TheComputerPlayerThatDoesNotBuildPostsItsGroupsAndPlansNothing)
{
    constexpr uint8_t kGarrison = 5;
    Play(3, 1000);
    EXPECT_TRUE(seen.Of(kGarrison, 29).empty());
    EXPECT_FALSE(seen.Of(kGarrison, 7).empty()) << "its group walks to a post";
    const Ai& ai = *g_session->ai[kGarrison];
    int posted = 0;
    // Adds one for each group that is both in use and at its post.
    for (const AiArmyGroup& r : ai.army.groups) posted += r.InUse() && r.state == AiArmyState::kPosted;
    // The phase moves on by one at every army step, and these come every 30 ticks: 1000 / 30 = 33,
    // so 3 + 33 + 1 = 37.
    EXPECT_EQ(+ai.army.phase, 3 + 1000 / 30 + 1);
    EXPECT_GE(posted + int(seen.Of(kGarrison, 7).size()), 1);
}
