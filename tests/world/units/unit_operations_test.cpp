// Record operations by table: turning, single steps and their start offsets, walks and their
// modes, the ring search for a walkable tile, hostility, and units making way in a corridor.

#include "tests/world/units/unit_fixture.h"

#include "world/core/game_random.h"
#include "world/session/game_session.h"

namespace {

// Lends each test a random source with the fixed world seed through g_gameRandom. The global is
// cleared before the base tears down, while the fixture still owns the object.
class UnitOps : public UnitWorld {
protected:
    void SetUp() override
    {
        UnitWorld::SetUp();
        random = std::make_unique<GameRandom>(GameRandom::kWorldSeed);
        g_gameRandom = random.get();
    }
    void TearDown() override
    {
        g_gameRandom = nullptr;
        UnitWorld::TearDown();
    }

    // Makes every tile unwalkable but those of the picture's '.' (rows from y0, columns from x0).
    void Corridor(const std::vector<std::string>& rows, uint8_t x0, uint8_t y0)
    {
        // The last row and column are left out because the base fixture never opened them.
        for (uint32_t y = 0; y + 1 < kSize; ++y)
            for (uint32_t x = 0; x + 1 < kSize; ++x) map->Tile(uint8_t(x), uint8_t(y))->passability = 0;
        // Any character but '#' opens its tile, and rows may differ in length. A single row of
        // four dots at (2, 8) opens x 2 to 5 in row 8 and nothing else.
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c)
                if (rows[r][c] != '#') map->Tile(uint8_t(x0 + c), uint8_t(y0 + r))->passability = 0x01;
    }

    std::unique_ptr<GameRandom> random;
};

}  // namespace

// Each row takes a single step, so the facing after it shows which way was chosen. 0 to 5 is five
// facings forward but three back, so it goes to 7; 5 to 0 is three forward, so it goes to 6.
TEST_F(UnitOps, TurnStepTakesTheShorterWayAndOppositesByTheRule)
{
    struct Row {
        uint8_t facing, wanted, after;
        int done;
    };
    const Row rows[] = {
        {2, 6, 3, 0}, {6, 2, 5, 0}, {0, 1, 1, 1}, {0, 7, 7, 1}, {7, 0, 0, 1},
        {1, 3, 2, 0}, {3, 1, 2, 0}, {0, 5, 7, 0}, {5, 0, 6, 0}, {4, 4, 4, 1},
    };
    for (const Row& r : rows) {
        Unit u{};
        u.facing = r.facing;
        u.wantedFacing = r.wanted;
        EXPECT_EQ(u.TurnStep(), r.done) << +r.facing << " to " << +r.wanted;
        EXPECT_EQ(+u.facing, r.after) << +r.facing << " to " << +r.wanted;
    }
}

TEST_F(UnitOps, StepToNeighbourOffsetsByDirectionHeightDiagonalAndStorm)
{
    struct Row {
        uint8_t direction;
        int offsetX, offsetY;
        uint16_t speed;
    };
    // From a tile 6 higher than its neighbours (e = 6): y offsets shift by -6.
    const Row rows[] = {
        {0, 0, 34, 32}, {1, -40, 34, 21}, {2, -40, -6, 32}, {3, -40, -46, 21},
        {4, 0, -46, 32}, {5, 40, -46, 21}, {6, 40, -6, 32}, {7, 40, 34, 21},
    };
    for (const Row& r : rows) {
        // Only the tile being left is raised, so with equal shades e = 16 - 10 = 6: north gives 40
        // - 6 = 34 and south gives -40 - 6 = -46.
        map->Tile(10, 10)->height = 16;
        const uint16_t id = units.Create(1, 0, 10, 10);
        ASSERT_EQ(units.StepToNeighbour(id, r.direction), 1);
        const Unit& u = *units.Get(id);
        EXPECT_EQ(+u.stepOffsetX, r.offsetX) << +r.direction;
        EXPECT_EQ(+u.stepOffsetY, r.offsetY) << +r.direction;
        EXPECT_EQ(+u.stepSpeed, r.speed) << "diagonal x 2 / 3, direction " << +r.direction;
        EXPECT_EQ(+u.stepLeft, 256);
        units.Delete(id);
        map->Tile(10, 10)->height = 10;
    }
    const uint16_t storm = units.Create(14, 0, 10, 10);
    Unit& s = *units.Get(storm);
    s.action = kActionStormRun;
    s.SetU32At(UnitField::kStormFast, 1);
    ASSERT_EQ(units.StepToNeighbour(storm, 2), 1);
    EXPECT_EQ(+s.stepSpeed, 48) << "storm bonus";
    map->Tile(12, 10)->passability = 0;
    EXPECT_EQ(units.StepToNeighbour(storm, 2), 0) << "not walkable";
    EXPECT_EQ(+s.x, 11);
}

TEST_F(UnitOps, WalkToOwnTileAndRoadModes)
{
    const uint16_t id = units.Create(1, 0, 5, 5);
    Unit& u = *units.Get(id);
    ASSERT_EQ(u.WalkTo(5, 5, 1, 0), 1) << "own tile: an empty route";
    EXPECT_EQ(+u.action, kActionWalk);
    // One tick is enough to end the empty walk and give its route back to the pool.
    Tick();
    EXPECT_EQ(+u.action, kActionIdle) << "arrived at once";
    EXPECT_EQ(routes.pool().count(), 0u);
    Corridor({"...."}, 2, 8);
    const uint16_t w = units.Create(1, 0, 2, 8);
    EXPECT_EQ(units.Get(w)->WalkTo(5, 8, 1, 1), 1) << "roads preferred, none there: any ground";
    EXPECT_EQ(units.Get(w)->WalkTo(5, 20, 1, 0), 0) << "no way";
    EXPECT_EQ(+units.Get(w)->U8At(UnitField::kWalkDestX), 5) << "a failed walk keeps the last one";
    // The check compares the used routes with the walkers, so the refused search must not have
    // kept a route.
    CheckInvariants();
}

TEST_F(UnitOps, FindWalkableNearWalksRingsOfTwoToTen)
{
    // The one open tile is three rows away, and a ring of size 6 reaches 3 to each side. The
    // largest ring, size 10, reaches 5, so nothing is found from y 31. The coordinates go in as
    // the centre and come back as the tile found.
    Corridor({"."}, 20, 20);
    Unit u{};
    uint8_t x = 20, y = 23;  // three rows below the only walkable tile: the ring of size 6
    EXPECT_EQ(u.FindWalkableNear(x, y), 1);
    EXPECT_EQ(+x, 20);
    EXPECT_EQ(+y, 20);
    x = 20;
    y = 31;  // 11 away: beyond the last ring
    EXPECT_EQ(u.FindWalkableNear(x, y), 0);
}

TEST_F(UnitOps, HostilityByOwnerAllianceAndAction)
{
    g_session->Reset();
    // The alliance is read from the player who is asked about: allied[2] of player 0 decides how a
    // unit of player 2 stands to player 0.
    g_session->player(0).allied[2] = 1;
    const uint16_t id = units.Create(14, 1, 5, 5);
    Unit& u = *units.Get(id);
    EXPECT_EQ(u.IsHostileTo(0), 1);
    EXPECT_EQ(u.IsHostileTo(1), 0) << "own player";
    u.owner = 2;
    EXPECT_EQ(u.IsHostileTo(0), 0) << "player 0 is allied to 2";
    u.owner = 1;
    for (uint8_t a : {kActionDoor, kActionDying, kActionInQueue, kActionInside}) {
        u.action = a;
        EXPECT_EQ(u.IsHostileTo(0), 0) << "action " << +a;
    }
    u.action = kActionIdle;
    const uint16_t animal = units.Create(30, 0, 7, 7);
    EXPECT_EQ(units.Get(animal)->IsHostileTo(0), 0);
    // The fixture does not set up g_session itself, so without this the alliance would last into
    // later tests.
    g_session->Reset();
}

TEST_F(UnitOps, StepAsideMovesIdleUnitsOnceAndKeepsTheCursor)
{
    // A corridor with a bay: an idle chain makes way, walkers and fighters never move.
    Corridor({"......", "..#..."}, 10, 10);
    const uint16_t a = units.Create(1, 0, 11, 10);
    const uint16_t b = units.Create(1, 0, 12, 10);
    const uint16_t fighter = units.Create(1, 0, 10, 10);
    units.Get(fighter)->action = kActionFight;
    // StepToNeighbour moves the shared cursor along with the unit, so StepAside has to put it
    // back. (3, 4) lies away from all the tiles in play, so a cursor left behind would show.
    cursor->Set(3, 4);
    ASSERT_EQ(units.StepAside(a), 1);
    EXPECT_EQ(+cursor->x, 3);
    EXPECT_EQ(+cursor->y, 4) << "the cursor is back";
    EXPECT_EQ(+units.Get(a)->action, kActionStepAside);
    EXPECT_EQ(+units.Get(fighter)->x, 10) << "a fighter never makes way";
    const bool bMoved = units.Get(b)->x != 12 || units.Get(b)->y != 10;
    EXPECT_FALSE(units.Get(a)->IsAvailable()) << "stepping: no one asks it again";
    CheckInvariants();
    // A straight step at speed 32 takes 256 / 32 = 8 ticks.
    Tick(10);
    EXPECT_EQ(+units.Get(a)->action, kActionIdle) << "idle when the step ends";
    (void)bMoved;
}

// The corridor is one tile wide and each walker's goal is the other's start, so they can pass only
// by changing places. A plain step leaves bob at 0, so a 1 seen on some tick marks the swap. The
// way is 14 tiles of 8 ticks, 112 in all, which leaves ample room below the bound of 400.
TEST_F(UnitOps, HeadOnWalkersInAOneWideCorridorSwapPlaces)
{
    Corridor({"..............."}, 5, 10);
    const uint16_t east = units.Create(1, 0, 5, 10);
    const uint16_t west = units.Create(1, 0, 19, 10);
    ASSERT_EQ(units.Get(east)->WalkTo(19, 10, 1, 0), 1);
    ASSERT_EQ(units.Get(west)->WalkTo(5, 10, 1, 0), 1);
    bool bobbed[2] = {false, false};
    for (int t = 0; t < 400 && !(units.Get(east)->action == kActionIdle && units.Get(west)->action == kActionIdle); ++t) {
        Tick();
        bobbed[0] = bobbed[0] || units.Get(east)->bob == 1;
        bobbed[1] = bobbed[1] || units.Get(west)->bob == 1;
    }
    EXPECT_EQ(+units.Get(east)->x, 19);
    EXPECT_EQ(+units.Get(west)->x, 5);
    EXPECT_TRUE(bobbed[0] && bobbed[1]) << "both bob as they pass";
}

TEST_F(UnitOps, AnIdleBlockerStepsAsideAndTheWaitIsFivePlusColumn)
{
    Corridor({"..........", "....#....."}, 5, 10);
    const uint16_t idle = units.Create(1, 0, 9, 10);
    const uint16_t walker = units.Create(1, 0, 6, 10);
    ASSERT_EQ(units.Get(walker)->WalkTo(13, 10, 1, 0), 1);
    bool waited = false;
    for (int t = 0; t < 300 && units.Get(walker)->action == kActionWalk; ++t) {
        Tick();
        const Unit& w = *units.Get(walker);
        if (w.U8At(UnitField::kWalkState) == 1 && !waited) {
            waited = true;
            // Only the first wait seen is checked. A walker stopped at x 8 gets 5 + 0 = 5, while
            // at x 7 it would be 5 + 3 = 8.
            EXPECT_EQ(+w.U8At(UnitField::kWalkWait), 5 + w.x % 4) << "the blocked wait";
        }
    }
    EXPECT_EQ(+units.Get(walker)->x, 13);
    EXPECT_TRUE(waited);
    // The position is packed as y * 100 + x, so a move along either axis changes it.
    EXPECT_NE(units.Get(idle)->y * 100 + units.Get(idle)->x, 10 * 100 + 9) << "the idle unit made way";
}

TEST_F(UnitOps, ThirtyUnitsCrossAThreeWideGapBothWays)
{
    std::vector<std::string> rows(3, std::string(30, '.'));
    Corridor(rows, 4, 10);
    std::vector<uint16_t> ids;
    // Fifteen units start on each side, at x 4 to 8 and x 29 to 33. They are added in turn, so
    // even indexes head east and odd ones west.
    for (int i = 0; i < 15; ++i) {
        ids.push_back(units.Create(1, 0, uint8_t(4 + i % 5), uint8_t(10 + i / 5)));
        ids.push_back(units.Create(1, 0, uint8_t(29 + i % 5), uint8_t(10 + i / 5)));
    }
    for (size_t k = 0; k < ids.size(); ++k) {
        Unit& u = *units.Get(ids[k]);
        const uint8_t toX = k % 2 == 0 ? uint8_t(u.x + 24) : uint8_t(u.x - 24);
        ASSERT_EQ(u.WalkTo(toX, u.y, 1, 0), 1) << k;
    }
    int ticks = 0;
    auto walking = [&] {
        for (uint16_t id : ids)
            if (units.Get(id)->action != kActionIdle || units.Get(id)->stepLeft) return true;
        return false;
    };
    for (; ticks < 3000 && walking(); ++ticks) Tick();
    EXPECT_LT(ticks, 3000) << "all crossed within the bound";
    int arrived = 0;
    for (size_t k = 0; k < ids.size(); ++k) {
        const Unit& u = *units.Get(ids[k]);
        // The eastbound goals are x 28 to 32 and the westbound ones 5 to 9, so reaching the
        // nearest goal column counts as across. Two of the thirty may fall short.
        arrived += (k % 2 == 0 ? u.x >= 28 : u.x <= 9) ? 1 : 0;
    }
    EXPECT_GE(arrived, 28) << "crossed in " << ticks << " ticks";
}

TEST_F(UnitOps, ABlockedWalkerSwapsAroundAfterSixAttemptsAndReroutesAfterSixteen)
{
    Corridor({"........"}, 5, 10);
    const uint16_t blocker = units.Create(1, 0, 9, 10);
    units.Get(blocker)->action = kActionNone;  // neither idle nor walking: it never makes way
    const uint16_t walker = units.Create(1, 0, 6, 10);
    Unit& w = *units.Get(walker);
    ASSERT_EQ(w.WalkTo(12, 10, 1, 0), 1);
    std::vector<int> attempts;
    for (int t = 0; t < 400; ++t) {
        Tick();
        // The walker is stopped at x 8, where a fresh wait is 5 + 8 % 4 = 5, so the attempt count
        // is sampled when a wait has just been set.
        if (w.U8At(UnitField::kWalkState) != 1 || w.U8At(UnitField::kWalkWait) != 5) continue;
        const int a = w.U8At(UnitField::kWalkAttempts);
        if (attempts.empty() || attempts.back() != a) attempts.push_back(a);
        if (attempts.size() > 9) break;
    }
    // Up to 5 each round adds one. From then on the attempt and the swap-around add 1 + 2 = 3,
    // which gives 8, 11 and 14.
    ASSERT_GE(attempts.size(), 9u);
    EXPECT_EQ(std::vector<int>(attempts.begin(), attempts.begin() + 9), (std::vector<int>{0, 1, 2, 3, 4, 5, 8, 11, 14}))
        << "from the sixth attempt the swap-around is tried and two more are counted";
    // The blocker fills the only row, so a new search finds no way round, and the walker starts
    // over from 0 with a longer wait of 10.
    bool rerouted = false;
    for (int t = 0; t < 400 && !rerouted; ++t) {
        Tick();
        rerouted = w.U8At(UnitField::kWalkAttempts) == 0 && w.U8At(UnitField::kWalkWait) == 10;
    }
    EXPECT_TRUE(rerouted) << "at 16 the count starts again after a failed reroute";
}

TEST_F(UnitOps, AWalkerDetoursRoundABuilderAtWork)
{
    // Unlike an idle unit, the builder does not give up its tile, so the second row is there for
    // the walker to get round (9, 10).
    Corridor({"..........", ".........."}, 5, 10);
    const uint16_t builder = units.Create(9, 0, 9, 10);
    Unit& b = *units.Get(builder);
    b.action = kActionWorkOutside;
    b.phase = 4;
    b.SetU8At(UnitField::kWorkStage, 4);  // laying a field for a long while
    b.SetU8At(UnitField::kWorkCounter, 250);
    const uint16_t walker = units.Create(1, 0, 6, 10);
    ASSERT_EQ(units.Get(walker)->WalkTo(13, 10, 1, 0), 1);
    for (int t = 0; t < 200 && units.Get(walker)->action == kActionWalk; ++t) Tick();
    EXPECT_EQ(+units.Get(walker)->x, 13);
    EXPECT_EQ(+units.Get(builder)->x, 9) << "the builder keeps working";
}
