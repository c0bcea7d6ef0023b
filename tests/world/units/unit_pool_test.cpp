/*
 * Exercises the unit pool against a small world: units are created, stepped, turned, fed on,
 * healed, routed, deleted and saved, and their records are read back. Create hands out an id and
 * Get turns it into a record; several tests then set fields by hand and let Tick or TickCondition
 * act on them. A unit is tied to more than its record: the map tile, the owner's statistics, its
 * group and its route have to agree with it, and many tests close with CheckInvariants. Pools are
 * reached through globals such as g_unitPool, so a test that builds a second unit pool switches
 * the global and then switches it back.
 */
#include "tests/world/units/unit_fixture.h"

#include "sys/byte_io.h"

namespace {

using UnitPoolTest = UnitWorld;

TEST_F(UnitPoolTest, CitizenStartsInItsDefaults)
{
    const uint16_t id = units.Create(3, 1, 5, 6);
    ASSERT_NE(id, kNoUnit);
    const Unit& u = *units.Get(id);
    // The unary plus turns a byte field into an int, so a failed check prints a number instead of
    // a character and the macro binds to a temporary instead of the field.
    EXPECT_EQ(+u.type, 3);
    EXPECT_EQ(+u.owner, 1);
    EXPECT_EQ(+u.hitPoints, 13);
    EXPECT_EQ(+u.x, 5);
    EXPECT_EQ(+u.y, 6);
    EXPECT_EQ(+u.facing, 5);
    // 255 means that no turn is pending. Byte fields use 255 for "none" and 16-bit fields such as
    // home use 0xFFFF, because 0 is a usable value in both.
    EXPECT_EQ(+u.wantedFacing, 255);
    EXPECT_EQ(+u.drawScratch, -1);
    EXPECT_EQ(+u.food, 150);
    EXPECT_EQ(+u.thought, 255);
    EXPECT_EQ(+u.home, 0xFFFF);
    EXPECT_EQ(+u.action, kActionIdle);
    EXPECT_EQ(+u.phase, 0);
    EXPECT_EQ(+u.animMode, 255);
    EXPECT_EQ(+u.animExtra, 255);
    EXPECT_EQ(+u.stepLeft, 0);
    EXPECT_EQ(+map->Tile(5, 6)->unit, id);
    EXPECT_EQ(+stats.Get(1)->unitsTotal, 1);
    CheckInvariants();
}

// Zero could not stand for "no job" or "no target", since slot 0 of a pool is a real record. The
// empty marks therefore have to be written when the unit is created.
TEST_F(UnitPoolTest, CarrierAndBuilderCarryNothing)
{
    const Unit& carrier = *units.Get(units.Create(0, 0, 2, 2));
    EXPECT_EQ(carrier.U8At(UnitField::kCarriedWare), 255);
    EXPECT_EQ(carrier.CarrierJob(), 0xFFFF);
    const Unit& builder = *units.Get(units.Create(9, 0, 3, 2));
    EXPECT_EQ(builder.U16At(UnitField::kWorkTarget), 0xFFFF);
}

// The owner passed in is 2 each time, yet the record ends up with 6 or 7: types 30 and 32 give 6,
// types 31 and 33 give 7.
TEST_F(UnitPoolTest, AnimalsTakeTheirOwnerFromTheirKind)
{
    struct Case { uint8_t type; uint8_t owner; };
    const Case cases[] = {{30, 6}, {31, 7}, {32, 6}, {33, 7}};
    uint8_t x = 1;
    for (const Case& c : cases) {
        const uint16_t id = units.Create(c.type, 2, x++, 1);
        ASSERT_NE(id, kNoUnit);
        const Unit& u = *units.Get(id);
        EXPECT_EQ(+u.owner, +c.owner) << int(c.type);
        EXPECT_EQ(+u.hitPoints, 4);
        EXPECT_EQ(+u.action, kActionWalk);
        EXPECT_EQ(u.WalkRoute(), kNoRoute);
        EXPECT_EQ(+u.thought, 255);
        EXPECT_EQ(+u.wantedFacing, 255);
    }
    EXPECT_EQ(+stats.Get(2)->unitsTotal, 0) << "animals are not counted";
    CheckInvariants();
}

// The unit and its group refer to each other: the unit holds the group id, while the group lists
// the unit as first member and as leader. Both sides must be set before Create returns.
TEST_F(UnitPoolTest, SoldierGetsAGroupOfItsOwn)
{
    const uint16_t id = units.Create(14, 2, 7, 7);
    ASSERT_NE(id, kNoUnit);
    const Unit& u = *units.Get(id);
    Group* g = groups.GetUsed(u.GroupId());
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(+g->owner, 2);
    EXPECT_EQ(+g->groupType, 0);
    EXPECT_EQ(+g->memberCount, 1);
    EXPECT_EQ(g->members[0], id);
    // The slot after the last member holds kNoUnit, so unused entries cannot be mistaken for unit
    // 0.
    EXPECT_EQ(g->members[1], kNoUnit);
    EXPECT_EQ(+g->leader, id);
    EXPECT_EQ(+g->columns, 1);
    EXPECT_EQ(+g->posX, 7);
    EXPECT_EQ(+g->posY, 7);
    EXPECT_EQ(+g->runningOrder, kNoOrder);
    EXPECT_EQ(+g->postedOrder, kNoOrder);
    EXPECT_EQ(+g->wantedFacing, 255);
    EXPECT_EQ(+g->index, u.GroupId());
    EXPECT_EQ(u.U8At(UnitField::kLeaderFlag), 1);
    EXPECT_EQ(u.U32At(UnitField::kFoodOrdered), 0u);
    // The count is read before the next line creates another unit for owner 2.
    EXPECT_EQ(groups.groupCount[2], 1);
    // Type 28 starts with food 250, where the citizen of type 3 starts with 150.
    EXPECT_EQ(units.Get(units.Create(28, 2, 8, 7))->food, 250);
    CheckInvariants();
}

// A tile has room for one id. The second unit still exists with the same coordinates, but the tile
// goes on naming the first until the second one moves off.
TEST_F(UnitPoolTest, SecondUnitOnATileIsNotRecordedThere)
{
    const uint16_t first = units.Create(1, 0, 4, 4);
    const uint16_t second = units.Create(2, 0, 4, 4);
    ASSERT_NE(second, kNoUnit);
    EXPECT_EQ(+map->Tile(4, 4)->unit, first);
    CheckInvariants();
    // Direction 2 is one tile towards larger x, from (4, 4) to (5, 4). The step must clear the old
    // tile only if it names the stepping unit, or the first unit would vanish from the map.
    EXPECT_EQ(units.StepToNeighbour(second, 2), 1);
    EXPECT_EQ(+map->Tile(5, 4)->unit, second);
    EXPECT_EQ(+map->Tile(4, 4)->unit, first) << "the first unit keeps its tile";
    CheckInvariants();
}

TEST_F(UnitPoolTest, CreateRefusesWhatIsNoUnit)
{
    struct Case { const char* name; uint8_t type, owner, x, y; };
    const Case cases[] = {
        {"type above 40", 41, 0, 3, 3},
        {"free type", 255, 0, 3, 3},
        {"owner above 7", 1, 8, 3, 3},
        {"last column", 1, 0, kSize - 1, 3},
        {"last row", 1, 0, 3, kSize - 1},
        {"far off the map", 1, 0, 200, 200},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(units.Create(c.type, c.owner, c.x, c.y), kNoUnit) << c.name;
    }
    // Checked once after the loop: a single slot taken by one of the refused calls would show
    // here.
    EXPECT_EQ(units.pool().count(), 0u);
    EXPECT_EQ(+stats.Get(0)->unitsTotal, 0) << "nothing counted";
}

TEST_F(UnitPoolTest, FullPoolRefusesAndChangesNothing)
{
    UnitPool small;
    ASSERT_TRUE(small.Init(2));
    // The pool under test must also be the global one while it creates units, and the fixture's
    // pool has to be back in place before the test ends.
    g_unitPool = &small;
    EXPECT_NE(small.Create(1, 0, 1, 1), kNoUnit);
    EXPECT_NE(small.Create(1, 0, 2, 1), kNoUnit);
    EXPECT_EQ(small.Create(1, 0, 3, 1), kNoUnit);
    EXPECT_EQ(+map->Tile(3, 1)->unit, kNoUnit);
    // Slots 0 and 1 are the whole pool, so id 2 is out of range.
    EXPECT_EQ(small.Get(2), nullptr);
    g_unitPool = &units;
    EXPECT_EQ(units.Get(UnitPool::kCapacity), nullptr);
    // Get checks the range only: the last slot is free and still yields a record. GetUsed is the
    // call that returns null for a free slot.
    EXPECT_NE(units.Get(UnitPool::kCapacity - 1), nullptr);
}

class FullGroupPool : public UnitWorld {
protected:
    // Set in the constructor because gtest runs it before SetUp, so the smaller capacity is there
    // before any set-up step can read it.
    FullGroupPool() { groupCapacity = 3; }
};

// Three soldiers of different owner or kind use up the three groups. The joiner, melee and owner
// 0, must match on both counts: the group of b has the wrong owner, the group of c the wrong kind,
// which leaves the group of a.
TEST_F(FullGroupPool, SoldierJoinsTheFirstGroupOfItsKindWithRoom)
{
    const uint16_t a = units.Create(14, 0, 1, 1);  // melee, owner 0
    const uint16_t b = units.Create(15, 1, 2, 1);  // melee, owner 1
    const uint16_t c = units.Create(17, 0, 3, 1);  // ranged, owner 0
    ASSERT_NE(c, kNoUnit);
    const uint16_t joiner = units.Create(16, 0, 4, 1);
    ASSERT_NE(joiner, kNoUnit);
    EXPECT_EQ(units.Get(joiner)->GroupId(), units.Get(a)->GroupId());
    EXPECT_EQ(groups.Get(units.Get(a)->GroupId())->memberCount, 2);
    EXPECT_EQ(units.Get(joiner)->U8At(UnitField::kLeaderFlag), 0);
    CheckInvariants();

    // No pole group at all: the soldier is deleted again, nothing left behind.
    EXPECT_EQ(units.Create(19, 0, 5, 1), kNoUnit);
    EXPECT_EQ(+map->Tile(5, 1)->unit, kNoUnit);
    // Owner 0 has a, c and the joiner. The pool count of 4 below includes b, which belongs to
    // owner 1.
    EXPECT_EQ(+stats.Get(0)->unitsTotal, 3) << "counted and uncounted again";
    EXPECT_EQ(units.pool().count(), 4u);
    (void)b;
    CheckInvariants();
}

TEST_F(FullGroupPool, FullGroupTakesNoMore)
{
    const uint16_t a = units.Create(14, 0, 1, 1);
    units.Create(15, 1, 2, 1);
    units.Create(17, 0, 3, 1);
    Group* g = groups.Get(units.Get(a)->GroupId());
    // Starts at 1 because unit a is already the first member. The tiles fill columns 1 to 30 row
    // by row: i = 29 gives (30, 2) and i = 30 gives (1, 3), so no two units share one.
    for (int i = 1; i < kGroupMaxMembers; ++i) {
        ASSERT_NE(units.Create(14, 0, uint8_t(i % 30 + 1), uint8_t(2 + i / 30)), kNoUnit);
    }
    EXPECT_EQ(+g->memberCount, kGroupMaxMembers);
    // The other two groups have room, but one has another owner and the other another kind, so the
    // soldier cannot be placed and Create fails.
    EXPECT_EQ(units.Create(14, 0, 1, 20), kNoUnit);
    CheckInvariants();
}

TEST_F(UnitPoolTest, DeleteClearsOnlyItsOwnTile)
{
    const uint16_t first = units.Create(1, 0, 4, 4);
    const uint16_t second = units.Create(1, 0, 4, 4);
    // The second unit was not recorded on the shared tile, so deleting it must leave the tile's
    // entry alone. Delete returns kNoUnit whether or not it freed something.
    EXPECT_EQ(units.Delete(second), kNoUnit);
    EXPECT_EQ(+map->Tile(4, 4)->unit, first);
    EXPECT_EQ(units.Delete(first), kNoUnit);
    EXPECT_EQ(+map->Tile(4, 4)->unit, kNoUnit);
    EXPECT_EQ(+stats.Get(0)->unitsTotal, 0);
    EXPECT_EQ(units.Delete(first), kNoUnit) << "a free slot is left alone";
    EXPECT_EQ(units.pool().count(), 0u);
}

TEST_F(UnitPoolTest, IsSoldierOfChecksEverything)
{
    const uint16_t soldier = units.Create(20, 3, 2, 2);
    const uint16_t citizen = units.Create(2, 3, 3, 2);
    EXPECT_EQ(units.IsSoldierOf(soldier, 3), 1);
    EXPECT_EQ(units.IsSoldierOf(soldier, 2), 0);
    EXPECT_EQ(units.IsSoldierOf(citizen, 3), 0);
    // Slot 1999 is in range but free, while 0xFFFF is out of range. Both must give 0 without
    // reading a unit.
    EXPECT_EQ(units.IsSoldierOf(1999, 3), 0);
    EXPECT_EQ(units.IsSoldierOf(0xFFFF, 3), 0);
}

// A unit that steps or turns ignores its action for that tick.
TEST_F(UnitPoolTest, SteppingAsideEndsInIdleAfterTheStep)
{
    const uint16_t id = units.Create(1, 0, 4, 4);
    UnitTypes::Edit(1)->speed = 128;
    // A step starts with 256 left. At speed 128 it takes two ticks, 256 to 128 to 0, and the
    // action runs only in the third, since the tick that ends the step still belongs to it.
    ASSERT_EQ(units.StepToNeighbour(id, 2), 1);
    Unit& u = *units.Get(id);
    u.action = kActionStepAside;
    Tick();
    EXPECT_EQ(+u.stepLeft, 128);
    EXPECT_EQ(+u.action, kActionStepAside);
    Tick();
    EXPECT_EQ(+u.stepLeft, 0);
    EXPECT_EQ(+u.action, kActionStepAside);
    Tick();
    EXPECT_EQ(+u.action, kActionIdle);
}

// Facing moves by one per tick, 0 to 3 in three ticks. Unlike a step, the tick that ends the turn
// does not hold the action back.
TEST_F(UnitPoolTest, TurningHoldsTheActionBack)
{
    const uint16_t id = units.Create(1, 0, 4, 4);
    Unit& u = *units.Get(id);
    u.action = kActionStepAside;
    u.facing = 0;
    u.wantedFacing = 3;
    Tick();
    EXPECT_EQ(+u.facing, 1);
    EXPECT_EQ(+u.action, kActionStepAside);
    Tick();
    EXPECT_EQ(+u.facing, 2);
    EXPECT_EQ(+u.action, kActionStepAside);
    Tick();  // the turn completes and the action runs in the same tick
    EXPECT_EQ(+u.facing, 3);
    EXPECT_EQ(+u.wantedFacing, 255);
    EXPECT_EQ(+u.action, kActionIdle);
}

TEST_F(UnitPoolTest, ThoughtRunsOut)
{
    Unit& u = *units.Get(units.Create(1, 0, 4, 4));
    // A timer of 2 keeps the thought for two ticks and the third clears it: reaching 0 does not
    // end the thought, finding 0 on the next tick does.
    u.SetTimedState(kThoughtBored, 2);
    Tick();
    EXPECT_EQ(+u.thoughtTimer, 1);
    Tick();
    EXPECT_EQ(+u.thoughtTimer, 0);
    EXPECT_EQ(+u.thought, kThoughtBored);
    Tick();
    EXPECT_EQ(+u.thought, 255);
}

TEST_F(UnitPoolTest, InsideAHouseTimeCounts)
{
    const uint16_t id = units.Create(1, 0, 4, 4);
    Unit& u = *units.Get(id);
    // A unit inside a house holds no tile, so the entry made by Create is cleared by hand. The
    // house id 0xFFFF names no house, and frame must still count the ticks.
    map->Tile(4, 4)->unit = kNoUnit;
    u.action = kActionInside;
    u.SetU16At(UnitField::kInsideHouse, 0xFFFF);
    Tick(3);
    EXPECT_EQ(+u.frame, 3);
}

TEST_F(UnitPoolTest, DyingCountsDownThenRemoves)
{
    const uint16_t id = units.Create(4, 0, 4, 4);
    const uint16_t later = units.Create(4, 0, 5, 4);
    Unit& u = *units.Get(later);
    u.action = kActionDying;
    // Two ticks count down to 0 and leave the unit in the pool; the third finds 0 and removes it.
    // The leftover step of 100 must not delay this.
    u.SetU16At(UnitField::kDyingLeft, 2);
    u.stepLeft = 100;  // dying comes before the step
    Tick(2);
    EXPECT_EQ(+u.frame, 2);
    EXPECT_EQ(u.U16At(UnitField::kDyingLeft), 0);
    EXPECT_TRUE(units.GetUsed(later));
    Tick();
    EXPECT_EQ(units.GetUsed(later), nullptr);
    EXPECT_EQ(+map->Tile(5, 4)->unit, kNoUnit);
    // Freeing the top slot lowers the highest used id to the unit below it.
    EXPECT_EQ(units.pool().highestUsed(), id);
}

TEST_F(UnitPoolTest, HungerAndHealing)
{
    struct Case { const char* name; uint8_t type; uint8_t action; uint8_t food; uint16_t hp;
                  uint8_t wantFood; uint16_t wantHp; };
    const Case cases[] = {
        {"citizen", 1, kActionIdle, 150, 5, 149, 6},
        {"healed up to the maximum", 1, kActionIdle, 150, 11, 149, 11},
        {"food stops at 0", 2, kActionIdle, 0, 12, 0, 12},
        {"the dying do not heal", 3, kActionDying, 10, 1, 9, 1},
        {"type 28 keeps everything", 28, kActionIdle, 100, 1, 100, 1},
        {"type 29 keeps everything", 29, kActionIdle, 100, 1, 100, 1},
        {"soldier", 14, kActionIdle, 40, 1, 39, 2},
        {"animals neither", 30, kActionWalk, 0, 1, 0, 1},
    };
    std::vector<uint16_t> ids;
    uint8_t x = 1;
    for (const Case& c : cases) {
        const uint16_t id = units.Create(c.type, 0, x++, 10);
        Unit& u = *units.Get(id);
        u.action = c.action;
        u.food = c.food;
        u.hitPoints = c.hp;
        ids.push_back(id);
    }
    // One call covers all eight units, so the ids are collected first and checked afterwards.
    units.TickCondition();
    for (size_t i = 0; i < ids.size(); ++i) {
        const Unit& u = *units.Get(ids[i]);
        EXPECT_EQ(+u.food, +cases[i].wantFood) << cases[i].name;
        EXPECT_EQ(+u.hitPoints, +cases[i].wantHp) << cases[i].name;
    }
}

TEST_F(UnitPoolTest, WalkToFindsARouteAndWalks)
{
    const uint16_t id = units.Create(1, 0, 2, 2);
    Unit& u = *units.Get(id);
    ASSERT_EQ(u.WalkTo(6, 2, 1, 0), 1);
    EXPECT_EQ(+u.action, kActionWalk);
    EXPECT_EQ(u.U8At(UnitField::kWalkDestX), 6);
    EXPECT_EQ(u.U8At(UnitField::kWalkDestY), 2);
    Route* r = routes.Get(u.WalkRoute());
    ASSERT_NE(r, nullptr);
    // Routes are stored as runs of one direction: from (2, 2) to (6, 2) is a single run of 4 steps
    // in direction 2.
    EXPECT_EQ(+r->runCount, 1);
    EXPECT_EQ(r->dir[0], 2);
    EXPECT_EQ(r->run[0], 4);
    // A second walk frees the first route.
    ASSERT_EQ(u.WalkTo(2, 8, 1, 0), 1);
    EXPECT_EQ(routes.pool().count(), 1u);
    // The own tile: an empty route.
    ASSERT_EQ(u.WalkTo(2, 2, 1, 0), 1);
    // 0xFF means there is no next direction. Walking to the own tile succeeds with such a route
    // instead of failing.
    EXPECT_EQ(routes.Get(u.WalkRoute())->PeekDirection(1), 0xFF);
    CheckInvariants();
    // No way there: nothing changes, nothing leaks.
    map->Tile(20, 20)->passability = 0;
    const uint16_t before = u.WalkRoute();
    EXPECT_EQ(u.WalkTo(20, 20, 1, 0), 0);
    // The old route may be given up only once a new one has been found, so a failed search keeps
    // the unit on its present way.
    EXPECT_EQ(u.WalkRoute(), before);
    EXPECT_EQ(routes.pool().count(), 1u);
}

TEST_F(UnitPoolTest, WalkToPrefersRoadsBetweenRoadTiles)
{
    Unit& u = *units.Get(units.Create(1, 0, 2, 2));
    // A road that bends round while the straight way is open ground.
    const uint8_t road[][2] = {{2, 2}, {2, 3}, {3, 3}, {4, 3}, {4, 2}};
    for (const auto& p : road) map->Tile(p[0], p[1])->decal = 1;
    ASSERT_EQ(u.WalkTo(4, 2, 1, 0), 1);
    const Route* r = routes.Get(u.WalkRoute());
    // The route goes diagonally from (2, 2) to (3, 3) and so skips (2, 3). Open ground would give
    // direction 2, straight along the row.
    EXPECT_EQ(r->dir[0], 3) << "the road leaves south-east";
    // Both ends must be road tiles for roads to be preferred, so clearing the goal alone is enough
    // to change the route.
    map->Tile(4, 2)->decal = 0;
    ASSERT_EQ(u.WalkTo(4, 2, 1, 0), 1);
    EXPECT_EQ(routes.Get(u.WalkRoute())->dir[0], 2) << "no road at the goal: straight on";
}

}  // namespace

namespace {

TEST_F(UnitPoolTest, PoolsSaveAndLoadAsTheyStand)
{
    const uint16_t walker = units.Create(1, 0, 3, 3);
    ASSERT_EQ(units.Get(walker)->WalkTo(9, 9, 1, 0), 1);
    units.Create(14, 2, 4, 4);
    units.Create(17, 2, 5, 4);
    ByteWriter out;
    units.Save(out);
    routes.Save(out);
    groups.Save(out);
    // Each pool writes all its records, used or free, so the size does not depend on how many
    // units exist: 116020 + 244020 + 19252 = 379292 bytes.
    EXPECT_EQ(out.size(), (20u + 2000 * 58) + (20u + 1000 * 244) + (32u + 20 + 100 * 192));

    UnitPool u2;
    RoutePool r2;
    GroupPool g2;
    ASSERT_TRUE(u2.Init());
    ASSERT_TRUE(r2.Init());
    ASSERT_TRUE(g2.Init());
    ByteReader in(out.bytes().data(), out.size());
    // The three pools share one stream without a directory, so they must be loaded in the order in
    // which they were saved.
    ASSERT_TRUE(u2.Load(in));
    ASSERT_TRUE(r2.Load(in));
    ASSERT_TRUE(g2.Load(in));
    EXPECT_TRUE(in.AtEnd());
    ByteWriter again;
    u2.Save(again);
    r2.Save(again);
    g2.Save(again);
    EXPECT_EQ(again.bytes(), out.bytes());
    EXPECT_EQ(+g2.groupCount[2], 2);
    // The loaded pools keep their record rules: a free slot is reused.
    g_unitPool = &u2;
    // The walker and the two soldiers hold slots 0 to 2, so the first free slot is 3.
    EXPECT_EQ(u2.Create(1, 0, 8, 8), 3);
    g_unitPool = &units;

    // A short save leaves a pool as it was.
    GroupPool g3;
    ASSERT_TRUE(g3.Init());
    // 40 bytes are far fewer than the 19252 a group pool needs, so Load has to fail without
    // touching the counts.
    ByteReader shortIn(out.bytes().data(), 40);
    EXPECT_FALSE(g3.Load(shortIn));
    EXPECT_EQ(+g3.groupCount[0], 0);
}

}  // namespace
