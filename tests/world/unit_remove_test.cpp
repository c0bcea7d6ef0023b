/*
 * Checks that removing a unit also undoes what other records hold about it: its tile, route,
 * carrier job, house lists, group and opponents. Most tests set the unit's fields by hand to reach
 * one situation, remove it, and then look at the pools and at the logged calls to houses, jobs and
 * statistics. CheckInvariants closes most of them to show that the remaining links agree in both
 * directions. The last tests place units on the map, where a lack of room ends in the same
 * removal.
 */
#include "tests/world/unit_fixture.h"

#include "world/transport_job_pool.h"

namespace {

using UnitRemove = UnitWorld;

TEST_F(UnitRemove, WalkingCarrierFreesItsRouteAndReopensItsJob)
{
    standin::g_records.houses[3].owner = 0;
    standin::g_records.houses[3].type = 5;
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    // The walk takes a route record, which is why the route count has to be back at 0 after the
    // removal.
    ASSERT_EQ(u.WalkTo(9, 2, 1, 0), 1);
    u.SetU16At(UnitField::kCarrierJob, 17);
    u.SetU8At(UnitField::kCarriedWare, 4);
    u.home = 3;
    Tick();
    // Drops what creation and walking logged, so the matches below come from Remove.
    log.clear();
    EXPECT_EQ(units.Remove(id), kNoUnit);
    EXPECT_EQ(routes.pool().count(), 0u);
    EXPECT_TRUE(Logged("TransportJobPool::Reopen 17"));
    // The house asks for a replacement: house 3, unit type 0.
    EXPECT_TRUE(Logged("TransportJobPool::AddDemand 3,0"));
    EXPECT_TRUE(Logged("House::WorkerLost 3"));
    EXPECT_TRUE(Logged("PlayerStats::UnitRemoved 0,0"));
    EXPECT_EQ(+map->Tile(2, 2)->unit, kNoUnit);
    EXPECT_EQ(units.GetUsed(id), nullptr);
    CheckInvariants();
}

// The same with the real transport jobs: the carrier's job is open again.
TEST_F(UnitRemove, CarrierJobIsOpenAgainInTheJobPool)
{
    TransportJobPool jobs;
    ASSERT_TRUE(jobs.Init());
    g_transportJobPool = &jobs;
    const uint16_t job = jobs.AddGroundItem(9, 2, 0, 3);
    ASSERT_NE(job, 0xFFFF);
    // Set by hand, as if a carrier had been assigned, so that the removal has something to reopen.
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

TEST_F(UnitRemove, BarracksKeepsItsStateWhenItsUnitGoes)
{
    standin::g_records.houses[4].owner = 0;
    // The house type makes the difference: type 21 still asks for a new unit of type 13, but does
    // not lose a worker as the type 5 house does above.
    standin::g_records.houses[4].type = 21;
    const uint16_t id = units.Create(13, 0, 2, 2);
    units.Get(id)->home = 4;
    units.Remove(id);
    EXPECT_TRUE(Logged("TransportJobPool::AddDemand 4,13"));
    EXPECT_FALSE(Logged("House::WorkerLost 4"));
}

TEST_F(UnitRemove, IdsFromASaveAreCheckedFirst)
{
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    u.home = 400;  // no such house
    u.action = kActionWalk;
    u.SetU16At(UnitField::kWalkRoute, 999);  // a free route record
    units.Remove(id);
    EXPECT_FALSE(Logged("TransportJobPool::AddDemand 400,0"));
    EXPECT_EQ(routes.pool().count(), 0u);
    const uint16_t soldier = units.Create(14, 1, 3, 3);
    const uint16_t group = units.Get(soldier)->GroupId();
    const uint16_t other = units.Create(14, 1, 4, 3);
    const uint16_t own = units.Get(other)->GroupId();
    // A new soldier starts in a group of its own. It is taken out and that group deleted, so the
    // id written next is a link from one side only.
    groups.Get(own)->RemoveMember(other);
    groups.Delete(own);
    units.Get(other)->SetU16At(UnitField::kGroupId, group);  // claims a group that does not list it
    units.Remove(other);
    // The group does not list the removed unit, so neither its count nor its first member may
    // change.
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
    // Leaves and deletes the group made at creation before joining the other, so the soldier
    // belongs to one group only.
    groups.Get(own)->RemoveMember(b);
    groups.Delete(own);
    Group* g = groups.Get(group);
    ASSERT_EQ(g->AddMember(b), 1);
    EXPECT_EQ(units.Get(b)->GroupId(), group);
    g->columns = 2;
    g->ChooseLeader();
    EXPECT_EQ(+g->leader, b);
    CheckInvariants();

    units.Remove(b);
    EXPECT_EQ(+g->memberCount, 1);
    EXPECT_EQ(+g->leader, a) << "the leader is chosen again";
    // Two columns no longer fit a single member, so the width shrinks with the group.
    EXPECT_EQ(+g->columns, 1);
    EXPECT_TRUE(Logged("TransportJobPool::CancelForUnit " + std::to_string(b)));
    CheckInvariants();

    units.Remove(a);
    EXPECT_EQ(groups.GetUsed(group), nullptr);
    // The count is kept for each owner, and these soldiers belong to player 2.
    EXPECT_EQ(groups.groupCount[2], 0);
    CheckInvariants();
}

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
    // The bystander fights the fighter and not the victim, so it has to go on fighting.
    b.SetU16At(UnitField::kOpponent, fighter);
    Group* g = groups.Get(f.GroupId());
    g->runningOrder = kOrderAttackUnit;
    // For an attack on a unit the order state holds the id of the target, which ties the whole
    // group to the victim.
    g->orderState = victim;
    units.Remove(victim);
    EXPECT_EQ(+f.action, kActionIdle);
    EXPECT_EQ(+b.action, kActionFight);
    EXPECT_EQ(+g->postedOrder, kOrderHalt);
    EXPECT_TRUE(Logged("HousePool::ClearTowerTarget " + std::to_string(victim)));
    CheckInvariants();
}

TEST_F(UnitRemove, BuilderLetsGoOfItsWork)
{
    standin::g_records.houses[8].owner = 0;
    const uint16_t walker = units.Create(9, 0, 2, 2);
    Unit& w = *units.Get(walker);
    ASSERT_EQ(w.WalkTo(5, 5, 1, 0), 1);
    // A builder still walking to a plan in this phase has reserved it, so the removal releases
    // plan 12.
    w.phase = 3;
    w.SetU16At(UnitField::kWorkTarget, 12);
    units.Remove(walker);
    EXPECT_TRUE(Logged("PlanPool::Release 12"));

    const uint16_t wrecker = units.Create(9, 0, 2, 2);
    Unit& r = *units.Get(wrecker);
    r.action = kActionWorkOutside;
    // At this stage the work target is a house, here 8, and not a job or a plan.
    r.SetU8At(UnitField::kWorkStage, 9);
    r.SetU16At(UnitField::kWorkTarget, 8);
    units.Remove(wrecker);
    EXPECT_TRUE(Logged("HousePool::Destroy 8"));

    struct Case { int state; const char* expect; };
    // Only job state 1 gives the output back. The job is removed in all three cases, but the
    // carrier keeps job 30 in state 1 and loses it in the others.
    const Case cases[] = {{1, "TransportJobPool::GiveBackOutput 30"}, {2, "TransportJobPool::Remove 30"},
                          {0, "TransportJobPool::Remove 30"}};
    for (const Case& c : cases) {
        // The cases expect the same texts, so lines of an earlier case must not satisfy a later
        // one.
        log.clear();
        standin::g_records.jobState = c.state;
        const uint16_t worker = units.Create(9, 0, 2, 2);
        const uint16_t carrier = units.Create(0, 0, 3, 2);
        units.Get(carrier)->SetU16At(UnitField::kCarrierJob, 30);
        Unit& b = *units.Get(worker);
        b.action = kActionWorkOutside;
        b.SetU8At(UnitField::kWorkStage, 5);
        b.SetU16At(UnitField::kWorkTarget, 30);
        units.Remove(worker);
        EXPECT_TRUE(Logged(c.expect)) << c.state;
        EXPECT_TRUE(Logged("TransportJobPool::Remove 30")) << c.state;
        EXPECT_EQ(units.Get(carrier)->CarrierJob(), c.state == 1 ? 30 : 0xFFFF) << c.state;
        units.Delete(carrier);
    }
    CheckInvariants();
}

// A unit queued at a door or inside a house leaves the house's list with it.
TEST_F(UnitRemove, UnlinksFromTheHouseLists)
{
    standin::g_records.houses[2].owner = 0;
    uint16_t ids[3];
    for (int i = 0; i < 3; ++i) {
        ids[i] = units.Create(1, 0, uint8_t(2 + i), 2);
        // Create puts the unit on its tile, but a queued unit stands on none, so the tile is
        // cleared by hand.
        map->Tile(uint8_t(2 + i), 2)->unit = kNoUnit;
        Unit& u = *units.Get(ids[i]);
        u.action = kActionInQueue;
        u.SetU16At(UnitField::kQueueHouse, 2);
        // Builds the chain from the ids, relying on the three units getting consecutive ones; the
        // last ends with kNoUnit.
        u.SetU16At(UnitField::kQueueNext, i < 2 ? uint16_t(ids[i] + 1) : kNoUnit);
    }
    standin::g_records.houses[2].queue = ids[0];
    // Removes the middle, then the head, then the last unit. The first case relinks the unit
    // before it, the second moves the house's own link, and the third leaves the list empty.
    units.Remove(ids[1]);
    EXPECT_EQ(units.Get(ids[0])->U16At(UnitField::kQueueNext), ids[2]);
    units.Remove(ids[0]);
    EXPECT_EQ(standin::g_records.houses[2].queue, ids[2]);
    units.Remove(ids[2]);
    EXPECT_EQ(standin::g_records.houses[2].queue, kNoUnit);

    const uint16_t a = units.Create(1, 0, 2, 3);
    const uint16_t b = units.Create(1, 0, 3, 3);
    for (uint16_t id : {a, b}) {
        Unit& u = *units.Get(id);
        map->Tile(u.x, u.y)->unit = kNoUnit;
        u.action = kActionInside;
        u.SetU16At(UnitField::kInsideHouse, 2);
        u.SetU16At(UnitField::kInsideNext, id == a ? b : kNoUnit);
    }
    // The occupants form a second list with its own link field: a, then b, then the end.
    standin::g_records.houses[2].occupants = a;
    units.Remove(a);
    EXPECT_EQ(standin::g_records.houses[2].occupants, b);
    CheckInvariants();
}

TEST_F(UnitRemove, ACycleInASavedListEnds)
{
    standin::g_records.houses[2].owner = 0;
    const uint16_t a = units.Create(1, 0, 2, 2);
    const uint16_t b = units.Create(1, 0, 3, 2);
    const uint16_t c = units.Create(1, 0, 4, 2);
    for (uint16_t id : {a, b, c}) {
        Unit& u = *units.Get(id);
        u.action = kActionInQueue;
        u.SetU16At(UnitField::kQueueHouse, 2);
    }
    // a and b point at each other and c is in neither link, so a search for c that waits for the
    // end of the list would never return.
    units.Get(a)->SetU16At(UnitField::kQueueNext, b);
    units.Get(b)->SetU16At(UnitField::kQueueNext, a);
    standin::g_records.houses[2].queue = a;
    EXPECT_EQ(units.Remove(c), kNoUnit);
    EXPECT_EQ(units.GetUsed(c), nullptr);
}

TEST_F(UnitRemove, AnimalsAreOnlyDeleted)
{
    const uint16_t id = units.Create(30, 0, 2, 2);
    log.clear();
    units.Remove(id);
    EXPECT_EQ(units.GetUsed(id), nullptr);
    EXPECT_FALSE(Logged("HousePool::ClearTowerTarget " + std::to_string(id)));
    EXPECT_FALSE(Logged("PlayerStats::UnitRemoved 7,30"));
}

TEST_F(UnitRemove, PlaceNearWithoutRoomRemovesCleanly)
{
    standin::g_records.houses[3].owner = 0;
    const uint16_t id = units.Create(0, 0, 2, 2);
    Unit& u = *units.Get(id);
    map->Tile(2, 2)->unit = kNoUnit;
    u.action = kActionInQueue;
    u.SetU16At(UnitField::kQueueHouse, 3);
    u.SetU16At(UnitField::kQueueNext, kNoUnit);
    u.SetU16At(UnitField::kCarrierJob, 44);
    standin::g_records.houses[3].queue = id;
    // Closes the whole map, so the search for a tile has to fail.
    for (uint32_t i = 0; i < map->Width() * map->Height(); ++i) map->TileAt(i)->passability = 0;
    // On failure PlaceNear removes the unit itself, so the id is free afterwards and the queue and
    // the job are cleaned up as by Remove.
    EXPECT_EQ(units.PlaceNear(id, 2, 2), 0);
    EXPECT_EQ(units.GetUsed(id), nullptr);
    EXPECT_EQ(standin::g_records.houses[3].queue, kNoUnit);
    EXPECT_TRUE(Logged("TransportJobPool::Reopen 44"));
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
    // Occupies (3,2), the nearer of the two open tiles, which leaves (4,3).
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
    // Each store is given as owner, x and y, so only the third, at (10,10), suits player 0.
    standin::g_records.stores = {{1, 30, 30}, {0, 39, 10}, {0, 10, 10}};
    map->Tile(10, 9)->passability = 0;
    units.Create(1, 0, 11, 9);
    // The store of another owner and the store outside the inner map are passed over.
    const uint16_t id = units.CreateAtStore(2, 0);
    ASSERT_NE(id, kNoUnit);
    // (10,9) is closed and (11,9) is occupied, so the next tile in that row is taken.
    EXPECT_EQ(+units.Get(id)->x, 12);
    EXPECT_EQ(+units.Get(id)->y, 9);
    // A full first ring: the second starts at its own corner.
    for (uint8_t x = 9; x <= 13; ++x) map->Tile(x, 9)->passability = 0;
    for (uint8_t y = 9; y <= 12; ++y) map->Tile(12, y)->passability = 0;
    for (uint8_t x = 9; x <= 12; ++x) map->Tile(x, 12)->passability = 0;
    const uint16_t next = units.CreateAtStore(2, 0);
    ASSERT_NE(next, kNoUnit);
    EXPECT_EQ(+units.Get(next)->x, 9);
    EXPECT_EQ(+units.Get(next)->y, 8);
    standin::g_records.stores.clear();
    // Without a store there is no place to start from, so no unit is created.
    EXPECT_EQ(units.CreateAtStore(2, 0), kNoUnit);
    CheckInvariants();
}

}  // namespace
