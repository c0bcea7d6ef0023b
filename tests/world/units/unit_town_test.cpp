// Units at work in the test town: carriers between a store and a workshop, builders on road
// and house plans, the job dispatch, fights and hunger. The world is checked after every tick.

#include "tests/world/units/town_fixture.h"

#include "world/map/map_search.h"
#include "world/units/projectile_pool.h"

using namespace town;

namespace {

// Every person in these tests starts on this row or below it, which leaves the road tiles free for
// the tests that close them under a house.
constexpr uint8_t kStreet = town::kRoadRow + 2;  // a free row below the road

}  // namespace

// The store starts with three of ware 2 against two orders, so the stop at two products in the
// last 1500 ticks comes from the orders running down to 0 and not from a lack of material.
TEST_F(TownWorld, CarrierFetchesFromTheStoreAndTheWorkshopMakesItsOrders)
{
    const uint16_t store = Place(kStorehouse, 10);
    StoreOf(store)->AddWares(2, 3);
    const uint16_t shop = Place(kWorkshopB, 30);  // ware 2 in, ware 16 out, worker of type 3
    houses.Get(shop)->SetU8At(House::kTypeAreaStart, 2);  // orders 2 and 0
    Person(3, 20, kStreet);
    const uint16_t carrier = Person(0, 12, kStreet);
    bool sawQueue = false;
    ASSERT_TRUE(RunUntil(4000, [&] {
        sawQueue = sawQueue || units.Get(carrier)->action == kActionInQueue;
        return tally.ProducedOf(0, 16) >= 2;
    }));
    EXPECT_TRUE(sawQueue) << "the carrier waited in a door queue";
    EXPECT_GE(tally.DeliveredOf(0, 2), 2u);
    EXPECT_EQ(+houses.Get(shop)->workerInside, 1);
    ASSERT_TRUE(Run(1500));
    EXPECT_EQ(tally.ProducedOf(0, 16), 2u) << "two orders, two wares";
    EXPECT_EQ(houses.Get(shop)->U8At(House::kTypeAreaStart), 0);
}

TEST_F(TownWorld, RoadPlanWaitsForItsStoneThenTheRoadIsLaid)
{
    const uint16_t store = Place(kStorehouse, 10);
    Person(0, 12, kStreet);
    const uint16_t builder = Person(9, 14, kStreet);
    const uint8_t px = 30, py = kStreet + 3;
    ASSERT_NE(plans.Add(0, px, py, PlanKind::kRoad, 0), kNoPlan);
    ASSERT_TRUE(RunUntil(600, [&] { return units.Get(builder)->thought == kThoughtWaitingForStone; }))
        << "the builder waits for the stone";
    EXPECT_FALSE(map->Tile(px, py)->HasRoad());
    std::vector<uint32_t> shown;  // ticks at which the waiting thought is put up again
    for (int t = 0; t < 300; ++t) {
        // A put-up is counted where the waiting thought with its timer at 31 first appears; before
        // is read ahead of the tick, so that a timer standing at 31 over two ticks counts once.
        const bool before = units.Get(builder)->thought == kThoughtWaitingForStone && units.Get(builder)->thoughtTimer == 31;
        ASSERT_TRUE(Run(1));
        const Unit& b = *units.Get(builder);
        if (!before && b.thought == kThoughtWaitingForStone && b.thoughtTimer == 31) shown.push_back(tick);
    }
    // For i = 1 the loop below compares the first gap with itself, so three put-ups are the least
    // that test the period at all. With gaps of at most 33 ticks, the 300 ticks leave room for
    // about nine.
    ASSERT_GE(shown.size(), 3u);
    for (size_t i = 1; i < shown.size(); ++i) {
        EXPECT_EQ(shown[i] - shown[i - 1], shown[1] - shown[0]) << "a steady period";
        EXPECT_GE(shown[i] - shown[i - 1], 31u);
        EXPECT_LE(shown[i] - shown[i - 1], 33u) << "shown for 31 ticks, then put up again";
    }
    EXPECT_FALSE(map->Tile(px, py)->HasRoad()) << "no stone in the store yet";
    StoreOf(store)->AddWares(1, 1);
    ASSERT_TRUE(RunUntil(2000, [&] { return map->Tile(px, py)->HasRoad(); }));
    EXPECT_EQ(plans.pool().count(), 0u);
    EXPECT_GE(tally.DeliveredOf(0, 1), 1u);
}

TEST_F(TownWorld, HousePlanIsLevelledBuiltAndProduces)
{
    HouseType& t = *HouseTypes::Edit(kProducer);
    for (int cy = 2; cy <= 6; ++cy) {
        for (int cx = 3; cx <= 7; ++cx) {
            uint8_t& cell = t.footprint[cy * Footprint::kSize + cx];
            cell = (cy >= 3 && cy <= 5 && cx >= 4 && cx <= 6) ? uint8_t(Footprint::kHouse | Footprint::kLevelled)
                                                             : uint8_t(Footprint::kStandSpot);
        }
    }
    // The counts are stored apart from the cells, so they must be taken again after the edit and
    // before a plan uses the type.
    t.standCellCount = uint16_t(t.CountCells(Footprint::kStandSpot));
    t.houseCellCount = uint16_t(t.CountCells(Footprint::kHouse));
    t.buildSteps[0] = 3;
    t.buildSteps[1] = 2;
    t.stepDelay = 1;
    const uint16_t store = Place(kStorehouse, 10);
    StoreOf(store)->AddWares(1, 2);
    StoreOf(store)->AddWares(2, 2);
    for (uint8_t x : {12, 14}) Person(0, x, kStreet);
    Person(9, 16, kStreet);
    ASSERT_NE(plans.Add(0, 40, kRow, PlanKind::kHouse, kProducer), kNoPlan);
    uint16_t site = kNoHouse;
    ASSERT_TRUE(RunUntil(800, [&] { return (site = map->Tile(40, kRow)->house) != Tile::kNone; })) << "a site";
    ASSERT_TRUE(RunUntil(6000, [&] { return houses.Get(site)->IsFinished(); })) << "built";
    EXPECT_EQ(houses.siteImageCount(), 0u);
    ASSERT_TRUE(RunUntil(300, [&] { return tally.ProducedOf(0, 2) > 0; })) << "producing";
}

TEST_F(TownWorld, DispatchGivesFiftyNineCarriersWorkAndTheEarlierWinsTies)
{
    const uint16_t source = Place(kProducer, 10);
    const uint16_t shop = Place(kWorkshopB, 30);
    std::vector<uint16_t> carriers;
    for (int i = 0; i < 60; ++i) carriers.push_back(Person(0, uint8_t(2 + i % 60), uint8_t(kStreet + i / 60)));
    // There is a job for each carrier, so the one left over at the end comes from the length of
    // the dispatch list and not from a lack of work.
    for (int i = 0; i < 60; ++i) ASSERT_NE(jobs.AddDelivery(source, shop, 2), kNoJob);
    units.DispatchJobs(0);
    int assigned = 0;
    for (uint16_t c : carriers) assigned += units.Get(c)->CarrierJob() != kNoJob ? 1 : 0;
    EXPECT_EQ(assigned, 59);
    EXPECT_EQ(units.Get(carriers[59])->CarrierJob(), kNoJob) << "the 60th is not on the list";
    EXPECT_EQ(invariants::Check(), "");
}

TEST_F(TownWorld, DispatchTakesTheNearerCarrierAndSkipsAbsentPlayers)
{
    const uint16_t source = Place(kProducer, 20);
    const uint16_t shop = Place(kWorkshopB, 40);
    const uint16_t left = Person(0, 17, kStreet);   // as far from the entrance as the right one
    const uint16_t right = Person(0, 23, kStreet);
    ASSERT_NE(jobs.AddDelivery(source, shop, 2), kNoJob);
    units.DispatchJobs(0);
    EXPECT_NE(units.Get(left)->CarrierJob(), kNoJob) << "the earlier carrier wins the tie";
    EXPECT_EQ(units.Get(right)->CarrierJob(), kNoJob);

    const uint16_t theirs = Place(kProducer, 50, 1);
    const uint16_t theirShop = Place(kWorkshopB, 58, 1);
    const uint16_t stranger = Person(0, 52, kStreet, 1);
    ASSERT_NE(jobs.AddDelivery(theirs, theirShop, 2), kNoJob);
    // Job, shops and carrier stay the same over the next three calls and just the session changes.
    // The last call hands out the job, which shows that the two refusals before it came from the
    // player being absent or out of the count, and not from a job nobody could take.
    g_session->player(1).present = 0;
    units.TickJobs();
    EXPECT_EQ(units.Get(stranger)->CarrierJob(), kNoJob) << "absent";
    g_session->player(1).present = 1;
    g_session->SetPlayerCount(1);
    units.TickJobs();
    EXPECT_EQ(units.Get(stranger)->CarrierJob(), kNoJob) << "beyond the player count";
    g_session->SetPlayerCount(2);
    units.TickJobs();
    EXPECT_NE(units.Get(stranger)->CarrierJob(), kNoJob);
}

TEST_F(TownWorld, OlderDemandIsServedAndAnUnreachableSourceLeavesTheCarrierFree)
{
    const uint16_t first = Place(kWorkshopB, 20);
    const uint16_t second = Place(kWorkshopB, 40);
    for (uint32_t i = 0; i < jobs.pool().capacity(); ++i) {
        TransportJob* j = jobs.GetUsed(uint16_t(i));
        // Placing the shops has already put their worker demands in the pool. The worker stands
        // ten columns from each, so with the distance even, the age of 100 against 10 decides,
        // although first was placed earlier.
        if (j && j->kind == JobKind::kDemand) j->age = j->destination == second ? 100 : 10;
    }
    const uint16_t worker = Person(3, 30, kStreet);
    units.DispatchJobs(0);
    EXPECT_EQ(+units.Get(worker)->home, second);
    (void)first;

    // A source walled in: the carrier cannot walk there and stays free for the next job.
    const uint16_t walled = Place(kProducer, 50);
    const uint16_t open = Place(kProducer, 10);
    for (int dx = -1; dx <= 1; ++dx) map->Tile(uint8_t(50 + dx), kRoadRow)->passability = 0;
    const uint16_t carrier = Person(0, 45, kStreet + 1);
    const uint16_t farther = Person(0, 58, kStreet + 1);
    const uint16_t blocked = jobs.AddDelivery(walled, second, 2);
    // The age puts the walled job ahead of the other. The carrier at column 45 is the nearer one
    // for both sources, 5 columns against 8 from the walled house and 35 against 48 from the open
    // one, so it must still be free after the failed walk to win the second job in the same pass.
    jobs.Get(blocked)->age = 500;
    const uint16_t reachable = jobs.AddDelivery(open, second, 2);
    units.DispatchJobs(0);
    EXPECT_EQ(units.Get(carrier)->CarrierJob(), reachable) << "tried the walled source first";
    EXPECT_EQ(units.Get(farther)->CarrierJob(), kNoJob);
    EXPECT_EQ(+jobs.Get(blocked)->state, JobState::kOpen);
}

TEST_F(TownWorld, IdleUnitStarvesAtACounterMultipleOfFour)
{
    const uint16_t id = Person(1, 20, kStreet);
    Unit& u = *units.Get(id);
    u.food = 0;
    u.SetU16At(UnitField::kIdleCounter, 3);
    // UpdateIdle looks at the counter before moving it on: this call sees 3 and leaves 4, so the
    // unit without food lives through it and dies on the next call.
    units.UpdateIdle(id);
    EXPECT_EQ(+u.action, kActionIdle) << "counter 3";
    units.UpdateIdle(id);
    EXPECT_EQ(+u.action, kActionDying) << "counter 4";
    EXPECT_EQ(g_session->image.header.results[0], 1) << "own units lost";
}

TEST_F(TownWorld, AnUnreachablePlanIsLetGo)
{
    const uint16_t builder = Person(9, 20, kStreet);
    const uint16_t plan = plans.Add(0, 40, kStreet + 6, PlanKind::kRoad, 0);
    ASSERT_NE(plan, kNoPlan);
    // A wall of water round the plan.
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            // The plan's own tile stays walkable and its eight neighbours are closed, so it is the
            // way there that fails and not the target tile.
            if (dx || dy) map->Tile(uint8_t(40 + dx), uint8_t(kStreet + 6 + dy))->passability = 0;
        }
    }
    units.Get(builder)->SetU16At(UnitField::kIdleCounter, 14);
    units.UpdateIdle(builder);
    EXPECT_EQ(plans.GetUsed(plan), nullptr) << "released";
    EXPECT_EQ(+units.Get(builder)->action, kActionIdle);
    EXPECT_EQ(invariants::Check(), "");
}

// ---- fights --------------------------------------------------------------------------------

class DuelTest : public TownWorld {
protected:
    void SetUp() override
    {
        TownWorld::SetUp();
        for (uint8_t type : {14, 15}) {
            UnitType& t = *UnitTypes::Edit(type);
            t.hitFrame = 2;
            t.defence = 10;
            t.hitPoints = 1000;
            // Animations are indexed by row times eight plus facing. Row 1 gets six frames for all
            // eight facings, so that hit frame 2 lies inside the animation.
            for (int f = 0; f < 8; ++f) t.animations[1 * 8 + f].frameCount = 6;
        }
        attacker = Person(14, 20, kStreet);
        defender = Person(15, 21, kStreet, 1);
    }

    // One blow of the attacker facing east at the defender facing the given way; 1 on a hit.
    int Blow(uint8_t defenderFacing)
    {
        Unit& a = *units.Get(attacker);
        Unit& d = *units.Get(defender);
        a.action = kActionFight;
        a.facing = 2;
        // A turn left over from an earlier call is cleared, so that the update is free to strike.
        a.wantedFacing = kNoFacing;
        a.SetU16At(UnitField::kOpponent, defender);
        a.SetU16At(UnitField::kDelay, 0);
        // Delay 0 and the hit frame set in SetUp put the fighter right at the moment of the blow,
        // so each call of Blow makes one try to hit.
        a.frame = 2;
        d.facing = defenderFacing;
        const uint16_t before = d.hitPoints;
        units.UpdateFight(attacker);
        return d.hitPoints < before ? 1 : 0;
    }

    uint16_t attacker = kNoUnit;
    uint16_t defender = kNoUnit;
};

TEST_F(DuelTest, TheSideOfTheBlowMultipliesTheAttack)
{
    UnitTypes::Edit(14)->attack = 10;
    struct Row {
        uint8_t defenderFacing;
        int factor;
    };
    // The defender's back to the attacker (facing east too) is the fivefold side.
    const Row rows[] = {{2, 5}, {3, 4}, {4, 3}, {5, 2}, {6, 1}, {7, 1}, {0, 1}, {1, 1}};
    for (const Row& r : rows) {
        int hits = 0;
        // All rows strike the same defender and nothing restores it between them. About 720 hits
        // are expected in total (200 + 160 + 120 + 80 + 4 x 40), each taking at least one point,
        // so its 1000 hit points have to last for the whole table.
        for (int i = 0; i < 4000; ++i) hits += Blow(r.defenderFacing);
        // Chance factor x 10 / 10 in 100: within a wide band of the expected count.
        const double expected = 4000.0 * r.factor / 100;
        EXPECT_NEAR(hits, expected, expected * 0.35 + 10) << "facing " << +r.defenderFacing;
    }
}

TEST_F(DuelTest, AttackNineAgainstDefenceTenFaceToFaceNeverHits)
{
    // Face to face the factor is 1, and 1 x 9 / 10 comes to 0 in whole numbers, so the chance is
    // nil. Without the rounding down, 0.9 in 100 would give about 90 hits in 10000 blows.
    UnitTypes::Edit(14)->attack = 9;
    int hits = 0;
    for (int i = 0; i < 10000; ++i) hits += Blow(6);
    EXPECT_EQ(hits, 0);
}

TEST_F(DuelTest, ABlowAtOneHitPointKillsAndCounts)
{
    // From behind the chance is 5 x 1000 / 10 = 500 in 100, so a single blow is sure to hit.
    UnitTypes::Edit(14)->attack = 1000;
    units.Get(defender)->hitPoints = 1;
    Blow(2);
    EXPECT_EQ(+units.Get(defender)->action, kActionDying);
    EXPECT_EQ(+units.Get(defender)->hitPoints, 0) << "no wrap";
    EXPECT_EQ(g_session->image.header.results[1], 1) << "enemy units killed";
    ASSERT_TRUE(RunUntil(50, [&] { return units.GetUsed(defender) == nullptr; })) << "removed after dying";
}

TEST_F(DuelTest, ABowmanTooCloseGoesIdleAndFurtherOffLaunches)
{
    UnitType& bow = *UnitTypes::Edit(17);
    bow.hitFrame = 3;
    for (int f = 0; f < 8; ++f) bow.animations[8 + f].frameCount = 6;
    const uint16_t archer = Person(17, 20, kStreet + 3);
    Unit& a = *units.Get(archer);
    // Puts the archer on its hit frame for one update. The facing is left alone, because the turn
    // towards the target is what the second shot checks.
    auto shoot = [&](uint16_t target) {
        a.action = kActionFight;
        a.SetU16At(UnitField::kOpponent, target);
        a.SetU16At(UnitField::kDelay, 0);
        a.frame = 3;
        units.UpdateFight(archer);
    };
    ProjectilePool missiles;
    g_projectilePool = &missiles;
    const uint16_t near = Person(15, 22, kStreet + 3, 1);
    shoot(near);
    EXPECT_EQ(+a.action, kActionIdle);
    EXPECT_EQ(missiles.pool().count(), 0u) << "nothing launched at 2 tiles";
    const uint16_t far = Person(15, 25, kStreet + 3, 1);
    shoot(far);
    EXPECT_EQ(missiles.pool().count(), 0u) << "the trial launch facing away is taken back";
    EXPECT_EQ(+a.wantedFacing, 2) << "it turns east, towards the target";
    a.facing = 2;
    shoot(far);
    // The global points at a local pool and must not outlive it. It is cleared ahead of the ASSERT
    // below, which returns from the test when it fails.
    g_projectilePool = nullptr;
    ASSERT_EQ(missiles.pool().count(), 1u);
    EXPECT_EQ(+missiles.Get(0)->kind, 17);
    EXPECT_EQ(+missiles.Get(0)->targetX, 25);
    EXPECT_EQ(+missiles.Get(0)->targetY, kStreet + 3);
}

// ---- doors, map changes, hunger and attacks ------------------------------------------------

TEST_F(TownWorld, TheDoorQueueWaitsFifteenAndLeavesSouthThenSouthEastThenSouthWest)
{
    const uint16_t store = Place(kStorehouse, 10);
    StoreOf(store)->AddWares(2, 1);
    const uint16_t shop = Place(kWorkshopB, 30);
    const uint16_t job = jobs.AddDelivery(store, shop, 2);
    ASSERT_NE(job, kNoJob);
    struct Row {
        int blocked;  // exits made unwalkable, in the order S, SE, SW
        uint8_t facing;
        uint8_t x;
    };
    const Row rows[] = {{0, 4, 10}, {1, 3, 11}, {2, 5, 9}};
    for (const Row& r : rows) {
        for (int i = 0; i < 3; ++i) {
            const uint8_t ex = uint8_t(i == 0 ? 10 : i == 1 ? 11 : 9);
            // Each round sets all three exits anew, so the rows do not depend on one another: with
            // two blocked, south and south-east are closed and south-west is open.
            map->Tile(ex, kRoadRow)->passability = i < r.blocked ? 0 : 0x0F;
        }
        const uint16_t c = Person(0, 10, kStreet + 4);
        Unit& u = *units.Get(c);
        // A unit in a queue must not be named by a tile, so its old tile is cleared before it is
        // moved to the house by hand.
        map->Tile(u.x, u.y)->unit = kNoUnit;
        u.x = 10;
        u.y = kRow;
        units.QueueAtHouse(store, c);
        EXPECT_EQ(+u.U8At(UnitField::kQueueDelay), 15);
        for (int t = 0; t < 15; ++t) units.UpdateInHouseQueue(c);
        EXPECT_EQ(+u.action, kActionInQueue) << "still waiting";
        units.UpdateInHouseQueue(c);
        EXPECT_EQ(+u.action, kActionDoor) << r.blocked;
        EXPECT_EQ(+u.facing, r.facing) << r.blocked;
        EXPECT_EQ(+u.x, r.x) << r.blocked;
        if (r.blocked == 0) {
            EXPECT_EQ(u.CarrierJob(), job) << "the house's oldest job";
            EXPECT_EQ(+u.U8At(UnitField::kCarriedWare), 2);
        }
        units.Delete(c);
    }
    for (uint8_t ex : {9, 10, 11}) map->Tile(ex, kRoadRow)->passability = 0;
    const uint16_t stuck = Person(0, 10, kStreet + 4);
    Unit& s = *units.Get(stuck);
    map->Tile(s.x, s.y)->unit = kNoUnit;
    s.x = 10;
    s.y = kRow;
    units.QueueAtHouse(store, stuck);
    s.SetU8At(UnitField::kQueueDelay, 0);
    units.UpdateInHouseQueue(stuck);
    EXPECT_EQ(+s.action, kActionInQueue);
    EXPECT_EQ(+s.U8At(UnitField::kQueueDelay), 5) << "a blocked doorway waits 5";
}

TEST_F(TownWorld, AMapChangeUnderWalkersReopensTheJobAndFreesThePlan)
{
    const uint16_t source = Place(kProducer, 10);
    const uint16_t shop = Place(kWorkshopB, 30);
    const uint16_t job = jobs.AddDelivery(source, shop, 2);
    const uint16_t plan = plans.Add(0, 45, kStreet + 4, PlanKind::kRoad, 0);
    ASSERT_NE(plan, kNoPlan);
    const uint16_t carrier = Person(0, 20, kStreet + 2);
    const uint16_t builder = Person(9, 20, kStreet + 4);
    ASSERT_EQ(units.Get(carrier)->WalkTo(40, kStreet + 2, 1, 0), 1);
    ASSERT_EQ(units.Get(builder)->WalkTo(45, kStreet + 4, 1, 0), 1);
    units.Get(carrier)->SetU16At(UnitField::kCarrierJob, job);
    // The links are set by hand and have to agree at both ends, as after a real dispatch: the
    // carrier names a job that is taken, and the walking builder in phase 3 names a plan marked
    // taken.
    jobs.Get(job)->state = JobState::kTaken;
    units.Get(builder)->phase = 3;
    units.Get(builder)->SetU16At(UnitField::kWorkTarget, plan);
    plans.Get(plan)->flags |= Plan::kTaken;
    // Water round the plan too: the builder finds no other way there.
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx || dy) map->Tile(uint8_t(45 + dx), uint8_t(kStreet + 4 + dy))->passability = 0;
    for (uint16_t id : {carrier, builder}) {
        Unit& u = *units.Get(id);
        u.facing = 2;
        u.SetU8At(UnitField::kWalkState, 1);
        // One closed tile ahead is enough to end the carrier's walk. For the builder the ring
        // round its goal is closed as well, so trying another route cannot help it.
        map->Tile(uint8_t(u.x + 1), u.y)->passability = 0;  // the way ahead is gone
        units.UpdateWalk(id);
        EXPECT_EQ(+u.action, kActionIdle) << id;
    }
    EXPECT_EQ(+jobs.Get(job)->state, JobState::kOpen) << "the carrier's job is open again";
    EXPECT_EQ(units.Get(carrier)->CarrierJob(), kNoJob);
    EXPECT_FALSE(plans.Get(plan)->IsTaken()) << "the builder's plan is free again";
    EXPECT_EQ(invariants::Check(), "");
}

TEST_F(TownWorld, TheHungerMessageComesOncePerThought)
{
    const uint16_t soldier = Person(14, 20, kStreet);
    Unit& u = *units.Get(soldier);
    u.food = 38;
    const uint32_t before = messages.nextOrder();
    units.UpdateIdle(soldier);
    EXPECT_EQ(+u.thought, kThoughtHungry);
    EXPECT_EQ(messages.nextOrder(), before + 1) << "text 296 for the leader";
    // A counter of 4 is one at which the idle update looks at the food, so the silence comes from
    // the thought being up and not from a skipped check.
    u.SetU16At(UnitField::kIdleCounter, 4);
    units.UpdateIdle(soldier);
    EXPECT_EQ(messages.nextOrder(), before + 1) << "the thought is still shown";
}

TEST_F(DuelTest, AHouseIsAttackedToDestructionAndCounted)
{
    const uint16_t house = Place(kProducer, 40, 1);
    Unit& a = *units.Get(attacker);
    a.StartAttackHouse(house, 0);
    int ticks = 0;
    for (; ticks < 2000 && houses.GetUsed(house); ++ticks) {
        // The turn asked for is cancelled before each update, so the attacker strikes from where
        // it stands, twenty columns from the house.
        a.wantedFacing = kNoFacing;
        units.UpdateAttackHouse(attacker);
    }
    EXPECT_EQ(houses.GetUsed(house), nullptr) << "100 hit points, 2 a blow";
    EXPECT_EQ(g_session->image.header.results[3], 1) << "enemy houses destroyed";
    units.UpdateAttackHouse(attacker);
    EXPECT_EQ(+a.action, kActionIdle) << "no house left";
}

TEST_F(DuelTest, AStormRunsItsTilesAndTheDyingAreRemoved)
{
    Unit& a = *units.Get(attacker);
    units.Remove(defender);
    a.action = kActionStormRun;
    a.facing = 2;
    a.SetU16At(UnitField::kStormTilesLeft, 3);
    const uint8_t startX = a.x;
    // The step counter is asked as well as the action, so that the last step is finished before
    // the position is compared.
    ASSERT_TRUE(RunUntil(200, [&] { return a.action == kActionIdle && a.stepLeft == 0; }));
    EXPECT_EQ(+a.x, startX + 3);
    a.Die();
    EXPECT_EQ(+a.action, kActionDying);
    ASSERT_TRUE(RunUntil(100, [&] { return units.GetUsed(attacker) == nullptr; }));
}

TEST_F(DuelTest, SoundsHeardOrNotTheFightDrawsTheSame)
{
    UnitTypes::Edit(14)->attack = 30;
    auto fight = [&](uint8_t revealed) {
        for (uint32_t i = 0; i < uint32_t(kSize) * kSize; ++i) map->TileAt(i)->revealed = revealed;
        random = std::make_unique<GameRandom>(GameRandom::kWorldSeed);
        // Assigning the new generator destroys the old one, so the global has to be pointed at the
        // new one before the next draw.
        g_gameRandom = random.get();
        units.Get(defender)->hitPoints = 1000;
        Unit& a = *units.Get(attacker);
        a.StartFight(defender);
        for (int t = 0; t < 600 && a.action == kActionFight; ++t) {
            a.wantedFacing = kNoFacing;
            a.facing = 2;
            units.UpdateFight(attacker);
        }
        std::vector<uint16_t> state;
        // The state of the generator tells more than the damage: a sound that drew a number of its
        // own would leave different words even if the blows came out the same.
        for (int w = 0; w < 6; ++w) state.push_back(g_gameRandom->word(w));
        state.push_back(uint16_t(units.Get(defender)->hitPoints));
        return state;
    };
    const std::vector<uint16_t> heard = fight(0xFF);
    const size_t soundsHeard = host.trace.size();
    host.trace.clear();
    const std::vector<uint16_t> silent = fight(0x00);
    EXPECT_EQ(heard, silent);
    EXPECT_GT(soundsHeard, host.trace.size()) << "the first fight was heard";
}
