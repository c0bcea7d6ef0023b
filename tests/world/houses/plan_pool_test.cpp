/*
 * Checks how construction plans are placed, stored, searched, removed and saved, through a pool
 * that keeps three things in step: its own records, per-player counters and the marks on the map
 * tiles. CanPlace only answers whether a tile allows a kind, while Add makes the record and the
 * marks and may still refuse. RemoveAt goes by player and tile, Release by id, and both must take
 * back what Add wrote. The tests therefore look at tiles and counters after a call as well as at
 * its return value.
 */
#include "tests/world/houses/house_fixture.h"

#include "sys/byte_io.h"

#include <cstring>

namespace {

using namespace town;

class PlanTest : public HouseWorld {
protected:
    Tile& T(uint8_t x, uint8_t y) { return *map->Tile(x, y); }
    // The footprint tiles of a test house whose plan point is (x, y).
    std::vector<std::pair<uint8_t, uint8_t>> Footprint(uint8_t x, uint8_t y)
    {
        std::vector<std::pair<uint8_t, uint8_t>> out;
        // Three rows ending at the plan row, and one column to either side: (40, 30) gives x 39 to
        // 41 and y 28 to 30, nine tiles.
        for (int dy = -2; dy <= 0; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) out.emplace_back(uint8_t(x + dx), uint8_t(y + dy));
        }
        return out;
    }
};

TEST_F(PlanTest, PlacingTestRefusals)
{
    // The value has bit 1 set and bit 0 clear, so player 0 is refused here even for kind 7, which
    // passes on the open tile (40, 30).
    T(30, 30).revealed = 0x02;                        // unrevealed for player 0
    T(31, 30).SetRoadPiece(1, 0);                     // a road
    T(32, 30).SetPlanKind(0, 3);                      // a plan of the player
    T(33, 30).SetOverlayKind(Overlay::kField);        // an overlay
    T(34, 30).passability = Passability::kWalkable;   // neither kind of building ground
    T(35, 30).SetPlanKind(1, 3);                      // another player's plan
    // Only the player's own unit blocks, and only while it works outside: the idle one at (37, 30)
    // and player 1's worker at (38, 30) leave their tiles free.
    const uint16_t worker = units.Create(9, 0, 36, 30);
    units.Get(worker)->action = kActionWorkOutside;   // a builder at work
    const uint16_t idle = units.Create(9, 0, 37, 30);
    const uint16_t foreign = units.Create(9, 1, 38, 30);
    units.Get(foreign)->action = kActionWorkOutside;
    ASSERT_NE(idle, kNoUnit);
    struct Case {
        uint8_t x, y, kind;
        int expected;
    } cases[] = {
        {30, 30, 1, 0}, {30, 30, 3, 0}, {30, 30, 7, 0},
        {31, 30, 1, 0}, {31, 30, 3, 1},
        {32, 30, 1, 0}, {32, 30, 4, 0},
        {33, 30, 1, 1}, {33, 30, 5, 0},
        {34, 30, 1, 0}, {34, 30, 6, 0},
        {35, 30, 1, 1}, {35, 30, 3, 1},
        {36, 30, 1, 0}, {36, 30, 3, 0},
        {37, 30, 1, 1}, {38, 30, 3, 1},
        {40, 30, 7, 1}, {40, 30, 200, 1},
        {63, 30, 1, 0}, {62, 30, 1, 1},  // the last column is outside the usable map
    };
    for (const Case& c : cases) {
        EXPECT_EQ(plans.CanPlace(0, c.kind, c.x, c.y, 0), c.expected)
            << "kind " << +c.kind << " at " << +c.x << "," << +c.y;
    }
    EXPECT_EQ(plans.CanPlace(8, 1, 40, 30, 0), 0) << "no such player";
}

TEST_F(PlanTest, AddRefusesTheEraseKindAndKindsPastSix)
{
    // CanPlace accepts kind 7 on this tile, so the refusal comes from Add itself. The count and
    // the tile are read afterwards to show that none of the three refused calls left a record or a
    // mark.
    EXPECT_EQ(plans.CanPlace(0, 7, 40, 30, 0), 1);
    EXPECT_EQ(plans.Add(0, 40, 30, 7, 0), kNoPlan);
    EXPECT_EQ(plans.Add(0, 40, 30, 0, 0), kNoPlan);
    EXPECT_EQ(plans.Add(0, 40, 30, 2, HouseTypes::kTypes), kNoPlan);
    EXPECT_EQ(plans.pool().count(), 0u);
    EXPECT_EQ(+T(40, 30).planKinds, 0u);
}

TEST_F(PlanTest, TwoPlayersOnOneTileKeepTheirOwnKinds)
{
    const uint16_t mine = plans.Add(0, 40, 30, 1, 4);
    const uint16_t theirs = plans.Add(1, 40, 30, 3, 0);
    ASSERT_NE(mine, kNoPlan);
    ASSERT_NE(theirs, kNoPlan);
    EXPECT_EQ(plans.Add(0, 40, 30, 3, 0), kNoPlan) << "the player already has a plan there";
    EXPECT_EQ(+T(40, 30).PlanKind(0), 1);
    EXPECT_EQ(+T(40, 30).PlanKind(1), 3);
    EXPECT_EQ(+plans.Get(mine)->houseType, 4);
    EXPECT_EQ(+plans.Get(theirs)->houseType, 0);
    EXPECT_EQ(plans.planCount[0], 1u);
    EXPECT_EQ(plans.planCount[1], 1u);

    plans.RemoveAt(0, 40, 30);
    EXPECT_EQ(+T(40, 30).PlanKind(0), 0);
    EXPECT_EQ(+T(40, 30).PlanKind(1), 3);
    EXPECT_EQ(plans.GetUsed(mine), nullptr);
    EXPECT_EQ(plans.planCount[0], 0u);
    plans.RemoveAt(0, 40, 30);  // nothing left of player 0
    EXPECT_NE(plans.GetUsed(theirs), nullptr);
    plans.RemoveAt(0, 255, 30);  // outside the map: nothing
}

TEST_F(PlanTest, HousePlanFootprintIsSetAndClearedForOnePlayerOnly)
{
    // The plan points are one column apart, so the footprints share columns 40 and 41. A shared
    // tile must hold both players' kinds at once, or the later removal could not clear one and
    // keep the other.
    const uint16_t mine = plans.Add(0, 40, 30, 2, kProducer);
    const uint16_t theirs = plans.Add(1, 41, 30, 2, kProducer);
    ASSERT_NE(mine, kNoPlan);
    ASSERT_NE(theirs, kNoPlan);
    EXPECT_EQ(plans.housePlanCount[0], 1u);
    for (auto [x, y] : Footprint(40, 30)) {
        EXPECT_EQ(+T(x, y).PlanKind(0), 2);
        // Player 1's plan point (41, 30) is among these tiles and still reads 255, so a foreign
        // plan does not write its house type there.
        if (x != 40 || y != 30) {
            EXPECT_EQ(+T(x, y).plannedHouse, 255) << +x << "," << +y;
        }
    }
    EXPECT_EQ(+T(40, 30).plannedHouse, kProducer) << "the local player's plan point";
    EXPECT_EQ(plans.CanPlace(0, 0, 40, 30, 0), 1) << "the plan point can be erased";
    EXPECT_EQ(plans.CanPlace(0, 0, 40, 29, 0), 0) << "other footprint tiles cannot";
    EXPECT_EQ(plans.CanPlace(1, 0, 41, 29, 0), 1) << "another player's footprint counts whole";

    plans.RemoveAt(0, 40, 30);
    EXPECT_EQ(plans.housePlanCount[0], 0u);
    for (auto [x, y] : Footprint(40, 30)) EXPECT_EQ(+T(x, y).PlanKind(0), 0);
    for (auto [x, y] : Footprint(41, 30)) EXPECT_EQ(+T(x, y).PlanKind(1), 2);
    EXPECT_NE(plans.GetUsed(theirs), nullptr);
    plans.Release(theirs);
    for (auto [x, y] : Footprint(41, 30)) EXPECT_EQ(+T(x, y).PlanKind(1), 0);
    EXPECT_EQ(plans.housePlanCount[1], 0u);
    EXPECT_EQ(plans.Release(theirs), kNoPlan);
    EXPECT_EQ(plans.planCount[1], 0u) << "a second release changes no counter";
}

TEST_F(PlanTest, NearestSkipsTakenPlans)
{
    EXPECT_EQ(plans.Nearest(0, 10, 10), kNoPlan);
    // From (10, 10) the distances are 2, 10 and 2 for player 0, and player 1's plan at distance 1
    // must be passed over. Taking the plans one by one gives near, tie, far, then nothing.
    const uint16_t near = plans.Add(0, 12, 10, 1, 0);
    const uint16_t far = plans.Add(0, 20, 10, 1, 0);
    const uint16_t tie = plans.Add(0, 8, 10, 1, 0);
    plans.Add(1, 11, 10, 1, 0);
    EXPECT_EQ(plans.Nearest(0, 10, 10), near) << "equal distance: the lower id";
    plans.Get(near)->flags |= Plan::kTaken;
    EXPECT_EQ(plans.Nearest(0, 10, 10), tie);
    plans.Get(tie)->flags |= Plan::kTaken;
    EXPECT_EQ(plans.Nearest(0, 10, 10), far);
    plans.Get(far)->flags |= Plan::kTaken;
    EXPECT_EQ(plans.Nearest(0, 10, 10), kNoPlan);
}

TEST_F(PlanTest, AFullPoolLeavesNoMarks)
{
    ASSERT_TRUE(plans.Init(2));
    ASSERT_NE(plans.Add(0, 10, 10, 1, 0), kNoPlan);
    ASSERT_NE(plans.Add(0, 11, 10, 1, 0), kNoPlan);
    // CanPlace looks at the tile and not at free room, so with both records in use it still says
    // yes. Add then has to fail before it marks anything.
    EXPECT_EQ(plans.CanPlace(0, 1, 12, 10, 0), 1);
    EXPECT_EQ(plans.Add(0, 12, 10, 1, 0), kNoPlan);
    const uint8_t drawn = T(40, 30).plannedHouse;
    EXPECT_EQ(plans.Add(0, 40, 30, 2, kProducer), kNoPlan);
    EXPECT_EQ(+T(12, 10).planKinds, 0u);
    for (auto [x, y] : Footprint(40, 30)) {
        EXPECT_EQ(+T(x, y).planKinds, 0u);
        EXPECT_EQ(+T(x, y).plannedHouse, drawn);
    }
    EXPECT_EQ(plans.planCount[0], 2u);
    EXPECT_EQ(plans.housePlanCount[0], 0u);
}

TEST_F(PlanTest, EraseTestAndRemovalOnAHouse)
{
    const uint16_t mine = Place(kProducer, 20, 0);
    const uint16_t theirs = Place(kProducer, 30, 1);
    // Row 19 lies one above the house anchors at row 20, so the erase test goes by the house
    // standing on the tile and not by its anchor alone.
    EXPECT_EQ(plans.CanPlace(0, 0, 20, 19, 0), 1) << "an own house can be torn down";
    EXPECT_EQ(plans.CanPlace(0, 0, 30, 19, 0), 0);
    EXPECT_EQ(plans.CanPlace(0, 0, 45, 19, 0), 0) << "nothing there";
    host.trace.clear();
    plans.RemoveAt(0, 20, 19);
    EXPECT_TRUE(Traced("Host::ShowDemolishPage " + std::to_string(mine)));
    EXPECT_NE(houses.GetUsed(mine), nullptr) << "only the demolish command destroys it";
    host.trace.clear();
    plans.RemoveAt(1, 30, 19);
    EXPECT_TRUE(host.trace.empty()) << "not the local player";
    EXPECT_NE(theirs, kNoHouse);
}

TEST_F(PlanTest, RemovingAPlanFreesTheBuilderGoingToIt)
{
    const uint16_t plan = plans.Add(0, 40, 30, 1, 0);
    const uint16_t builder = units.Create(9, 0, 20, 30);
    Unit& b = *units.Get(builder);
    ASSERT_EQ(b.WalkTo(39, 30, 0, 0), 1);
    // Phase 3 with the plan's id as work target is the state of a builder on its way to a plan,
    // set by hand here. Removal has to clear that target, or the unit would go on holding the id
    // of a plan that no longer exists.
    b.phase = 3;
    b.SetU16At(UnitField::kWorkTarget, plan);
    ASSERT_EQ(routes.pool().count(), 1u);
    plans.RemoveAt(0, 40, 30);
    EXPECT_EQ(+b.action, kActionIdle);
    EXPECT_EQ(b.U16At(UnitField::kWorkTarget), 0xFFFF);
    EXPECT_EQ(routes.pool().count(), 0u) << "its route was freed";
}

TEST_F(PlanTest, SaveAndLoad)
{
    plans.Add(0, 40, 30, 1, 0);
    plans.Add(1, 41, 30, 4, 0);
    ByteWriter out;
    plans.Save(out);
    const std::vector<uint8_t> bytes = out.Take();
    // Every slot is written, used or not, so the size is the same for two plans as for a full
    // pool.
    EXPECT_EQ(bytes.size(), 64 + ObjectPool::kSavedHeaderSize + PlanPool::kCapacity * sizeof(Plan));
    PlanPool loaded;
    ASSERT_TRUE(loaded.Init());
    ByteReader in(bytes.data(), bytes.size());
    ASSERT_TRUE(loaded.Load(in));
    EXPECT_EQ(loaded.planCount[1], 1u);
    EXPECT_EQ(+loaded.GetUsed(1)->kind, 4);
    ByteReader cut(bytes.data(), 40);
    EXPECT_FALSE(loaded.Load(cut));
    EXPECT_EQ(loaded.planCount[1], 1u) << "a failed load keeps what was there";
}

}  // namespace
