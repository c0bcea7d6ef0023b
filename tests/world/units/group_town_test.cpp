// Groups among houses and with the interface's shape masks: attacks on houses and the volley.

#include "tests/world/units/town_fixture.h"

#include "world/units/group_pool.h"
#include "world/units/projectile_pool.h"

#include <functional>
#include <set>

namespace {

constexpr uint8_t kStreet = town::kRoadRow + 2;

// Adds to the town a missile pool published through g_projectilePool and two attack positions per
// house type, so that groups can storm houses and bowmen have somewhere to put their shots.
class GroupTown : public TownWorld {
protected:
    void SetUp() override
    {
        TownWorld::SetUp();
        g_projectilePool = &missiles;
        // Attack positions left and right of every house.
        for (uint8_t id = 0; id < HouseTypes::kTypes; ++id) {
            HouseType& t = *HouseTypes::Edit(id);
            // The house's own tile is row 5, column 5 of the footprint, so row 4 with columns 3
            // and 7 lies one tile up and two to either side. The bit is or-ed in to keep what the
            // footprint already holds.
            for (int cx : {3, 7}) t.footprint[4 * Footprint::kSize + cx] |= Footprint::kStandSpot;
        }
    }
    void TearDown() override
    {
        // Unpublished before the base takes the town down; the pool is a member and goes with the
        // fixture.
        g_projectilePool = nullptr;
        TownWorld::TearDown();
    }

    // Builds one group out of single persons: the first person's group takes in the others through
    // Join, and orders left over from that are cleared. tiles needs at least one entry, or first
    // stays kNoUnit.
    Group& MakeGroup(uint8_t type, uint8_t owner, const std::vector<std::pair<int, int>>& tiles)
    {
        uint16_t first = kNoUnit;
        for (auto [x, y] : tiles) {
            const uint16_t id = Person(type, uint8_t(x), uint8_t(y), owner);
            if (first == kNoUnit) {
                first = id;
                continue;
            }
            groups.Get(units.Get(first)->GroupId())->Join(*groups.Get(units.Get(id)->GroupId()));
        }
        Group& g = *groups.Get(units.Get(first)->GroupId());
        g.ClearOrders();
        return g;
    }

    // Ticks units, then groups, up to n times until done holds. A state already reached costs no
    // turn, and done is asked once more after the last. A broken invariant ends the wait with
    // false, so the caller's assertion fails too.
    bool Turns(int n, const std::function<bool()>& done)
    {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            units.Tick();
            groups.Tick();
            const std::string broken = invariants::Check();
            if (!broken.empty()) {
                ADD_FAILURE() << broken;
                return false;
            }
        }
        return done();
    }

    ProjectilePool missiles;
};

TEST_F(GroupTown, MeleeAttackAnEnemyHouseFromItsPositionsAndLeaveOwnHousesAlone)
{
    const uint16_t own = Place(town::kProducer, 16, 0);
    const uint16_t enemy = Place(town::kProducer, 30, 1);
    Group& g = MakeGroup(15, 0, {{28, kStreet}, {29, kStreet}});
    g.AttackPosition(16, town::kRow);
    groups.Tick();
    EXPECT_EQ(+g.runningOrder, kNoOrder) << "own house: nothing";
    (void)own;
    g_session->player(0).allied[1] = 1;
    g.AttackPosition(30, town::kRow);
    groups.Tick();
    EXPECT_EQ(+g.runningOrder, kNoOrder) << "an ally's house: nothing";
    g_session->player(0).allied[1] = 0;
    g.AttackPosition(30, town::kRow);
    ASSERT_TRUE(Turns(600, [&] {
        return units.Get(g.members[0])->action == kActionAttackHouse && units.Get(g.members[1])->action == kActionAttackHouse;
    }));
    EXPECT_EQ(+g.runningOrder, kOrderAttackHouse);
    // A set, so it does not matter which member took which side, while two units on one tile would
    // leave a single entry.
    std::set<std::pair<int, int>> stands;
    for (int k = 0; k < 2; ++k) {
        const Unit& u = *units.Get(g.members[k]);
        stands.insert({u.x, u.y});
        EXPECT_EQ(u.U16At(UnitField::kTargetHouse), enemy);
    }
    EXPECT_EQ(stands, (std::set<std::pair<int, int>>{{28, town::kRow - 1}, {32, town::kRow - 1}}));
    houses.Destroy(enemy);
    // No tick runs in between, so Destroy itself has to post the halt.
    EXPECT_EQ(+g.postedOrder, kOrderHalt) << "the destroyed house ends the attack";
}

// Bowmen 3..9 tiles from the entrance shoot; one that was walking gives its route back.
TEST_F(GroupTown, BowmenShootAHouseFromThreeToNineTiles)
{
    const uint16_t enemy = Place(town::kProducer, 30, 1);
    Group& g = MakeGroup(17, 0, {{30, kStreet + 4}, {31, kStreet + 4}, {30, kStreet + 20}});
    Unit& walker = *units.Get(g.members[1]);
    ASSERT_EQ(walker.WalkTo(40, kStreet + 4, 1, 0), 1);
    // The order is written straight into the group, so a single Update decides from the tiles the
    // bowmen stand on now, while the second still holds the route from WalkTo.
    g.runningOrder = kOrderAttackHouse;
    g.orderState = enemy;
    g.Update();
    EXPECT_EQ(+units.Get(g.members[0])->action, kActionAttackHouse);
    EXPECT_EQ(+walker.action, kActionAttackHouse);
    EXPECT_EQ(+units.Get(g.members[2])->action, kActionWalk) << "too far: it walks to the entrance";
    EXPECT_EQ(invariants::Check(), "") << "no route is left without its walker";
}

TEST_F(GroupTown, AnIdleBowmanShootsAnEnemyFiveTilesAheadButNotTwo)
{
    ASSERT_TRUE(host.LoadGuiSprites());
    for (int ahead : {5, 2}) {
        SCOPED_TRACE(std::to_string(ahead) + " tiles ahead");
        Group& g = MakeGroup(17, 0, {{20, kStreet + 6}});
        // Facing 2 is east, towards growing x, where the enemy is put.
        g.facing = 2;
        units.Get(g.leader)->facing = 2;
        g.orderState = 1;  // settled
        const uint16_t enemy = Person(1, uint8_t(20 + ahead), kStreet + 6, 1);
        g.Update();
        const Unit& bowman = *units.Get(g.leader);
        if (ahead == 5) {
            EXPECT_EQ(+bowman.action, kActionFight);
            EXPECT_EQ(bowman.U16At(UnitField::kOpponent), enemy);
            EXPECT_EQ(+g.postedOrder, kOrderBattle) << "which clears, so the formation is placed again";
            EXPECT_EQ(missiles.pool().count(), 0u) << "the trial missile was taken back";
        } else {
            EXPECT_EQ(+bowman.action, kActionIdle);
            EXPECT_EQ(+g.postedOrder, kNoOrder);
        }
        // Both go, so the second round finds tile 20 free and no earlier enemy in range.
        units.Remove(enemy);
        units.Remove(g.leader);
    }
}

}  // namespace
