// The terrain editor and the site test as a running world reaches them through its houses
// and plans.

#include <gtest/gtest.h>

#include "tests/world/session/session_fixture.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/map/terrain_editor.h"
#include "world/map/terrain_map.h"

namespace {

class WorldTerrainTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // The house type table is shared with other tests, so the whole record is kept here and
        // TearDown puts it back before the base fixture closes down.
        saved_ = *HouseTypes::Get(kType);
        HouseType* t = HouseTypes::Edit(kType);
        for (uint8_t& c : t->footprint) c = 0;
        // The footprint has ten cells to a row, so the cells set are 44, 45, 54 and 55. Cell (5,
        // 5) falls on the house's own tile, which is why a house placed at (40, 40) covers
        // (39..40, 39..40).
        for (int cy = 4; cy <= 5; ++cy)
            for (int cx = 4; cx <= 5; ++cx) t->footprint[cy * 10 + cx] = Footprint::kHouse | Footprint::kClear;
        t->entranceX = 0;
        t->entranceY = 1;
        t->sightRadius = 4;
        t->workerType = HouseType::kNoWorker;
        ASSERT_TRUE(host.LoadGuiSprites());
    }
    void TearDown() override
    {
        *HouseTypes::Edit(kType) = saved_;
        SessionTest::TearDown();
    }
    Tile* At(int x, int y) { return g_terrainMap->Tile(uint8_t(x), uint8_t(y)); }

    static constexpr uint8_t kType = 7;
    HouseType saved_;
};

TEST_F(WorldTerrainTest, APlacedHouseRevealsItsGroundGetsItsRoadAndLeavesRubble)
{
    ASSERT_NE(g_terrainEditor, nullptr);
    const uint16_t id = g_housePool->PlaceHouse(40, 40, kType, 0);
    ASSERT_NE(id, kNoHouse);
    // With a sight radius of 4 the tile four steps east is seen and the fifth is not. Bit 1
    // belongs to player 0, the owner. Bit 2 is player 1's and must stay clear even on the house's
    // own tile.
    EXPECT_TRUE(At(44, 40)->revealed & 1);
    EXPECT_FALSE(At(45, 40)->revealed & 1);
    EXPECT_FALSE(At(40, 40)->revealed & 2);
    EXPECT_TRUE(At(40, 41)->HasRoad());  // the plan point
    EXPECT_TRUE(At(39, 40)->IsHouseTile());

    g_housePool->Destroy(id);
    for (auto [x, y] : {std::pair{39, 39}, {40, 39}, {39, 40}, {40, 40}}) {
        EXPECT_FALSE(At(x, y)->IsHouseTile()) << x << "," << y;
        const int decal = At(x, y)->decal & 0x0F;
        EXPECT_TRUE(decal == 4 || decal == 6) << x << "," << y;
    }
}

TEST_F(WorldTerrainTest, HousePlansAskTheSiteTest)
{
    // The plan point (30, 31) puts the house on (29..30, 29..30).
    EXPECT_EQ(g_planPool->CanPlace(0, 2, 30, 31, kType), 0);  // unrevealed
    g_terrainMap->RevealAll(0);
    for (int y = 29; y <= 30; ++y)
        for (int x = 29; x <= 30; ++x) At(x, y)->passability = 0xFF;
    EXPECT_EQ(g_planPool->CanPlace(0, 2, 30, 31, kType), 1);
    // A house flag on a single footprint tile is enough to refuse the plan that was accepted just
    // before.
    At(30, 30)->SetHouse(true);
    EXPECT_EQ(g_planPool->CanPlace(0, 2, 30, 31, kType), 0);
}

}  // namespace
