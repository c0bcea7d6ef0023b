/*
 * Checks how a unit turns and takes a single step: its duration, drawing offsets, tile record and
 * refusals, and what a change of action resets. The UnitMovement tests create units in the
 * fixture's world, start a step with StepToNeighbour and let Tick run it down, while the UnitTurn
 * and UnitRecord tests work on a bare Unit without a map. Directions run clockwise from 0 for
 * north to 7 for north-west, so the odd ones are diagonals.
 */
#include "tests/world/units/unit_fixture.h"

#include <cstring>

namespace {

class UnitMovement : public UnitWorld {
protected:
    // The bound of 1000 ends the loop if stepLeft never reaches 0; the slowest step in the table
    // takes 256 ticks.
    int TicksToFinish(uint16_t id)
    {
        int ticks = 0;
        while (units.Get(id)->stepLeft != 0 && ticks < 1000) {
            Tick();
            ++ticks;
        }
        return ticks;
    }
};


// A step starts with stepLeft 256 and loses stepSpeed each tick, the last loss being cut off at 0.
// At speed 100 it goes 256, 156, 56, 0, which is 3 ticks. On a diagonal the speed is 100 * 2 / 3 =
// 66 and it goes 256, 190, 124, 58, 0, which is 4.
TEST_F(UnitMovement, StepTakesCeil256OverSpeedTicks)
{
    struct Case { uint16_t speed; uint8_t direction; int ticks; };
    const Case cases[] = {
        {32, 2, 8}, {100, 2, 3}, {255, 4, 2}, {256, 0, 1}, {300, 6, 1}, {7, 2, 37},
        // Diagonals use two thirds of the speed.
        {32, 3, 13}, {100, 1, 4}, {3, 5, 128}, {256, 7, 2},
        // Speed 0, or a diagonal at speed 1, would never finish.
        {1, 2, 256}, {1, 3, 256}, {0, 2, 256},
    };
    for (const Case& c : cases) {
        UnitTypes::Edit(5)->speed = c.speed;
        const uint16_t id = units.Create(5, 0, 10, 10);
        ASSERT_EQ(units.StepToNeighbour(id, c.direction), 1);
        const uint16_t expected = uint16_t(c.direction & 1 ? c.speed * 2 / 3 : c.speed);
        EXPECT_EQ(+units.Get(id)->stepSpeed, expected == 0 ? 1 : expected);
        EXPECT_EQ(TicksToFinish(id), +c.ticks)
            << "speed " << c.speed << " direction " << int(c.direction);
        // The next case starts on the same tile and may step to the same neighbour, where this
        // unit would block it.
        units.Delete(id);
    }
}

TEST_F(UnitMovement, StormingAddsTheStormSpeed)
{
    const uint16_t id = units.Create(14, 0, 10, 10);
    Unit& u = *units.Get(id);
    u.action = kActionStormRun;
    u.SetU32At(UnitField::kStormFast, 1);
    ASSERT_EQ(units.StepToNeighbour(id, 2), 1);
    EXPECT_EQ(+u.stepSpeed, 48);
    // The action is still the storm run, so the bonus hangs on this flag: without it the diagonal
    // speed is 32 * 2 / 3 = 21, with it 48 * 2 / 3 = 32.
    u.SetU32At(UnitField::kStormFast, 0);
    u.stepLeft = 0;
    ASSERT_EQ(units.StepToNeighbour(id, 3), 1);
    EXPECT_EQ(+u.stepSpeed, 21);
}

// The unit belongs to the new tile from the start of the step, with all 256 still to go, and the
// tile it leaves is free at once.
TEST_F(UnitMovement, StepMovesTheTileRecord)
{
    const uint16_t id = units.Create(1, 0, 10, 10);
    ASSERT_EQ(units.StepToNeighbour(id, 3), 1);
    const Unit& u = *units.Get(id);
    EXPECT_EQ(+u.x, 11);
    EXPECT_EQ(+u.y, 11);
    EXPECT_EQ(+u.facing, 3);
    EXPECT_EQ(+u.stepLeft, 256);
    EXPECT_EQ(+u.bob, 0u);
    EXPECT_EQ(+map->Tile(10, 10)->unit, kNoUnit);
    EXPECT_EQ(+map->Tile(11, 11)->unit, id);
    EXPECT_EQ(+g_mapCursor->x, 11);
    CheckInvariants();
}

TEST_F(UnitMovement, StepOffsetsFollowDirectionAndHeights)
{
    // e = (old height - old shade) - (new height - new shade)
    struct Case { uint8_t direction; int16_t x; int16_t y; };
    // The offset leads from the new tile back to the old one: x is -40 * dx and y is -40 * dy - e.
    // For direction 0 that gives y 40 + 8 = 48, for direction 4 it gives -40 + 8 = -32.
    const int e = (10 - 20) - (14 - 16);  // -8
    const Case cases[] = {
        {0, 0, int16_t(40 - e)},  {1, -40, int16_t(40 - e)}, {2, -40, int16_t(-e)},
        {3, -40, int16_t(-40 - e)}, {4, 0, int16_t(-40 - e)}, {5, 40, int16_t(-40 - e)},
        {6, 40, int16_t(-e)},     {7, 40, int16_t(40 - e)},
    };
    static const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (const Case& c : cases) {
        const uint16_t id = units.Create(1, 0, 10, 10);
        Tile* from = map->Tile(10, 10);
        from->height = 10;
        from->shade = 20;
        Tile* to = map->Tile(uint8_t(10 + dx[c.direction]), uint8_t(10 + dy[c.direction]));
        to->height = 14;
        to->shade = 16;
        ASSERT_EQ(units.StepToNeighbour(id, c.direction), 1);
        EXPECT_EQ(+units.Get(id)->stepOffsetX, +c.x) << int(c.direction);
        EXPECT_EQ(+units.Get(id)->stepOffsetY, +c.y) << int(c.direction);
        units.Delete(id);
    }
}

TEST_F(UnitMovement, StepRefusals)
{
    const uint16_t walker = units.Create(1, 0, 10, 10);
    const uint16_t other = units.Create(1, 0, 11, 10);
    EXPECT_EQ(units.StepToNeighbour(walker, 2), 0) << "a unit is in the way";
    EXPECT_EQ(+units.Get(walker)->facing, 2) << "the facing is set all the same";
    map->Tile(10, 9)->passability = 0;
    EXPECT_EQ(units.StepToNeighbour(walker, 0), 0) << "persons need walkable ground";
    EXPECT_EQ(units.StepToNeighbour(walker, 9), 0) << "no such direction";
    EXPECT_EQ(+units.Get(walker)->x, 10);
    EXPECT_EQ(+units.Get(walker)->stepLeft, 0);
    const uint16_t animal = units.Create(31, 0, 12, 12);
    map->Tile(13, 12)->passability = 0;
    EXPECT_EQ(units.StepToNeighbour(animal, 2), 1) << "animals need only an empty tile";
    const uint16_t edge = units.Create(1, 0, 0, 0);
    EXPECT_EQ(units.StepToNeighbour(edge, 6), 0) << "the map's edge";
    EXPECT_EQ(units.StepToNeighbour(edge, 7), 0);
    const uint16_t last = units.Create(1, 0, kSize - 2, 5);
    // kSize - 2 is 38, so this step would lead into column 39.
    EXPECT_EQ(units.StepToNeighbour(last, 2), 0) << "the last column is never entered";
    (void)other;
    CheckInvariants();
}

// The first tick only turns the animal from 0 to 1. The second completes the turn, starts the step
// and already covers 32 of it, hence 224 left and frame 1.
TEST_F(UnitMovement, AnimalStepsOnceItsTurnIsDone)
{
    const uint16_t id = units.Create(30, 0, 10, 10);
    Unit& u = *units.Get(id);
    u.facing = 0;
    u.wantedFacing = 2;
    Tick();
    EXPECT_EQ(+u.facing, 1);
    EXPECT_EQ(+u.x, 10);
    Tick();
    EXPECT_EQ(+u.facing, 2);
    EXPECT_EQ(+u.x, 11);
    EXPECT_EQ(+u.stepLeft, 256 - 32);
    EXPECT_EQ(+u.frame, 1);
}

// 6 to 1 is three facings forward or five back, so it goes forward through 7 and 0. TurnStep
// returns 1 on the step that arrives, or at once if there is nothing to turn, and then sets
// wantedFacing to 255.
TEST(UnitTurn, TurnsTheShorterWay)
{
    struct Case { uint8_t facing; uint8_t wanted; std::vector<uint8_t> steps; };
    const Case cases[] = {
        {3, 3, {3}},
        {3, 4, {4}},
        {7, 0, {0}},
        {0, 7, {7}},
        {0, 2, {1, 2}},
        {1, 7, {0, 7}},
        {7, 1, {0, 1}},
        {6, 1, {7, 0, 1}},
        // Opposites turn forward when the wanted facing is larger, else back.
        {2, 6, {3, 4, 5, 6}},
        {6, 2, {5, 4, 3, 2}},
        {0, 4, {1, 2, 3, 4}},
        {5, 1, {4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        Unit u{};
        u.facing = c.facing;
        u.wantedFacing = c.wanted;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const int done = u.TurnStep();
            EXPECT_EQ(+u.facing, c.steps[i]) << int(c.facing) << "->" << int(c.wanted) << " step " << i;
            EXPECT_EQ(done, i + 1 == c.steps.size() ? 1 : 0);
        }
        EXPECT_EQ(+u.wantedFacing, 255);
    }
}

TEST(UnitTurn, TurnTowardsAndBrokenWantedFacing)
{
    Unit u{};
    u.facing = 4;
    u.wantedFacing = 255;
    EXPECT_EQ(u.TurnTowards(4), 1);
    EXPECT_EQ(+u.wantedFacing, 255);
    // TurnTowards stores the wanted facing and takes the first step in the same call; the 0 says
    // that the turn is still under way.
    EXPECT_EQ(u.TurnTowards(0), 0);
    EXPECT_EQ(+u.facing, 3) << "opposite and smaller: back";
    EXPECT_EQ(+u.wantedFacing, 0);
    u.wantedFacing = 200;  // from a damaged save
    // No facing has the number 200, so the turn counts as done and the value is dropped instead of
    // being chased for ever.
    EXPECT_EQ(u.TurnStep(), 1);
    EXPECT_EQ(+u.wantedFacing, 255);
}

TEST(UnitRecord, AdvanceStepNeverPassesZero)
{
    Unit u{};
    u.stepLeft = 100;
    u.stepSpeed = 60;
    u.AdvanceStep();
    EXPECT_EQ(+u.stepLeft, 40);
    // Only 40 is left against a speed of 60. The result has to be exactly 0, because that is how
    // the end of a step is recognised.
    u.AdvanceStep();
    EXPECT_EQ(+u.stepLeft, 0);
    EXPECT_EQ(+u.frame, 2);
}

TEST(UnitRecord, ResetsByAction)
{
    Unit u{};
    // The filler tells a field that was reset from one left alone, which still reads 0x5A.
    std::memset(&u, 0x5A, sizeof u);
    u.type = 0;
    u.action = kActionWalk;
    u.ResetAction();
    EXPECT_EQ(u.U8At(UnitField::kWalkDestX), 0);
    EXPECT_EQ(u.WalkRoute(), kNoRoute);
    EXPECT_EQ(u.U8At(UnitField::kWalkState), 0);
    EXPECT_EQ(u.U8At(UnitField::kWalkFlags), 0x5A) << "other walk fields are kept";
    u.action = kActionInside;
    u.ResetAction();
    EXPECT_EQ(u.U16At(UnitField::kInsideHouse), 0xFFFF);
    EXPECT_EQ(u.U16At(UnitField::kInsideNext), 0xFFFF);
    EXPECT_EQ(u.U16At(UnitField::kInsideZero), 0);
    u.thought = kThoughtHungryWalking;
    u.SetIdle();
    EXPECT_EQ(+u.action, kActionIdle);
    EXPECT_EQ(+u.home, 0xFFFF);
    EXPECT_EQ(+u.thought, kThoughtHungryWalking) << "the hunger bubble stays";
    EXPECT_EQ(u.U16At(UnitField::kIdleCounter), 0);
    EXPECT_EQ(u.U8At(UnitField::kCarriedWare), 255);
    EXPECT_EQ(u.CarrierJob(), 0xFFFF);
}

}  // namespace
