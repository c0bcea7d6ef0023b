/*
 * Checks the terrain map from the outside: creation, clipping, the values derived from heights and
 * ground, house lookup, saving and loading. The tests start on the fixture's 96 by 96 meadow at
 * height 0, and those that need another size call MakeMap again, which replaces both the map and
 * the global pointer to it. Most rules sit in tables of cases, with the input and the exact result
 * in one row. The file tests turn a saved map into a byte string, damage or repeat it, and feed it
 * back through a temporary folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/os/path.h"
#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"
#include "tests/world/map/terrain_fixture.h"
#include "world/map/area_list.h"

using namespace testground;

namespace {

std::string SaveToBytes(TerrainMap& m, const TempDir& dir)
{
    // The inner block ends the SYS_FILE's life before the bytes are read back, so the file is
    // finished with by then.
    const std::string path = dir.File("saved.map");
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        EXPECT_EQ(m.Save(file), 1);
    }
    return ReadFileBytes(path);
}

int ReadFromBytes(TerrainMap& m, const TempDir& dir, const std::string& bytes)
{
    // The same file name is written anew on each call, so a case sees only its own bytes. The
    // result is passed on unchecked because many callers expect a refusal.
    const std::string path = dir.File("input.map");
    WriteFileBytes(path, bytes);
    SYS_FILE file(path.c_str());
    return m.Read(file);
}

void PutU32(std::string& s, size_t at, uint32_t v)
{
    // Writes the lowest byte first, as the map file stores its numbers: 0x7FFFFFFF becomes FF FF
    // FF 7F. The string must already reach to at + 3, since nothing here makes it longer.
    for (int b = 0; b < 4; ++b) s[at + b] = char(v >> (8 * b));
}

}  // namespace

TEST_F(TerrainTest, PositionsAndClippingStayInsideTheUsableMap)
{
    // The last row and column are not usable ground, so on a 96 by 96 map the highest valid
    // position is 94.
    EXPECT_TRUE(map->InMap(0, 0));
    EXPECT_TRUE(map->InMap(94, 94));
    EXPECT_FALSE(map->InMap(95, 0));
    EXPECT_FALSE(map->InMap(0, 95));
    EXPECT_FALSE(map->InMap(-1, 3));

    // Right and bottom edges are exclusive, so a clipped rectangle may end at 95 but not start
    // there. A right edge of 0 leaves no column inside and gives 0. The out values are compared
    // only where the result is 1.
    struct Case {
        int in[4];
        int result;
        int out[4];
    } cases[] = {
        {{-3, -3, 5, 5}, 1, {0, 0, 5, 5}},
        {{95, 0, 99, 5}, 0, {}},
        {{0, 95, 5, 99}, 0, {}},
        {{10, 10, 120, 120}, 1, {10, 10, 95, 95}},
        {{-9, 4, 0, 8}, 0, {}},
        {{4, -9, 8, 0}, 0, {}},
        {{94, 94, 95, 95}, 1, {94, 94, 95, 95}},
    };
    for (const Case& c : cases) {
        SYS_RECT r = SYS_RECT::FromEdges(c.in[0], c.in[1], c.in[2], c.in[3]);
        EXPECT_EQ(+(map->ClipRect(&r)), c.result) << c.in[0] << "," << c.in[1];
        if (c.result) {
            EXPECT_EQ(r.left, c.out[0]);
            EXPECT_EQ(r.top, c.out[1]);
            EXPECT_EQ(r.right, c.out[2]);
            EXPECT_EQ(r.bottom, c.out[3]);
        }
    }
}

TEST_F(TerrainTest, NewMapHasTheInitialTileValues)
{
    TerrainMap fresh;
    ASSERT_EQ(fresh.Create(20, 10, 7), 1);
    EXPECT_EQ(fresh.RowStride(), 20u * 23u);
    // The area pool has room for width plus height records, here 20 + 10. The malformed file test
    // relies on the same rule when it expects twice the width for square maps.
    EXPECT_EQ(+(fresh.Areas()->Pool().capacity()), 30u);
    int variants[4] = {};
    for (uint32_t i = 0; i < 200; ++i) {
        const Tile* t = fresh.TileAt(i);
        EXPECT_EQ(+(t->terrain), 0);
        EXPECT_EQ(+(t->height), 7);
        EXPECT_EQ(+(t->shade), 20);
        EXPECT_EQ(+(t->element), 255);
        EXPECT_EQ(+(t->unit), 0xFFFF);
        EXPECT_EQ(+(t->house), 0xFFFF);
        EXPECT_EQ(+(t->overlayOwner), 255);
        EXPECT_EQ(+(t->plannedHouse), 255);
        // The two lowest flag bits hold the variant and may differ from tile to tile, while the
        // other flags must start clear. The counts after the loop show that all four variants turn
        // up among the 200 tiles.
        EXPECT_EQ(+(t->flags & ~3), 0);
        ++variants[t->Variant()];
    }
    for (int v : variants) EXPECT_GT(v, 0);
    // Every machine builds the same empty world.
    TerrainMap again;
    ASSERT_EQ(again.Create(20, 10, 7), 1);
    EXPECT_EQ(std::memcmp(fresh.Tiles(), again.Tiles(), 200 * sizeof(Tile)), 0);
}

TEST_F(TerrainTest, SizesOutsideThreeTo256AreRefused)
{
    // Each bad size is tried as width and as height, and a refused Create must leave no tile
    // array. The upper limit of 256 is also what a uint8_t coordinate can address.
    for (uint32_t bad : {0u, 2u, 257u, 100000u}) {
        TerrainMap m;
        EXPECT_EQ(m.Create(bad, 10, 0), 0);
        EXPECT_EQ(m.Create(10, bad, 0), 0);
        EXPECT_EQ(m.Tiles(), nullptr);
    }
    TerrainMap big;
    EXPECT_EQ(big.Create(256, 256, 0), 1);
    TerrainMap small;
    EXPECT_EQ(small.Create(3, 3, 0), 1);
}

TEST_F(TerrainTest, LightAndShadeFollowTheCornerHeights)
{
    // Light answers to the tile itself and its lower and left neighbours: a right neighbour of 30
    // leaves it at 16. Shade ignores the left neighbour, staying at 20, but drops to 12 for the
    // right one. The clamped rows show the limits, light running from 0 to 32.
    struct Case {
        const char* name;
        int self, below, left, right;
        int light, shade;
    } cases[] = {
        {"flat", 0, 0, 0, 0, 16, 20},
        {"peak of 30 clamps to the brightest", 30, 0, 0, 0, 32, 42},
        {"valley of -30 clamps to the darkest", 0, 30, 30, 0, 0, 12},
        {"gentle rise", 10, 0, 0, 0, 24, 27},
        {"left neighbour higher", 0, 0, 10, 0, 12, 20},
        {"right neighbour higher", 0, 0, 0, 30, 16, 12},
    };
    for (const Case& c : cases) {
        MakeMap(12, 12);
        map->SetHeight(5, 5, uint8_t(c.self));
        // These three calls touch only neighbours, yet the values read afterwards belong to (5,
        // 5). SetHeight therefore has to refresh the tiles around the one it changes.
        map->SetHeight(5, 6, uint8_t(c.below));
        map->SetHeight(4, 5, uint8_t(c.left));
        map->SetHeight(6, 5, uint8_t(c.right));
        EXPECT_EQ(+(At(5, 5)->light), c.light) << c.name;
        EXPECT_EQ(+(At(5, 5)->shade), c.shade) << c.name;
    }
}

TEST_F(TerrainTest, LightingLeavesTheBorderDark)
{
    MakeMap(10, 8);
    map->ComputeLighting();
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 10; ++x) {
            const bool border = x == 0 || y == 0 || x == 9 || y == 7;
            EXPECT_EQ(+(At(x, y)->light), border ? 0 : 16) << x << "," << y;
        }
    }
}

TEST_F(TerrainTest, FlattenPullsHeightsTowardsTheirMean)
{
    map->SetHeight(5, 5, 10);
    map->SetHeight(6, 5, 20);
    map->SetHeight(5, 6, 30);
    map->SetHeight(6, 6, 40);
    SYS_RECT r = SYS_RECT::FromEdges(5, 5, 7, 7);
    map->Flatten(&r);
    // The mean of the four heights is 25, and each height moves halfway to it, rounded down: (10 +
    // 25) / 2 gives 17 and (40 + 25) / 2 gives 32.
    EXPECT_EQ(+(At(5, 5)->height), 17);
    EXPECT_EQ(+(At(6, 5)->height), 22);
    EXPECT_EQ(+(At(5, 6)->height), 27);
    EXPECT_EQ(+(At(6, 6)->height), 32);
    // The rectangle passed in is changed: it comes back grown by three tiles on each side, from
    // 5..7 to 2..10. A caller that still needs the original must keep a copy.
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.right, 10);
    EXPECT_EQ(r.bottom, 10);
    // The flattened square's derived values follow at once.
    EXPECT_EQ(+(At(5, 5)->light), 18);
}

TEST_F(TerrainTest, RedrawMarksAreMaskedPerPlayerAndSpreadOneStep)
{
    map->ClearRedraw();
    // The last argument is a player number and not a mask, so 3 sets bit 8. The value 255 stands
    // for all players and sets the whole byte.
    map->MarkRedraw(3, 3, 4, 4, 3);
    EXPECT_EQ(+(At(3, 3)->redraw), 8);
    map->MarkRedraw(6, 6, 7, 7, 255);
    EXPECT_EQ(+(At(6, 6)->redraw), 0xFF);

    map->ClearRedraw();
    At(10, 10)->redraw = 0x24;
    map->SpreadRedraw();
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 96; ++x) {
            // Marks spread only up and left, and only by one tile: (9, 9) gets 0x24 but (8, 8)
            // stays clear. A tile marked during the pass must not pass its mark on in the same
            // pass.
            const bool marked = (x == 10 || x == 9) && (y == 10 || y == 9);
            EXPECT_EQ(+(At(x, y)->redraw), marked ? 0x24 : 0) << x << "," << y;
        }
    }
}

TEST_F(TerrainTest, PassabilityBitsFollowGroundElementsRoadsAndSlopes)
{
    // The lowest bit is walking, and the next three fall away with roads, fields, slopes or
    // unsuitable ground. Bit 0x80 is lost to the tile's own neighbour-blocking element, and 0x10,
    // 0x20 and 0x40 to one in the east, south-east or south. A wall thus loses 0x0F and 0x80,
    // which leaves 0x70. House tiles, water and steps of 25 or more clear the whole byte.
    struct Case {
        const char* name;
        uint8_t terrain;
        uint8_t element;
        uint8_t decal;
        uint8_t overlay;
        bool house;
        int rightHeight;
        uint8_t east, southEast, south;  // neighbour elements
        uint8_t expected;
    } cases[] = {
        {"open meadow", kMeadow, 255, 0, 0, false, 0, 255, 255, 255, 0xFF},
        {"road on meadow", kMeadow, 255, 1, 0, false, 0, 255, 255, 255, 0xF3},
        {"field on meadow", kMeadow, 255, 0, 1, false, 0, 255, 255, 255, 0xF5},
        {"path is no building terrain", kPath, 255, 0, 0, false, 0, 255, 255, 255, 0xF1},
        {"water", kWater, 255, 0, 0, false, 0, 255, 255, 255, 0x00},
        {"building terrain of another class", kMarsh, 255, 0, 0, false, 0, 255, 255, 255, 0xF7},
        {"tree keeps walking but blocks around", kMeadow, kTree, 0, 0, false, 0, 255, 255, 255, 0x7F},
        {"wall blocks everything", kMeadow, kWall, 0, 0, false, 0, 255, 255, 255, 0x70},
        {"post blocks walking only", kMeadow, kPost, 0, 0, false, 0, 255, 255, 255, 0xF0},
        {"replaceable tuft", kMeadow, kTuft, 0, 0, false, 0, 255, 255, 255, 0xFF},
        {"element past the table is none", kMeadow, 254, 0, 0, false, 0, 255, 255, 255, 0xFF},
        {"tree to the east", kMeadow, 255, 0, 0, false, 0, kTree, 255, 255, 0xEF},
        {"tree to the south-east", kMeadow, 255, 0, 0, false, 0, 255, kTree, 255, 0xDF},
        {"tree to the south", kMeadow, 255, 0, 0, false, 0, 255, 255, kTree, 0xBF},
        {"house tile", kMeadow, 255, 0, 0, true, 0, 255, 255, 255, 0x00},
        {"step of 17", kMeadow, 255, 0, 0, false, 17, 255, 255, 255, 0xFF},
        {"step of 18 is no field ground", kMeadow, 255, 0, 0, false, 18, 255, 255, 255, 0xFD},
        {"step of 24", kMeadow, 255, 0, 0, false, 24, 255, 255, 255, 0xFD},
        {"step of 25 is too steep", kMeadow, 255, 0, 0, false, 25, 255, 255, 255, 0x00},
    };
    for (const Case& c : cases) {
        MakeMap(12, 12);
        Tile* t = At(5, 5);
        t->terrain = c.terrain;
        t->element = c.element;
        t->decal = c.decal;
        t->overlay = c.overlay;
        t->SetHouse(c.house);
        // The height is written straight into the tile, so no setter has updated anything and the
        // result comes from the UpdatePassability call alone.
        At(6, 5)->height = uint8_t(c.rightHeight);
        At(6, 5)->element = c.east;
        At(6, 6)->element = c.southEast;
        At(5, 6)->element = c.south;
        map->UpdatePassability(SYS_RECT::FromEdges(5, 5, 6, 6));
        EXPECT_EQ(int(t->passability), int(c.expected)) << c.name;
        EXPECT_EQ(+(map->MaxSlope(5, 5)), c.rightHeight) << c.name;
    }
}

TEST_F(TerrainTest, HouseLookupWalksTheFootprintToItsAnchor)
{
    for (int y = 20; y < 23; ++y)
        for (int x = 20; x < 24; ++x) At(x, y)->SetHouse(true);
    // Only one tile of the 4 by 3 block holds the house id; the others carry just the house flag.
    // A lookup from the corners (20, 20) and (23, 22) has to find its way over flagged tiles to
    // that anchor.
    At(22, 21)->house = 7;
    EXPECT_EQ(+(map->HouseAt(20, 20)), 7);
    EXPECT_EQ(+(map->HouseAt(23, 22)), 7);
    EXPECT_EQ(+(map->HouseAt(50, 50)), 0xFFFF);

    // The answer is the direction from the second point to a house tile next to it: from (19, 21)
    // the house begins one step east, so 2. North and "nothing near" both give 0, so a caller
    // cannot tell them apart by the result.
    struct Side {
        int x1, y1, x2, y2, dir;
    } sides[] = {
        {30, 21, 19, 21, 2},  // house to the east, target east
        {10, 21, 24, 21, 6},  // house to the west
        {21, 10, 21, 23, 0},  // house to the north
        {21, 30, 21, 19, 4},  // house to the south
        {50, 50, 60, 60, 0},  // nothing near
    };
    for (const Side& s : sides)
        EXPECT_EQ(+(map->HouseSideToward(uint8_t(s.x1), uint8_t(s.y1), uint8_t(s.x2), uint8_t(s.y2))), s.dir)
            << s.x2 << "," << s.y2;
}

TEST_F(TerrainTest, TileOutsideTheArrayIsABlankScratchTile)
{
    MakeMap(10, 10);
    Tile* t = map->Tile(200, 3);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(+(t->passability), 0);
    EXPECT_EQ(+(t->unit), 0xFFFF);
    // A write to the scratch tile must not survive: the next lookup outside the map has to hand
    // out blank values again.
    t->unit = 5;
    EXPECT_EQ(+(map->Tile(3, 200)->unit), 0xFFFF);
}

TEST_F(TerrainTest, RevealAllSetsOnlyThatPlayersBit)
{
    map->RevealAll(2);
    map->RevealAll(5);
    // Players 2 and 5 own bits 0x04 and 0x20, together 0x24. ASSERT stops at the first wrong tile
    // instead of reporting up to 9216 of them.
    for (uint32_t i = 0; i < 96 * 96; ++i) ASSERT_EQ(+(map->TileAt(i)->revealed), 0x24);
}

TEST_F(TerrainTest, MapBuiltThroughTheApiSavesAndReadsBackByteIdentical)
{
    TempDir dir;
    MakeMap(40, 30);
    for (int y = 5; y < 15; ++y)
        for (int x = 5; x < 15; ++x) map->SetHeight(uint8_t(x), uint8_t(y), uint8_t(30 - std::abs(x - 10) - std::abs(y - 10)));
    // The road tiles are written directly, past the map's setters, so the derived values are
    // recomputed further down before anything is saved or compared.
    for (int x = 2; x < 30; ++x) {
        At(x, 20)->SetRoadPiece(1, 1);
        At(x, 20)->overlayOwner = 0;
    }
    // The sheet goes into the top two bits and the index into the lower six: 2 * 64 + 2 is 130.
    map->SetTerrain(25, 8, 2, 2);  // id 130: stone
    ASSERT_GE(+(map->Areas()->Add(SYS_RECT::FromEdges(24, 7, 27, 10), AreaType::kStone)), 0);
    map->Areas()->SetCursor(0);
    map->ComputeLighting();
    map->RecomputeAll();
    EXPECT_EQ(+(At(25, 8)->terrain), kStoneId);

    const std::string first = SaveToBytes(*map, dir);
    // Two 4-byte sizes, 23 bytes for each tile, 2 bytes ahead of the area pool, its 20-byte
    // header, and 17 bytes for each of the 70 records (40 + 30). Unused records are written too.
    EXPECT_EQ(first.size(), 8 + 40 * 30 * 23 + 2 + 20 + 70 * 17u);
    TerrainMap back;
    ASSERT_EQ(ReadFromBytes(back, dir, first), 1);
    EXPECT_EQ(back.Width(), 40u);
    EXPECT_EQ(back.Height(), 30u);
    EXPECT_EQ(std::memcmp(back.Tiles(), map->Tiles(), 40 * 30 * sizeof(Tile)), 0);
    EXPECT_EQ(SaveToBytes(back, dir), first);
}

TEST_F(TerrainTest, MalformedMapFilesAreRefusedOrDefaulted)
{
    TempDir dir;
    MakeMap(10, 10);
    map->Areas()->Add(SYS_RECT::FromEdges(2, 2, 5, 5), AreaType::kStone);
    const std::string good = SaveToBytes(*map, dir);
    const size_t areaAt = 8 + 10 * 10 * 23;

    struct Case {
        const char* name;
        std::string bytes;
        int result;
        uint32_t width;
        uint32_t areas;
    };
    // Each case starts from a fresh copy of the good file, so exactly one number differs from it.
    auto with = [&](size_t at, uint32_t v) {
        std::string s = good;
        PutU32(s, at, v);
        return s;
    };
    // The pool header holds five 4-byte numbers: capacity, count, first free, highest used and
    // record size. In a record the left edge comes first and the right edge 8 bytes later.
    const size_t pool = areaAt + 2, firstRecord = pool + 20;
    Case cases[] = {
        {"empty file", "", 0, 96, 0},
        {"half a header", good.substr(0, 6), 0, 96, 0},
        {"width 2", with(0, 2), 0, 96, 0},
        {"width 257", with(0, 257), 0, 96, 0},
        {"height 0", with(4, 0), 0, 96, 0},
        {"height past every file", with(4, 0x7FFFFFFF), 0, 96, 0},
        {"size larger than the tiles", with(0, 11), 0, 96, 0},
        {"size smaller than the tiles", with(0, 9), 0, 96, 0},
        {"tile block one byte short", good.substr(0, areaAt - 1), 0, 96, 0},
        {"area record size 16", with(pool + 16, 16), 0, 96, 0},
        {"area count past capacity", with(pool + 4, 21), 0, 96, 0},
        {"area count disagrees with the records", with(pool + 4, 2), 0, 96, 0},
        {"area capacity beyond reason", with(pool, 0x40000000), 0, 96, 0},
        {"highest used past capacity", with(pool + 12, 20), 0, 96, 0},
        {"first free on a used record", with(pool + 8, 0), 0, 96, 0},
        {"area part short", good.substr(0, good.size() - 1), 0, 96, 0},
        {"no area part", good.substr(0, areaAt), 1, 10, 0},
        {"area outside the map", with(firstRecord, 50), 1, 10, 0},
        {"area reaching past the map is clipped", with(firstRecord + 8, 400), 1, 10, 1},
        {"one byte extra", good + "x", 1, 10, 1},
    };
    for (const Case& c : cases) {
        TerrainMap m;
        EXPECT_EQ(ReadFromBytes(m, dir, c.bytes), c.result) << c.name;
        // A refused file leaves an empty 96 by 96 map, and an accepted one is 10 by 10. Both are
        // square, so one number serves for width and height. Bad area rectangles or an absent area
        // part do not refuse the map; only the area is dropped or clipped.
        EXPECT_EQ(m.Width(), c.width) << c.name;
        EXPECT_EQ(m.Height(), c.width) << c.name;
        ASSERT_NE(m.Tiles(), nullptr) << c.name;
        ASSERT_NE(m.Areas(), nullptr) << c.name;
        EXPECT_EQ(+(m.Areas()->Pool().count()), c.areas) << c.name;
        EXPECT_EQ(+(m.Areas()->Pool().capacity()), 2 * c.width) << c.name;
    }
    TerrainMap clipped;
    ASSERT_EQ(ReadFromBytes(clipped, dir, with(firstRecord + 8, 400)), 1);
    // A right edge of 400 is cut to 9, the exclusive end of the usable part of a map 10 tiles
    // wide.
    EXPECT_EQ(+(clipped.Areas()->Get(0)->right), 9);
}

TEST_F(TerrainTest, OnlyRelativePathsUnderTheDataFolderAreMissionMaps)
{
    // Both slashes and any letter case are accepted, but the path must start with the data folder
    // and name something inside it. A parent step, a drive letter, a leading slash or an empty
    // part refuses it.
    struct Case {
        const char* path;
        bool safe;
    } cases[] = {
        {"data\\maps\\map01.map", true},
        {"Data/Maps/map01.map", true},
        {"data\\map.map", true},
        {"..\\data\\map.map", false},
        {"data\\..\\setup.cfg", false},
        {"data\\maps\\..\\..\\x", false},
        {"\\data\\map.map", false},
        {"/etc/passwd", false},
        {"C:\\data\\map.map", false},
        {"c:map.map", false},
        {"maps\\map01.map", false},
        {"data", false},
        {"data\\\\x.map", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsSafeDataPath(c.path), c.safe) << c.path;
}

TEST_F(TerrainTest, TileAccessorsKeepTheirNeighbouringBits)
{
    Tile t{};
    t.terrain = 0x85;
    t.SetSheet(1);
    // 0x85 is sheet 2 with index 5. Changing the sheet to 1 gives 0x40 + 5, so the index is kept.
    EXPECT_EQ(t.terrain, 0x45);
    t.SetTerrainIndex(138 & 0x3F);
    EXPECT_EQ(t.terrain, 0x40 | (138 & 0x3F));
    t.terrain = 0;
    t.SetTerrainIndex(138);  // not masked: the stone edge ids are written this way
    EXPECT_EQ(t.terrain, 138);
    t.flags = 0x10;
    t.SetVariant(3);
    t.SetAnimPhase(2);
    // Variant fills bits 0 and 1, the animation phase bits 2 and 3 (2 becomes 0x08), and the house
    // flag is 0x10.
    EXPECT_EQ(t.flags, 0x10 | 0x08 | 0x03);
    t.SetHouse(false);
    EXPECT_EQ(t.flags, 0x0B);
    t.overlay = 0xF1;
    t.SetOverlayKind(3);
    EXPECT_EQ(t.overlay, 0xF3);
    t.SetRoadPiece(5, 2);
    EXPECT_EQ(t.decal, 0x25);
    EXPECT_TRUE(t.HasRoad());
    t.planKinds = 0xFFFFFFFF;
    t.SetPlanKind(3, 2);
    EXPECT_EQ(t.PlanKind(3), 2);
    // Each player has four bits, so player 3's kind sits in bits 12 to 15 and clearing player 7
    // empties the top four.
    EXPECT_EQ(+(t.planKinds), 0xFFFF2FFFu);
    t.ClearPlanKind(7);
    EXPECT_EQ(+(t.planKinds), 0x0FFF2FFFu);

    // A free tile needs the walking bit, ground of class 0, and either no element or a replaceable
    // one. Marsh fails by its class alone, and element 254 counts as none.
    struct Case {
        uint8_t terrain, element, passability;
        int free;
    } cases[] = {
        {kMeadow, 255, 1, 1}, {kMeadow, kTuft, 1, 1}, {kMeadow, kTree, 1, 0},
        {kMeadow, 255, 0, 0}, {kMarsh, 255, 1, 0}, {kMeadow, 254, 1, 1},
    };
    for (const Case& c : cases) {
        Tile u{};
        u.terrain = c.terrain;
        u.element = c.element;
        u.passability = c.passability;
        EXPECT_EQ(u.IsFreeForObject(), c.free) << int(c.terrain) << "/" << int(c.element);
    }
}

TEST_F(TerrainTest, MissionMapsAreOnlyReadFromExistingFilesUnderData)
{
    TempDir dir;
    const auto old = std::filesystem::current_path();
    // Mission paths are relative, so the working folder is moved to the temporary one and has to
    // be put back at the end.
    std::filesystem::current_path(dir.path());
    MakeMap(12, 10);
    std::filesystem::create_directories("data/maps");
    {
        SYS_FILE file("data\\maps\\small.map");
        file.Recreate();
        ASSERT_EQ(map->Save(file), 1);
    }
    WriteFileBytes(dir.path() / "data/maps/empty.map", "");
    // This is a copy of a valid map, so when it is refused below, its path must be the reason and
    // not its contents.
    WriteFileBytes(dir.path() / "outside.map", ReadFileBytes(dir.path() / "data/maps/small.map"));

    TerrainMap m;
    EXPECT_EQ(m.LoadFile("Data\\Maps\\SMALL.map"), 1);
    EXPECT_EQ(m.Width(), 12u);
    EXPECT_EQ(m.LoadFile("data\\maps\\missing.map"), 0);
    // A failed load does not keep the 12-wide map read before; it leaves the default 96-wide one.
    // The attempt must not create the file it looked for either.
    EXPECT_EQ(m.Width(), 96u);
    EXPECT_FALSE(std::filesystem::exists("data/maps/missing.map"));
    EXPECT_EQ(m.LoadFile("data\\maps\\empty.map"), 0);
    EXPECT_TRUE(std::filesystem::exists("data/maps/empty.map"));
    EXPECT_EQ(m.LoadFile("data\\..\\outside.map"), 0);
    EXPECT_EQ(m.LoadFile((dir.path() / "outside.map").string()), 0);
    EXPECT_EQ(m.Width(), 96u);
    std::filesystem::current_path(old);
    os::ClearPathCache();
}
