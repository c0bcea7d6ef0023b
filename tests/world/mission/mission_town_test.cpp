/*
 * Runs town commands of the mission script on the valley map and checks the houses, stores, roads,
 * fields, wares and revealed ground they produce. Positions are not hard-wired: a first run
 * reveals the map, FindSite looks for a place where the house fits, and a second run builds there.
 * Each run loads the map afresh, which clears what the previous one built but keeps a found site
 * usable. For the same reason, pointers into the pools must be fetched again after a run.
 */
#include "tests/world/mission/mission_world_fixture.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/store_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_map.h"
#include "world/players/player_stats.h"
#include "world/units/unit_pool.h"

#include <string>

namespace {

// Both players are enabled here, because some tests switch the current player to 1.
const std::string kValley = "!SET_MAX_PLAYER 2 !SET_HUMAN_PLAYER 0 !ENABLE_PLAYER 0 !ENABLE_PLAYER 1 "
                            "!SET_MAP data\\maps\\valley.map\r\n";

// The leading space lets the result follow a keyword or another number directly.
std::string At(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y); }

// Houses of the type, of any owner.
int CountHouses(uint8_t type)
{
    int n = 0;
    for (uint16_t i = 0; i < HousePool::kCapacity; ++i)
        if (const House* h = g_housePool->GetUsed(i); h && h->type == type) ++n;
    return n;
}

int CountUnits(uint8_t type, uint8_t owner)
{
    int n = 0;
    for (uint16_t i = 0; i < UnitPool::kCapacity; ++i)
        if (const Unit* u = g_unitPool->GetUsed(i); u && u->type == type && u->owner == owner) ++n;
    return n;
}

// Does no bounds check: the coordinates must lie on the map, since they are cut to eight bits and
// the result is dereferenced.
const Tile& TileAt(int x, int y) { return *g_terrainMap->Tile(uint8_t(x), uint8_t(y)); }

}  // namespace

class MissionTown : public MissionWorld {
protected:
    // The first anchor near (x, y) where a house of the type fits for the player, on the
    // revealed valley.
    bool FindSite(uint8_t type, int x, int y, int& outX, int& outY, uint8_t player = 0)
    {
        // The search widens square by square up to 29 tiles around the start. Each pass scans the
        // whole square again, but the inner tiles have already failed, so the first hit has the
        // smallest r. Without a hit, outX and outY stay untouched.
        const HouseType* t = HouseTypes::Get(type);
        for (int r = 0; r < 30; ++r)
            for (int dy = -r; dy <= r; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    const int ax = x + dx, ay = y + dy;
                    if (!g_terrainMap->InMap(ax, ay) || !g_terrainMap->InMap(ax + t->entranceX, ay + t->entranceY))
                        continue;
                    // CanPlaceHouse expects the entrance tile, whereas scripts name the anchor, so
                    // the type's entrance offset is added. Both points were checked against the
                    // map before the cast to eight bits.
                    if (MapSearch::CanPlaceHouse(uint8_t(ax + t->entranceX), uint8_t(ay + t->entranceY), type, player,
                                                 nullptr)) {
                        outX = ax;
                        outY = ay;
                        return true;
                    }
                }
        return false;
    }

    // A town for player 0: a storehouse at (sx, sy) on the revealed valley.
    void Town(const std::string& more = "")
    {
        // The site can only be found on revealed ground, hence this run before the one that
        // builds. A failed assertion returns from Town alone, not from the test that called it.
        ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255"));
        ASSERT_TRUE(FindSite(HouseKind::kStorehouse, 20, 20, sx, sy));
        ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_STOCK" + At(sx, sy) + more));
    }

    // Goes by pool order, so with several stores the one in the lowest slot wins; null if the
    // player has none.
    Store* FirstStore(uint8_t player)
    {
        for (uint16_t i = 0; i < StorePool::kCapacity; ++i)
            if (Store* s = g_storePool->GetUsed(i); s && s->owner == player) return s;
        return nullptr;
    }

    int sx = 0, sy = 0;
};

TEST_F(MissionTown, SetStockOnOpenGroundBuildsAFinishedStorehouseWithRoadsAndAStartPosition)
{
    Town();
    ASSERT_EQ(CountHouses(HouseKind::kStorehouse), 1);
    const House* h = g_housePool->GetUsed(g_missionLoader->lastHouse);
    ASSERT_NE(h, nullptr) << "the storehouse is the last house";
    EXPECT_EQ(h->x, sx);
    EXPECT_EQ(h->y, sy);
    EXPECT_TRUE(h->IsFinished());
    EXPECT_NE(h->GetStore(), nullptr);
    // The roads cover three tiles in the row below the anchor and the tile to its left.
    for (auto [x, y] : {std::pair{sx - 2, sy + 1}, {sx - 1, sy + 1}, {sx, sy + 1}, {sx - 1, sy}})
        EXPECT_TRUE(TileAt(x, y).HasRoad()) << x << "," << y;
    EXPECT_EQ(g_session->player(0).startX, sx);
    EXPECT_EQ(g_session->player(0).startY, sy);

    // A computer player keeps the start position its own keyword gives.
    ASSERT_TRUE(Run(kValley + "!SET_CURR_PLAYER 1 !SET_AI_PLAYER !SET_STOCK" + At(sx, sy)));
    // This script has no CLEAR_UP, yet the house is built: a computer player's storehouse does not
    // depend on revealed ground.
    EXPECT_EQ(CountHouses(HouseKind::kStorehouse), 1);
    EXPECT_EQ(g_session->player(1).startX, 0);
    EXPECT_EQ(g_session->player(1).startY, 0);
}

TEST_F(MissionTown, SetStockOnABlockedSiteLaysItsRoadsOnly)
{
    // Reveals the map for the search alone. The run after it leaves CLEAR_UP out, so the same site
    // fails only because it is hidden.
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255"));
    ASSERT_TRUE(FindSite(HouseKind::kStorehouse, 20, 20, sx, sy));
    // Unrevealed ground is no site.
    ASSERT_TRUE(Run(kValley + "!SET_STOCK" + At(sx, sy)));
    EXPECT_EQ(CountHouses(HouseKind::kStorehouse), 0);
    EXPECT_EQ(g_missionLoader->lastHouse, MissionLoader::kNone);
    EXPECT_EQ(FirstStore(0), nullptr);
    // The roads are laid whether or not the house could be built.
    for (auto [x, y] : {std::pair{sx - 2, sy + 1}, {sx - 1, sy + 1}, {sx, sy + 1}, {sx - 1, sy}})
        EXPECT_TRUE(TileAt(x, y).HasRoad()) << x << "," << y;
}

TEST_F(MissionTown, SetHouseStandsAtItsPlanPointAndDamageWearsItDown)
{
    Town();
    int x = 0, y = 0;
    ASSERT_TRUE(FindSite(9, sx + 6, sy, x, y));
    const HouseType* t = HouseTypes::Get(9);
    const uint16_t most = t->maxHitPoints;
    // Makes sure that a damage of 10 leaves the house standing.
    ASSERT_GT(most, 10);
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_HOUSE 9" + At(x, y) + " !SET_HOUSE_DAMAGE 0 !SET_HOUSE_DAMAGE 10"));
    const uint16_t id = g_missionLoader->lastHouse;
    const House* h = g_housePool->GetUsed(id);
    ASSERT_NE(h, nullptr);
    uint8_t px, py;
    h->PlanPoint(&px, &py);
    EXPECT_EQ(px, x + t->entranceX);
    EXPECT_EQ(py, y + t->entranceY);
    EXPECT_TRUE(h->IsFinished());
    EXPECT_EQ(uint16_t(h->hitPoints), most - 10) << "a damage of 0 does nothing";
    // The stage grows from 0 as hit points fall. With a maximum of 100, for example, 90 points
    // left give 8 - 90 * 8 / 100 = 8 - 7 = 1.
    EXPECT_EQ(h->damageStage, uint8_t(8 - (most - 10) * 8 / most));

    // The first damage exceeds the house's hit points and removes it, which also clears the last
    // house. The second must then not fall back on the storehouse built before it.
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_STOCK" + At(sx, sy) + " !SET_HOUSE 9" + At(x, y) +
                    " !SET_HOUSE_DAMAGE 60000 !SET_HOUSE_DAMAGE 5"));
    EXPECT_EQ(CountHouses(9), 0) << "destroyed";
    EXPECT_EQ(g_missionLoader->lastHouse, MissionLoader::kNone);
    ASSERT_EQ(CountHouses(HouseKind::kStorehouse), 1);
    const Store* s = FirstStore(0);
    ASSERT_NE(s, nullptr);
    const House* store = g_housePool->GetUsed(s->house);
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(uint16_t(store->hitPoints), uint16_t(HouseTypes::Get(HouseKind::kStorehouse)->maxHitPoints))
        << "the second damage finds no last house";
    ASSERT_TRUE(Run(kValley + "!SET_HOUSE 29 10 10 !SET_HOUSE -1 10 10"));
    // Slot 0 would be taken by the first house made in the fresh world, so an empty slot shows
    // that both types were refused.
    EXPECT_EQ(g_housePool->GetUsed(0), nullptr) << "house types past the table";
}

TEST_F(MissionTown, FieldsAndWineFieldsLieOnTheirTiles)
{
    Town();
    const int fx = sx + 5, fy = sy + 5, wx = sx + 6, wy = sy + 5;
    // The second half of the script names tiles off the map; the run has to get past them without
    // failing.
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_FIELD" + At(fx, fy) + " !SET_WINEFIELD" + At(wx, wy) +
                    " !SET_FIELD -1 5 !SET_WINEFIELD 5 900 !SET_STREET 300 2"));
    EXPECT_EQ(TileAt(fx, fy).OverlayKind(), 1);
    EXPECT_EQ(TileAt(fx, fy).overlayOwner, 0);
    const Tile& w = TileAt(wx, wy);
    EXPECT_EQ(w.OverlayKind(), 2);
    EXPECT_EQ(w.Sheet(), 0);
    // Planting vines also replaces the ground picture. Only the low six bits of the terrain value
    // are compared here.
    EXPECT_EQ(w.terrain & 0x3F, 55);
    EXPECT_EQ(w.Variant(), 0);
}

TEST_F(MissionTown, UnitsByTheStoreAndWaresIntoTheRightStores)
{
    Town(" !SET_UNIT_BY_STOCK 9 !SET_UNIT_BY_STOCK 41 !ADD_WARE 2 30 !ADD_WARE_TO_SECOND 2 50"
         " !ADD_WARE 28 5 !ADD_WARE 3 -4 !ADD_WARE 3 0");
    EXPECT_EQ(CountUnits(9, 0), 1);
    const Store* s = FirstStore(0);
    ASSERT_NE(s, nullptr);
    // The result is 30 and not 80, so the 50 for the second store did not fall into the first.
    EXPECT_EQ(s->Stock(2), 30) << "a second store the player does not have gets nothing";
    // Negative and zero amounts add nothing.
    EXPECT_EQ(s->Stock(3), 0);

    // Player 1 gets a store too; ADD_WARE_TO_ALL fills the first store of every present player.
    int x1 = 0, y1 = 0;
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_STOCK" + At(sx, sy) + " !SET_CURR_PLAYER 1 !CLEAR_UP 255"));
    // Searched for player 1 while the store of player 0 already stands, so the two sites cannot
    // collide.
    ASSERT_TRUE(FindSite(HouseKind::kStorehouse, sx + 12, sy + 8, x1, y1, 1));
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_STOCK" + At(sx, sy) + " !SET_CURR_PLAYER 1 !CLEAR_UP 255 !SET_STOCK" +
                    At(x1, y1) + " !ADD_WARE_TO_ALL 9 7"));
    ASSERT_NE(FirstStore(1), nullptr);
    EXPECT_EQ(FirstStore(0)->Stock(9), 7);
    EXPECT_EQ(FirstStore(1)->Stock(9), 7);
}

TEST_F(MissionTown, WeaponsGoIntoTheFirstFinishedBarracksWrappingAtEightBits)
{
    Town();
    int bx = 0, by = 0;
    ASSERT_TRUE(FindSite(HouseKind::kBarracks, sx + 7, sy, bx, by));
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_STOCK" + At(sx, sy) + " !SET_HOUSE 21" + At(bx, by) +
                    " !ADD_WEAPON 15 9 !ADD_WEAPON 21 250 !ADD_WEAPON 21 10 !ADD_WEAPON 27 3"));
    const House* b = g_housePool->GetUsed(g_missionLoader->lastHouse);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->type, HouseKind::kBarracks);
    // 250 + 10 = 260 wraps to 260 - 256 = 4 in eight bits. Wares 15 and 27 must not show up under
    // any weapon.
    for (uint8_t w = kFirstWeapon; w <= kLastWeapon; ++w)
        EXPECT_EQ(b->WeaponStock(w), w == 21 ? 4 : 0) << int(w);
}

TEST_F(MissionTown, ClearUpRevealsACircleOrTheWholeMap)
{
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 30 20 4 !CLEAR_UP 300 20 4 !SET_CURR_PLAYER 1 !CLEAR_UP 255"));
    // The revealed field holds one bit per player, so the shift picks out the bit of player p.
    auto revealed = [](int x, int y, uint8_t p) { return (TileAt(x, y).revealed >> p) & 1; };
    EXPECT_EQ(revealed(30, 20, 0), 1);
    // The tile lies five rows above the centre of a circle with radius 4.
    EXPECT_EQ(revealed(30, 15, 0), 0) << "outside the radius";
    EXPECT_EQ(revealed(2, 2, 0), 0);
    for (auto [x, y] : {std::pair{0, 0}, {30, 20}, {62, 46}}) EXPECT_EQ(revealed(x, y, 1), 1);
}

TEST_F(MissionTown, CenterScreenMovesTheViewOnlyForTheLocalPlayer)
{
    // Drops the host calls from setup, which could include view moves.
    host.trace.clear();
    ASSERT_TRUE(Run(kValley + "!CENTER_SCREEN 30 20 !SET_CURR_PLAYER 1 !CENTER_SCREEN 5 5"));
    // The view is given by its corner, not its centre: (30, 20) becomes 30 - 10 = 20 and 20 - 7 =
    // 13. The request for player 1 leaves no line, as he is not the local player.
    EXPECT_EQ(host.Lines("Minimap::Move"), std::vector<std::string>{"Minimap::Move 20,13"});
}
