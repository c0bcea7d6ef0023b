/*
 * Checks how a house type's footprint turns into map cells. A footprint is a 10 x 10 grid with the
 * anchor at cell (5, 5), so cell (cx, cy) lies at anchor + (cx - 5, cy - 5), and the tests compare
 * the resulting map coordinates for one small shared house. LevelCell and RandomHouseCell start
 * from the plan point, while RandomStandSpot and AttackPositions start from the anchor; mixing the
 * two up shifts the results by one column. Type tables and globals that a test changes are put
 * back at its end.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>
#include <utility>

#include "tests/world/map/terrain_fixture.h"
#include "world/core/game_random.h"
#include "world/houses/house.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"
#include "world/houses/house_types.h"

namespace {

// A 2 x 2 house on cells (4..5, 4..5) with stand spots left and right of it, the plan point
// one cell right of the anchor.
HouseType SmallHouse()
{
    HouseType h;
    for (int cy = 4; cy <= 5; ++cy) {
        for (int cx = 4; cx <= 5; ++cx) h.footprint[cy * 10 + cx] = Footprint::kHouse | Footprint::kLevelled;
        h.footprint[cy * 10 + 3] = Footprint::kStandSpot;
        h.footprint[cy * 10 + 6] = Footprint::kStandSpot;
    }
    h.entranceX = 1;
    h.entranceY = 0;
    // The counts must agree with the flags set above: two rows with two stand spots and two house
    // cells each.
    h.standCellCount = 4;
    h.houseCellCount = 4;
    return h;
}

class HouseCellsTest : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        g_gameRandom = &random;
    }
    void TearDown() override
    {
        // The generator is a member and dies with the fixture, so the global must not outlive it.
        g_gameRandom = nullptr;
        TerrainTest::TearDown();
    }
    GameRandom random;
};

}  // namespace

TEST_F(HouseCellsTest, LevelCellsAreCountedFromThePlanPoint)
{
    const HouseType h = SmallHouse();
    // Cells are numbered row by row from 0. Plan point (21, 21) less the entrance offset (1, 0)
    // gives the anchor, and n = 3 is footprint cell (5, 5), which is (20, 21). With four cells, n
    // = 4 is past the end and fails.
    struct Case {
        int n, result, x, y;
    } cases[] = {{0, 1, 19, 20}, {1, 1, 20, 20}, {3, 1, 20, 21}, {4, 0, 21, 21}};
    for (const Case& c : cases) {
        uint8_t x = 21, y = 21;  // plan point of a house anchored at (20, 21)
        EXPECT_EQ(h.LevelCell(x, y, c.n), c.result) << c.n;
        if (c.result) {
            EXPECT_EQ(x, c.x) << c.n;
            EXPECT_EQ(y, c.y) << c.n;
        }
    }
    // This is the cell for n = 3. Once it is impassable the call fails and leaves x as it was
    // passed in.
    At(20, 21)->passability = 0;
    uint8_t x = 21, y = 21;
    EXPECT_EQ(h.LevelCell(x, y, 3), 0);
    EXPECT_EQ(x, 21);
}

TEST_F(HouseCellsTest, RandomSpotsStayOnTheirCells)
{
    const HouseType h = SmallHouse();
    std::set<std::pair<int, int>> stands, cells;
    UnitTypes::StaticInit();
    for (uint8_t t = 0; t < UnitTypes::kTypes; ++t) UnitTypes::Edit(t)->hitPoints = 10;
    UnitPool units;
    ASSERT_TRUE(units.Init());
    g_unitPool = &units;
    // A builder at work on the stand spot left of the top row takes it; a builder walking
    // and another citizen in the work action leave theirs free.
    struct Placed {
        uint8_t type, action, x, y;
    } placed[] = {{UnitKind::kBuilder, kActionWorkOutside, 18, 20},
                  {UnitKind::kBuilder, kActionWalk, 21, 20},
                  {1, kActionWorkOutside, 18, 21}};
    for (const Placed& p : placed) {
        const uint16_t id = units.Create(p.type, 0, p.x, p.y);
        ASSERT_NE(id, kNoUnit);
        units.Get(id)->action = p.action;
    }
    int refused = 0;
    for (int i = 0; i < 200; ++i) {
        uint8_t x = 20, y = 21;
        if (h.RandomStandSpot(x, y)) stands.insert({x, y});
        else ++refused;
        uint8_t px = 21, py = 21;
        h.RandomHouseCell(px, py);
        cells.insert({px, py});
    }
    EXPECT_EQ(stands, (std::set<std::pair<int, int>>{{18, 21}, {21, 20}, {21, 21}}));
    // The spot at (18, 20) is held by the busy builder, and a draw can fail because of it instead
    // of moving on to a free spot.
    EXPECT_GT(refused, 0);
    g_unitPool = nullptr;
    UnitTypes::StaticInit();
    EXPECT_EQ(cells, (std::set<std::pair<int, int>>{{19, 20}, {20, 20}, {19, 21}, {20, 21}}));

    HouseType none;
    uint8_t x = 20, y = 21;
    // A type without cells has nothing to draw from: the calls must leave the coordinates as they
    // were.
    EXPECT_EQ(none.RandomStandSpot(x, y), 0);
    none.RandomHouseCell(x, y);
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 21);
}

// A spot is dropped when it is off the map or not walkable. With the anchor at x = 1 the left
// spots fall on 1 + 3 - 5 = -1 and must not turn into column 255; with the anchor at y = 95 only
// the spots on row 94 remain.
TEST_F(HouseCellsTest, AttackPositionsAreTheWalkableStandSpotsInRowOrder)
{
    using Spots = std::vector<std::pair<int, int>>;
    // SmallHouse's stand spots anchored at (20, 21): (18, 20), (21, 20), (18, 21), (21, 21).
    struct Case {
        const char* name;
        uint8_t x, y;
        int max;
        Spots blocked;
        Spots expected;
    } cases[] = {
        {"all free", 20, 21, 20, {}, {{18, 20}, {21, 20}, {18, 21}, {21, 21}}},
        {"max cuts the row order", 20, 21, 3, {}, {{18, 20}, {21, 20}, {18, 21}}},
        {"max 0", 20, 21, 0, {}, {}},
        {"unwalkable skipped", 20, 21, 20, {{21, 20}, {18, 21}}, {{18, 20}, {21, 21}}},
        {"none walkable", 20, 21, 20, {{18, 20}, {21, 20}, {18, 21}, {21, 21}}, {}},
        // Cells past the left edge do not wrap to the far side of the map.
        {"left edge", 1, 21, 20, {}, {{2, 20}, {2, 21}}},
        {"last row is not walkable", 20, 95, 20, {}, {{18, 94}, {21, 94}}},
    };
    *HouseTypes::Edit(3) = SmallHouse();
    for (const Case& c : cases) {
        // Restores the passability that the previous case cleared; without it the blocked cells
        // would add up from case to case.
        map->RecomputeAll();
        for (const auto& [bx, by] : c.blocked) At(bx, by)->passability = 0;
        House h{};
        h.type = 3;
        h.x = c.x;
        h.y = c.y;
        uint8_t out[2 * 20] = {};
        const int n = h.AttackPositions(out, c.max);
        Spots got;
        for (int i = 0; i < n; ++i) got.push_back({out[2 * i], out[2 * i + 1]});
        EXPECT_EQ(got, c.expected) << c.name;
    }
    House unknown{};
    unknown.type = 255;
    uint8_t out[2] = {};
    EXPECT_EQ(unknown.AttackPositions(out, 1), 0) << "a free record has no type";
    HouseTypes::StaticInit();
}
