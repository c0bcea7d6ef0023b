/*
 * Checks the list of resource areas kept with a terrain map: shrinking and removing areas as their
 * tiles run out, ranking them by distance, stamping their type on nearby tiles and surviving a
 * save. The tests write terrain numbers straight into tiles and compare them with rectangles added
 * by hand. Indexes link the steps, since an area keeps its index when another is freed. The
 * periodic check follows a cursor, so tests set it before ticking.
 */
#include <gtest/gtest.h>

#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"
#include "tests/world/map/terrain_fixture.h"
#include "world/map/area_list.h"

using namespace testground;

class AreaListTest : public TerrainTest {
protected:
    AreaList& Areas() { return *map->Areas(); }
    int32_t AddArea(int l, int t, int r, int b, uint8_t type) { return Areas().Add(l, t, r, b, type); }
};

TEST_F(AreaListTest, ValidateShrinksToTheRemainingResource)
{
    const int32_t stone = AddArea(10, 10, 20, 20, AreaType::kStone);
    At(12, 15)->terrain = 128;
    At(14, 16)->terrain = 137;
    At(30, 30)->terrain = 130;  // outside the area
    // The area shrinks to the two stone tiles inside it. Left and top are the smallest coordinates
    // found, 12 and 15; right and bottom are one past the largest, 14 + 1 = 15 and 16 + 1 = 17.
    ASSERT_EQ(Areas().Validate(uint32_t(stone)), 1);
    const MapArea* a = Areas().Get(uint32_t(stone));
    EXPECT_EQ(+(a->left), 12);
    EXPECT_EQ(+(a->top), 15);
    EXPECT_EQ(+(a->right), 15);
    EXPECT_EQ(+(a->bottom), 17);
}

TEST_F(AreaListTest, EachTypeMatchesOnlyItsOwnTerrain)
{
    // The values probe the ends of each range: 128 to 137 gives 0, 144 to 147 gives 2, 148 to 151
    // gives 3 and 152 to 155 gives 1. Terrain outside these ranges gives -1.
    struct Case {
        uint8_t terrain;
        int type;
    } cases[] = {
        {128, 0}, {137, 0}, {138, -1}, {143, -1}, {144, 2}, {147, 2}, {148, 3},
        {151, 3}, {152, 1}, {155, 1}, {156, -1}, {0, -1}, {127, -1},
    };
    for (const Case& c : cases) {
        Tile t{};
        t.terrain = c.terrain;
        EXPECT_EQ(AreaList::ClassifyTile(t), c.type) << int(c.terrain);
    }
    // Stages count from 1, and 0 means the terrain is not of the asked type. Stone has two runs of
    // five, so 132 is stage 5 and 133 starts again at 1.
    struct Stage {
        uint8_t terrain, type;
        int stage;
    } stages[] = {
        {128, 0, 1}, {132, 0, 5}, {133, 0, 1}, {137, 0, 5}, {138, 0, 0}, {152, 1, 1}, {155, 1, 4},
        {144, 2, 1}, {147, 2, 4}, {148, 3, 1}, {151, 3, 4}, {151, 2, 0}, {130, 1, 0},
    };
    for (const Stage& s : stages) {
        const int got = s.type == AreaType::kStone ? AreaList::StoneStage(s.terrain)
                                                   : AreaList::OreStage(s.terrain, s.type);
        EXPECT_EQ(got, s.stage) << int(s.terrain) << "/" << int(s.type);
    }
    // A type without a resource never holds anything.
    for (int terrain = 0; terrain < 256; ++terrain) EXPECT_FALSE(AreaList::TileHolds(uint8_t(terrain), 4));
}

TEST_F(AreaListTest, MinedOutAreaIsRemovedAtItsCheckAndOthersKeepTheirIndexes)
{
    At(5, 5)->terrain = 145;
    At(40, 40)->terrain = 150;
    At(60, 60)->terrain = 153;
    const int32_t a = AddArea(4, 4, 7, 7, AreaType::kOre1);
    const int32_t b = AddArea(39, 39, 42, 42, AreaType::kOre2);
    const int32_t c = AddArea(59, 59, 62, 62, AreaType::kOre3);
    ASSERT_EQ(a, 0);
    ASSERT_EQ(b, 1);
    ASSERT_EQ(c, 2);
    At(40, 40)->terrain = 35;  // exhausted ground
    // A tick moves the cursor on before it checks, so starting from 0 the first area examined is
    // index 1, the one just exhausted.
    Areas().SetCursor(0);
    Areas().TickOne();  // checks index 1
    EXPECT_EQ(Areas().Cursor(), 1);
    EXPECT_EQ(+(Areas().Get(1)->type), MapArea::kFree);
    EXPECT_EQ(+(Areas().Get(0)->type), AreaType::kOre1);
    EXPECT_EQ(+(Areas().Get(2)->type), AreaType::kOre3);
    EXPECT_EQ(Areas().Pool().count(), 2u);
    Areas().TickOne();  // index 2
    Areas().TickOne();  // past the highest: back to 0
    EXPECT_EQ(Areas().Cursor(), 0);
    EXPECT_EQ(Areas().Pool().count(), 2u);
}

TEST_F(AreaListTest, NthNearestOrdersByDistanceWithLowerIndexesFirstOnTies)
{
    // Distances trunc(0.7071 x n) from (20, 12), n = |dx| + |dy| to the centre.
    AddArea(24, 20, 26, 22, AreaType::kStone);  // centre (25, 21): n = 5 + 9 = 14 -> 9
    AddArea(40, 20, 42, 22, AreaType::kStone);  // centre (41, 21): n = 21 + 9 = 30 -> 21
    AddArea(28, 12, 30, 14, AreaType::kStone);  // centre (29, 13): n = 9 + 1 = 10 -> 7
    AddArea(50, 50, 52, 52, AreaType::kOre1);   // another type
    AddArea(12, 12, 14, 14, AreaType::kStone);  // centre (13, 13): n = 7 + 1 = 8 -> 5
    AddArea(28, 14, 30, 16, AreaType::kStone);  // centre (29, 15): n = 9 + 3 = 12 -> 8
    AddArea(20, 20, 22, 22, AreaType::kOre2);
    AddArea(26, 8, 28, 10, AreaType::kStone);   // centre (27, 9): n = 7 + 3 = 10 -> 7, ties index 2
    // A different position is set first, so that the checks below prove the search itself leaves
    // the cursor at the query point.
    cursor.Set(0, 0);
    // Indexes 3 and 6 are of other types and take no rank, which leaves six stone areas; ranks 6
    // and 200 therefore give 0xFFFF.
    struct Case {
        uint16_t n;
        uint16_t index;
    } cases[] = {{0, 4}, {1, 2}, {2, 7}, {3, 5}, {4, 0}, {5, 1}, {6, 0xFFFF}, {200, 0xFFFF}};
    for (const Case& c : cases) EXPECT_EQ(Areas().NthNearest(20, 12, AreaType::kStone, c.n), c.index) << c.n;
    EXPECT_EQ(cursor.x, 20);
    EXPECT_EQ(cursor.y, 12);
    EXPECT_EQ(Areas().NthNearest(20, 12, AreaType::kOre3, 0), 0xFFFF);
}

TEST_F(AreaListTest, StampWritesTheTypeAroundAreasThatMeetTheRectangle)
{
    AddArea(10, 10, 13, 12, AreaType::kOre2);
    AddArea(30, 30, 32, 32, AreaType::kOre1);
    map->ClearMarks();
    // The first area fills columns 10 to 12 and rows 10 to 11. Its marks reach one tile further
    // left, right and up, but three rows further down, to row 14.
    Areas().StampType(SYS_RECT::FromEdges(12, 11, 20, 20));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 9 && x < 14 && y >= 9 && y <= 14;
            EXPECT_EQ(+(At(x, y)->searchMark), inside ? 3 : 0) << x << "," << y;
        }
    }
    // Touching edges do not count as meeting.
    map->ClearMarks();
    Areas().StampType(SYS_RECT::FromEdges(13, 10, 20, 20));
    EXPECT_EQ(+(At(12, 11)->searchMark), 0);
}

TEST_F(AreaListTest, ContainsCountsTheEdgesAndAFullListRefusesMore)
{
    AddArea(10, 10, 12, 12, AreaType::kOre1);
    // Here the right and bottom edges count as inside, so (12, 12) matches although Validate sets
    // those edges one past the last resource tile.
    EXPECT_EQ(Areas().Contains(12, 12, AreaType::kOre1), 1);
    EXPECT_EQ(Areas().Contains(10, 10, AreaType::kOre1), 1);
    EXPECT_EQ(Areas().Contains(13, 12, AreaType::kOre1), 0);
    EXPECT_EQ(Areas().Contains(11, 11, AreaType::kStone), 0);
    MakeMap(3, 3);  // capacity 6
    for (int i = 0; i < 6; ++i) EXPECT_EQ(AddArea(0, 0, 1, 1, AreaType::kStone), i);
    EXPECT_EQ(AddArea(0, 0, 1, 1, AreaType::kStone), -1);
    EXPECT_EQ(Areas().Get(6), nullptr);
    // Only the low 16 bits of the index count, so 65538 names the same slot as 2.
    EXPECT_EQ(Areas().Get(65536 + 2), Areas().Get(2));
}

TEST_F(AreaListTest, SaveAndLoadKeepTheRoundRobinCursor)
{
    TempDir dir;
    At(5, 5)->terrain = 130;
    At(8, 8)->terrain = 131;
    AddArea(4, 4, 6, 6, AreaType::kStone);
    AddArea(7, 7, 9, 9, AreaType::kStone);
    AddArea(20, 20, 22, 22, AreaType::kStone);  // nothing left there
    Areas().SetCursor(0);
    Areas().TickOne();
    ASSERT_EQ(Areas().Cursor(), 1);
    const std::string path = dir.File("areas.map");
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        ASSERT_EQ(+(map->Save(file)), 1);
    }
    TerrainMap back;
    {
        SYS_FILE file(path.c_str());
        ASSERT_EQ(back.Read(file), 1);
    }
    EXPECT_EQ(+(back.Areas()->Cursor()), 1);
    g_terrainMap = &back;
    back.Areas()->TickOne();  // continues with index 2, which is mined out
    EXPECT_EQ(+(back.Areas()->Cursor()), 2);
    EXPECT_EQ(+(back.Areas()->Get(2)->type), MapArea::kFree);
    EXPECT_EQ(+(back.Areas()->Get(0)->type), AreaType::kStone);
}
