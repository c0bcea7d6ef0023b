/*
 * Places soldier groups on a real map and checks where the members stand, who leads them and what
 * happens when there is no room. SetUp loads the valley and finds an open square whose centre the
 * tests use as the leader's tile. Most cases then call the loader's PlaceGroup directly through
 * Place, while others go through script commands. The world lives in global pools, so a test that
 * needs clean ground runs the valley script again; the centre stays good because the same map is
 * loaded.
 */
#include "tests/world/mission/mission_world_fixture.h"

#include "world/core/game_random.h"
#include "world/map/terrain_map.h"
#include "world/units/group_formation.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Spot = std::pair<int, int>;

// Ends with a line break and leaves the map loaded, so a test can append commands that then act on
// the valley.
const std::string kValley = "!SET_MAX_PLAYER 2 !SET_HUMAN_PLAYER 0 !ENABLE_PLAYER 0 !SET_MAP data\\maps\\valley.map\r\n";

// The bounds are tested on the full ints before the cast to eight bits; otherwise x = 300 would
// wrap to 44 and read some other tile.
bool Free(int x, int y)
{
    if (!g_terrainMap->InMap(x, y)) return false;
    const Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
    return t->IsWalkable() && t->unit == kNoUnit;
}

// The members' tiles in list order.
std::vector<Spot> Members(const Group& g)
{
    std::vector<Spot> out;
    // A slot without a live unit is skipped, so the result can be shorter than the member list and
    // callers check its size before indexing.
    for (uint16_t m : g.members)
        if (const Unit* u = g_unitPool->GetUsed(m)) out.emplace_back(u->x, u->y);
    return out;
}

int UnitCount()
{
    int n = 0;
    for (uint16_t i = 0; i < UnitPool::kCapacity; ++i) n += g_unitPool->GetUsed(i) != nullptr;
    return n;
}

}  // namespace

class MissionGroup : public MissionWorld {
protected:
    void SetUp() override
    {
        MissionWorld::SetUp();
        ASSERT_TRUE(Run(kValley));
        // An open square of 11 x 11 tiles: every formation of the tests fits.
        for (int y = 6; y < 40 && !found; ++y)
            for (int x = 6; x < 56 && !found; ++x) {
                // The probe covers (x - 5, y - 5) to (x + 5, y + 5). Starting the centres at 6
                // keeps the lowest probed coordinate at 1.
                bool open = true;
                for (int j = -5; j <= 5 && open; ++j)
                    for (int i = -5; i <= 5 && open; ++i) open = Free(x + i, y + j);
                if (open) {
                    cx = x;
                    cy = y;
                    found = true;
                }
            }
        ASSERT_TRUE(found);
    }

    // PlaceGroup takes no owner argument; it works for the loader's current player, which is
    // therefore set first.
    uint16_t Place(int type, int x, int y, int facing, int columns, int count)
    {
        g_missionLoader->currentPlayer = 0;
        return g_missionLoader->PlaceGroup(type, x, y, facing, columns, count);
    }

    bool found = false;
    int cx = 0, cy = 0;
};

TEST_F(MissionGroup, NineInThreeColumnsStandInThreeRowsBehindTheirLeader)
{
    // A copy of the generator taken before the placement replays the same draws later without
    // touching the live one.
    GameRandom before = *g_gameRandom;
    const uint16_t id = Place(14, cx, cy, 0, 3, 9);
    const Group* g = g_groupPool->GetUsed(id);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->memberCount, 9);
    EXPECT_EQ(g_groupPool->groupCount[0], 1) << "the members' own groups are gone";
    EXPECT_EQ(g->columns, 3);
    EXPECT_EQ(g->facing, 0);
    const std::vector<Spot> spots = Members(*g);
    ASSERT_EQ(spots.size(), 9u);
    EXPECT_EQ(spots[0], Spot(cx - 1, cy)) << "the first soldier is made at the row's start";
    // Member 5, for example, has column 2 and row 1 and stands at (cx + 1, cy + 1).
    for (int i = 0; i < 9; ++i) EXPECT_EQ(spots[i], Spot(cx - 1 + i % 3, cy + i / 3)) << i;
    const Unit* leader = g_unitPool->GetUsed(g->leader);
    ASSERT_NE(leader, nullptr);
    EXPECT_EQ(Spot(leader->x, leader->y), Spot(cx, cy)) << "member 1 leads";
    std::set<int> food;
    for (uint16_t m : g->members)
        if (const Unit* u = g_unitPool->GetUsed(m)) food.insert(u->food);
    EXPECT_EQ(food.size(), 1u) << "one food value";
    const int f = *food.begin();
    EXPECT_EQ(f, before.Below(150) + 104) << "drawn once";
    // The copy has made one draw by now, so the next values agree only if the placement also drew
    // once for all nine soldiers.
    EXPECT_EQ(g_gameRandom->Next(), before.Next());
}

TEST_F(MissionGroup, TheFrontRowRunsAcrossEveryFacing)
{
    for (uint8_t facing = 1; facing < 8; ++facing) {
        // Reloading removes the soldiers of the previous facing, which would otherwise hold the
        // tiles around the centre.
        ASSERT_TRUE(Run(kValley));
        const uint16_t id = Place(19, cx, cy, facing, 3, 6);
        const Group* g = g_groupPool->GetUsed(id);
        ASSERT_NE(g, nullptr) << int(facing);
        const FormationTable::Row& s = FormationTable::ForFacing(facing);
        // The leader is the middle one of three columns, so the row begins one column step before
        // the centre. Member 4 adds one column step and one row step to that start and ends up
        // directly behind the leader.
        const Spot start(cx - s.columnX, cy - s.columnY);
        const std::vector<Spot> spots = Members(*g);
        ASSERT_EQ(spots.size(), 6u) << int(facing);
        for (int i = 0; i < 6; ++i) {
            const Spot want(start.first + (i % 3) * s.columnX + (i / 3) * s.rowX,
                            start.second + (i % 3) * s.columnY + (i / 3) * s.rowY);
            EXPECT_EQ(spots[i], want) << "facing " << int(facing) << " member " << i;
        }
        EXPECT_EQ(g->facing, facing);
    }
    ASSERT_TRUE(Run(kValley));
    EXPECT_EQ(g_groupPool->GetUsed(Place(19, cx, cy, 9, 3, 3))->facing, 0) << "a facing past the table is 0";
}

TEST_F(MissionGroup, NoColumnsCountAsOne)
{
    for (int columns : {0, -4}) {
        ASSERT_TRUE(Run(kValley));
        const Group* g = g_groupPool->GetUsed(Place(14, cx, cy, 0, columns, 3));
        ASSERT_NE(g, nullptr);
        // With one column the leader is also the row's start, so nobody stands beside the centre
        // and the rest line up behind it.
        EXPECT_EQ(Members(*g), (std::vector<Spot>{{cx, cy}, {cx, cy + 1}, {cx, cy + 2}})) << columns;
        EXPECT_EQ(g->columns, 1);
    }
}

TEST_F(MissionGroup, ACrowdedSpotIsFilledInNeighbourOrder)
{
    // A serf stands where the second soldier should: north of it is the leader, so the
    // north-east neighbour takes it.
    ASSERT_TRUE(Run(kValley + "!SET_UNIT 0" + " " + std::to_string(cx) + " " + std::to_string(cy + 1)));
    const Group* g = g_groupPool->GetUsed(Place(14, cx, cy, 0, 1, 2));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(Members(*g), (std::vector<Spot>{{cx, cy}, {cx + 1, cy}}));
}

TEST_F(MissionGroup, ALeaderTileThatIsTakenOrOutsideMakesNoGroup)
{
    ASSERT_TRUE(Run(kValley + "!SET_UNIT 0" + " " + std::to_string(cx) + " " + std::to_string(cy)));
    // Counted after the blocking unit is placed, so any soldier left behind by a refused placement
    // shows up as a difference.
    const int units = UnitCount();
    EXPECT_EQ(Place(14, cx, cy, 0, 1, 5), MissionLoader::kNone);
    EXPECT_EQ(Place(14, -3, 5, 0, 1, 5), MissionLoader::kNone);
    EXPECT_EQ(Place(14, 300, 5, 0, 1, 5), MissionLoader::kNone);
    // The tile two to the right is free, which leaves the unit type as the reason for the refusal.
    EXPECT_EQ(Place(0, cx + 2, cy, 0, 1, 5), MissionLoader::kNone) << "not a soldier";
    EXPECT_EQ(Place(30, cx + 2, cy, 0, 1, 5), MissionLoader::kNone);
    EXPECT_EQ(UnitCount(), units);
}

TEST_F(MissionGroup, AFullMapEndsThePlacementWithTheMembersMadeSoFar)
{
    ASSERT_TRUE(Run("!SET_MAX_PLAYER 1 !SET_MAP data\\maps\\glade.map"));
    int x = -1, y = -1;
    for (int j = 2; j < 20 && x < 0; ++j)
        for (int i = 2; i < 20 && x < 0; ++i)
            if (Free(i, j)) x = i, y = j;
    ASSERT_GE(x, 0);
    // More soldiers than the glade has room for. Once the search walks into a corner it would
    // swing between two edge tiles for ever: it stops, and so does the placement.
    const Group* g = g_groupPool->GetUsed(Place(14, x, y, 0, 5, 1500));
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->memberCount, 80) << "a group holds 80";
    // Soldiers past the eightieth still stand on the map although this group does not hold them.
    // The upper bound of 576 is far below the 1500 asked for, which shows that the placement gave
    // up early.
    EXPECT_GT(UnitCount(), 80);
    EXPECT_LT(UnitCount(), 24 * 24);
}

TEST_F(MissionGroup, AFullGroupPoolMakesNoGroup)
{
    std::string script = kValley;
    // One-man groups on a grid with a gap of one tile: i = 26 gives x = 4 + 1 * 2 = 6 and y = 4 +
    // 1 * 2 = 6.
    for (int i = 0; i < 100; ++i)
        script += "!SET_GROUP 14 " + std::to_string(4 + (i % 25) * 2) + " " + std::to_string(4 + (i / 25) * 2) + " 0 1 1\r\n";
    ASSERT_TRUE(Run(script));
    int groups = 0;
    for (uint16_t i = 0; i < GroupPool::kCapacity; ++i) groups += g_groupPool->GetUsed(i) != nullptr;
    ASSERT_EQ(groups, 100);
    const int units = UnitCount();
    EXPECT_EQ(Place(14, cx, cy, 0, 3, 9), MissionLoader::kNone);
    EXPECT_EQ(UnitCount(), units) << "the soldier that found no group of its own is removed again";
}

TEST_F(MissionGroup, ScriptGroupsTakeFoodAndOrdersOnlyWhileTheyLast)
{
    const std::string at = " " + std::to_string(cx) + " " + std::to_string(cy);
    ASSERT_TRUE(Run(kValley + "!SET_GROUP 14" + at + " 0 3 6 !SET_GROUP_FOOD"));
    // Run resets the loader after the script, and lastGroup has to survive that reset to be read
    // here.
    const Group* g = g_groupPool->GetUsed(g_missionLoader->lastGroup);
    ASSERT_NE(g, nullptr);
    for (uint16_t m : g->members)
        if (const Unit* u = g_unitPool->GetUsed(m)) {
            EXPECT_EQ(u->food, 250);
        }
    // The orders come before any group exists in this script, and the group at 300, 300 lies
    // outside the map, so nothing replaces the cleared last group.
    ASSERT_TRUE(Run(kValley + "!SET_GROUP_FOOD !SEND_GROUP 5 5 3 !ATTACK_POSITION 5 5 !SET_GROUP 14 300 300 0 1 1"));
    EXPECT_EQ(g_missionLoader->lastGroup, MissionLoader::kNone) << "the map clears the last group";
}
