/*
 * Checks that removing a unit also undoes what the rest of the world holds about it: route,
 * transport job, home, group, opponents, building work and house lists. The fixture adds house,
 * store, job and plan pools to the unit world and publishes them through globals, which is how
 * removal reaches them. Most tests put a unit into one state by writing its fields, call Remove
 * and then inspect the other pools. Delete is the smaller operation that frees the unit itself,
 * while Remove settles these ties as well. The last tests cover PlaceNear, which falls back on
 * removal when there is no room, and CreateAtStore.
 */
#include "tests/world/units/unit_fixture.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/houses/transport_job_pool.h"

namespace {

// The unit world with the house, store, job and plan pools that removal reaches.
class UnitRemove : public UnitWorld {
protected:
    static constexpr uint8_t kSource = 7;  // puts out ware 2
    static constexpr uint8_t kTaker = 2;   // takes ware 2 in

    void SetUp() override
    {
        UnitWorld::SetUp();
        // The type table is static and shared between tests, so it is rebuilt before the two
        // edits. These give ware 2 a producer and a consumer, each in slot 0, for the delivery
        // test.
        HouseTypes::StaticInit();
        HouseTypes::Edit(kSource)->outputs[0] = 2;
        HouseTypes::Edit(kTaker)->inputs[0] = 2;
        ASSERT_TRUE(houses.Init());
        ASSERT_TRUE(stores.Init());
        ASSERT_TRUE(jobs.Init());
        ASSERT_TRUE(plans.Init());
        g_housePool = &houses;
        g_storePool = &stores;
        g_transportJobPool = &jobs;
        g_planPool = &plans;
    }

    void TearDown() override
    {
        g_housePool = nullptr;
        g_storePool = nullptr;
        g_planPool = nullptr;
        // Drops the edits to the shared table, so that a later test does not find houses that
        // handle ware 2. The base class is torn down last, in the reverse order of SetUp.
        HouseTypes::StaticInit();
        UnitWorld::TearDown();
    }

    // A finished house anchored at (x, y), with its type area set up (a storehouse gets its store).
    uint16_t MakeHouse(uint8_t type, uint8_t owner = 0, uint8_t x = 20, uint8_t y = 36)
    {
        const uint16_t id = houses.Alloc(x, y, type, owner);
        EXPECT_NE(id, kNoHouse);
        // A fatal ASSERT cannot be used in a function that returns a value, so the failure is
        // recorded above and the function leaves before it would use a missing house.
        if (id == kNoHouse) return id;
        House& h = *houses.Get(id);
        h.InitTypeArea();
        h.SetCompletedState(HouseState::kWorking);
        return id;
    }

    // A demand for a worker is an ordinary job whose ware field holds the unit type. Free slots
    // are skipped because GetUsed gives null for them.
    bool HasDemand(uint16_t house, uint8_t unitType)
    {
        for (uint32_t i = 0; i < jobs.pool().capacity(); ++i) {
            const TransportJob* j = jobs.GetUsed(uint16_t(i));
            if (j && j->kind == JobKind::kDemand && j->destination == house && j->ware == unitType) return true;
        }
        return false;
    }

    // A job taken by a carrier that has aged, so that opening it again shows.
    uint16_t TakenJob()
    {
        const uint16_t job = jobs.AddGroundItem(9, 2, 0, 3);
        EXPECT_NE(job, kNoJob);
        // The state and age are written directly, as no carrier has really taken the job.
        // Reopening must set both back, to kNoSource and 0.
        jobs.Get(job)->state = JobState::kTaken;
        jobs.Get(job)->age = 9;
        return job;
    }

    HousePool houses;
    StorePool stores;
    TransportJobPool jobs;
    PlanPool plans;
};

// Combines the ties a working carrier can have: a route, a job, a carried ware and a home. Its
// home must ask for a replacement of type 0 and stop counting a worker as inside.
TEST_F(UnitRemove, WalkingCarrierFreesItsRouteAndReopensItsJob)
{
    const uint16_t home = MakeHouse(5);
    const uint16_t job = TakenJob();
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    ASSERT_EQ(u.WalkTo(9, 2, 1, 0), 1);
    u.SetU16At(UnitField::kCarrierJob, job);
    u.SetU8At(UnitField::kCarriedWare, 4);
    u.home = home;
    // Lets the walk run for one tick, so the unit is removed on its way and not before it set out.
    Tick();
    EXPECT_EQ(units.Remove(id), kNoUnit);
    EXPECT_EQ(routes.pool().count(), 0u);
    EXPECT_EQ(+jobs.Get(job)->state, JobState::kNoSource) << "the job is open again";
    EXPECT_EQ(+jobs.Get(job)->age, 0);
    EXPECT_TRUE(HasDemand(home, 0));
    EXPECT_EQ(+houses.Get(home)->state, HouseState::kWaitingForWorker) << "the house waits for a worker";
    EXPECT_EQ(+houses.Get(home)->workerInside, 0);
    EXPECT_EQ(+stats.Get(0)->unitsTotal, 0);
    EXPECT_EQ(+map->Tile(2, 2)->unit, kNoUnit);
    EXPECT_EQ(units.GetUsed(id), nullptr);
    CheckInvariants();
}

// The same with the real transport jobs: the carrier's job is open again.
TEST_F(UnitRemove, CarrierJobIsOpenAgainInTheJobPool)
{
    const uint16_t job = jobs.AddGroundItem(9, 2, 0, 3);
    ASSERT_NE(job, 0xFFFF);
    // This carrier has no home and is removed before any tick, so the job and the route are the
    // only ties left to settle.
    jobs.Get(job)->state = JobState::kTaken;
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    ASSERT_EQ(u.WalkTo(9, 2, 0, 0), 1);
    u.SetU16At(UnitField::kCarrierJob, job);
    units.Remove(id);
    EXPECT_EQ(+jobs.Get(job)->state, JobState::kNoSource);
    EXPECT_EQ(routes.pool().count(), 0u);
    CheckInvariants();
}

// A barracks also asks for a replacement, here of type 13, but unlike the house of type 5 above it
// does not fall back to waiting for a worker.
TEST_F(UnitRemove, BarracksKeepsItsStateWhenItsUnitGoes)
{
    const uint16_t barracks = MakeHouse(21);
    const uint16_t id = units.Create(13, 0, 2, 2);
    units.Get(id)->home = barracks;
    units.Remove(id);
    EXPECT_TRUE(HasDemand(barracks, 13));
    EXPECT_NE(+houses.Get(barracks)->state, HouseState::kWaitingForWorker);
}

TEST_F(UnitRemove, IdsFromASaveAreCheckedFirst)
{
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    u.home = 400;  // no such house
    u.action = kActionWalk;
    // Slot 999 is within the route pool but free. Freeing it again would upset the pool's count,
    // which must stay at 0.
    u.SetU16At(UnitField::kWalkRoute, 999);  // a free route record
    units.Remove(id);
    EXPECT_EQ(jobs.pool().count(), 0u) << "no demand for a house that does not exist";
    EXPECT_EQ(routes.pool().count(), 0u);
    const uint16_t soldier = units.Create(14, 1, 3, 3);
    const uint16_t group = units.Get(soldier)->GroupId();
    const uint16_t other = units.Create(14, 1, 4, 3);
    const uint16_t own = units.Get(other)->GroupId();
    // Takes the second soldier out of the group that Create gave it and deletes that group, so the
    // false group id below is its only tie.
    groups.Get(own)->RemoveMember(other);
    groups.Delete(own);
    units.Get(other)->SetU16At(UnitField::kGroupId, group);  // claims a group that does not list it
    units.Remove(other);
    // Removal must look for the unit in the member list before it lowers the count. Trusting the
    // id alone would leave a group of 0 members that still has its soldier.
    EXPECT_EQ(+groups.Get(group)->memberCount, 1);
    EXPECT_EQ(groups.Get(group)->members[0], soldier);
    CheckInvariants();
}

TEST_F(UnitRemove, LastSoldierEndsItsGroup)
{
    const uint16_t a = units.Create(14, 2, 2, 2);
    const uint16_t group = units.Get(a)->GroupId();
    const uint16_t b = units.Create(14, 2, 3, 2);
    const uint16_t own = units.Get(b)->GroupId();
    // Each new soldier gets its own group while one is free, so b is moved by hand: out of its
    // group, that group deleted, then into the group of a.
    groups.Get(own)->RemoveMember(b);
    groups.Delete(own);
    Group* g = groups.Get(group);
    ASSERT_EQ(g->AddMember(b), 1);
    // AddMember also writes the group id into the unit, so both sides agree again.
    EXPECT_EQ(units.Get(b)->GroupId(), group);
    g->columns = 2;
    g->ChooseLeader();
    // With two columns the leader is b, the second member. Removing b therefore tests the hard
    // case, where the group loses its leader and has to narrow to one column.
    EXPECT_EQ(+g->leader, b);
    CheckInvariants();

    const uint16_t food = jobs.AddUnitSupply(b);
    ASSERT_NE(food, kNoJob);
    // The group record stays in use while a member is left, so g is still valid after this call.
    units.Remove(b);
    EXPECT_EQ(+g->memberCount, 1);
    EXPECT_EQ(+g->leader, a) << "the leader is chosen again";
    EXPECT_EQ(+g->columns, 1);
    EXPECT_EQ(jobs.GetUsed(food), nullptr) << "its food request went with it";
    CheckInvariants();

    units.Remove(a);
    EXPECT_EQ(groups.GetUsed(group), nullptr);
    EXPECT_EQ(groups.groupCount[2], 0);
    CheckInvariants();
}

// Three kinds of reference to the victim must go: a fighting unit's opponent, the target of a
// group's attack order and a tower's target. The bystander fights someone else and shows that only
// matching references are dropped.
TEST_F(UnitRemove, OpponentsLetGo)
{
    const uint16_t victim = units.Create(14, 0, 5, 5);
    const uint16_t fighter = units.Create(15, 1, 6, 5);
    const uint16_t bystander = units.Create(15, 1, 7, 5);
    Unit& f = *units.Get(fighter);
    f.action = kActionFight;
    f.SetU16At(UnitField::kOpponent, victim);
    Unit& b = *units.Get(bystander);
    b.action = kActionFight;
    b.SetU16At(UnitField::kOpponent, fighter);
    Group* g = groups.Get(f.GroupId());
    g->runningOrder = kOrderAttackUnit;
    // For an attack on a unit, orderState holds the target's id. The group is halted by posting a
    // new order, not by changing the running one.
    g->orderState = victim;
    const uint16_t tower = MakeHouse(17, 1);
    // A tower keeps its target at the start of its type area. Without a target it must also leave
    // kProducing, or it would go on shooting at a freed id.
    houses.Get(tower)->SetU16At(House::kTypeAreaStart, victim);
    houses.Get(tower)->state = HouseState::kProducing;
    units.Remove(victim);
    EXPECT_EQ(+f.action, kActionIdle);
    EXPECT_EQ(+b.action, kActionFight);
    EXPECT_EQ(+g->postedOrder, kOrderHalt);
    EXPECT_EQ(houses.Get(tower)->TowerTarget(), 0xFFFF) << "the tower lets go too";
    EXPECT_EQ(+houses.Get(tower)->state, HouseState::kWorking);
    CheckInvariants();
}

TEST_F(UnitRemove, BuilderLetsGoOfItsWork)
{
    map->Tile(12, 12)->revealed = 0x01;
    map->Tile(12, 12)->passability |= Passability::kBuildingNoRoad;
    const uint16_t plan = plans.Add(0, 12, 12, PlanKind::kRoad, 0);
    ASSERT_NE(plan, kNoPlan);
    const uint16_t walker = units.Create(9, 0, 2, 2);
    Unit& w = *units.Get(walker);
    ASSERT_EQ(w.WalkTo(5, 5, 1, 0), 1);
    w.phase = 3;
    w.SetU16At(UnitField::kWorkTarget, plan);
    plans.Get(plan)->flags |= Plan::kTaken;
    // Nearest passes over taken plans. If removal left the flag set, no builder would be offered
    // this plan again.
    ASSERT_EQ(plans.Nearest(0, 12, 12), kNoPlan);
    units.Remove(walker);
    ASSERT_NE(plans.GetUsed(plan), nullptr) << "the player's plan is kept";
    EXPECT_FALSE(plans.GetUsed(plan)->IsTaken());
    EXPECT_EQ(plans.Nearest(0, 12, 12), plan) << "another builder can take it up";

    const uint16_t site = MakeHouse(5);
    const uint16_t wrecker = units.Create(9, 0, 2, 2);
    Unit& r = *units.Get(wrecker);
    // What kWorkTarget refers to depends on the unit's state: a plan for the walker above in phase
    // 3, a house at stage 9, a job at stage 5. Removal must check the state before it uses the id.
    r.action = kActionWorkOutside;
    r.SetU8At(UnitField::kWorkStage, 9);
    r.SetU16At(UnitField::kWorkTarget, site);
    units.Remove(wrecker);
    EXPECT_EQ(houses.GetUsed(site), nullptr) << "the house is destroyed";
    CheckInvariants();

    // The builder's delivery job by state: offered but not taken gives the ware back to its
    // source; on its way, the carrier drops it. Either way the job goes.
    const uint16_t source = MakeHouse(kSource, 0, 10);
    const uint16_t taker = MakeHouse(kTaker, 0, 30);
    struct Case { uint8_t state; bool givenBack; };
    const Case cases[] = {{1, true}, {2, false}, {0, false}};
    for (const Case& c : cases) {
        // Reset for each round, because a job settled in state 2 or 0 leaves the offered count at
        // 1. AddDelivery then raises it from 0 to 1 every time.
        houses.Get(source)->wares.outputStock[0] = 1;
        houses.Get(source)->wares.outputOffered[0] = 0;
        const uint16_t job = jobs.AddDelivery(source, taker, 2);
        ASSERT_NE(job, kNoJob);
        ASSERT_EQ(+houses.Get(source)->wares.outputOffered[0], 1);
        jobs.Get(job)->state = c.state;
        const uint16_t worker = units.Create(9, 0, 2, 2);
        const uint16_t carrier = units.Create(0, 0, 3, 2);
        // The carrier is given the job in each round, even in state 1, where none has taken it.
        // There its field must keep the id, which shows that carriers are left alone; in states 2
        // and 0 it becomes 0xFFFF.
        units.Get(carrier)->SetU16At(UnitField::kCarrierJob, job);
        Unit& b = *units.Get(worker);
        b.action = kActionWorkOutside;
        b.SetU8At(UnitField::kWorkStage, 5);
        b.SetU16At(UnitField::kWorkTarget, job);
        units.Remove(worker);
        EXPECT_EQ(+houses.Get(source)->wares.outputOffered[0], c.givenBack ? 0 : 1) << +c.state;
        EXPECT_EQ(jobs.GetUsed(job), nullptr) << +c.state;
        EXPECT_EQ(units.Get(carrier)->CarrierJob(), c.state == 1 ? job : 0xFFFF) << +c.state;
        // Delete is enough here, as the carrier has nothing left to settle. It frees the tile (3,
        // 2) for the next round.
        units.Delete(carrier);
    }
    // Not checked from here: a job settled while a carrier walks to its source (state 2)
    // leaves the source's ware counted as offered.
}

// A unit queued at a door or inside a house leaves the house's list with it.
TEST_F(UnitRemove, UnlinksFromTheHouseLists)
{
    const uint16_t house = MakeHouse(5);
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = units.Create(1, 0, uint8_t(2 + i), 2);
        // Queued units hold no tile, so the entry from Create is cleared.
        map->Tile(uint8_t(2 + i), 2)->unit = kNoUnit;
        Unit& u = *units.Get(ids[i]);
        u.action = kActionInQueue;
        u.SetU16At(UnitField::kQueueHouse, house);
        // Builds the chain by adding 1 to the id, which works because the three units were created
        // in a row into an empty pool. The last one ends the list with kNoUnit.
        u.SetU16At(UnitField::kQueueNext, i < 2 ? uint16_t(ids[i] + 1) : kNoUnit);
    }
    houses.Get(house)->queue = ids[0];
    // The order covers the three cases of a singly linked list: a middle entry, where the one
    // before it is relinked, then the head, where the house is changed, then the only entry left.
    units.Remove(ids[1]);
    EXPECT_EQ(units.Get(ids[0])->U16At(UnitField::kQueueNext), ids[2]);
    units.Remove(ids[0]);
    EXPECT_EQ(+houses.Get(house)->queue, ids[2]);
    units.Remove(ids[2]);
    EXPECT_EQ(+houses.Get(house)->queue, kNoUnit);

    const uint16_t a = units.Create(1, 0, 2, 3);
    const uint16_t b = units.Create(1, 0, 3, 3);
    for (uint16_t id : {a, b}) {
        Unit& u = *units.Get(id);
        map->Tile(u.x, u.y)->unit = kNoUnit;
        u.action = kActionInside;
        u.SetU16At(UnitField::kInsideHouse, house);
        // Occupants form a second list with its own link field and its own head in the house, here
        // a followed by b.
        u.SetU16At(UnitField::kInsideNext, id == a ? b : kNoUnit);
    }
    houses.Get(house)->occupants = a;
    units.Remove(a);
    EXPECT_EQ(+houses.Get(house)->occupants, b);
    CheckInvariants();
}

TEST_F(UnitRemove, ACycleInASavedListEnds)
{
    const uint16_t house = MakeHouse(5);
    const uint16_t a = units.Create(1, 0, 2, 2);
    const uint16_t b = units.Create(1, 0, 3, 2);
    const uint16_t c = units.Create(1, 0, 4, 2);
    for (uint16_t id : {a, b, c}) {
        Unit& u = *units.Get(id);
        u.action = kActionInQueue;
        u.SetU16At(UnitField::kQueueHouse, house);
    }
    units.Get(a)->SetU16At(UnitField::kQueueNext, b);
    // The list now runs a, b, a and so on, and c claims to be in it without being linked. The
    // search for c can meet neither c nor an end, so it must stop after a bounded number of steps.
    units.Get(b)->SetU16At(UnitField::kQueueNext, a);
    houses.Get(house)->queue = a;
    EXPECT_EQ(units.Remove(c), kNoUnit);
    EXPECT_EQ(units.GetUsed(c), nullptr);
}

// An animal skips the steps that a soldier's removal takes: the tower keeps the freed id as its
// target, whereas the tower in the soldier's test loses it.
TEST_F(UnitRemove, AnimalsAreOnlyDeleted)
{
    const uint16_t id = units.Create(30, 0, 2, 2);
    const uint16_t tower = MakeHouse(17, 1);
    houses.Get(tower)->SetU16At(House::kTypeAreaStart, id);
    units.Remove(id);
    EXPECT_EQ(units.GetUsed(id), nullptr);
    EXPECT_EQ(houses.Get(tower)->TowerTarget(), id) << "towers are not told of animals";
}

TEST_F(UnitRemove, PlaceNearWithoutRoomRemovesCleanly)
{
    const uint16_t house = MakeHouse(5);
    const uint16_t job = TakenJob();
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    map->Tile(2, 2)->unit = kNoUnit;
    u.action = kActionInQueue;
    u.SetU16At(UnitField::kQueueHouse, house);
    u.SetU16At(UnitField::kQueueNext, kNoUnit);
    u.SetU16At(UnitField::kCarrierJob, job);
    houses.Get(house)->queue = id;
    // With every tile impassable the search cannot succeed, wherever it looks.
    for (uint32_t i = 0; i < map->Width() * map->Height(); ++i) map->TileAt(i)->passability = 0;
    // A result of 0 means that the unit is gone, so the caller must not use the id or its record
    // afterwards. The queue and the job are settled as they are by Remove.
    EXPECT_EQ(units.PlaceNear(id, 2, 2), 0);
    EXPECT_EQ(units.GetUsed(id), nullptr);
    EXPECT_EQ(+houses.Get(house)->queue, kNoUnit);
    EXPECT_EQ(+jobs.Get(job)->state, JobState::kNoSource) << "the job is open again";
    CheckInvariants();
}

TEST_F(UnitRemove, PlaceNearPutsTheUnitOnTheFreeTile)
{
    const uint16_t id = units.Create(3, 0, 2, 2);
    Unit& u = *units.Get(id);
    map->Tile(2, 2)->unit = kNoUnit;
    u.action = kActionInside;
    u.home = 5;
    // The nearest free tile: walkable, without a unit.
    for (uint32_t i = 0; i < map->Width() * map->Height(); ++i) map->TileAt(i)->passability = 0;
    map->Tile(4, 3)->passability = 0xF1;
    map->Tile(3, 2)->passability = 0xF1;
    // Puts a unit on (3, 2), the nearer of the two walkable tiles, so the search has to go on to
    // (4, 3).
    units.Create(1, 0, 3, 2);
    EXPECT_EQ(units.PlaceNear(id, 2, 2), 1);
    EXPECT_EQ(+u.x, 4);
    EXPECT_EQ(+u.y, 3);
    EXPECT_EQ(+map->Tile(4, 3)->unit, id);
    EXPECT_EQ(+u.action, kActionIdle);
    CheckInvariants();
}

TEST_F(UnitRemove, CreateAtStoreUsesTheFirstRingTile)
{
    // Stores in pool order: another owner's, one outside the inner map, the one to use.
    MakeHouse(11, 1, 30, 30);
    MakeHouse(11, 0, 39, 10);
    MakeHouse(11, 0, 10, 10);
    // Confirms that each storehouse got its store, since CreateAtStore goes by the store pool.
    ASSERT_EQ(stores.pool().count(), 3u);
    map->Tile(10, 9)->passability = 0;
    units.Create(1, 0, 11, 9);
    // The store of another owner and the store outside the inner map are passed over.
    const uint16_t id = units.CreateAtStore(2, 0);
    ASSERT_NE(id, kNoUnit);
    // Along the row above the store, (10, 9) is impassable and (11, 9) is occupied, so the unit
    // appears on (12, 9).
    EXPECT_EQ(+units.Get(id)->x, 12);
    EXPECT_EQ(+units.Get(id)->y, 9);
    // A full first ring: the second starts at its own corner.
    for (uint8_t x = 9; x <= 13; ++x) map->Tile(x, 9)->passability = 0;
    for (uint8_t y = 9; y <= 12; ++y) map->Tile(12, y)->passability = 0;
    for (uint8_t x = 9; x <= 12; ++x) map->Tile(x, 12)->passability = 0;
    const uint16_t next = units.CreateAtStore(2, 0);
    ASSERT_NE(next, kNoUnit);
    // The next ring begins one tile further out, at (9, 8), and not above the tile where the first
    // ring's search began.
    EXPECT_EQ(+units.Get(next)->x, 9);
    EXPECT_EQ(+units.Get(next)->y, 8);
    // A second Init empties the store pool while the houses remain, so without a store there is
    // nowhere to create the unit.
    ASSERT_TRUE(stores.Init());
    EXPECT_EQ(units.CreateAtStore(2, 0), kNoUnit) << "no stores";
    CheckInvariants();
}

}  // namespace
