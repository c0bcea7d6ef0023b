// Citizens at outdoor work: the woodcutter's tree falls at the moment its animation comes
// round, fields are harvested or sown but never both, fishers catch or come home empty, and a
// worker with nothing to do on its spot goes home at once.

#include "tests/world/units/town_fixture.h"

#include "world/houses/plan.h"

using namespace town;

namespace {

constexpr uint8_t kSpotX = 31;
constexpr uint8_t kSpotY = 10;

// Send has to come first in a test: until then home and worker hold the none values and W() has no
// unit to return. Work then ticks until the job ends, and ExpectHomeWith follows the worker back
// into its house.
class FieldWork : public TownWorld {
protected:
    // A worker standing on the spot its house chose, sent with a work kind and facing.
    void Send(uint8_t unitType, uint8_t houseType, uint8_t kind, uint8_t facing)
    {
        home = Place(houseType, 30);
        House& h = *houses.Get(home);
        // The house keeps its chosen spot as two bytes, x then y, and the worker is created on
        // that same tile.
        h.SetU8At(House::kTypeAreaStart, kSpotX);
        h.SetU8At(House::kTypeAreaStart + 1, kSpotY);
        // This is also the state expected after a product is brought home; a worker coming back
        // empty has to change it to kWorking.
        h.state = HouseState::kProducing;
        h.workerInside = 0;
        worker = Person(unitType, kSpotX, kSpotY);
        Unit& u = W();
        u.home = home;
        u.phase = 6;
        u.animExtra = kind;
        u.SetU8At(UnitField::kWorkFacing, facing);
        if (facing <= 7) u.facing = facing;  // no turning: the work's ticks are counted plain
        // Cleared so that the 1 ExpectHomeWith looks for can only have come from the work.
        u.SetU32At(UnitField::kProduct, 0);
        units.StartOutsideWork(worker);
    }

    Unit& W() { return *units.Get(worker); }
    Tile& At(uint8_t x, uint8_t y) { return *map->Tile(x, y); }
    uint16_t TicksLeft() { return W().U16At(UnitField::kWorkTicks); }

    // One unit tick with the session's tick running, and the invariants after it.
    void Step()
    {
        // Advanced by hand before the units take their tick, because the moment a tree falls is
        // worked out from this counter.
        ++g_session->image.header.tick;
        units.Tick();
        // A failed ASSERT returns from Step only, so a caller's loop keeps running after it.
        ASSERT_EQ(invariants::Check(), "");
    }

    // Works until the worker leaves its spot; the ticks that took.
    int Work()
    {
        int n = 0;
        // The limit turns a worker who stays for good into a wrong count instead of an endless
        // loop. The step that ends the work is counted too, so 90 ticks of work give 91.
        while (W().action == kActionWorkOutside && n < 2000) {
            Step();
            ++n;
        }
        return n;
    }

    // The worker walks home and enters; the house then works with what it brought.
    void ExpectHomeWith(bool product)
    {
        ASSERT_EQ(+W().action, kActionWalk) << "walks home";
        // Looked at while the worker is still outside, before the house takes over what it
        // carries.
        EXPECT_EQ(W().U32At(UnitField::kProduct), product ? 1u : 0u);
        ASSERT_TRUE(RunUntil(2000, [&] { return W().action == kActionInside; }));
        const House& h = *houses.Get(home);
        EXPECT_EQ(+h.state, product ? HouseState::kProducing : HouseState::kWorking);
    }

    uint16_t home = kNoHouse;
    uint16_t worker = kNoUnit;
};

TEST_F(FieldWork, TheTreeFallsWhenItsAnimationComesRoundAndLeavesItsStump)
{
    MapElement& young = *MapElementTable::Edit(40);
    MapElement& tree = *MapElementTable::Edit(41);
    MapElement& falling = *MapElementTable::Edit(42);
    young.animation.frameCount = 1;
    tree.cuttable = 1;
    tree.animation.frameCount = 4;
    falling.animation.frameCount = 4;
    falling.afterCut = 43;
    const uint8_t treeX = kSpotX + 1;  // facing 1: the tree stands east
    At(treeX, kSpotY).element = 41;
    // With 4 frames and phase 1, the animation starts again whenever 1 + tick is divisible by 4.
    At(treeX, kSpotY).SetAnimPhase(1);
    Send(1, 9, 10, 1);
    ASSERT_EQ(+W().action, kActionWorkOutside);
    EXPECT_EQ(TicksLeft(), 160);
    EXPECT_EQ(+W().animMode, 1);

    while (TicksLeft() > 14) Step();
    // The next tick reaches 13 ticks left one session tick before the tree's animation starts
    // again (phase 1 + tick 402 is 3 mod 4), so the woodcutter waits one tick.
    g_session->image.header.tick = 401;
    int waited = 0;
    // The first step runs at tick 402, where 1 + 402 = 403 leaves 3, so the tree stands and one
    // wait is counted. The second runs at 403, where 404 divides evenly, and the tree falls. Two
    // steps therefore take the counter only from 14 to 13.
    while (At(treeX, kSpotY).element == 41 && waited < 10) {
        Step();
        if (At(treeX, kSpotY).element == 41) ++waited;
    }
    EXPECT_EQ(waited, 1) << "one tick early, then the moment";
    EXPECT_EQ(+At(treeX, kSpotY).element, 42);
    EXPECT_EQ((1 + g_session->tick()) % 4, 0u);
    EXPECT_EQ(TicksLeft(), 13);
    // The sound is placed on the woodcutter's tile, x 31, not on the tree's at x 32.
    EXPECT_TRUE(Traced("SoundAt 26,31,10"));

    // The falling element has to become its afterCut element, 43, before the worker leaves the
    // spot.
    Work();
    EXPECT_EQ(+At(treeX, kSpotY).element, 43) << "the stump";
    EXPECT_EQ(+W().animExtra, 11);
    ExpectHomeWith(true);
}

TEST_F(FieldWork, ATreeGoneWhileBeingCutSendsTheWoodcutterHomeEmpty)
{
    MapElementTable::Edit(41)->cuttable = 1;
    At(kSpotX, kSpotY + 1).element = 41;  // facing 5: the tree stands south
    Send(1, 9, 10, 5);
    Step();
    Step();
    // The tree vanishes after two ticks of work, and the very next step must end the job, since
    // ExpectHomeWith demands that the worker is already walking.
    At(kSpotX, kSpotY + 1).element = Tile::kNoElement;
    Step();
    ExpectHomeWith(false);
}

TEST_F(FieldWork, PlantingPlacesASaplingUnlessTheOwnerPlansAHouseThere)
{
    for (bool planned : {false, true}) {
        SCOPED_TRACE(planned ? "house plan" : "free ground");
        // Each case gets a fresh world. The calls stay paired because the framework runs one SetUp
        // before the test body and one TearDown after it.
        TearDown();
        SetUp();
        if (planned) At(kSpotX, kSpotY).SetPlanKind(0, PlanKind::kHouse);
        Send(1, 9, 9, 3);
        EXPECT_EQ(TicksLeft(), 90);
        // A house plan does not shorten the work: both cases take the full time and end with the
        // same animExtra, and only the sapling is left out.
        EXPECT_EQ(Work(), 91) << "the work, then the end";
        EXPECT_EQ(At(kSpotX, kSpotY).element != Tile::kNoElement, !planned);
        EXPECT_EQ(+W().animExtra, 8);
        ExpectHomeWith(false);
    }
}

TEST_F(FieldWork, FieldsAreHarvestedOrSownAndVinesPicked)
{
    // Terrain and element together decide the outcome. On a field, 60 with element 59 is harvested
    // to 63 without an element, while 62 or 63 without one is sown to 61. Vines keep their
    // terrain, and only element 57 is picked, going back to 54.
    struct Case {
        const char* name;
        uint8_t overlay, terrain, element;
        bool works;
        uint8_t terrainAfter, elementAfter;
        bool product;
        uint8_t result;
    } cases[] = {
        {"ripe crop", Overlay::kField, 60, 59, true, 63, 255, true, 10},
        {"fresh field", Overlay::kField, 62, 255, true, 61, 255, false, 9},
        {"harvested field", Overlay::kField, 63, 255, true, 61, 255, false, 9},
        {"ripe vines", Overlay::kWineField, 60, 57, true, 60, 54, true, 12},
        {"sown field", Overlay::kField, 61, 255, false, 61, 255, false, 9},
        {"growing vines", Overlay::kWineField, 60, 55, false, 60, 55, false, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Tile& t = At(kSpotX, kSpotY);
        t.SetOverlayKind(c.overlay);
        t.terrain = c.terrain;
        t.element = c.element;
        // Facing 255 is above 7, so Send leaves the unit's own facing as it was.
        Send(4, c.overlay == Overlay::kField ? 8 : 28, 9, 255);
        if (c.works) {
            EXPECT_EQ(TicksLeft(), 100);
            EXPECT_EQ(Work(), 101);
        }
        EXPECT_EQ(+t.terrain, c.terrainAfter);
        EXPECT_EQ(+t.element, c.elementAfter);
        if (c.works) {
            EXPECT_EQ(+W().animExtra, c.result);
        }
        // Where nothing can be done, Work was not called, so Send itself must already have put the
        // worker on its way home.
        ExpectHomeWith(c.product);
    }
}

TEST_F(FieldWork, AFisherCatchesFromTheShoalOrWalksHomeEmpty)
{
    for (bool shoal : {true, false}) {
        SCOPED_TRACE(shoal ? "with fish" : "without fish");
        TearDown();
        SetUp();
        // The water covers rows 6 to 9 and stops short of row 10, so the fisher stands on land
        // facing it.
        for (uint8_t y = 6; y < kSpotY; ++y) {
            for (uint8_t x = 28; x < 35; ++x) At(x, y).terrain = testground::kWater;
        }
        uint16_t fish = kNoUnit;
        if (shoal) {
            fish = units.Create(UnitKind::kFish, 0, kSpotX, 7);
            ASSERT_NE(fish, kNoUnit);
            // One catch takes one hit point, so starting from 3 the fish is still there to be read
            // at 2.
            units.Get(fish)->hitPoints = 3;
        }
        Send(8, 6, 9, 0);
        EXPECT_EQ(TicksLeft(), 400);
        const int ticks = Work();
        // A range and not an exact count, because a catch may end the work before its 400 ticks
        // are up.
        EXPECT_LE(ticks, 401);
        EXPECT_GT(ticks, 350) << "the catch comes late in the work";
        EXPECT_EQ(+W().animExtra, shoal ? 10 : 9);
        if (shoal) {
            EXPECT_EQ(+units.Get(fish)->hitPoints, 2);
        }
        ExpectHomeWith(shoal);
    }
}

TEST_F(FieldWork, AStoneCutterCutsTheRockNorthOrGoesHomeAtOnce)
{
    for (bool rock : {true, false}) {
        SCOPED_TRACE(rock ? "rock" : "no rock");
        TearDown();
        SetUp();
        if (rock) At(kSpotX, kSpotY - 1).terrain = testground::kStoneId;
        Send(10, 14, 0, 0);
        if (rock) {
            // Only the rock case has work to count; without rock the worker must be walking home
            // straight after Send.
            EXPECT_EQ(Work(), 81);
            EXPECT_NE(+At(kSpotX, kSpotY - 1).terrain, testground::kStoneId) << "one stage cut";
        }
        ExpectHomeWith(rock);
    }
}

}  // namespace

namespace {

TEST_F(FieldWork, ALodgeSendsItsWoodcutterToATreeAndGetsTheLogs)
{
    MapElement& tree = *MapElementTable::Edit(41);
    tree.cuttable = 1;
    tree.animation.frameCount = 4;
    MapElementTable::Edit(42)->afterCut = 43;
    HouseTypes::Edit(9)->workerType = 1;
    HouseTypes::Edit(9)->outputs[0] = 0;
    At(36, 14).element = 41;
    // Run after the tree was written straight into its tile and before the lodge looks for work.
    map->RecomputeAll();
    home = Place(9, 30);
    House& lodge = *houses.Get(home);
    worker = Person(1, 30, kRoadRow + 1);
    W().home = home;
    units.GoInside(home, worker);
    lodge.state = HouseState::kWorking;
    lodge.timer = 0;
    // Stock appears only after the whole round: the lodge picks the tree, the woodcutter walks
    // out, fells it, and carries the product home.
    ASSERT_TRUE(RunUntil(3000, [&] { return lodge.wares.outputStock[0] > 0; }));
    EXPECT_EQ(+At(36, 14).element, 43) << "felled where the lodge sent it";
}

}  // namespace
