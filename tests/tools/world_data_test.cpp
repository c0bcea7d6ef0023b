// The generated definitions and maps: they load in the world's readers and carry content
// that fits the roles the world's rules give to houses, wares, units and elements.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "sys/sys_file.h"
#include "world/map/area_list.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"
#include "world/mission/mission_loader.h"
#include "tests/support/temp_dir.h"
#include "world/map/map_cursor.h"
#include "world/map/pointer_tile.h"
#include "world/units/unit.h"
#include "world/units/unit_types.h"
#include "world/world.h"

namespace fs = std::filesystem;

namespace {

std::string DataFile(const std::string& relative) { return (fs::path(HM_TEST_DATA_DIR) / relative).string(); }

// Loads the four definition files once for all tests of the suite. The tables are static in their
// classes, so the tests share them and must only read them.
class GeneratedData : public ::testing::Test {
protected:
    // The results are stored, not asserted, so that DefinitionFilesLoadWhole can report each file
    // by itself. A path returned by DataFile lives until the end of the full expression, long
    // enough for the constructor that receives its c_str().
    static void SetUpTestSuite()
    {
        SYS_FILE houses(DataFile("data/defines/houses.dat").c_str());
        housesRead = HouseTypes::Read(houses);
        SYS_FILE elements(DataFile("data/defines/mapelem.dat").c_str());
        elementsRead = MapElementTable::Read(elements);
        SYS_FILE units(DataFile("data/defines/unit.dat").c_str());
        unitsRead = UnitTypes::Load(units);
        SYS_FILE patterns(DataFile("data/defines/pattern.dat").c_str());
        patternsRead = TerrainPatterns::Read(patterns);
    }
    static int housesRead, elementsRead, unitsRead, patternsRead;
};
int GeneratedData::housesRead, GeneratedData::elementsRead, GeneratedData::unitsRead, GeneratedData::patternsRead;

// Looks through every slot, so the position of the ware does not matter. Empty slots hold 255, and
// asking for 255 would therefore find an unused slot.
bool HasOutput(const HouseType& h, uint8_t ware)
{
    for (uint8_t w : h.outputs)
        if (w == ware) return true;
    return false;
}

bool HasInput(const HouseType& h, uint8_t ware)
{
    for (uint8_t w : h.inputs)
        if (w == ware) return true;
    return false;
}

}  // namespace

TEST_F(GeneratedData, DefinitionFilesLoadWhole)
{
    EXPECT_EQ(housesRead, 1);
    EXPECT_EQ(elementsRead, 1);
    EXPECT_EQ(unitsRead, 1);
    EXPECT_EQ(patternsRead, 1);
}

// Walks all house types for the rules they share, then checks single types by number for the
// workers and wares their roles call for.
TEST_F(GeneratedData, HouseTypesFitTheirRoles)
{
    for (int t = 0; t < HouseTypes::kTypes; ++t) {
        const HouseType& h = *HouseTypes::Get(uint32_t(t));
        SCOPED_TRACE("house type " + std::to_string(t));
        // The unary plus, here and below, passes a promoted copy instead of the field itself, so a
        // byte is printed as a number and not as a character when a check fails.
        EXPECT_NE(+(h.picture), 0);
        // Worker types are 0 to 13; 255 stands for a house without a worker.
        EXPECT_TRUE(+h.workerType < 14 || +h.workerType == 255);
        // Both counts are stored in the file although they follow from the footprint, so they are
        // counted again from its cells and must agree.
        EXPECT_EQ(+(h.standCellCount), h.CountCells(Footprint::kStandSpot));
        EXPECT_EQ(+(h.houseCellCount), h.CountHouseCells());
        EXPECT_GT(+(h.houseCellCount), 0);
        // The plan point lies on the house and the entrance below it stays clear.
        const int px = Footprint::kAnchor + h.entranceX, py = Footprint::kAnchor + h.entranceY;
        EXPECT_TRUE(h.Cell(px, py) & Footprint::kHouse);
        EXPECT_FALSE(h.Cell(px, py + 1) & Footprint::kHouse);
        EXPECT_TRUE(h.Cell(px, py + 1) & Footprint::kClear);
        // A house needs at least 50 hit points for each unit of its two building costs: costs of 4
        // and 3 ask for 350 or more.
        EXPECT_GE(+(h.maxHitPoints), 50 * (h.buildCost[0] + h.buildCost[1]));
        EXPECT_GT(+(h.buildSteps[0]), 0);
        EXPECT_GT(+(h.workTime), 2);
        // The box must end within 10 cells in both directions, so a box starting at 2 may be at
        // most 8 wide.
        EXPECT_LE(+(h.boxLeft + h.boxWidth), 10);
        EXPECT_LE(+(h.boxTop + h.boxHeight), 10);
        // Wares are numbered 0 to 27 and 255 marks an empty slot. An input in use also needs the
        // first picture of its pile.
        for (int slot = 0; slot < 4; ++slot) {
            EXPECT_TRUE(h.inputs[slot] < 28 || h.inputs[slot] == 255);
            EXPECT_TRUE(h.outputs[slot] < 28 || h.outputs[slot] == 255);
            if (h.inputs[slot] != 255) {
                EXPECT_NE(+(h.inputPiles[slot][0]), 0);
            }
        }
    }
    // Mines yield, outdoor workers and the barracks have their workers, the storehouse holds.
    for (int t : {3, 4, 5}) EXPECT_NE(+(HouseTypes::Get(uint32_t(t))->outputs[0]), 255) << t;
    for (int t : {6, 8, 9, 14, 28}) EXPECT_TRUE(+(HouseTypes::Get(uint32_t(t))->HasWorker())) << t;
    // Outdoor work goes by the worker's type: woodcutter 1, field worker 4, fisher 8, stone
    // cutter 10; miners are 2 and herders 3.
    struct Worker {
        uint8_t house, unit;
    } workers[] = {{9, 1}, {8, 4}, {28, 4}, {6, 8}, {14, 10}, {3, 2}, {4, 2}, {5, 2}, {12, 3}, {16, 3}};
    for (const Worker& w : workers) EXPECT_EQ(+(HouseTypes::Get(w.house)->workerType), w.unit) << +w.house;
    EXPECT_EQ(+(HouseTypes::Get(21)->workerType), 13);  // recruits
    EXPECT_TRUE(HasInput(*HouseTypes::Get(13), 7));  // the school trains for ware 7
    for (int t : {12, 16}) EXPECT_NE(+(HouseTypes::Get(uint32_t(t))->inputs[0]), 255) << t;
    for (int t : {23, 27, 18, 17}) EXPECT_NE(+(HouseTypes::Get(uint32_t(t))->inputs[0]), 255) << t;
    // Four different wares must all be accepted by this one house type, so each of them takes a
    // slot of its own.
    for (uint8_t food : {8, 10, 13, 27}) EXPECT_TRUE(HasInput(*HouseTypes::Get(27), food)) << int(food);
}

// Pairs each output ware with the inputs its maker must accept, for example ware 17 with wares 6
// and 5.
TEST_F(GeneratedData, WorkshopsTakeWhatTheirRecipesNeed)
{
    struct Recipe {
        uint8_t output;
        std::vector<uint8_t> inputs;
    } recipes[] = {
        {16, {2}}, {17, {6, 5}}, {19, {6, 5}}, {21, {6, 5}}, {23, {6, 5}}, {25, {6, 5}},
        {18, {12}}, {20, {2}}, {22, {2}}, {24, {2}}, {26, {6, 2}},
    };
    for (const Recipe& r : recipes) {
        int makers = 0;
        // Only these four house types are searched. A type that does not make the ware is skipped,
        // and exactly one must remain, so a ware made in two of the workshops fails as well.
        for (int t : {2, 10, 19, 20}) {
            const HouseType& h = *HouseTypes::Get(uint32_t(t));
            if (!HasOutput(h, r.output)) continue;
            ++makers;
            for (uint8_t in : r.inputs) EXPECT_TRUE(HasInput(h, in)) << "type " << t << " ware " << int(in);
        }
        EXPECT_EQ(makers, 1) << "ware " << int(r.output);
    }
    // Every ware is made somewhere or dug from the ground.
    std::set<int> made;
    // Collects the outputs of all house types without the empty slots; the set drops wares that
    // several houses yield.
    for (int t = 0; t < HouseTypes::kTypes; ++t)
        for (uint8_t w : HouseTypes::Get(uint32_t(t))->outputs)
            if (w != 255) made.insert(w);
    for (int w = 0; w < 28; ++w) EXPECT_TRUE(made.count(w)) << "ware " << w;
}

TEST_F(GeneratedData, MapElementsGrowAlongTheirChains)
{
    // The ids of a chain are consecutive and both ends belong to it. The loop stops before the
    // last: 54 leads to 55, 56 and 57, and the end is checked separately.
    struct Chain {
        uint8_t first, last;
    } chains[] = {{54, 57}, {58, 59}, {68, 73}};
    for (const Chain& c : chains) {
        for (uint8_t id = c.first; id < c.last; ++id) {
            EXPECT_TRUE(+(MapElementTable::Get(id)->grows)) << int(id);
            EXPECT_EQ(MapElementTable::NextGrowth(id), id + 1) << int(id);
        }
    }
    EXPECT_FALSE(+(MapElementTable::Get(57)->grows));
    EXPECT_FALSE(+(MapElementTable::Get(59)->grows));
    EXPECT_EQ(MapElementTable::NextGrowth(73), 255);  // rubble crumbles away
    // The first element of each kind of tree. From here the growth links are followed until an
    // element no longer grows, which is the full tree.
    const uint8_t saplings[] = {88, 92, 97, 102, 107, 112, 116, 121, 149, 153, 157, 162, 167};
    for (uint8_t head : saplings) {
        uint8_t id = head;
        int steps = 0;
        // The limit of 10 steps keeps a chain that leads back into itself from looping forever.
        while (MapElementTable::Get(id)->grows && steps < 10) {
            ASSERT_NE(MapElementTable::NextGrowth(id), 255) << "sapling " << int(head);
            id = MapElementTable::NextGrowth(id);
            ++steps;
        }
        const MapElement& tree = *MapElementTable::Get(id);
        // A full tree lies at least two steps after its sapling. It can be cut and blocks its
        // neighbours, yet units may walk through it, and cutting must leave some element behind,
        // as 255 means none.
        EXPECT_GE(steps, 2) << int(head);
        EXPECT_TRUE(+(tree.cuttable)) << int(head);
        EXPECT_TRUE(+(tree.blocksNeighbours)) << int(head);
        EXPECT_FALSE(+(tree.blocksWalking)) << int(head);
        EXPECT_NE(MapElementTable::AfterCut(id), 255) << int(head);
        // The element after the grown tree is the falling one: it leaves the stump when cut.
        const MapElement& falling = *MapElementTable::Get(id + 1u);
        EXPECT_FALSE(+(falling.cuttable)) << int(head);
        EXPECT_FALSE(+(falling.grows)) << int(head);
        EXPECT_EQ(MapElementTable::AfterCut(id + 1u), MapElementTable::AfterCut(id)) << int(head);
    }
}

// Types 0 to 29 are people, with the soldiers from 14 on, and types from 30 are animals. Each
// range has its own demands on top of the common ones.
TEST_F(GeneratedData, UnitAnimationsHaveTheFramesTheirActionsNeed)
{
    for (int t = 0; t < UnitTypes::kTypes; ++t) {
        const UnitType& u = *UnitTypes::Get(uint32_t(t));
        SCOPED_TRACE("unit type " + std::to_string(t));
        EXPECT_GT(+(u.hitPoints), 0);
        EXPECT_GT(+(u.speed), 0);
        EXPECT_GT(+(u.sight), 0);
        // Actions 0 and 3 need frames in all eight facings for every type, animals included.
        for (int facing = 0; facing < 8; ++facing) {
            EXPECT_GT(+(u.Anim(0, uint32_t(facing)).frameCount), 0);
            EXPECT_GT(+(u.Anim(3, uint32_t(facing)).frameCount), 0);
        }
        if (t < 30) {
            // Frames count from 0, so the hit frame is reached only if the animation is longer
            // than its index: a hit frame of 5 needs at least 6 frames.
            EXPECT_GT(+(u.Anim(1, 0).frameCount), u.hitFrame);
        }
        if (t >= 14 && t < 30) {
            EXPECT_GT(+(u.attack), 0);
            EXPECT_GT(+(u.Anim(2, 0).frameCount), 0);
        }
        if (t >= 30) {
            EXPECT_LE(+(u.animalKind), 3);
            EXPECT_EQ(+(u.hitPoints), 4);
        }
    }
    // Type 8, the fisher, uses actions 1 and 6 in every facing, whereas the loop above looks at
    // action 1 in facing 0 only.
    for (int facing = 0; facing < 8; ++facing) {
        EXPECT_GT(+(UnitTypes::Get(8)->Anim(1, uint32_t(facing)).frameCount), 0);
        EXPECT_GT(+(UnitTypes::Get(8)->Anim(6, uint32_t(facing)).frameCount), 0);
    }
    EXPECT_EQ(+(UnitTypes::Get(31)->animalKind), 1);  // fish keep to the water
    for (int w = 0; w < 28; ++w) EXPECT_GT(+(UnitTypes::Carry(uint32_t(w), 3)->frameCount), 0);
}

// Face to face a blow hits 3..30 times in 100 between any two soldiers, every missile can hit,
// and equipping a recruit (which keeps its hit points) never leaves more than the type has.
TEST_F(GeneratedData, SoldiersAreMatchedForBattle)
{
    const UnitType& recruit = *UnitTypes::Get(UnitKind::kRecruit);
    for (uint8_t a = 14; a < 30; ++a) {
        const UnitType& ta = *UnitTypes::Get(a);
        SCOPED_TRACE("soldier type " + std::to_string(a));
        EXPECT_GE(+ta.hitPoints, 6);
        EXPECT_LE(+ta.hitPoints, 16);
        EXPECT_GE(+ta.hitPoints, +recruit.hitPoints);
        EXPECT_GE(+ta.attack, 20);
        EXPECT_LE(+ta.attack, 60);
        EXPECT_GE(+ta.defence, 2);
        EXPECT_LE(+ta.defence, 8);
        for (uint8_t b = 14; b < 30; ++b) {
            const UnitType& tb = *UnitTypes::Get(b);
            // The bonus against mounted soldiers counts only if the target belongs to group type
            // 3.
            const uint32_t attack = ta.attack + (GroupTypeOfType(b) == 3 ? ta.attackVsMounted : 0);
            // Integer division, so attack 40 against defence 6 gives 6. The ranges above do not
            // secure the lower limit by themselves: attack 20 against defence 8 would give only 2.
            // That is why every pair is tried.
            const uint32_t chance = attack / tb.defence;
            EXPECT_GE(chance, 3u) << "against " << int(b);
            EXPECT_LE(chance, 30u) << "against " << int(b);
            // A missile is reckoned without the mounted bonus, so this uses the plain attack
            // value.
            EXPECT_GE(ta.attack / tb.defence, 1u) << "a missile against " << int(b);
        }
    }
}

TEST_F(GeneratedData, TerrainClassesFollowTheGround)
{
    // Each row covers the ids from first to last, both included. Ids that appear in no row, such
    // as 16 to 23, are not checked.
    struct Case {
        int first, last;
        int walkable, building, terrainClass;
    } cases[] = {
        {0, 15, 1, 1, 0},    {59, 63, 1, 1, 0},   {64, 95, 0, 0, 5},   {48, 54, 1, 0, 7},   {55, 55, 1, 1, 0},
        {128, 137, 0, 0, 4}, {144, 155, 1, 0, 6}, {166, 175, 1, 0, 6}, {24, 31, 1, 1, 2},
        {32, 34, 1, 1, 8},   {35, 37, 1, 0, 6},   {156, 164, 1, 0, 6},
    };
    for (const Case& c : cases) {
        for (int id = c.first; id <= c.last; ++id) {
            const TerrainPatternRow& row = TerrainPatterns::Row(uint8_t(id));
            // The flags are compared as zero or not zero, so any set value counts as yes; the
            // terrain class must match exactly.
            EXPECT_EQ(+(row.walkable != 0), c.walkable != 0) << id;
            EXPECT_EQ(+(row.building != 0), c.building != 0) << id;
            EXPECT_EQ(+(row.terrainClass), c.terrainClass) << id;
        }
    }
}

TEST_F(GeneratedData, MapsLoadWithEverythingDerivedAlready)
{
    const fs::path folder = fs::path(HM_TEST_DATA_DIR) / "data" / "maps";
    std::vector<fs::path> maps;
    // Every entry in the folder is taken for a map, so any other file placed there fails the test.
    for (const auto& entry : fs::directory_iterator(folder)) maps.push_back(entry.path());
    ASSERT_GE(+(maps.size()), 3u);
    bool sawLargest = false;
    for (const fs::path& path : maps) {
        SCOPED_TRACE(path.filename().string());
        TerrainMap map;
        {
            SYS_FILE file(path.c_str());
            ASSERT_EQ(+(map.Read(file)), 1);
        }
        const uint32_t w = map.Width(), h = map.Height();
        sawLargest = sawLargest || (w == 256 && h == 256);
        // The copy has to be taken before the recomputation below, which changes the map's own
        // tiles in place.
        std::vector<Tile> stored(map.Tiles(), map.Tiles() + size_t(w) * h);
        for (uint32_t y = 0; y < h; ++y) {
            for (uint32_t x = 0; x < w; ++x) {
                const Tile& t = stored[y * w + x];
                // A stored map is empty: 0xFFFF stands for no unit and no house, and no tile waits
                // to be redrawn.
                ASSERT_EQ(+(+t.unit), 0xFFFF);
                ASSERT_EQ(+(+t.house), 0xFFFF);
                ASSERT_EQ(+(t.redraw), 0);
                // The last column and row can never be entered or built on. On a 64 x 48 map these
                // are x = 63 and y = 47.
                if (x == w - 1 || y == h - 1) {
                    ASSERT_EQ(+(t.passability), 0) << x << "," << y;
                }
            }
        }
        // Loading recomputes nothing: the stored derived values are what the map computes.
        map.ComputeLighting();
        SYS_RECT all;
        all.right = int32_t(w);
        all.bottom = int32_t(h);
        map.RecomputeArea(&all, 255);
        // The stored tiles have no redraw marks, so marks left by the recomputation must go before
        // the tiles are compared byte by byte.
        map.ClearRedraw();
        EXPECT_EQ(std::memcmp(stored.data(), map.Tiles(), stored.size() * sizeof(Tile)), 0);
        // Every area holds its resource and at least one stone area exists.
        AreaList& areas = *map.Areas();
        int stone = 0;
        // The highest used index is itself valid, hence the <=. The pool may have gaps below it,
        // so missing and free entries are skipped.
        for (uint32_t i = 0; i <= areas.Pool().highestUsed(); ++i) {
            const MapArea* a = areas.Get(i);
            if (!a || a->type == MapArea::kFree) continue;
            stone += a->type == AreaType::kStone;
            EXPECT_EQ(+(areas.Validate(i)), 1) << "area " << i;
        }
        // The battlefield is open grass.
        if (path.filename() != "battlefield.map") {
            EXPECT_GE(stone, 1);
        }
        // Someone can walk somewhere and build somewhere.
        int walkable = 0, building = 0;
        for (const Tile& t : stored) {
            walkable += t.passability & Passability::kWalkable;
            building += (t.passability & Passability::kBuildingGround) != 0;
        }
        // The limits grow with the map: on 64 x 48 = 3072 tiles they are 1536 for walking and 768
        // for building.
        EXPECT_GT(walkable, int(w * h / 2));
        EXPECT_GT(building, int(w * h / 4));
    }
    EXPECT_TRUE(sawLargest);
}

// Each of the eight towns of the busy mission starts in an open clearing with every resource
// a computer player builds on within 25 tiles.
TEST_F(GeneratedData, EightTownsStartInClearingsWithEveryResourceNearby)
{
    // The counts of trees and shore tiles further down look up both tables, so nothing here makes
    // sense without them.
    ASSERT_TRUE(elementsRead && patternsRead);
    std::string script = ReadFileBytes(DataFile("data/mission/smission1.dat"));
    // The script is unscrambled in place by the same XOR that packed it, which makes the keyword
    // search below possible.
    for (char& c : script) c = char(uint8_t(c) ^ MissionLoader::kScrambleByte);
    std::vector<std::pair<int, int>> starts;
    const std::string key = "!SET_AI_START_POSITION";
    // Searching on from one character after the last match finds the next command and not the same
    // one again. Each must be followed by two numbers.
    for (size_t at = script.find(key); at != std::string::npos; at = script.find(key, at + 1)) {
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(script.c_str() + at + key.size(), "%d %d", &x, &y), 2);
        starts.emplace_back(x, y);
    }
    ASSERT_EQ(starts.size(), 8u);

    TerrainMap map;
    {
        SYS_FILE file(DataFile("data/maps/marches.map").c_str());
        ASSERT_EQ(+(map.Read(file)), 1);
    }
    ASSERT_EQ(+(map.Width()), 256u);
    ASSERT_EQ(+(map.Height()), 256u);
    AreaList& areas = *map.Areas();
    const int reach = 25;
    for (const auto& [sx, sy] : starts) {
        SCOPED_TRACE(std::to_string(sx) + "," + std::to_string(sy));
        // The clearing: 20 x 20 tiles of walkable, bare ground, nearly all of it fit for houses.
        int building = 0;
        // The upper bound is excluded: a start at 50 covers 40 to 59. On this 256-wide map a start
        // must lie between 10 and 246, or the cast to a byte would wrap to the opposite edge.
        for (int y = sy - 10; y < sy + 10; ++y) {
            for (int x = sx - 10; x < sx + 10; ++x) {
                const Tile& t = *map.Tile(uint8_t(x), uint8_t(y));
                ASSERT_EQ(+(t.element), +Tile::kNoElement) << x << "," << y;
                ASSERT_TRUE(t.passability & Passability::kWalkable) << x << "," << y;
                building += (t.passability & Passability::kBuildingGround) != 0;
            }
        }
        // 360 of the 400 tiles, nine in ten, must take houses.
        EXPECT_GE(building, 360);
        // Stone and the three ores as map areas, measured to their nearest tile.
        bool kinds[AreaType::kTypes] = {};
        for (uint32_t i = 0; i <= areas.Pool().highestUsed(); ++i) {
            const MapArea* a = areas.Get(i);
            if (!a || a->type == MapArea::kFree || a->type >= AreaType::kTypes) continue;
            // Distance from the start to the area's rectangle, whose right and bottom edges are
            // excluded, and 0 when the start lies within that span. With left 30 and right 34, a
            // start at 20 gives 10 and one at 40 gives 7.
            const int dx = std::max({a->left - sx, 0, sx - (a->right - 1)});
            const int dy = std::max({a->top - sy, 0, sy - (a->bottom - 1)});
            // Comparing squares avoids the root and includes the rim: 15 across and 20 down give
            // 625, exactly 25 squared.
            if (dx * dx + dy * dy <= reach * reach) kinds[a->type] = true;
        }
        for (int type = 0; type < AreaType::kTypes; ++type) EXPECT_TRUE(kinds[type]) << "area type " << type;
        // Trees to cut and a lake shore for fishers and wells.
        int trees = 0, shore = 0;
        for (int y = sy - reach; y <= sy + reach; ++y) {
            for (int x = sx - reach; x <= sx + reach; ++x) {
                // Cuts the square down to a circle and drops tiles off the map. This has to come
                // before the casts to a byte, where 256 would turn into 0.
                if ((x - sx) * (x - sx) + (y - sy) * (y - sy) > reach * reach || !map.InMap(x, y)) continue;
                const Tile& t = *map.Tile(uint8_t(x), uint8_t(y));
                // The empty check must come first, since kNoElement is no element to look up in
                // the table.
                if (t.element != Tile::kNoElement && MapElementTable::Get(t.element)->cuttable) ++trees;
                shore += TerrainPatterns::Row(t.terrain).terrainClass == 7;
            }
        }
        EXPECT_GE(trees, 10);
        EXPECT_GE(shore, 8);
    }
}

// Loads a whole world as the game does, through game paths, and looks at the globals it sets up.
TEST(GeneratedWorld, MissionMapsAndDefinitionsLoadIntoTheWorld)
{
    const fs::path old = fs::current_path();
    // The game paths below are relative to the data folder, so it becomes the working directory;
    // the old one is put back at the end for the tests that follow.
    fs::current_path(HM_TEST_DATA_DIR);
    HouseTypes::StaticInit();
    UnitTypes::StaticInit();
    ASSERT_TRUE(World::Load("data\\maps\\valley.map"));
    ASSERT_NE(g_terrainMap, nullptr);
    EXPECT_EQ(g_terrainMap->Width(), 64u);
    EXPECT_EQ(g_terrainMap->Height(), 48u);
    // The cursor stops two short of the map's size, 64 - 2 = 62 and 48 - 2 = 46, because the last
    // column and row cannot be used.
    EXPECT_EQ(g_mapCursor->maxX, 62u);
    EXPECT_EQ(g_mapCursor->maxY, 46u);
    EXPECT_EQ(g_pointerTile->x, 10);
    EXPECT_EQ(+UnitTypes::Get(0)->hitPoints, 20);
    EXPECT_EQ(+HouseTypes::Get(11)->workerType, 255);
    const uint64_t first = World::Hash();
    // Loading the same map over a live world must give the same hash, so nothing of the earlier
    // world may remain.
    ASSERT_TRUE(World::Load("data\\maps\\valley.map"));
    EXPECT_EQ(World::Hash(), first);
    // A path out of the data folder is refused and leaves the empty world.
    for (const char* bad : {"data\\..\\data\\maps\\valley.map", "/etc/hostname", "C:\\maps\\valley.map"}) {
        // The result shows in the map's width: 96 belongs to the empty world and 64 to the valley,
        // so a path that was accepted after all would be noticed.
        World::Load(bad);
        EXPECT_EQ(g_terrainMap->Width(), 96u) << bad;
    }
    World::Destroy();
    EXPECT_EQ(g_terrainMap, nullptr);
    fs::current_path(old);
}
