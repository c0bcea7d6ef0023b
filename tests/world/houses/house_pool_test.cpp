/*
 * Drives the house pool through a small test world, covering the life of a house from allocation
 * and placement through ticking and delivery choice to destruction and saving. Tests put houses on
 * one row with Place or Site, write fields straight into the records to reach the state they need,
 * then call the pool and read back what changed. A house's effects reach beyond its own record, so
 * the checks also read map tiles, player statistics, transport jobs, units, stores and the host's
 * trace of sounds. Type data, the session and the random generator are shared globals, so they
 * must be set before the call that reads them.
 */
#include "tests/world/houses/house_fixture.h"

#include "sys/byte_io.h"
#include "world/units/group_pool.h"

#include <cstring>

namespace {

using namespace town;

class HousePoolTest : public HouseWorld {};

// Alloc must write every field itself, because a released record keeps its old bytes. The test
// dirties one record, frees it and then checks what the next house finds there.
TEST_F(HousePoolTest, AllocStartsFromZeroWithTheNoneValues)
{
    // A used record left dirty must not leak into the next house.
    const uint16_t first = houses.Alloc(10, kRow, kProducer, 0);
    std::memset(houses.Get(first), 0x5A, sizeof(House));
    // The fill also overwrote the type, so a real one is put back before the record is released.
    houses.Get(first)->type = kProducer;
    houses.Release(first);

    const uint16_t id = houses.Alloc(12, kRow, kWorkshopA, 1);
    // The rest proves nothing unless the dirtied record is the one handed out again, hence an
    // assertion that stops the test.
    ASSERT_EQ(id, first);
    const House& h = *houses.Get(id);
    EXPECT_EQ(+h.type, kWorkshopA);
    EXPECT_EQ(+h.owner, 1);
    EXPECT_EQ(+h.id, id);
    EXPECT_EQ(+h.state, HouseState::kSite);
    EXPECT_EQ(+h.hitPoints, 0);
    EXPECT_EQ(+h.currentAnimation, House::kNoAnimation);
    // The unit lists use 0xFFFF for empty, so a record that was merely zeroed would fail here.
    EXPECT_EQ(+h.queue, 0xFFFF);
    EXPECT_EQ(+h.occupants, 0xFFFF);
    EXPECT_EQ(+h.timer, 0);
    EXPECT_EQ(+h.acceptsDeliveries, 0);
    for (uint8_t b : h.typeArea) EXPECT_EQ(+b, 0);
    EXPECT_EQ(+map->Tile(12, kRow)->house, id);
    EXPECT_EQ(+stats.Get(1)->sites[2], 1) << "the site is counted";
    EXPECT_EQ(+stats.Get(1)->sitesTotal, 1);

    // Both limits are exclusive: the table size itself is refused as a type, and 8 is refused as
    // an owner.
    EXPECT_EQ(houses.Alloc(20, kRow, HouseTypes::kTypes, 0), kNoHouse) << "type past the table";
    EXPECT_EQ(houses.Alloc(20, kRow, kProducer, 8), kNoHouse) << "owner past the players";
}

// Refusal must come before any side effect. With room for two houses, the third attempt may
// neither touch the tiles nor call the host.
TEST_F(HousePoolTest, AFullPoolRefusesAndChangesNothing)
{
    houseCapacity = 2;
    ASSERT_TRUE(houses.Init(houseCapacity));
    Place(kProducer, 10);
    Place(kProducer, 14);
    // The tile is copied by value, since a pointer would show the same bytes before and after.
    const Tile before = *map->Tile(30, kRow);
    host.trace.clear();
    EXPECT_EQ(houses.PlaceHouse(30, kRow, kProducer, 0), kNoHouse);
    EXPECT_EQ(houses.Alloc(30, kRow, kProducer, 0), kNoHouse);
    EXPECT_EQ(std::memcmp(&before, map->Tile(30, kRow), sizeof(Tile)), 0);
    // The footprint also covers the rows above the house's own, so one of those is checked too.
    EXPECT_FALSE(map->Tile(30, kRow - 1)->IsHouseTile());
    EXPECT_TRUE(host.trace.empty());
}

// PlaceHouse skips building: the house has full hit points and takes deliveries at once. Only the
// workshop has to wait for its worker, while the barracks works straight away and still posts
// demands.
TEST_F(HousePoolTest, PlaceHouseFinishesAtOnceByWorker)
{
    struct Case {
        uint8_t type;
        uint8_t state;
        bool demand;
    } cases[] = {
        {kProducer, HouseState::kWorking, false},
        {kWorkshopA, HouseState::kWaitingForWorker, true},
        {kBarracks, HouseState::kWorking, true},
    };
    // Set before the first placement so that the tile changes made by PlaceHouse go to the
    // fixture's editor.
    g_terrainEditor = &editor;
    uint8_t x = 10;
    for (const Case& c : cases) {
        host.trace.clear();
        const uint16_t id = Place(c.type, x);
        const House& h = *houses.Get(id);
        EXPECT_EQ(+h.state, c.state) << "type " << +c.type;
        EXPECT_EQ(+h.hitPoints, 100);
        EXPECT_EQ(+h.acceptsDeliveries, 1);
        EXPECT_EQ(+h.workerInside, c.state == HouseState::kWaitingForWorker ? 0 : 1);
        // The footprint is three by three, with the house's own tile in the middle of the bottom
        // row. For x = 10 it spans columns 9 to 11 and rows kRow - 2 to kRow.
        for (int dx = -1; dx <= 1; ++dx) {
            for (int dy = -2; dy <= 0; ++dy) {
                const Tile& t = *map->Tile(uint8_t(x + dx), uint8_t(kRow + dy));
                EXPECT_TRUE(t.IsHouseTile());
                EXPECT_EQ(+t.overlayOwner, 0);
                EXPECT_EQ(+t.element, Tile::kNoElement);
                EXPECT_EQ(+t.passability, 0) << "passability was recomputed";
            }
        }
        // The demand is matched by destination as well as kind, because jobs of the houses placed
        // earlier in the loop are still in the pool.
        bool demanded = false;
        for (const TransportJob& j : Jobs()) {
            demanded = demanded || (j.kind == JobKind::kDemand && j.destination == id);
        }
        EXPECT_EQ(demanded, c.demand);
        EXPECT_EQ(+stats.Get(0)->houses[c.type], 1) << "the house is counted";
        EXPECT_EQ(+stats.Get(0)->sites[c.type], 0) << "and its site no longer";
        EXPECT_TRUE(map->Tile(x, kRow)->HasRoad()) << "a road laid at the plan point";
        // A step of four leaves one free column between footprints: the house at 10 ends at column
        // 11 and the one at 14 starts at column 13.
        x = uint8_t(x + 4);
    }
}

TEST_F(HousePoolTest, PlaceHouseRefusesAFootprintWithAUnitOnIt)
{
    // Column 11 and row kRow - 2 form the top right corner of the footprint around column 10, so a
    // check of the house's own tile alone would miss this unit.
    units.Create(1, 0, 11, kRow - 2);
    EXPECT_EQ(houses.PlaceHouse(10, kRow, kProducer, 0), kNoHouse);
    // The refused call must not leave a half-made record behind.
    EXPECT_EQ(houses.pool().count(), 0u);
    units.Create(1, 0, 20, kRoadRow);  // the entrance is outside the footprint
    EXPECT_NE(houses.PlaceHouse(20, kRow, kProducer, 0), kNoHouse);
}

// SetState can be used in the middle of work because stock, timer, queue and repair flag survive
// it. SetCompletedState is for a house that has just been finished: it clears all of these and
// puts the worker inside, so calling it on a running house would lose its wares and its queue.
TEST_F(HousePoolTest, SetStateWritesOnlyTheStateByteUnlessCompleted)
{
    const uint16_t id = Place(kWorkshopA, 10);
    House& h = *houses.Get(id);
    // Each field gets a value different from its reset value, so both keeping and clearing can be
    // seen.
    h.wares.inputStock[0] = 3;
    h.timer = 17;
    h.queue = 5;
    h.repair = 1;
    h.SetState(HouseState::kProducing);
    EXPECT_EQ(+h.state, HouseState::kProducing);
    EXPECT_EQ(+h.wares.inputStock[0], 3);
    EXPECT_EQ(+h.timer, 17);
    EXPECT_EQ(+h.queue, 5);
    EXPECT_EQ(+h.repair, 1);
    h.SetCompletedState(HouseState::kWorking);
    EXPECT_EQ(+h.wares.inputStock[0], 0);
    EXPECT_EQ(+h.timer, 0);
    EXPECT_EQ(+h.queue, 0xFFFF);
    EXPECT_EQ(+h.repair, 0);
    EXPECT_EQ(+h.workerInside, 1);
}

// A waiting house counts updates in its timer and posts a message with a sound each time 241 have
// passed. The other player's house does not even count.
TEST_F(HousePoolTest, AHouseWithoutItsWorkerPostsEvery241UpdatesForTheLocalPlayerOnly)
{
    const uint16_t mine = Place(kWorkshopA, 10, 0);
    const uint16_t theirs = Place(kWorkshopA, 20, 1);
    host.texts[295] = "nobody works here";
    host.trace.clear();
    // 723 updates make exactly three full periods, so a period one update longer would give only
    // two messages.
    for (int i = 0; i < 3 * 241; ++i) houses.Tick();
    EXPECT_EQ(messages.pool().count(), 3u);
    EXPECT_EQ(host.Count("Sound 32"), 3);
    EXPECT_STREQ(messages.Text(0), "nobody works here");
    EXPECT_EQ(+messages.Get(0)->x, 10);
    EXPECT_EQ(+houses.Get(theirs)->timer, 0);

    // The waiting state ends in the tick that finds the worker inside, not when the flag is set.
    houses.Get(mine)->workerInside = 1;
    houses.Tick();
    EXPECT_EQ(+houses.Get(mine)->state, HouseState::kWorking);
}

// The timer runs down first, and only a tick that starts with it at 0 decides what happens next.
// From 2, two ticks reach 0 and the third chooses between a rest of 6 and production.
TEST_F(HousePoolTest, WorkingHouseCountsDownThenProducesOrRests)
{
    const uint16_t id = Place(kProducer, 10);
    House& h = *houses.Get(id);
    h.timer = 2;
    h.wares.outputStock[0] = 5;  // full: nothing can be made
    houses.Tick();
    houses.Tick();
    EXPECT_EQ(+h.timer, 0);
    EXPECT_EQ(+h.state, HouseState::kWorking);
    houses.Tick();
    EXPECT_EQ(+h.timer, 6) << "cannot produce: rest";
    EXPECT_EQ(+h.state, HouseState::kWorking);

    // With the output emptied and the rest cut short, the same decision now leads to production.
    h.wares.outputStock[0] = 0;
    h.timer = 0;
    houses.Tick();
    EXPECT_EQ(+h.state, HouseState::kProducing);
    EXPECT_EQ(+h.timer, 4) << "the work time";
}

// ---- where a ware goes ---------------------------------------------------------------------

class DestinationTest : public HouseWorld {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because Place needs the world and its pools.
        HouseWorld::SetUp();
        source = Place(kProducer, 10);
        store = Place(kStorehouse, 6);
    }
    uint16_t source = kNoHouse;
    uint16_t store = kNoHouse;
};

// The score is 20 x (held + 1) plus the distance from the source at column 10, and the lowest
// score wins. In the first row the near workshop holds one and is 4 columns away, giving 40 + 2 =
// 42, while the far one holds none and is 30 away, giving 20 + 21 = 41, so the far one wins.
TEST_F(DestinationTest, BandsOfTwentyPointsRankHousesByWhatTheyHave)
{
    // Entrances on the road row: distance trunc(0.7071 x |dx|).
    struct Case {
        uint8_t nearX, nearHeld;
        uint8_t farX, farHeld;
        bool farWins;
    } cases[] = {
        {14, 1, 40, 0, true},   // 40 + 2 against 20 + 21
        {14, 1, 45, 0, false},  // 40 + 2 against 20 + 24
        {14, 0, 40, 0, false},  // equal bands: distance decides
        {14, 2, 41, 1, true},   // 60 + 2 against 40 + 21
    };
    for (const Case& c : cases) {
        // Both pools are emptied for each case, otherwise the workshops of earlier rows would
        // compete as well.
        ASSERT_TRUE(houses.Init());
        ASSERT_TRUE(stores.Init());
        source = Place(kProducer, 10);
        store = Place(kStorehouse, 6);
        const uint16_t nearId = Place(kWorkshopA, c.nearX);
        const uint16_t farId = Place(kWorkshopB, c.farX);
        // The near house holds its pieces in stock and the far one has them on order, which shows
        // that both count alike as held.
        houses.Get(nearId)->wares.inputStock[0] = c.nearHeld;
        houses.Get(farId)->wares.inputOrdered[0] = c.farHeld;
        EXPECT_EQ(houses.FindDestination(source, 2), c.farWins ? farId : nearId)
            << "near " << +c.nearX << " far " << +c.farX;
    }
}

// One tick hands out all four pieces, and each choice already sees the orders made by those before
// it. The site drops out after its single piece. Then b at 20 + 21 = 41 narrowly beats a at 40 + 2
// = 42.
TEST_F(DestinationTest, TickedOutputFillsTheSiteThenTheEmptierWorkshopThenTheNearer)
{
    const uint16_t a = Place(kWorkshopA, 14);
    const uint16_t b = Place(kWorkshopB, 40);
    const uint16_t site = Site(50);
    houses.Get(a)->wares.inputStock[0] = 1;
    houses.Get(source)->wares.outputStock[0] = 4;
    houses.Tick();
    std::vector<TransportJob> d = Deliveries();
    ASSERT_EQ(d.size(), 4u);
    EXPECT_EQ(+d[0].destination, site) << "a site needing the ware comes first";
    EXPECT_EQ(+d[1].destination, b) << "fewer held beats nearer";
    EXPECT_EQ(+d[2].destination, a) << "b now holds one on the way: 40 + 21 against 40 + 2";
    EXPECT_EQ(+d[3].destination, b) << "a now holds two: 60 + 2 against 40 + 21";
    for (const TransportJob& j : d) {
        EXPECT_EQ(+j.source, source);
        EXPECT_EQ(+j.state, JobState::kOpen);
        EXPECT_EQ(+j.ware, 2);
    }
    EXPECT_EQ(+houses.Get(source)->wares.outputOffered[0], 4);
    EXPECT_EQ(+houses.Get(site)->site.materialsOrdered[0], 1);
    EXPECT_EQ(+houses.Get(b)->wares.inputOrdered[0], 2);
    EXPECT_EQ(+houses.Get(a)->wares.inputOrdered[0], 1);
    // The store is a last resort, so nothing was reserved there while houses wanted the ware.
    EXPECT_EQ(StoreOf(store)->Reserved(2), 0);
}

// The search stops after three sites that want the ware, taken in id order, and picks the nearest
// of those. A nearer site with a higher id is therefore passed over until an earlier one drops
// out.
TEST_F(DestinationTest, OnlyTheFirstThreeSitesAreConsidered)
{
    const uint16_t s1 = Site(40);
    Site(44);
    Site(48);
    const uint16_t nearest = Site(14);  // fourth in id order
    EXPECT_EQ(houses.FindDestination(source, 2), s1) << "the nearest site is the fourth";
    // A site whose material is all delivered or ordered no longer counts among the three.
    houses.Get(s1)->site.materialsDelivered[0] = 1;
    EXPECT_EQ(houses.FindDestination(source, 2), nearest);
    EXPECT_EQ(houses.FindDestination(source, 1), s1) << "material 1 is still wanted";
    houses.Get(nearest)->SetState(HouseState::kSite);  // a state-0 site is never a destination
    // Ids are handed out in order, so s1 + 1 is the site at 44, which is nearer to the source than
    // the one at 48.
    EXPECT_EQ(houses.FindDestination(source, 2), uint16_t(s1 + 1));
}

// Ware 9 is wanted by no house here, so only stores can take it. A store is skipped either when
// its own accept switch for the ware is off or when its house takes no deliveries.
TEST_F(DestinationTest, StoresTakeWhatNobodyWantsButNeverFromAStore)
{
    const uint16_t far = Place(kStorehouse, 40);
    EXPECT_EQ(houses.FindDestination(source, 9), store) << "the nearest accepting store";
    StoreOf(store)->ToggleAccept(9);
    EXPECT_EQ(houses.FindDestination(source, 9), far);
    houses.Get(far)->acceptsDeliveries = 0;
    EXPECT_EQ(houses.FindDestination(source, 9), kNoHouse);

    StoreOf(store)->AddWares(9, 10);
    // The far store accepts again, so there is a willing target and only the kind of source can
    // explain the refusal.
    houses.Get(far)->acceptsDeliveries = 1;
    EXPECT_EQ(houses.FindDestination(store, 9), kNoHouse);
    for (int i = 0; i < 3; ++i) houses.Tick();
    EXPECT_TRUE(Deliveries().empty()) << "no store-to-store delivery";
    EXPECT_EQ(StoreOf(store)->Reserved(9), 0);
}

// Wares 16 to 26 count as weapons, and the table tests both ends of that range from either side. A
// ware refused by the barracks goes to the storehouse instead.
TEST_F(DestinationTest, BarracksTakeOnlyWeapons)
{
    const uint16_t barracks = Place(kBarracks, 30);
    const uint16_t maker = Place(kWeaponMaker, 20);
    struct Case {
        uint8_t ware;
        bool taken;
    } cases[] = {{15, false}, {16, true}, {26, true}, {27, false}};
    for (const Case& c : cases) {
        const uint16_t want = c.taken ? barracks : store;
        EXPECT_EQ(houses.FindDestination(maker, c.ware), want) << "ware " << +c.ware;
        EXPECT_EQ(houses.Get(barracks)->AddWare(c.ware), c.taken ? 1 : 0) << "ware " << +c.ware;
    }
    // Ware 20 is not in the table, so its stock starts at 0 and reaches 201, the first amount that
    // closes the barracks to more deliveries.
    for (int i = 0; i < 201; ++i) houses.Get(barracks)->AddWare(20);
    EXPECT_EQ(houses.Get(barracks)->WeaponStock(20), 201);
    EXPECT_EQ(houses.FindDestination(maker, 20), store) << "more than 200 in stock";
    // AddWare itself does not stop at 200. The sum 201 + 100 = 301 would not fit in a byte, so the
    // count stays at 255 instead of wrapping to 45.
    for (int i = 0; i < 100; ++i) houses.Get(barracks)->AddWare(20);
    EXPECT_EQ(houses.Get(barracks)->WeaponStock(20), 255);
}

// A candidate counts only if a route to it can be found, and finding one needs a free route
// record. Without a record even a reachable house is not chosen.
TEST_F(DestinationTest, NoRouteOrNoRouteRecordMeansNoDestination)
{
    const uint16_t a = Place(kWorkshopA, 30);
    // Column 20 lies between the source at 10 and the workshop at 30, while the store at 6 is on
    // the source's side of the gap.
    map->Tile(20, kRoadRow)->decal = 0;  // cut the road
    EXPECT_EQ(houses.FindDestination(source, 2), store) << "the workshop cannot be reached";
    map->Tile(20, kRoadRow)->SetRoadPiece(1, 0);
    EXPECT_EQ(houses.FindDestination(source, 2), a);
    ASSERT_TRUE(routes.Init(1));
    // This takes the only record, so the search has none left to work with.
    routes.New();
    EXPECT_EQ(houses.FindDestination(source, 2), kNoHouse);
}

// Placing a storehouse succeeds even when the store pool is full, which leaves a house without a
// store. Every path that looks up the store must cope with that.
TEST_F(DestinationTest, AStorehouseWithoutItsStoreIsNeverUsed)
{
    storeCapacity = 1;
    ASSERT_TRUE(houses.Init());
    ASSERT_TRUE(stores.Init(storeCapacity));
    const uint16_t first = Place(kStorehouse, 6);
    const uint16_t second = Place(kStorehouse, 14);
    ASSERT_NE(second, kNoHouse);
    EXPECT_EQ(StoreOf(second), nullptr) << "the store pool was full";
    EXPECT_EQ(houses.Get(second)->StoreId(), kNoStore);
    source = Place(kProducer, 18);
    EXPECT_EQ(houses.FindDestination(source, 9), first);
    EXPECT_EQ(houses.Get(second)->AddWare(9), 0);
    EXPECT_EQ(houses.Get(second)->TakeOutput(9), 0);
    // Offering, ticking and destroying have no result to compare; they must simply get through
    // without a store.
    houses.Get(second)->OutputOffered(9);
    houses.Tick();
    houses.Destroy(second);
    // Destroying the storeless house must not free the store of the other one.
    EXPECT_EQ(stores.pool().count(), 1u);
}

// A work site is either a site with material to build with or a damaged house whose repair flag is
// set, and it must belong to the asking player. An inn needs food and room for a guest.
TEST_F(HousePoolTest, NearestWorkSiteAndInn)
{
    // The site needs steps to do, otherwise delivered material would give a builder no work.
    HouseTypes::Edit(town::kSiteType)->buildSteps[0] = 4;
    const uint16_t site = Site(30);
    const uint16_t damaged = Place(kProducer, 14);
    EXPECT_EQ(houses.NearestWorkSite(0, 10, kRow), kNoHouse);
    houses.Get(damaged)->hitPoints = 50;
    EXPECT_EQ(houses.NearestWorkSite(0, 10, kRow), kNoHouse) << "no repair flag";
    houses.Get(damaged)->ToggleRepair();
    EXPECT_EQ(houses.NearestWorkSite(0, 10, kRow), damaged);
    houses.Get(site)->site.materialsDelivered[0] = 1;
    // Asked from column 28, the site at 30 is nearer than the damaged house at 14.
    EXPECT_EQ(houses.NearestWorkSite(0, 28, kRow), site);
    EXPECT_EQ(houses.NearestWorkSite(1, 28, kRow), kNoHouse);
    houses.Get(damaged)->ToggleRepair();

    EXPECT_EQ(houses.NearestInn(10, kRow, 0), kNoHouse);
    const uint16_t nearInn = Place(kInn, 20);
    const uint16_t farInn = Place(kInn, 50);
    EXPECT_EQ(houses.NearestInn(10, kRow, 0), kNoHouse) << "no food";
    // The score is distance x 60 / food, and the lowest wins. The near inn gets 420 and the far
    // one about 186, so more food outweighs the longer way.
    houses.Get(nearInn)->wares.inputStock[0] = 1;  // score 7 x 60 / 1
    houses.Get(farInn)->wares.inputStock[1] = 9;   // score 28 x 60 / 9
    EXPECT_EQ(houses.NearestInn(10, kRow, 0), farInn);
    // The guest count is kept in the type area, and six guests fill the inn whatever its score.
    houses.Get(farInn)->SetU8At(House::kTypeAreaStart + 18, 6);  // six guests
    EXPECT_EQ(houses.NearestInn(10, kRow, 0), nearInn);
}

// The answer comes from the asking player's alliance row, indexed by the house's owner. Owners are
// never hostile to themselves, and a number past the players gives 0.
TEST_F(HousePoolTest, HostilityFollowsThePlayersAllianceRow)
{
    const House& h = *houses.Get(Place(kProducer, 10, 1));
    EXPECT_EQ(h.IsHostileTo(1), 0);
    EXPECT_EQ(h.IsHostileTo(0), 1);
    g_session->player(0).allied[1] = 1;
    EXPECT_EQ(h.IsHostileTo(0), 0);
    EXPECT_EQ(h.IsHostileTo(9), 0);
}

TEST_F(HousePoolTest, EntranceAndPlanPointFollowTheType)
{
    // The plan point is (1 - 2, 255 + 1), which wraps to (255, 0) in byte arithmetic. The entrance
    // lies one row below it, at (255, 1).
    HouseTypes::Edit(kProducer)->entranceX = -2;
    HouseTypes::Edit(kProducer)->entranceY = 1;
    // Alloc is used rather than PlaceHouse because it needs no free footprint at the map's edge.
    House& h = *houses.Get(houses.Alloc(1, 255, kProducer, 0));
    uint8_t x, y;
    h.GetEntrance(&x, &y);
    EXPECT_EQ(+x, 255) << "tile arithmetic wraps";
    EXPECT_EQ(+y, 1);
    EXPECT_EQ(h.IsAtPlanPoint(255, 0), 1);
    EXPECT_EQ(h.IsAtPlanPoint(255, 1), 0);
}

// Animation 0 leads into a loop of 1, 2 and 3, while 4 runs once and ends with no animation. A
// sound is looked up by the frame just reached.
TEST_F(HousePoolTest, WorkAnimationsAdvanceAndPlayMappedSounds)
{
    HouseType& t = *HouseTypes::Edit(kProducer);
    for (int a = 0; a < 5; ++a) {
        // Frame numbers encode their animation: animation 1 has frames 110 and 111, so the key 111
        // can match only there.
        t.animations[a].frameCount = 2;
        t.animations[a].frames[0] = uint16_t(100 + 10 * a);
        t.animations[a].frames[1] = uint16_t(101 + 10 * a);
    }
    t.sounds.keys[0] = 111;  // second frame of animation 1
    t.sounds.values[0] = 44;
    const uint16_t id = Place(kProducer, 10);
    House& h = *houses.Get(id);
    h.SetState(HouseState::kProducing);
    h.currentAnimation = 0;
    std::vector<int> seen;
    for (int i = 0; i < 10; ++i) {
        houses.TickSounds();
        seen.push_back(h.currentAnimation);
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 1, 2, 2, 3, 3, 1, 1, 2}));
    // Ten updates pass through animation 1 twice, so its second frame is reached twice.
    EXPECT_EQ(host.Count("SoundAt 44,10,20"), 2);
    h.currentAnimation = 4;
    houses.TickSounds();
    houses.TickSounds();
    EXPECT_EQ(+h.currentAnimation, House::kNoAnimation);
}

// The game random must stay in step with the simulation, so the number of draws matters as much as
// their values. A farm with animals draws once per update, and an empty one must not draw.
TEST_F(HousePoolTest, AnimalFarmsDrawFromTheGameRandomOnlyWithAnimals)
{
    const uint16_t farm = Place(kFarm, 10);
    const GameRandom before = *g_gameRandom;
    houses.TickSounds();
    for (int w = 0; w < 6; ++w) EXPECT_EQ(g_gameRandom->word(w), before.word(w)) << "no animals, no draw";
    houses.Get(farm)->typeArea[0] = 3;
    // A copy of the generator is advanced by one draw per update. Equal state words at the end
    // show that there was no extra or missing draw in 200 updates.
    GameRandom expected = before;
    for (int i = 0; i < 200; ++i) {
        houses.TickSounds();
        expected.Below(137);
    }
    for (int w = 0; w < 6; ++w) EXPECT_EQ(g_gameRandom->word(w), expected.word(w));
}

// ---- destruction ---------------------------------------------------------------------------

TEST_F(HousePoolTest, DestroyingAFinishedHouseLeavesRubbleAndPutsItsUnitsOutside)
{
    const uint16_t source = Place(kProducer, 10);
    const uint16_t id = Place(kWorkshopA, 20);
    House& h = *houses.Get(id);
    // Two units inside, one at the door, one who lives here and works elsewhere.
    const uint16_t inside1 = units.Create(3, 0, 40, 40);
    const uint16_t inside2 = units.Create(3, 0, 41, 40);
    const uint16_t queued = units.Create(3, 0, 42, 40);
    const uint16_t resident = units.Create(3, 0, 43, 40);
    units.Get(inside1)->action = kActionInside;
    // Units inside form a linked list from h.occupants through kInsideNext. With two of them, a
    // Destroy that released only the head would leave inside2 behind.
    units.Get(inside1)->SetU16At(UnitField::kInsideNext, inside2);
    units.Get(inside2)->action = kActionInside;
    units.Get(inside2)->SetU16At(UnitField::kInsideNext, kNoUnit);
    units.Get(queued)->action = kActionInQueue;
    units.Get(queued)->SetU16At(UnitField::kQueueNext, kNoUnit);
    units.Get(resident)->home = id;
    h.occupants = inside1;
    h.queue = queued;
    houses.Get(source)->wares.outputStock[0] = 1;
    // This tick posts the delivery to the workshop that Destroy later has to cancel.
    houses.Tick();
    ASSERT_EQ(Deliveries().size(), 1u);
    host.trace.clear();
    g_terrainEditor = &editor;
    ASSERT_EQ(CountAround(20, IsHouse), 9);
    ASSERT_EQ(CountAround(20, IsRubble), 0);
    map->Tile(19, kRow)->SetOverlayKind(Overlay::kSiteGround);  // kept unless the site ground is taken

    // Read after placement, so the drop of one is measured against the real count.
    const int housesBefore = stats.Get(0)->houses[2];
    houses.Destroy(id);
    EXPECT_EQ(houses.GetUsed(id), nullptr);
    EXPECT_EQ(+map->Tile(20, kRow)->house, Tile::kNone);
    EXPECT_EQ(CountAround(20, IsRubble), 9) << "rubble left";
    EXPECT_EQ(CountAround(20, IsSiteGround), 1) << "no site ground removed";
    EXPECT_EQ(CountAround(20, IsHouse), 0) << "house tiles cleared";
    EXPECT_TRUE(Traced("SoundAt 70,20,20"));
    EXPECT_EQ(+stats.Get(0)->houses[2], housesBefore - 1) << "no longer counted";
    for (uint16_t u : {inside1, inside2, queued}) {
        ASSERT_NE(units.GetUsed(u), nullptr) << "unit " << u;
        EXPECT_EQ(+units.Get(u)->action, kActionIdle);
        // The tile must point back to the unit, so being put outside includes entering the map.
        EXPECT_EQ(+map->Tile(units.Get(u)->x, units.Get(u)->y)->unit, u) << "put outside";
    }
    EXPECT_EQ(+units.Get(resident)->home, 0xFFFF);
    EXPECT_TRUE(Deliveries().empty()) << "the delivery to it is gone";
    EXPECT_EQ(+houses.Get(source)->wares.outputOffered[0], 0) << "the source's offer came back";
    for (const TransportJob& j : Jobs()) EXPECT_NE(+j.destination, id) << "no demand for it is left";
}

// An unfinished site takes the other path through Destroy: its ground is removed, its image freed
// and the site counters lowered, with no rubble.
TEST_F(HousePoolTest, DestroyingASiteRemovesItsGroundAndImageWithoutRubble)
{
    const uint16_t id = Site(20, 0, 8, 6);
    ASSERT_NE(houses.SiteImage(id), nullptr);
    g_terrainEditor = &editor;
    editor.MarkSite(kSiteType, 0, 20, kRow, 1);
    ASSERT_EQ(CountAround(20, IsSiteGround), 9);
    host.trace.clear();
    houses.Destroy(id);
    EXPECT_EQ(houses.GetUsed(id), nullptr);
    EXPECT_EQ(houses.SiteImage(id), nullptr);
    EXPECT_EQ(CountAround(20, IsSiteGround), 0) << "the site ground is taken";
    EXPECT_EQ(CountAround(20, IsRubble), 0) << "a site leaves no rubble";
    EXPECT_EQ(+stats.Get(0)->sites[5], 0) << "no longer counted";
    EXPECT_EQ(+stats.Get(0)->sitesTotal, 0);
    houses.Destroy(id);  // a free record: nothing
}

TEST_F(HousePoolTest, DestroyingAStorehouseFreesItsStoreAndComputerOwnersAreTold)
{
    g_session->player(1).computer = 1;
    // The computer player must exist before the store is placed, because placement extends the
    // army's area and sets which wares the store refuses.
    g_session->ai[1] = Ai::InitForMission(1);
    const uint16_t store = Place(kStorehouse, 10, 1);
    EXPECT_EQ(+g_session->ai[1]->army.area[2], 10) << "the army's area takes the house in";
    EXPECT_EQ(+g_session->ai[1]->army.area[3], town::kRow);
    EXPECT_FALSE(StoreOf(store)->Accepts(0)) << "a computer player's store refuses eight wares";
    EXPECT_TRUE(StoreOf(store)->Accepts(2));
    // Read before Destroy, since the house record can no longer be asked for it afterwards.
    const uint16_t storeId = houses.Get(store)->StoreId();
    StoreOf(store)->AddWares(4, 7);
    houses.Destroy(store);
    EXPECT_EQ(stores.GetUsed(storeId), nullptr);
    const uint16_t site = Site(30, 1);
    AiJob& job = g_session->ai[1]->builder.job;
    job.Init(1, town::kSiteType, 0, 0);
    // A value other than 0 shows that the job is really reset and not only moved to another state.
    job.attempts = 7;
    job.house = site;
    job.state = AiJobState::kWaitingForHouse;
    houses.Destroy(site);
    EXPECT_EQ(+job.state, AiJobState::kSearching) << "the job of a destroyed site starts again";
    EXPECT_EQ(+job.attempts, 0);
    EXPECT_EQ(+job.house, kNoHouse);
}

// Units and towers keep ids of their targets, and ids are reused. A link left behind could later
// point at a different house or unit.
TEST_F(HousePoolTest, SoldiersAttackingADestroyedHouseGoIdleAndTowersDropTargets)
{
    const uint16_t id = Place(kProducer, 20, 1);
    const uint16_t soldier = units.Create(15, 0, 30, 30);
    ASSERT_NE(soldier, kNoUnit);
    units.Get(soldier)->action = kActionAttackHouse;
    units.Get(soldier)->SetU16At(UnitField::kTargetHouse, id);
    Group& group = *g_groupPool->Get(units.Get(soldier)->GroupId());
    // Any posted order is cleared first, so the halt found later must come from Destroy.
    group.ClearOrders();
    group.runningOrder = kOrderAttackHouse;
    group.orderState = id;
    houses.Destroy(id);
    EXPECT_EQ(+units.Get(soldier)->action, kActionIdle);
    EXPECT_EQ(+group.postedOrder, kOrderHalt) << "the group attacking it halts";

    const uint16_t tower = Place(17, 40);
    House& t = *houses.Get(tower);
    t.SetU16At(House::kTypeAreaStart, soldier);
    t.SetState(HouseState::kProducing);
    // Another unit's id must leave the target alone. Only a match clears it and ends the shot by
    // returning the tower to kWorking.
    houses.ClearTowerTarget(uint16_t(soldier + 1));
    EXPECT_EQ(t.TowerTarget(), soldier);
    houses.ClearTowerTarget(soldier);
    EXPECT_EQ(t.TowerTarget(), 0xFFFF);
    EXPECT_EQ(+t.state, HouseState::kWorking);
}

// ---- saving --------------------------------------------------------------------------------

TEST_F(HousePoolTest, SaveAndLoadBringBackTheSiteImagesInStep)
{
    const uint16_t a = Site(10, 0, 7, 5);
    const uint16_t finished = Place(kProducer, 20);
    const uint16_t b = Site(30, 1, 4, 9);
    const uint16_t bare = Site(40);  // state 1 without an image
    const uint16_t fresh = houses.Alloc(50, kRow, kSiteType, 0);  // state 0: no image saved
    // The two patterns differ, so images swapped between sites would be noticed.
    for (size_t i = 0; i < houses.SiteImage(a)->Area(); ++i) houses.SiteImage(a)->pixels[i] = uint8_t(i * 7 + 1);
    for (size_t i = 0; i < houses.SiteImage(b)->Area(); ++i) houses.SiteImage(b)->pixels[i] = uint8_t(200 - i);
    ByteWriter out;
    houses.Save(out);
    // A reader that took too much or too little for the images would not find this marker.
    out.U32(0xC0FFEE11);  // what the world saves next
    const std::vector<uint8_t> bytes = out.Take();

    HousePool loaded;
    ASSERT_TRUE(loaded.Init());
    loaded.CreateSiteImage(3, 2, 2, 0, 0);  // an image of the old pool must go
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(in.U32(), 0xC0FFEE11u) << "the reader is in step after the images";
    EXPECT_TRUE(in.ok() && in.AtEnd());
    // The whole capacity is compared, so unused records must come back byte for byte as well.
    EXPECT_EQ(std::memcmp(loaded.pool().data(), houses.pool().data(), houses.pool().capacity() * sizeof(House)), 0);
    EXPECT_EQ(loaded.siteImageCount(), 2u);
    for (uint16_t id : {a, b}) {
        const SYS_BITMAP* want = houses.SiteImage(id);
        const SYS_BITMAP* got = loaded.SiteImage(id);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(got->width, want->width);
        EXPECT_EQ(got->height, want->height);
        EXPECT_EQ(got->xOffset, want->xOffset);
        EXPECT_EQ(got->yOffset, want->yOffset);
        EXPECT_EQ(std::memcmp(got->pixels, want->pixels, want->Area()), 0);
    }
    for (uint16_t id : {finished, bare, fresh}) EXPECT_EQ(loaded.SiteImage(id), nullptr);

    // A save cut inside an image is refused and leaves no half-read pool.
    ByteReader cut(bytes.data(), bytes.size() - 10);
    EXPECT_FALSE(loaded.Load(cut));
    // The pool was full of loaded houses before this call, so a failed load empties it rather than
    // keeping the earlier contents.
    EXPECT_EQ(loaded.pool().count(), 0u);
    EXPECT_EQ(loaded.siteImageCount(), 0u);
}

}  // namespace
