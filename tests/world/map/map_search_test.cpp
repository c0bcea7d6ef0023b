/*
 * Checks the searches over map tiles: a ring search for tiles of a wanted kind, the verdict on a
 * building site, masks that pick out units, and fishing in connected water. The fixtures share one
 * base and add their own setting, such as house footprints or lakes. Tests change tiles and units
 * directly, call a static MapSearch function and compare the answer with values worked out by
 * hand. Order matters in many of them, because a search can stop at a limit or return the first
 * match.
 */
#include "world/map/map_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/world/map/search_fixture.h"
#include "world/map/shape_mask.h"

namespace {

using Tiles = std::vector<std::pair<int, int>>;
using Grid = std::vector<std::string>;

class MapSearchTest : public SearchTest {
protected:
    Tiles Spiral(uint8_t kind, int x, int y, uint8_t player = 0)
    {
        uint8_t out[2 * MapSearch::kMaxSpiralResults] = {};
        const uint16_t n = MapSearch::Spiral(kind, uint8_t(x), uint8_t(y), player, out);
        Tiles tiles;
        for (uint16_t i = 0; i < n; ++i) tiles.emplace_back(out[2 * i], out[2 * i + 1]);
        return tiles;
    }
    static bool Contains(const Tiles& tiles, int x, int y)
    {
        for (auto [tx, ty] : tiles)
            if (tx == x && ty == y) return true;
        return false;
    }
};

// The start tile is not in the expected list. Ring 1 gives 8 tiles, and ring 2 adds 5 from its top
// row, 5 from its bottom row and the first 3 of its left column, which makes 21, so its right
// column is not reached.
TEST_F(MapSearchTest, SpiralRingsGoTopRowBottomRowLeftColumnRightColumn)
{
    // Every meadow tile is free building ground, so kind 6 takes its limit + 1 = 21.
    EXPECT_EQ(Spiral(MapSearch::kPlanFreeA, 10, 10),
              (Tiles{{9, 9}, {10, 9}, {11, 9}, {9, 11}, {10, 11}, {11, 11}, {9, 10}, {11, 10},
                     {8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}, {8, 12}, {9, 12}, {10, 12}, {11, 12}, {12, 12},
                     {8, 9}, {8, 10}, {8, 11}}));
    // A free tile for a unit: the first tile of the first top row.
    EXPECT_EQ(Spiral(MapSearch::kFreeTile, 10, 10), (Tiles{{9, 9}}));
    EXPECT_EQ(cursor.x, 9);  // the search leaves the world's cursor on its last corner
    EXPECT_EQ(cursor.y, 9);
}

// Rows and columns at negative coordinates are skipped, which leaves each ring its bottom row and
// then its right column. Rings 1 to 3 give 3, 5 and 7 tiles, and ring 4 stops after 6, for a total
// of 21.
TEST_F(MapSearchTest, SpiralFromTheCornerClosesTopAndLeftAtOnce)
{
    for (uint32_t i = 0; i < 96 * 96; ++i) map->TileAt(i)->passability = 0xFF;  // the border rows too
    EXPECT_EQ(Spiral(MapSearch::kPlanFreeA, 0, 0),
              (Tiles{{0, 1}, {1, 1}, {1, 0},
                     {0, 2}, {1, 2}, {2, 2}, {2, 0}, {2, 1},
                     {0, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 0}, {3, 1}, {3, 2},
                     {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 0}}));
}

// The square reaches the last column and row; they are never offered, and on a
// 256-wide map no position wraps round to column 0.
TEST_F(MapSearchTest, SpiralNeverOffersTilesOutsideTheMap)
{
    struct Case {
        uint32_t size;
        int x, y;
    };
    for (const Case c : {Case{96, 94, 94}, Case{96, 94, 3}, Case{256, 254, 10}, Case{256, 254, 254}}) {
        MakeMap(c.size, c.size);
        for (uint32_t i = 0; i < c.size * c.size; ++i) map->TileAt(i)->passability = 0xFF;
        for (uint8_t kind : {MapSearch::kFreeTile, MapSearch::kPlanFreeA, MapSearch::kPlanFreeC}) {
            const Tiles found = Spiral(kind, c.x, c.y);
            EXPECT_EQ(found.size(), MapSearch::Limit(kind) + 1u) << c.size << " " << c.x;
            for (auto [x, y] : found) {
                EXPECT_TRUE(map->InMap(x, y)) << x << "," << y;
                // From a corner the 21 results of kPlanFreeA take 3 + 5 + 7 + 6 tiles and so reach
                // ring 4, hence the allowance of 4 columns.
                EXPECT_GE(x, c.x - 4) << "wrapped to " << x;
            }
        }
    }
}

TEST_F(MapSearchTest, SpiralPredicatesMatchTheirTiles)
{
    using namespace testground;
    // The target (9, 9) is the first tile the spiral from (10, 10) tests.
    struct Case {
        const char* name;
        uint8_t kind;
        std::function<void(Tile&)> make;
        std::function<void(Tile&)> spoil;
    };
    // Some kinds depend on the tile to the north. The parameter is ignored, and At is called on
    // each use, so the reference belongs to the map made for the current case.
    auto above = [this](Tile&) -> Tile& { return *At(9, 8); };
    const Case cases[] = {
        {"free tile", MapSearch::kFreeTile, [](Tile&) {}, [](Tile& t) { t.unit = 7; }},
        {"free tile walkable", MapSearch::kFreeTile, [](Tile&) {}, [](Tile& t) { t.passability = 0; }},
        {"tree to cut", MapSearch::kObjectToCut, [](Tile& t) { t.element = kCutTree; },
         [](Tile& t) { t.element = kCutTree; t.unit = 3; }},
        {"plant spot", MapSearch::kPlantSpot, [](Tile&) {}, [](Tile& t) { t.decal = 1; }},
        {"plant spot beside a thorn", MapSearch::kPlantSpot, [](Tile&) {},
         [this](Tile&) { At(10, 10)->element = kThorn; }},
        {"plant spot below a house", MapSearch::kPlantSpot, [](Tile&) {},
         [&](Tile& t) { above(t).SetHouse(true); }},
        {"plant spot east of a field", MapSearch::kPlantSpot, [](Tile&) {},
         [this](Tile&) { At(8, 9)->overlay = Overlay::kField; }},
        {"fresh field", MapSearch::kFieldTileA,
         [](Tile& t) { t.overlay = Overlay::kField; t.overlayOwner = 0; t.terrain = 62; },
         [](Tile& t) { t.overlay = Overlay::kField; t.overlayOwner = 0; t.terrain = 62; t.decal = 1; }},
        {"ripe field", MapSearch::kFieldTileA,
         [](Tile& t) { t.overlay = Overlay::kField; t.overlayOwner = 0; t.element = 59; },
         [](Tile& t) { t.overlay = Overlay::kField; t.overlayOwner = 1; t.element = 59; }},
        {"wine field", MapSearch::kFieldTileB, [](Tile& t) { t.overlayOwner = 0; t.element = 57; },
         [](Tile& t) { t.overlayOwner = 2; t.element = 57; }},
        {"stone face", MapSearch::kStoneFace, [&](Tile& t) { above(t).terrain = kStoneId; },
         [&](Tile& t) { above(t).terrain = kStoneId; t.unit = 1; }},
        {"plan ground", MapSearch::kPlanFreeB, [](Tile&) {}, [](Tile& t) { t.SetPlanKind(0, 2); }},
        {"plan ground of others", MapSearch::kPlanFreeC, [](Tile& t) { t.SetPlanKind(3, 2); },
         [](Tile& t) { t.passability = Passability::kWalkable; }},
        {"shore", MapSearch::kTerrainClass7, [](Tile& t) { t.terrain = kShore; },
         [](Tile& t) { t.terrain = kShore; t.passability = 0; }},
    };
    for (const Case& c : cases) {
        for (bool spoiled : {false, true}) {
            MakeMap(30, 30);
            map->RevealAll(0);
            (spoiled ? c.spoil : c.make)(*At(9, 9));
            const Tiles found = Spiral(c.kind, 10, 10);
            EXPECT_EQ(Contains(found, 9, 9), !spoiled) << c.name << (spoiled ? " spoiled" : "");
            EXPECT_LE(found.size(), MapSearch::Limit(c.kind) + 1u) << c.name;
        }
    }
}

TEST_F(MapSearchTest, AnUnknownKindFindsNothing)
{
    uint8_t out[2 * MapSearch::kMaxSpiralResults] = {};
    EXPECT_EQ(MapSearch::Spiral(MapSearch::kKinds, 10, 10, 0, out), 0);
    EXPECT_EQ(MapSearch::Spiral(255, 10, 10, 0, out), 0);
}

class CanPlaceHouseTest : public MapSearchTest {
protected:
    void SetUp() override
    {
        MapSearchTest::SetUp();
        // Type 7: a 2 x 2 house on cells 4..5, cleared cells around it, a border
        // row below; the plan point is one below the anchor (cell (5, 6)).
        // Type 4 (a mine) is the same on mine ground.
        for (uint8_t type : {uint8_t(7), uint8_t(4)}) {
            // The house types are separate from the map, so this edit still holds after a test
            // calls MakeMap.
            HouseType* t = HouseTypes::Edit(type);
            t->entranceX = 0;
            t->entranceY = 1;
            for (int cy = 3; cy <= 6; ++cy)
                for (int cx = 3; cx <= 6; ++cx) t->footprint[cy * 10 + cx] = Footprint::kClear;
            // House cells are or-ed in and keep their kClear bit, while the border row below is
            // assigned outright and has kBorder alone.
            for (int cy = 5; cy <= 6; ++cy)
                for (int cx = 4; cx <= 5; ++cx) t->footprint[cy * 10 + cx] |= Footprint::kHouse;
            for (int cx = 3; cx <= 6; ++cx) t->footprint[7 * 10 + cx] = Footprint::kBorder;
        }
    }
    // The verdict grid as rows of digits.
    Grid Place(int x, int y, uint8_t type, int& result, uint8_t player = 0)
    {
        uint8_t grid[MapSearch::kGridCells];
        // The grid is stored row by row, so cell (cx, cy) is at cy * 10 + cx; the yes or no answer
        // comes back separately through result.
        result = MapSearch::CanPlaceHouse(uint8_t(x), uint8_t(y), type, player, grid);
        Grid rows;
        for (int cy = 0; cy < 10; ++cy) {
            std::string row;
            for (int cx = 0; cx < 10; ++cx) row += char('0' + grid[cy * 10 + cx]);
            rows.push_back(row);
        }
        return rows;
    }
};

// With the plan point at (20, 21) the anchor is (20, 20) and cell (cx, cy) lies on
// tile (15 + cx, 15 + cy).
TEST_F(CanPlaceHouseTest, GridSnapshots)
{
    using namespace testground;
    // Cells with nothing to report read 5, usable house cells 0 and a usable plan point 3. In the
    // cases below 1 marks a blocked cell, 4 a house cell on ground that does not suit a mine, and
    // 2 a plan point that fails.
    const Grid good = {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
                       "5555005555", "5555035555", "5555555555", "5555555555", "5555555555"};
    struct Case {
        const char* name;
        uint8_t type;
        std::function<void()> change;
        int result;
        Grid grid;
    };
    const Case cases[] = {
        {"open meadow", 7, [] {}, 1, good},
        {"an unrevealed footprint tile", 7, [this] { At(19, 20)->revealed = 0; }, 0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555105555", "5555035555", "5555555555", "5555555555", "5555555555"}},
        {"the plan point unrevealed", 7, [this] { At(20, 21)->revealed = 0; }, 0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555005555", "5555025555", "5555555555", "5555555555", "5555555555"}},
        {"a wall on a cleared cell", 7, [this] { At(18, 18)->element = kWall; }, 0,
         {"5555555555", "5555555555", "5555555555", "5551555555", "5555555555",
          "5555005555", "5555035555", "5555555555", "5555555555", "5555555555"}},
        {"a replaceable tuft on a house cell", 7, [this] { At(19, 20)->element = kTuft; }, 1, good},
        {"a post on a house cell", 7, [this] { At(19, 20)->element = kPost; }, 0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555105555", "5555035555", "5555555555", "5555555555", "5555555555"}},
        {"a house beside the border", 7, [this] { At(21, 22)->SetHouse(true); }, 0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555005555", "5555035555", "5555551555", "5555555555", "5555555555"}},
        {"a plan of another player on the border", 7, [this] { At(21, 22)->SetPlanKind(1, 2); }, 1, good},
        {"our own plan on a house cell", 7, [this] { At(20, 20)->SetPlanKind(0, 1); }, 0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555015555", "5555035555", "5555555555", "5555555555", "5555555555"}},
        {"a mine on fresh ground", 4,
         [this] {
             for (int y = 20; y <= 21; ++y)
                 for (int x = 19; x <= 20; ++x) {
                     At(x, y)->terrain = kMineFace;
                     At(x, y)->SetVariant(0);
                 }
             map->RecomputeAll();
         },
         1, good},
        {"a mine on variant 1", 4,
         [this] {
             for (int y = 20; y <= 21; ++y)
                 for (int x = 19; x <= 20; ++x) {
                     At(x, y)->terrain = kMineFace;
                     At(x, y)->SetVariant(x == 19 && y == 20 ? 1 : 0);
                 }
             map->RecomputeAll();
         },
         0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555405555", "5555035555", "5555555555", "5555555555", "5555555555"}},
        {"a mine on meadow", 4, [] {}, 0,
         {"5555555555", "5555555555", "5555555555", "5555555555", "5555555555",
          "5555445555", "5555425555", "5555555555", "5555555555", "5555555555"}},
    };
    for (const Case& c : cases) {
        MakeMap(40, 40);
        map->RevealAll(0);
        // The change has to come after RevealAll, which would otherwise undo the cases that hide a
        // tile.
        c.change();
        int result = -1;
        EXPECT_EQ(Place(20, 21, c.type, result), c.grid) << c.name;
        EXPECT_EQ(result, c.result) << c.name;
    }
}

TEST_F(CanPlaceHouseTest, AFootprintOverTheEdgeIsRefusedWithoutWrapping)
{
    // Plan point (1, 2): the anchor is (1, 1), cells left of column 4 lie off the map,
    // and column 0 is never field ground.
    int result = -1;
    // Cell (cx, cy) lies on tile (cx - 4, cy - 4) here. House cells in column 4 fall on map column
    // 0 and read 1, while cells off the map, such as row 3 at y = -1, read 5.
    const Grid grid = Place(1, 2, 7, result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(grid[3], "5555555555");
    EXPECT_EQ(grid[5], "5555105555");
    EXPECT_EQ(grid[6], "5555135555");
    MakeMap(256, 256);
    map->RevealAll(0);
    // Near the right edge of a 256-wide map: the cells past column 254 never wrap to 0.
    At(0, 100)->SetHouse(true);
    At(1, 100)->SetHouse(true);
    // The anchor (254, 100) puts cleared cell 6 on column 249 + 6 = 255, outside the usable
    // columns. The answer is 0 even though row 5 shows no blocked cell, so callers need the result
    // as well as the grid.
    EXPECT_EQ(Place(254, 101, 7, result)[5], "5555005555");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(Place(250, 101, 7, result)[5], "5555005555");
    EXPECT_EQ(result, 1);
    EXPECT_EQ(MapSearch::CanPlaceHouse(20, 21, 29, 0, nullptr), 0);  // no such type
    EXPECT_EQ(MapSearch::CanPlaceHouse(20, 21, 7, 0, nullptr), 1);   // the grid is optional
}

TEST(ShapeMaskPlacement, EachCodePutsTheMaskOnItsSide)
{
    uint8_t pixels[6] = {1, 1, 1, 1, 1, 1};
    ShapeMask m;
    m.width = 3;
    m.height = 2;
    m.pixels = pixels;
    struct Case {
        uint8_t code;
        int32_t left, top;
    };
    // A straight direction centres the mask across its axis with a rounded-down half: code 0 has
    // left 10 - 3 / 2 = 9 and top 10 - 2 = 8. Codes 1 to 3 start at the position's own column,
    // while 5 to 7 end just before it, with left 10 - 3 = 7. Code 8 centres both ways.
    const Case cases[] = {{0, 9, 8}, {1, 10, 8}, {2, 10, 9}, {3, 10, 10}, {4, 9, 10},
                          {5, 7, 10}, {6, 7, 9}, {7, 7, 8}, {8, 9, 9}};
    for (const Case& c : cases) {
        SYS_RECT r;
        ASSERT_TRUE(PlaceMask(m, 10, 10, c.code, r)) << int(c.code);
        EXPECT_EQ(r.left, c.left) << int(c.code);
        EXPECT_EQ(r.top, c.top) << int(c.code);
        EXPECT_EQ(r.right - r.left, 3);
        EXPECT_EQ(r.bottom - r.top, 2);
    }
    SYS_RECT r;
    EXPECT_FALSE(PlaceMask(m, 10, 10, 9, r));
}

class ShapeScanTest : public MapSearchTest {};

TEST_F(ShapeScanTest, UnitsInShapeTakesOtherOwnersOnMarkedTilesInRowOrder)
{
    // Direction 8: the mask centred on (20, 20), covering (19..21, 19..21).
    SetMask(419, {"#.#", ".##", "###"});
    const uint16_t own = Citizen(0, 21, 20);
    const uint16_t a = Citizen(1, 21, 19);
    const uint16_t hole = Citizen(2, 20, 19);  // unmarked pixel
    const uint16_t b = Citizen(3, 20, 20);
    const uint16_t c = Citizen(1, 19, 21);
    const uint16_t d = Citizen(2, 21, 21);
    Citizen(1, 22, 20);  // outside the mask
    ASSERT_NE(hole, kNoUnit);
    uint16_t out[20] = {};
    // The marked tiles in row order are (19, 19), (21, 19), (20, 20), (21, 20) and the three of
    // row 21. Player 0's own unit on (21, 20) is left out, which gives a, b, c, d.
    ASSERT_EQ(MapSearch::UnitsInShape(20, 20, 8, out, 20, 0), 4);
    EXPECT_EQ(std::vector<uint16_t>(out, out + 4), (std::vector<uint16_t>{a, b, c, d}));
    EXPECT_EQ(MapSearch::UnitsInShape(20, 20, 8, out, 2, 0), 2);
    EXPECT_EQ(MapSearch::UnitsInShape(20, 20, 8, out, 0, 0), 0);
    // Ownership is relative to the asking player: a and c are now its own, and the unit of player
    // 0 counts as another owner's.
    ASSERT_EQ(MapSearch::UnitsInShape(20, 20, 8, out, 20, 1), 3);  // now seen by player 1
    EXPECT_EQ(std::vector<uint16_t>(out, out + 3), (std::vector<uint16_t>{b, own, d}));
    // A missing mask and a code past 8 are empty areas.
    EXPECT_EQ(MapSearch::UnitsInShape(20, 20, 0, out, 20, 0), 0);
    EXPECT_EQ(MapSearch::UnitsInShape(20, 20, 9, out, 20, 0), 0);
}

TEST_F(ShapeScanTest, AMaskOverTheEdgeIsClippedToTheMap)
{
    SetMask(419, {"#####", "#####", "#####", "#####", "#####"});
    const uint16_t corner = Citizen(1, 0, 0);
    uint16_t out[4] = {};
    // Centred on (1, 1) the 5 x 5 mask spans -1 to 3 on both axes, and on (0, 0) it spans -2 to 2,
    // so the corner tile stays covered in both calls.
    EXPECT_EQ(MapSearch::UnitsInShape(1, 1, 8, out, 4, 0), 1);
    EXPECT_EQ(out[0], corner);
    EXPECT_EQ(MapSearch::UnitsInShape(0, 0, 8, out, 4, 0), 1);
    // Wholly outside: centred far beyond the last usable column.
    EXPECT_EQ(MapSearch::UnitsInShape(255, 255, 8, out, 4, 0), 0);
    EXPECT_EQ(MapSearch::FirstHostileInShape(255, 255, 8, 0), kNoUnit);
}

TEST_F(ShapeScanTest, FirstHostileRespectsAlliancesAndSkipsOwnersFromSix)
{
    ASSERT_TRUE(host.LoadGuiSprites());
    PlayerBlock& block = g_session->player(0);
    // The entries all start at 0, the player's own too, so its own unit is passed over because of
    // its owner and not because of an alliance.
    for (int p = 0; p < kMaxPlayers; ++p) block.allied[p] = 0;
    block.allied[1] = 1;
    // The generated target area 58 is a disc around the position.
    Citizen(0, 20, 18);                     // own
    Citizen(1, 21, 18);                     // allied
    const uint16_t fish = units.Create(31, 0, 22, 18);  // animals belong to players 6 and 7
    ASSERT_GE(units.Get(fish)->owner, 6);
    // The own, allied and animal units stand on row 18, before this enemy in row order, so a
    // missing skip could show up as a wrong first unit.
    const uint16_t enemy = Citizen(2, 19, 19);
    const uint16_t later = Citizen(3, 20, 21);
    EXPECT_EQ(MapSearch::FirstHostileInShape(20, 20, 8, 0), enemy);
    block.allied[2] = 1;
    EXPECT_EQ(MapSearch::FirstHostileInShape(20, 20, 8, 0), later);
    // An alliance value need not be 1; 7 counts as allied too.
    block.allied[3] = 7;
    EXPECT_EQ(MapSearch::FirstHostileInShape(20, 20, 8, 0), kNoUnit);
    // The front areas lie ahead of the position: facing south finds the unit below.
    block.allied[3] = 0;
    EXPECT_EQ(MapSearch::FirstHostileInShape(20, 20, 4, 0), later);
    EXPECT_EQ(MapSearch::FirstHostileInShape(20, 20, 0, 0), kNoUnit);
    EXPECT_EQ(MapSearch::FirstHostileInShape(20, 20, 9, 0), kNoUnit);
}

TEST_F(ShapeScanTest, GeneratedFrontAreasNeverCoverTheirOwnTile)
{
    ASSERT_TRUE(host.LoadGuiSprites());
    for (uint16_t base : {ShapeMasks::kHostileArea, ShapeMasks::kFrontArea}) {
        for (uint8_t code = 0; code < 8; ++code) {
            const ShapeMask m = MaskSprite(uint16_t(base + code));
            SYS_RECT r;
            ASSERT_TRUE(PlaceMask(m, 50, 50, code, r));
            // Subtracting the placed rectangle's corner turns a map tile into a mask pixel. For
            // codes 2 to 4 the rectangle can lie over the position itself, so it is the pixel
            // there that has to be blank.
            EXPECT_FALSE(MaskCovers(m, 50 - r.left, 50 - r.top)) << base << " " << int(code);
            static constexpr int kStep[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
            EXPECT_TRUE(MaskCovers(m, 50 + kStep[code][0] - r.left, 50 + kStep[code][1] - r.top))
                << base << " " << int(code);
        }
    }
}

class CatchFishTest : public MapSearchTest {
protected:
    // Two lakes: (10..14, 10..13) and, apart from it, (30..32, 10..12).
    void SetUp() override
    {
        MapSearchTest::SetUp();
        for (int y = 10; y <= 13; ++y)
            for (int x = 10; x <= 14; ++x) At(x, y)->terrain = testground::kLake;
        for (int y = 10; y <= 12; ++y)
            for (int x = 30; x <= 32; ++x) At(x, y)->terrain = testground::kLake;
    }
    uint16_t Shoal(int x, int y, uint16_t fish)
    {
        // The hit points of a shoal hold the number of fish left, which is what CatchFish lowers.
        const uint16_t id = units.Create(31, 7, uint8_t(x), uint8_t(y));
        units.Get(id)->hitPoints = fish;
        return id;
    }
    uint16_t Fish(uint16_t id) { return units.Get(id)->hitPoints; }
};

TEST_F(CatchFishTest, TakesFromTheLargestShoalOfTheConnectedWater)
{
    const uint16_t three = Shoal(11, 11, 3);
    const uint16_t five = Shoal(13, 12, 5);
    const uint16_t apart = Shoal(31, 11, 9);
    const uint16_t ashore = Shoal(16, 11, 20);  // not in the water
    // Of the 3 and 5 in this lake the larger gives and drops to 4. The 9 in the other lake and the
    // 20 on land are larger but are not reached from (12, 10).
    EXPECT_EQ(MapSearch::CatchFish(12, 10), 1);
    EXPECT_EQ(Fish(five), 4);
    EXPECT_EQ(Fish(three), 3);
    EXPECT_EQ(Fish(apart), 9);
    EXPECT_EQ(Fish(ashore), 20);
    EXPECT_EQ(MapSearch::CatchFish(12, 10), 1);
    EXPECT_EQ(Fish(five), 3);
    // Equal shoals: the later one in row order gives.
    EXPECT_EQ(MapSearch::CatchFish(12, 10), 1);
    EXPECT_EQ(Fish(five), 2);
    EXPECT_EQ(Fish(three), 3);
}

TEST_F(CatchFishTest, AnEmptyShoalIsRemovedWhenFished)
{
    const uint16_t empty = Shoal(12, 12, 0);
    // With 0 fish left the call still returns 1, but the unit is removed and its tile freed; the
    // lake then has no shoal, and the next call returns 0.
    EXPECT_EQ(MapSearch::CatchFish(10, 10), 1);
    EXPECT_EQ(units.GetUsed(empty), nullptr);
    EXPECT_EQ(uint16_t(At(12, 12)->unit), kNoUnit);
    EXPECT_EQ(MapSearch::CatchFish(10, 10), 0);
}

TEST_F(CatchFishTest, NoFishOrNoWaterFindsNothing)
{
    Shoal(31, 11, 4);
    EXPECT_EQ(MapSearch::CatchFish(12, 12), 0);  // the other lake
    EXPECT_EQ(MapSearch::CatchFish(95, 95), 0);  // outside the fill's window
    // The same shoal that was out of reach from the first lake gives a fish when the start tile is
    // in its own water.
    EXPECT_EQ(MapSearch::CatchFish(31, 11), 1);
    EXPECT_EQ(map->Tile(31, 11)->terrain, testground::kLake);  // the map itself is untouched
}

}  // namespace
