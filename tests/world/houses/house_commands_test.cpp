// Player commands that reach the house, store and plan pools of a running session.

#include "tests/world/session/session_fixture.h"

#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/terrain_map.h"
#include "world/houses/transport_job_pool.h"
#include "world/world.h"

namespace {

// Run queues a whole list and executes it once, so a test can mix commands of both players in one
// go. Finished puts a completed house on row 40 directly, without materials, builders or ticks.
class HouseCommandTest : public SessionTest {
protected:
    void Run(std::initializer_list<Command> list)
    {
        for (const Command& c : list) queue().Push(c.player, c.code, c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
        queue().ExecuteAll();
    }
    uint16_t Finished(uint8_t type, uint8_t x, uint8_t owner)
    {
        const uint16_t id = g_housePool->Alloc(x, 40, type, owner);
        House& h = *g_housePool->Get(id);
        h.InitTypeArea();
        h.SetCompletedState(HouseState::kWorking);
        return id;
    }
};

TEST_F(HouseCommandTest, TheWorldHasItsPools)
{
    ASSERT_NE(g_housePool, nullptr);
    EXPECT_EQ(g_housePool->pool().capacity(), HousePool::kCapacity);
    EXPECT_EQ(g_storePool->pool().capacity(), StorePool::kCapacity);
    EXPECT_EQ(g_transportJobPool->pool().capacity(), TransportJobPool::kCapacity);
    EXPECT_EQ(g_planPool->pool().capacity(), PlanPool::kCapacity);
}

TEST_F(HouseCommandTest, HouseCommandsActOnTheOwnersRecords)
{
    const uint16_t store = Finished(11, 10, 0);
    const uint16_t other = Finished(2, 20, 1);
    ASSERT_NE(g_housePool->Get(store)->GetStore(), nullptr);
    // Judging by the checks below, 21 makes the store refuse a ware, 26 switches deliveries off, 1
    // turns repair on and 16 removes a house. The last two commands come from player 0 but name
    // player 1's house, so they must change nothing.
    Run({{0, 21, {store, 5}}, {0, 26, {store}}, {0, 1, {store}}, {0, 26, {other}}, {0, 16, {other}}});
    const House& h = *g_housePool->Get(store);
    EXPECT_FALSE(h.GetStore()->Accepts(5));
    EXPECT_TRUE(h.GetStore()->Accepts(4));
    EXPECT_EQ(+h.acceptsDeliveries, 0);
    EXPECT_EQ(+h.repair, 1);
    EXPECT_EQ(+g_housePool->Get(other)->acceptsDeliveries, 1) << "not player 0's";
    EXPECT_NE(g_housePool->GetUsed(other), nullptr);

    // The removal that was ignored from player 0 works when the owner sends it.
    Run({{1, 16, {other}}, {0, 16, {store}}});
    EXPECT_EQ(g_housePool->GetUsed(other), nullptr);
    EXPECT_EQ(g_housePool->GetUsed(store), nullptr);
    EXPECT_EQ(g_storePool->pool().count(), 0u) << "its store went with it";
}

TEST_F(HouseCommandTest, PlanCommandsPlaceAndRemoveForTheirPlayer)
{
    Tile& t = *g_terrainMap->Tile(10, 12);
    t.revealed = 0x03;
    t.passability = Passability::kWalkable | Passability::kBuildingNoRoad;
    const uint64_t before = World::Hash();
    // Plans are kept per player, so both can hold one on the same tile. The third command passes
    // kind 0 and the fourth names a tile not prepared above; neither may raise player 0's count
    // past 1.
    Run({{0, 29, {10, 12, 1, 0}}, {1, 29, {10, 12, 1, 0}}, {0, 29, {10, 12, 0, 0}}, {0, 29, {11, 12, 1, 0}}});
    EXPECT_EQ(g_planPool->planCount[0], 1u);
    EXPECT_EQ(g_planPool->planCount[1], 1u);
    EXPECT_EQ(+t.PlanKind(0), 1);
    EXPECT_EQ(+t.PlanKind(1), 1);
    EXPECT_NE(World::Hash(), before) << "plans are world state";
    // No plan was placed at (95, 12), so the second removal has nothing to take: the count must
    // end at 0 and not drop below it.
    Run({{0, 30, {10, 12}}, {0, 30, {95, 12}}});
    EXPECT_EQ(+t.PlanKind(0), 0);
    EXPECT_EQ(+t.PlanKind(1), 1);
    EXPECT_EQ(g_planPool->planCount[0], 0u);
}

}  // namespace
