/*
 * Drives the terrain editor through small hand-built maps and checks the tile fields it leaves
 * behind: decal, overlay, terrain, element, heights, passability and revealed bits. The fixture
 * puts a seeded generator and the editor into their globals, so an edit may draw random numbers
 * and still be repeatable from run to run. Tests usually make a map, write the starting tiles
 * directly, call one editor operation and read the tile and its neighbours. Where the outcome is
 * random, a test accepts a set of results or compares generator states. The last test chains many
 * operations and hashes the final tiles together with the generator state.
 */
#include "world/map/terrain_editor.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sys/byte_io.h"
#include "tests/world/map/search_fixture.h"
#include "world/core/game_random.h"
#include "world/houses/house_pool.h"

namespace {

using namespace testground;

// Adds a generator and an editor to the search fixture. GoogleTest builds a new fixture object for
// every test, so the generator starts from the same seed each time and no test depends on the
// draws of another.
class TerrainEditorTest : public SearchTest {
protected:
    void SetUp() override
    {
        // The base goes first: it sets up the type tables, the unit pool and the host before the
        // two globals below are installed.
        SearchTest::SetUp();
        g_gameRandom = &rng;
        g_terrainEditor = &editor;
    }
    void TearDown() override
    {
        // Both globals point at members of this object, so they are cleared before it is
        // destroyed. The order mirrors SetUp, with the base taken down last.
        g_gameRandom = nullptr;
        g_terrainEditor = nullptr;
        SearchTest::TearDown();
    }

    // Serialises the generator so that two moments can be compared byte by byte. Differing states
    // mean that numbers were drawn in between; taking a snapshot draws nothing itself.
    std::vector<uint8_t> RandomState() const
    {
        ByteWriter w;
        rng.Save(w);
        return w.Take();
    }
    // A road decal by hand, as a map file would hold it.
    void Road(int x, int y) { At(x, y)->decal = 1; }
    // The low four bits of a decal hold the piece and the high four its rotation: 0x15 is piece 5
    // turned once.
    static int Piece(const Tile* t) { return t->decal & 0x0F; }
    static int Rotation(const Tile* t) { return t->decal >> 4; }

    // Type 7: a 2 x 2 house on cells (4..5, 4..5) with the anchor among them, levelled
    // cells over (3..6, 3..6).
    void MakeHouseType()
    {
        // The footprint is stored in rows of ten cells, so cell (4, 6) has index 64. Cell (5, 5)
        // lies on the anchor: with an anchor of (20, 20), cell (4, 6) falls on tile (19, 21).
        HouseType* t = HouseTypes::Edit(7);
        for (int cy = 3; cy <= 6; ++cy)
            for (int cx = 3; cx <= 6; ++cx) t->footprint[cy * 10 + cx] = Footprint::kLevelled;
        // The house flag is or-ed in, so these cells stay levelled as well.
        for (int cy = 4; cy <= 5; ++cy)
            for (int cx = 4; cx <= 5; ++cx) t->footprint[cy * 10 + cx] |= Footprint::kHouse;
        t->footprint[6 * 10 + 4] |= Footprint::kHouse;  // a row of one below
        t->sightRadius = 3;
    }

    // The fixed seed makes every random choice in these tests repeatable.
    GameRandom rng{1234};
    TerrainEditor editor;
};

// The four straight neighbours decide the piece: 1 is a straight, 3 a corner, 5 a T and 7 a
// crossing. Straights and crossings look right in more than one rotation, so one is drawn at
// random; corners and T pieces have a single fitting rotation.
TEST_F(TerrainEditorTest, RoadPiecesFitTheirNeighbours)
{
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> roads;  // offsets from (10, 10)
        int piece;
        std::vector<int> rotations;  // the allowed ones
        // Whether the generator must have moved. A needless draw is a failure too, because it
        // would shift every later random result.
        bool draws;
    };
    const Case cases[] = {
        {"alone", {}, 1, {0}, false},
        {"north only", {{0, -1}}, 1, {0, 2}, true},
        {"west only", {{-1, 0}}, 1, {1, 3}, true},
        {"west and east", {{-1, 0}, {1, 0}}, 1, {1, 3}, true},
        {"north and south", {{0, -1}, {0, 1}}, 1, {0, 2}, true},
        {"west and north", {{-1, 0}, {0, -1}}, 3, {2}, false},
        {"east and north", {{1, 0}, {0, -1}}, 3, {3}, false},
        {"west and south", {{-1, 0}, {0, 1}}, 3, {1}, false},
        {"east and south", {{1, 0}, {0, 1}}, 3, {0}, false},
        {"all but south", {{-1, 0}, {1, 0}, {0, -1}}, 5, {3}, false},
        {"all but north", {{-1, 0}, {1, 0}, {0, 1}}, 5, {1}, false},
        {"all but east", {{-1, 0}, {0, -1}, {0, 1}}, 5, {2}, false},
        {"all but west", {{1, 0}, {0, -1}, {0, 1}}, 5, {0}, false},
        {"crossing", {{-1, 0}, {1, 0}, {0, -1}, {0, 1}}, 7, {0, 1, 2, 3}, true},
        {"diagonals do not count", {{1, 1}, {-1, -1}}, 1, {0}, false},
    };
    for (const Case& c : cases) {
        MakeMap(30, 30);
        for (auto [dx, dy] : c.roads) Road(10 + dx, 10 + dy);
        // Starts from an owner other than the 3 passed below, so the owner check proves that the
        // call wrote it.
        At(10, 10)->overlayOwner = 255;
        const std::vector<uint8_t> before = RandomState();
        editor.PlaceRoadPiece(10, 10, 3);
        const Tile* t = At(10, 10);
        EXPECT_EQ(Piece(t), c.piece) << c.name;
        EXPECT_NE(std::find(c.rotations.begin(), c.rotations.end(), Rotation(t)), c.rotations.end()) << c.name;
        EXPECT_EQ(RandomState() != before, c.draws) << c.name;
        EXPECT_EQ(t->overlayOwner, 3) << c.name;
    }
}

TEST_F(TerrainEditorTest, ARoadOnAFieldTakesItsPlace)
{
    editor.LayOverlay(0, Overlay::kField, 10, 10);
    editor.LayOverlay(0, Overlay::kField, 11, 10);
    // The two fields share an edge without a fence. Turning one into road must clear its overlay
    // and give the other its west fence again.
    editor.PlaceRoadPiece(10, 10, 0);
    EXPECT_EQ(At(10, 10)->OverlayKind(), 0);
    EXPECT_EQ(At(10, 10)->element, Tile::kNoElement);
    EXPECT_EQ(At(11, 10)->overlay & Overlay::kFenceWest, Overlay::kFenceWest);  // fence back towards the road
}

TEST_F(TerrainEditorTest, LayingARoadBesideAStreetMakesAJunction)
{
    // These decals are all piece 1 with rotation 0, a north-south straight. The east-west
    // rotations expected further down therefore show that the neighbours were fitted again.
    for (int x = 9; x <= 11; ++x) Road(x, 10);
    At(10, 11)->height = 20;
    At(11, 11)->height = 0;
    At(10, 12)->height = 40;
    At(11, 12)->height = 20;
    editor.LayRoad(10, 11, 2);
    EXPECT_EQ(Piece(At(10, 10)), 5);
    EXPECT_EQ(Rotation(At(10, 10)), 1);  // missing north
    // A refitted neighbour also takes the owner given to LayRoad.
    EXPECT_EQ(At(10, 10)->overlayOwner, 2);
    EXPECT_EQ(Piece(At(10, 11)), 1);
    // With one neighbour to the north, rotation 0 or 2 may be drawn; both are even.
    EXPECT_EQ(Rotation(At(10, 11)) % 2, 0);  // runs north-south
    // The ends of the old street see only their own neighbour and stay straight.
    EXPECT_EQ(Piece(At(9, 10)), 1);
    EXPECT_EQ(Rotation(At(9, 10)) % 2, 1);
    // The four height corners of the new tile were pulled to their mean of 20.
    EXPECT_EQ(+At(10, 11)->height, 20);
    // Each corner moves half way to the mean: 0 becomes (0 + 20) / 2 = 10 and 40 becomes (40 + 20)
    // / 2 = 30.
    EXPECT_EQ(+At(11, 11)->height, 10);
    EXPECT_EQ(+At(10, 12)->height, 30);
    EXPECT_EQ(+At(11, 12)->height, 20);
    EXPECT_EQ(At(10, 11)->passability & Passability::kBuildingNoRoad, 0);
}

TEST_F(TerrainEditorTest, RoadsOutsideTheMapAreIgnored)
{
    editor.LayRoad(95, 10, 0);  // the last column is not part of the usable map
    editor.LayRoad(255, 255, 0);
    EXPECT_EQ(At(95, 10)->decal, 0);
    // Column 94 is the last usable one, and row 0 has no neighbour to the north, so this also
    // covers fitting a piece at the border.
    editor.LayRoad(94, 0, 0);
    EXPECT_EQ(Piece(At(94, 0)), 1);
}

TEST_F(TerrainEditorTest, FieldsOfOnePlayerShareTheirFences)
{
    editor.LayOverlay(0, Overlay::kField, 10, 10);
    // The low four bits are the overlay kind and the high four the fences: 0x10 north, 0x20 east,
    // 0x40 south, 0x80 west. 0xF1 is kind 1 fenced all round.
    EXPECT_EQ(+At(10, 10)->overlay, 0xF1);
    EXPECT_EQ(+At(10, 10)->terrain, 62);
    EXPECT_EQ(At(10, 10)->Variant(), 0);
    At(11, 10)->decal = 1;
    editor.LayOverlay(0, Overlay::kField, 11, 10);
    EXPECT_EQ(At(11, 10)->decal, 0);  // the road goes
    EXPECT_EQ(+At(10, 10)->overlay, 0xD1);  // no east fence
    EXPECT_EQ(+At(11, 10)->overlay, 0x71);  // no west fence
    editor.LayOverlay(1, Overlay::kField, 10, 11);  // another player's field keeps its fence
    EXPECT_EQ(+At(10, 11)->overlay, 0xF1);
    EXPECT_EQ(+At(10, 10)->overlay, 0xD1);
    editor.LayOverlay(0, Overlay::kWineField, 10, 9);  // another kind too
    EXPECT_EQ(+At(10, 9)->overlay, 0xF2);
    EXPECT_EQ(+At(10, 9)->element, 54);
    EXPECT_EQ(At(10, 10)->passability & Passability::kFieldGround, 0);

    // Removing a field also touches its neighbour: (10, 10) regains the east bit 0x20 and goes
    // from 0xD1 back to 0xF1.
    editor.RemoveOverlay(11, 10);
    EXPECT_EQ(+At(10, 10)->overlay, 0xF1);  // the fence is back
    EXPECT_EQ(+At(11, 10)->overlay, 0x70);  // kind gone, its own fences as they were
    editor.RemoveOverlay(11, 10);           // nothing left to remove
    EXPECT_EQ(+At(11, 10)->overlay, 0x70);
}

// Rock comes in two runs, 128 to 132 and 133 to 137. A cut lowers the value by one, and the lowest
// value of either run turns into 0 here, where no rock stands beside it. A run must not continue
// into the other, hence the case 133 to 0.
TEST_F(TerrainEditorTest, StoneCutsTakeOneStageAtATime)
{
    struct Case {
        uint8_t terrain;
        uint8_t after;
    };
    for (const Case c : {Case{134, 133}, Case{137, 136}, Case{129, 128}, Case{133, 0}, Case{128, 0}}) {
        MakeMap(30, 30);
        At(10, 10)->terrain = c.terrain;
        EXPECT_EQ(editor.CutStone(10, 10), 1) << int(c.terrain);
        EXPECT_EQ(+At(10, 10)->terrain, c.after) << int(c.terrain);
    }
    MakeMap(30, 30);
    // 132 goes through 131, 130, 129 and 128 to 0, which makes five cuts. The sixth call finds no
    // rock and returns 0, ending the loop.
    At(10, 10)->terrain = 132;
    int cuts = 0;
    while (editor.CutStone(10, 10)) ++cuts;
    EXPECT_EQ(cuts, 5);
    EXPECT_EQ(editor.CutStone(10, 10), 0);
    EXPECT_EQ(editor.CutStone(95, 95), 0);
}

TEST_F(TerrainEditorTest, StoneCutsPullTheHeightsOfTheRockTogether)
{
    At(10, 10)->terrain = 131;
    // Height points (0,0) (1,0) (1,1) (0,1) (0,-1) (1,-1); sum 60, six of them.
    const int heights[6] = {30, 0, 0, 0, 30, 0};
    const int points[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, -1}, {1, -1}};
    for (int i = 0; i < 6; ++i) At(10 + points[i][0], 10 + points[i][1])->height = uint8_t(heights[i]);
    // Each point keeps ten parts of its own height and takes six of the average. The average is 60
    // / 6 = 10, so 30 becomes 360 / 16 = 22 and 0 becomes 60 / 16 = 3, both rounded down.
    editor.CutStone(10, 10);
    // (60 + 10 h) / 16 before the flattening below, which leaves rows above alone.
    EXPECT_EQ(+At(10, 10)->height, (60 + 300) / 16);
    EXPECT_EQ(+At(11, 10)->height, 60 / 16);
    EXPECT_EQ(+At(10, 9)->height, (60 + 300) / 16);
    EXPECT_EQ(+At(11, 9)->height, 60 / 16);
}

// The rock neighbours choose the edge: one gives 139, two at a corner 138, two opposite 140 and
// three 141, with the variant turning it to face them. With rock on all four sides the tile stays
// as it is.
TEST_F(TerrainEditorTest, StoneEdgesFollowTheirRockNeighbours)
{
    struct Case {
        const char* name;
        std::vector<int> rockDirections;  // of 0, 2, 4, 6
        int value;                        // -1: unchanged
        int variant;
    };
    const Case cases[] = {
        {"none", {}, 0, 2},
        {"north", {0}, 139, 0},
        {"west", {6}, 139, 3},
        {"north and east", {0, 2}, 138, 0},
        {"east and south", {2, 4}, 138, 1},
        {"south and west", {4, 6}, 138, 2},
        {"north and west", {0, 6}, 138, 3},
        {"north and south", {0, 4}, 140, 0},
        {"east and west", {2, 6}, 140, 1},
        {"all but north", {2, 4, 6}, 141, 0},
        {"all but west", {0, 2, 4}, 141, 3},
        {"all four", {0, 2, 4, 6}, -1, 2},
    };
    // Directions run clockwise from north, so the even numbers are the four straight neighbours.
    const int step[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
    for (const Case& c : cases) {
        MakeMap(30, 30);
        At(10, 10)->terrain = kMeadow;
        // A variant other than 0 shows which cases leave it alone: with no rock the terrain is
        // reset but the variant stays 2.
        At(10, 10)->SetVariant(2);
        for (int d : c.rockDirections) At(10 + step[d][0], 10 + step[d][1])->terrain = 135;
        editor.RetileStoneEdge(10, 10);
        EXPECT_EQ(+At(10, 10)->terrain, c.value < 0 ? kMeadow : c.value) << c.name;
        EXPECT_EQ(At(10, 10)->Variant(), c.variant) << c.name;
    }
    // The map is still that of the last case, with rock north and west of this tile. Ground here
    // would become 138 with variant 3.
    At(11, 11)->terrain = 130;
    editor.RetileStoneEdge(11, 11);  // rock itself is left alone
    EXPECT_EQ(+At(11, 11)->terrain, 130);
}

// The stage of an ore tile is its terrain minus the first value of its kind, so 150 is stage 2.
// The stage needed falls towards the middle: 2 on the outer ring, 1 one ring in and 0 at the
// centre. Within those limits the highest stage goes first.
TEST_F(TerrainEditorTest, MinesTakeTheRichestOreAndLeaveTheEdgesForLast)
{
    // Kind 1 ore is 148..151; the area is 5 x 5 at (10, 10).
    struct Case {
        const char* name;
        int x, y, terrain;
        int result;
        int after;
    };
    const Case cases[] = {
        {"stage 1 on the outer ring", 10, 12, 149, 0, 149},
        {"stage 2 on the outer ring", 14, 12, 150, 1, 149},
        {"stage 1 one ring in", 11, 12, 149, 1, 148},
        {"stage 0 in the middle", 12, 12, 148, 1, -1},
        {"another ore kind", 12, 12, 144, 0, 144},
    };
    for (const Case& c : cases) {
        MakeMap(30, 30);
        At(c.x, c.y)->terrain = uint8_t(c.terrain);
        EXPECT_EQ(editor.MineResource(1, 10, 10, 5, 5), c.result) << c.name;
        // An after of -1 means the tile is used up: stage 0 has no lower ore value and becomes one
        // of 160 to 164.
        if (c.after >= 0) {
            EXPECT_EQ(+At(c.x, c.y)->terrain, c.after) << c.name;
        } else {
            const int t = At(c.x, c.y)->terrain;
            EXPECT_TRUE(t >= 160 && t <= 164) << c.name << " " << t;
        }
    }
    MakeMap(30, 30);
    At(12, 11)->terrain = 151;  // richest
    At(12, 12)->terrain = 151;  // as rich, later in scan order: taken first
    At(11, 12)->terrain = 149;
    EXPECT_EQ(editor.MineResource(1, 10, 10, 5, 5), 1);
    EXPECT_EQ(+At(12, 12)->terrain, 150);
    // The first call lowered (12, 12) to 150, so (12, 11) with 151 is now the richest.
    EXPECT_EQ(editor.MineResource(1, 10, 10, 5, 5), 1);
    EXPECT_EQ(+At(12, 11)->terrain, 150);
    EXPECT_EQ(editor.MineResource(3, 10, 10, 5, 5), 0);     // no such ore
    EXPECT_EQ(editor.MineResource(1, 200, 10, 5, 5), 0);    // off the map
    EXPECT_EQ(editor.MineResource(1, -20, -20, 5, 5), 0);
}

TEST_F(TerrainEditorTest, RevealedTilesAreMarkedOnlyTheFirstTime)
{
    // The circle shapes come from sprite masks, so the host must load them first; without them
    // RevealCircle changes nothing.
    ASSERT_TRUE(host.LoadGuiSprites());
    MakeMap(40, 40);
    map->ClearRedraw();
    // Player p owns bit 1 << p of the revealed byte, so player 2 shows up as 4.
    editor.RevealCircle(20, 20, 3, 2);
    EXPECT_TRUE(At(20, 20)->revealed & 4);
    EXPECT_TRUE(At(23, 20)->revealed & 4);
    EXPECT_FALSE(At(24, 20)->revealed & 4);
    EXPECT_FALSE(At(23, 23)->revealed & 4);  // a disc, not a square
    EXPECT_EQ(+At(20, 17)->redraw, 4);
    map->ClearRedraw();
    // The larger circle covers the first one again. Tiles that already carry the player's bit must
    // not be marked for redraw, while the new ring must.
    editor.RevealCircle(20, 20, 4, 2);
    EXPECT_EQ(+At(20, 17)->redraw, 0);  // already revealed
    EXPECT_EQ(+At(24, 20)->redraw, 4);
    EXPECT_EQ(+At(24, 20)->revealed, 4);
}

TEST_F(TerrainEditorTest, RevealRadiusIsHeldToOneThroughSixteen)
{
    ASSERT_TRUE(host.LoadGuiSprites());
    struct Case {
        int radius;
        int reach;
    };
    for (const Case c : {Case{0, 1}, Case{-5, 1}, Case{1, 1}, Case{16, 16}, Case{17, 16}, Case{1000, 16}}) {
        MakeMap(60, 60);
        editor.RevealCircle(30, 30, c.radius, 0);
        // Checking the last tile inside and the first one outside pins the radius exactly: 0 and
        // -5 act as 1, and 17 and 1000 as 16.
        EXPECT_TRUE(At(30 + c.reach, 30)->revealed & 1) << c.radius;
        EXPECT_FALSE(At(30 + c.reach + 1, 30)->revealed & 1) << c.radius;
    }
    // Clipped at the map's corner, and nothing on the last column.
    MakeMap(20, 20);
    editor.RevealCircle(19, 19, 16, 0);
    EXPECT_TRUE(At(18, 18)->revealed & 1);
    EXPECT_TRUE(At(5, 18)->revealed & 1);
    EXPECT_FALSE(At(19, 10)->revealed & 1);
    // (5, 5) is almost 20 tiles from (19, 19) and so outside the circle above; its byte must still
    // be 0 after a call with a player beyond the eight bits.
    editor.RevealCircle(5, 5, 3, 8);  // no such player
    EXPECT_EQ(+At(5, 5)->revealed, 0);
}

TEST_F(TerrainEditorTest, WithoutAMaskNothingIsRevealed)
{
    MakeMap(40, 40);  // and the host has no sprites
    editor.RevealCircle(20, 20, 5, 0);
    for (uint32_t i = 0; i < 40 * 40; ++i) ASSERT_EQ(+map->TileAt(i)->revealed, 0);
}

TEST_F(TerrainEditorTest, RevealAroundUnitsAndHousesUsesTheirSight)
{
    ASSERT_TRUE(host.LoadGuiSprites());
    MakeMap(60, 60);
    // Citizens are created as unit type 1, so this sets the radius for the unit below. Its owner 3
    // gives the bit 8.
    UnitTypes::Edit(1)->sight = 5;
    const uint16_t id = Citizen(3, 20, 20);
    editor.RevealAroundUnit(id);
    EXPECT_TRUE(At(25, 20)->revealed & 8);
    EXPECT_FALSE(At(26, 20)->revealed & 8);
    editor.RevealAroundUnit(1999);  // no such unit
    MakeHouseType();
    HousePool houses;
    ASSERT_TRUE(houses.Init());
    // The pool is a local variable, so the global has to be cleared again before the test returns.
    g_housePool = &houses;
    const uint16_t house = houses.Alloc(40, 40, 7, 1);
    editor.RevealAroundHouse(house, 1);
    EXPECT_TRUE(At(43, 40)->revealed & 2);
    EXPECT_FALSE(At(44, 40)->revealed & 2);
    editor.RevealAroundHouse(uint16_t(house + 1), 1);  // a free record
    g_housePool = nullptr;
}

// One call handles one row. A field goes from 61 to 59 to 60 and then receives the crop 58; an
// element that grows moves to the next in its chain, and one at the end of its chain is removed.
TEST_F(TerrainEditorTest, GrowthAdvancesFieldsCropsAndTrees)
{
    MakeMap(30, 30);
    const int row = 7;
    At(1, row)->terrain = 59;
    At(2, row)->terrain = 61;
    At(3, row)->terrain = 60;
    At(4, row)->terrain = 60;
    At(4, row)->element = kTuft;  // replaceable: a crop takes its place
    At(5, row)->terrain = 60;
    At(5, row)->element = kGrowA + 1;
    At(6, row)->terrain = 60;
    At(6, row)->element = kGrowA + 2;  // end of its chain
    At(7, row)->terrain = 60;
    At(7, row)->decal = 1;  // a road on the field: grows like any tile
    At(8, row)->element = kGrowA;
    At(8, row)->light = 0;  // a multiple of every r
    // The row is the argument modulo 176: 7 + 528 = 535 leaves 7.
    editor.GrowRow(row + 176 * 3);
    EXPECT_EQ(+At(1, row)->terrain, 60);
    EXPECT_EQ(+At(2, row)->terrain, 59);
    EXPECT_EQ(+At(3, row)->element, 58);
    EXPECT_EQ(+At(4, row)->element, 58);
    EXPECT_EQ(+At(5, row)->element, kGrowA + 2);
    EXPECT_EQ(+At(6, row)->element, Tile::kNoElement);
    // Column 3 has the same terrain 60 and gets the crop, but the tile with the road decal stays
    // empty.
    EXPECT_EQ(+At(7, row)->element, Tile::kNoElement);
    EXPECT_EQ(+At(8, row)->element, kGrowA + 1);
    EXPECT_EQ(+At(8, row + 1)->element, Tile::kNoElement);
}

// 400 calls pass over rows 0 to 175 at least twice, since the row is taken modulo 176. Rows 176 to
// 199 exist on this map but are not reached. Later passes may add crops, but the terrain stays at
// 60.
TEST_F(TerrainEditorTest, RowsFrom176OnNeverGrowButTheDrawGoesOn)
{
    MakeMap(100, 200);
    for (int y = 0; y < 200; ++y) At(3, y)->terrain = 59;
    std::vector<uint8_t> last = RandomState();
    for (uint32_t n = 0; n < 400; ++n) {
        editor.GrowRow(n);
        const std::vector<uint8_t> now = RandomState();
        ASSERT_NE(now, last) << n;  // r is drawn on every call
        last = now;
    }
    for (int y = 0; y < 200; ++y) EXPECT_EQ(+At(3, y)->terrain, y < 176 ? 60 : 59) << y;
    // A map lower than the row grows nothing.
    MakeMap(20, 20);
    At(3, 19)->terrain = 59;
    editor.GrowRow(19);
    EXPECT_EQ(+At(3, 19)->terrain, 60);
    At(3, 19)->terrain = 59;
    editor.GrowRow(20);
    EXPECT_EQ(+At(3, 19)->terrain, 59);
}

TEST_F(TerrainEditorTest, SaplingsSuitTheGround)
{
    // The last number of a row is the terrain class, which decides the saplings that may be
    // planted. These two rows supply classes 2 and 8.
    TerrainPatterns::SetRow(40, {1, 1, 1, 0, 0, 2});
    TerrainPatterns::SetRow(41, {1, 1, 1, 0, 0, 8});
    struct Case {
        uint8_t terrain;
        std::vector<int> allowed;
    };
    const Case cases[] = {
        {kMeadow, {88, 92, 97, 102, 107, 112, 116}},
        {40, {149, 153, 157, 162, 167}},
        {41, {92, 121}},
        {kMarsh, {}},
    };
    for (const Case& c : cases) {
        MakeMap(30, 30);
        At(10, 10)->terrain = c.terrain;
        // The terrain was written directly, so the values derived from it must be recomputed
        // before RandomObject looks at the tile.
        map->RecomputeAll();
        const int planted = editor.RandomObject(10, 10);
        EXPECT_EQ(planted, c.allowed.empty() ? 0 : 1) << int(c.terrain);
        if (planted) {
            EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), At(10, 10)->element), c.allowed.end());
        }
    }
    At(10, 10)->terrain = kMeadow;
    At(10, 10)->element = kWall;
    EXPECT_EQ(editor.RandomObject(10, 10), 0);
}

TEST_F(TerrainEditorTest, FootprintsAreMarkedClearedAndLeftAsRubble)
{
    MakeHouseType();
    MakeMap(40, 40);
    // Anchor (20, 20): house cells (19..20, 19..20) and (19, 21).
    editor.MarkSite(7, 2, 20, 20, 1);
    for (auto [x, y] : {std::pair{19, 19}, {20, 19}, {19, 20}, {20, 20}, {19, 21}}) {
        EXPECT_EQ(At(x, y)->OverlayKind(), Overlay::kSiteGround);
        EXPECT_EQ(At(x, y)->overlayOwner, 2);
    }
    // 0x93 is kind 3 with the north bit 0x10 and the west bit 0x80. The east and south sides
    // border other cells of the same site.
    EXPECT_EQ(+At(19, 19)->overlay, 0x93);  // fences only on the outside: north and west
    EXPECT_EQ(At(21, 19)->OverlayKind(), 0);
    editor.MarkSite(7, 2, 20, 20, 0);
    EXPECT_EQ(At(19, 19)->OverlayKind(), 0);
    EXPECT_NE(At(19, 19)->passability & Passability::kBuildingGround, 0);

    for (int y = 17; y <= 22; ++y)
        for (int x = 17; x <= 22; ++x) At(x, y)->height = uint8_t(x == 18 ? 90 : 10);
    // The 16 levelled cells cover tiles 18 to 21 both ways. Column 18 supplies four of them at 90,
    // so the mean is 480 / 16 = 30.
    EXPECT_EQ(editor.AverageSiteHeight(20, 20, 7), (4 * 90 + 12 * 10) / 16);
    // A type without levelled cells has to give 0 rather than divide by a count of zero.
    EXPECT_EQ(editor.AverageSiteHeight(20, 20, 28), 0);  // no levelled cells

    for (auto [x, y] : {std::pair{19, 19}, {20, 19}, {19, 20}, {20, 20}, {19, 21}}) {
        At(x, y)->SetHouse(true);
        At(x, y)->element = kPost;
        At(x, y)->overlayOwner = 2;
    }
    editor.ClearHouseTiles(20, 20, 7);
    for (auto [x, y] : {std::pair{19, 19}, {20, 19}, {19, 20}, {20, 20}, {19, 21}}) {
        EXPECT_FALSE(At(x, y)->IsHouseTile());
        EXPECT_EQ(+At(x, y)->element, Tile::kNoElement);
        EXPECT_EQ(+At(x, y)->overlayOwner, 255);
        EXPECT_TRUE(At(x, y)->IsWalkable());
    }

    editor.LeaveRubble(20, 20, 7);
    // Every tile gets a rubble decal with its variant as rotation; the first tile of
    // each row and the tiles of the first wide row get no element.
    for (auto [x, y] : {std::pair{19, 19}, {20, 19}, {19, 20}, {20, 20}, {19, 21}}) {
        const int decal = At(x, y)->decal & 0x0F;
        EXPECT_TRUE(decal == 4 || decal == 6) << x << "," << y;
        EXPECT_EQ(At(x, y)->decal >> 4, At(x, y)->Variant());
    }
    EXPECT_EQ(+At(19, 19)->element, Tile::kNoElement);
    EXPECT_EQ(+At(20, 19)->element, Tile::kNoElement);
    EXPECT_EQ(+At(19, 20)->element, Tile::kNoElement);
    // (20, 20) is the only tile that is neither the first of its row nor in the first wide row, so
    // it alone gets an element, one of 68 to 73.
    EXPECT_GE(+At(20, 20)->element, 68);
    EXPECT_LE(+At(20, 20)->element, 73);
    EXPECT_EQ(+At(19, 21)->element, Tile::kNoElement);
}

TEST_F(TerrainEditorTest, FootprintsOverTheEdgeTouchOnlyTilesInTheMap)
{
    MakeHouseType();
    MakeMap(256, 256);
    // The map has the full 256 columns and rows that a byte can address. A neighbour computed past
    // 255 would wrap to the opposite side and still look valid, so the corner at (0, 0) is checked
    // for stray marks.
    editor.MarkSite(7, 0, 255, 255, 1);  // cells would wrap to columns 0 and 1
    editor.LeaveRubble(255, 0, 7);
    editor.ClearHouseTiles(0, 255, 7);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(+At(x, y)->overlay, 0) << x << "," << y;
            EXPECT_EQ(+At(x, y)->decal, 0) << x << "," << y;
        }
    EXPECT_EQ(At(254, 254)->OverlayKind(), Overlay::kSiteGround);
    // Column 255 is the last one and not part of the usable map, so this house cell stays
    // unmarked.
    EXPECT_EQ(At(255, 254)->OverlayKind(), 0);
    for (int y : {0, 1}) {
        // With the anchor at (255, 0), cells (4, 5) and (4, 6) fall on (254, 0) and (254, 1), the
        // two tiles that can take rubble.
        const int decal = At(254, y)->decal & 0x0F;
        EXPECT_TRUE(decal == 4 || decal == 6) << y;
    }
}

// A fixed sequence of edits from one seed, checked on the way and by a hash of the
// tile bytes and the generator state at the end: any change of an operation, of the
// order of its random draws or of its tables shows here.
TEST_F(TerrainEditorTest, ScriptedEditingSequence)
{
    ASSERT_TRUE(host.LoadGuiSprites());
    MakeMap(64, 200);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 64; ++x) At(x, y)->height = uint8_t((x * 7 + y * 3) % 23);
    map->RecomputeAll();
    // Seeding again here makes the sequence independent of whatever was drawn during set-up.
    rng = GameRandom(666);

    // Roads: a street, a T-junction below its middle, a crossing beside it.
    for (int x = 10; x <= 14; ++x) editor.LayRoad(uint8_t(x), 10, 0);
    editor.LayRoad(12, 11, 0);
    EXPECT_EQ(Piece(At(12, 10)), 5);
    EXPECT_EQ(Rotation(At(12, 10)), 1);
    editor.LayRoad(13, 11, 0);
    editor.LayRoad(13, 12, 0);
    editor.LayRoad(12, 12, 0);
    // (13, 11) now has roads north, west and south, a T. The next road adds the east side and
    // turns it into a crossing.
    EXPECT_EQ(Piece(At(13, 11)), 5);
    editor.LayRoad(14, 11, 0);
    EXPECT_EQ(Piece(At(13, 11)), 7);

    // A field merged with its neighbour and restored.
    editor.LayOverlay(0, Overlay::kField, 20, 20);
    editor.LayOverlay(0, Overlay::kField, 21, 20);
    EXPECT_EQ(+At(20, 20)->overlay, 0xD1);
    editor.RemoveOverlay(21, 20);
    EXPECT_EQ(+At(20, 20)->overlay, 0xF1);

    // Five cuts take a small rock away and tile its edges.
    At(30, 30)->terrain = 132;
    At(31, 30)->terrain = 135;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(editor.CutStone(30, 30), 1);
    // The last cut leaves ground with rock to the east alone, which gives edge 139 with variant 1.
    // An edge is not rock, so the following cut returns 0.
    EXPECT_EQ(+At(30, 30)->terrain, 139);
    EXPECT_EQ(At(30, 30)->Variant(), 1);
    EXPECT_EQ(editor.CutStone(30, 30), 0);

    // The mine ring: stage 1 on the edge stays, stage 3 inside goes first.
    At(40, 40)->terrain = 153;
    At(40, 42)->terrain = 155;
    EXPECT_EQ(editor.MineResource(2, 38, 40, 5, 5), 1);
    EXPECT_EQ(+At(40, 42)->terrain, 154);
    // Three more calls take the centre tile from 154 through 153 and 152 to used up. What remains
    // is stage 1 on the outer ring, which is too poor to be taken there.
    for (int i = 0; i < 3; ++i) editor.MineResource(2, 38, 40, 5, 5);
    EXPECT_EQ(+At(40, 40)->terrain, 153);
    EXPECT_EQ(editor.MineResource(2, 38, 40, 5, 5), 0);

    // Growth on a high row; n = 180 grows row 4, never row 180.
    At(5, 170)->terrain = 59;
    At(6, 170)->terrain = 60;
    At(5, 180)->terrain = 59;
    editor.GrowRow(170);
    editor.GrowRow(180);
    EXPECT_EQ(+At(5, 170)->terrain, 60);
    EXPECT_EQ(+At(6, 170)->element, 58);
    EXPECT_EQ(+At(5, 180)->terrain, 59);

    editor.RevealCircle(12, 11, 6, 1);
    EXPECT_TRUE(At(12, 5)->revealed & 2);

    uint64_t hash = 1469598103934665603ull;
    auto mix = [&hash](const uint8_t* p, size_t n) {
        // The value is multiplied after each byte, so the order of the bytes counts as well;
        // unsigned overflow simply wraps.
        for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 1099511628211ull;
    };
    // The tiles are hashed as raw memory, so a change to the layout of Tile alters the result even
    // when the edits behave the same.
    mix(reinterpret_cast<const uint8_t*>(map->Tiles()), size_t(64) * 200 * sizeof(Tile));
    const std::vector<uint8_t> state = RandomState();
    // Including the generator catches an extra or missing draw that left no trace in the tiles.
    mix(state.data(), state.size());
    // An intended change to an operation, its draws or the tile layout needs a new value here. The
    // checks along the way help to tell which step moved.
    EXPECT_EQ(hash, 6165145721983799405ull);
}

}  // namespace
