// The town of the house tests with the house types of the generated data set: a storehouse,
// a sawmill making timber, the armourer and the shieldwright that need it, and sites.

#include "tests/world/houses/house_fixture.h"

#include "sys/byte_io.h"
#include "tests/support/temp_dir.h"

#include <cstring>

namespace {

using namespace town;

// Types and wares of the generated set.
constexpr uint8_t kWell = 0;  // timber cost 2
constexpr uint8_t kSawmill = 1;
constexpr uint8_t kArmourer = 10;
constexpr uint8_t kShieldwright = 19;
constexpr uint8_t kGenStorehouse = 11;
constexpr uint8_t kTimber = 2;

// Swaps the hand-made house types for those read from the data file and sets out four finished
// houses along the road, all for player 0. The sawmill at x = 12 is the source of timber in these
// tests; the distances to the other houses decide who is served.
class GeneratedTown : public HouseWorld {
protected:
    void SetUp() override
    {
        // The base has to run first: it fills the type table that ReadBytes then replaces, and it
        // sets up the pools that Place needs.
        HouseWorld::SetUp();
        const std::string bytes = ReadFileBytes(std::string(HM_TEST_DATA_DIR) + "/data/defines/houses.dat");
        ASSERT_EQ(HouseTypes::ReadBytes(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), 1);
        // The tests rely on these entries of the data file. Checking them here makes a changed
        // data set fail with a clear cause instead of as a wrong delivery order.
        ASSERT_EQ(HouseTypes::Get(kSawmill)->outputs[0], kTimber);
        ASSERT_EQ(HouseTypes::Get(kArmourer)->inputs[0], kTimber);
        ASSERT_EQ(HouseTypes::Get(kShieldwright)->inputs[0], kTimber);
        ASSERT_EQ(HouseTypes::Get(kWell)->buildCost[0], 2);
        store = Place(kGenStorehouse, 6);
        sawmill = Place(kSawmill, 12);
        armourer = Place(kArmourer, 18);
        shieldwright = Place(kShieldwright, 40);
        houses.Get(sawmill)->workerInside = 1;  // its worker has arrived
    }

    // Unlike Site in the base fixture this uses the well, whose timber cost of 2 means a site asks
    // for two deliveries.
    uint16_t GenSite(uint8_t x, int w = 0, int h = 0)
    {
        const uint16_t id = houses.Alloc(x, kRow, kWell, 0);
        houses.Get(id)->SetState(HouseState::kBuilding);
        if (w) houses.CreateSiteImage(id, w, h, -w / 2, -h);
        return id;
    }

    uint16_t store = kNoHouse, sawmill = kNoHouse, armourer = kNoHouse, shieldwright = kNoHouse;
};

TEST_F(GeneratedTown, DeliveriesFollowTheTwentyPointBands)
{
    const uint16_t site = GenSite(50);
    // One timber in stock puts the armourer a band of 20 points behind the empty shieldwright,
    // which makes up for its being nearer.
    houses.Get(armourer)->wares.inputStock[0] = 1;
    // Six timber are enough for the two the site needs and four more that the two workshops
    // compete for.
    houses.Get(sawmill)->wares.outputStock[0] = 6;
    houses.Tick();  // the sawmill's worker is in: it starts working
    EXPECT_TRUE(Deliveries().empty());
    houses.Tick();
    // From the sawmill's door: the site at 26, the shieldwright at 19, the armourer at 4.
    std::vector<uint16_t> to;
    // The lowest score wins, and each timber already there or on its way adds 20 to a workshop.
    // After the site's two, the shieldwright has 39 against 44 and wins; then it has 59 against 44
    // and loses, 59 against 64 and wins, 79 against 64 and loses.
    for (const TransportJob& j : Deliveries()) to.push_back(uint16_t(j.destination));
    EXPECT_EQ(to, (std::vector<uint16_t>{site, site, shieldwright, armourer, shieldwright, armourer}))
        << "site 0 + 26; then 20 + 19 < 40 + 4; 40 + 19 > 40 + 4; 40 + 19 < 60 + 4; 60 + 19 > 60 + 4";
    EXPECT_EQ(StoreOf(store)->Reserved(kTimber), 0);
    EXPECT_EQ(+houses.Get(sawmill)->wares.outputOffered[0], 6);
}

TEST_F(GeneratedTown, TheFourthSiteIsSkipped)
{
    const uint16_t first = GenSite(22);
    GenSite(26);
    GenSite(30);
    const uint16_t nearest = GenSite(14);  // right beside the sawmill, but fourth in id order
    EXPECT_EQ(houses.FindDestination(sawmill, kTimber), first);
    // The first site now has both its timbers on order and no longer needs any. It stops using up
    // one of the three places, so the search reaches the site at x = 14, which is nearer than
    // those at 26 and 30.
    houses.Get(first)->site.materialsOrdered[0] = 2;
    EXPECT_EQ(houses.FindDestination(sawmill, kTimber), nearest) << "now among the first three that need it";
}

TEST_F(GeneratedTown, NoDeliveryFromStoreToStore)
{
    const uint16_t other = Place(kGenStorehouse, 30);
    StoreOf(store)->AddWares(9, 10);  // grain: nobody here needs it
    // Several ticks give a wrong transfer between the two stores time to show up.
    for (int i = 0; i < 5; ++i) houses.Tick();
    EXPECT_TRUE(Deliveries().empty());
    EXPECT_EQ(StoreOf(store)->Reserved(9), 0);
    EXPECT_EQ(StoreOf(other)->Stock(9), 0);
    // A sawmill's timber that nobody wants goes to the nearest store.
    houses.Get(armourer)->acceptsDeliveries = 0;
    // With both workshops refusing deliveries and no site around, a store is the only taker left.
    // The one at x = 6 is nearer to the sawmill at 12 than the one at 30.
    houses.Get(shieldwright)->acceptsDeliveries = 0;
    houses.Get(sawmill)->wares.outputStock[0] = 1;
    houses.Tick();
    houses.Tick();
    ASSERT_EQ(Deliveries().size(), 1u);
    EXPECT_EQ(+Deliveries()[0].destination, store);
}

TEST_F(GeneratedTown, DestroyingAHouseAndASite)
{
    const uint16_t worker = units.Create(12, 0, 40, 40);
    // Puts the unit inside by hand. The occupants form a list that starts in the house and goes on
    // through kInsideNext, where kNoUnit ends it, so the links on both sides have to be set for
    // Destroy to find the worker.
    units.Get(worker)->action = kActionInside;
    units.Get(worker)->SetU16At(UnitField::kInsideNext, kNoUnit);
    units.Get(worker)->home = armourer;
    houses.Get(armourer)->occupants = worker;
    const uint16_t site = GenSite(50, 20, 16);
    g_terrainEditor = &editor;
    // GenSite makes only the record and its image; the site ground on the map has to be marked
    // separately, or the later check for its removal would prove nothing.
    editor.MarkSite(kWell, 0, 50, kRow, 1);
    ASSERT_GT(CountAround(50, IsSiteGround), 0);
    // Without rubble beforehand, whatever is counted later must come from Destroy.
    ASSERT_EQ(CountAround(18, IsRubble), 0);
    host.trace.clear();

    houses.Destroy(armourer);
    EXPECT_GT(CountAround(18, IsRubble), 0) << "rubble left";
    EXPECT_EQ(+map->Tile(units.Get(worker)->x, units.Get(worker)->y)->unit, worker) << "put outside";
    EXPECT_FALSE(map->Tile(units.Get(worker)->x, units.Get(worker)->y)->IsHouseTile());
    EXPECT_EQ(+units.Get(worker)->action, kActionIdle);
    // The tile must not go on naming a house record that is no longer in use.
    EXPECT_EQ(+map->Tile(18, kRow)->house, Tile::kNone);

    host.trace.clear();
    houses.Destroy(site);
    EXPECT_EQ(CountAround(50, IsSiteGround), 0) << "the site ground is taken";
    EXPECT_EQ(CountAround(50, IsRubble), 0) << "a site leaves no rubble";
    // The image belongs to the site and has to go with it.
    EXPECT_EQ(houses.siteImageCount(), 0u);
}

TEST_F(GeneratedTown, SaveAndLoadWithTwoSitesUnderConstruction)
{
    const uint16_t a = GenSite(30, 24, 18);
    const uint16_t b = GenSite(50, 16, 30);
    // Different sizes, steps and values keep the two images apart, so swapped or cut off pixels
    // are noticed. Values wrap at 256: pixel 258 of the first image holds 2.
    for (size_t i = 0; i < houses.SiteImage(a)->Area(); i += 3) houses.SiteImage(a)->pixels[i] = uint8_t(i);
    for (size_t i = 0; i < houses.SiteImage(b)->Area(); i += 5) houses.SiteImage(b)->pixels[i] = uint8_t(i + 1);
    houses.Get(sawmill)->wares.outputStock[0] = 3;
    // Two ticks turn the sawmill's stock into transport jobs, so the job pool is not saved empty.
    houses.Tick();
    houses.Tick();
    StoreOf(store)->AddWares(4, 9);
    plans.Add(0, 20, 30, 1, 0);

    // The pools in the order the world saves them, and what comes after them.
    ByteWriter out;
    jobs.Save(out);
    stores.Save(out);
    plans.Save(out);
    houses.Save(out);
    // A marker behind the last pool: if a Load reads too few or too many bytes, this value does
    // not come out right.
    out.U32(0x5EEDF00D);
    const std::vector<uint8_t> bytes = out.Take();

    TransportJobPool jobs2;
    StorePool stores2;
    PlanPool plans2;
    HousePool houses2;
    // Loading goes into separate pools, which leaves the originals unchanged for the comparison
    // below.
    ASSERT_TRUE(jobs2.Init() && stores2.Init() && plans2.Init() && houses2.Init());
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(jobs2.Load(in));
    ASSERT_TRUE(stores2.Load(in));
    ASSERT_TRUE(plans2.Load(in));
    ASSERT_TRUE(houses2.Load(in));
    EXPECT_EQ(in.U32(), 0x5EEDF00Du);
    EXPECT_TRUE(in.AtEnd());

    // Comparing a second save checks all saved fields at once, without naming them. It can't show
    // a field that Save leaves out, so the images are also compared directly.
    ByteWriter again;
    jobs2.Save(again);
    stores2.Save(again);
    plans2.Save(again);
    houses2.Save(again);
    again.U32(0x5EEDF00D);
    EXPECT_EQ(again.bytes(), bytes) << "the loaded world saves the same bytes";
    ASSERT_NE(houses2.SiteImage(a), nullptr);
    ASSERT_NE(houses2.SiteImage(b), nullptr);
    EXPECT_EQ(houses2.SiteImage(b)->height, 30);
    EXPECT_EQ(std::memcmp(houses2.SiteImage(a)->pixels, houses.SiteImage(a)->pixels, houses.SiteImage(a)->Area()), 0);
    EXPECT_EQ(houses2.siteImageCount(), 2u);
}

}  // namespace
