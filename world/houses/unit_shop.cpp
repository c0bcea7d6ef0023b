// The unit shop: soldiers of five types are sold for the shop's first input ware.

#include "world/houses/unit_houses.h"

#include "world/core/game_random.h"
#include "world/houses/house_types.h"
#include "world/players/player_stats.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"

using namespace unit_helpers;

namespace {

constexpr uint8_t kUnpriced = 100;
constexpr uint8_t kWildWarrior = 26;
constexpr uint8_t kChampion = 23;
constexpr uint8_t kFoodOnLeaving = 150;
constexpr uint8_t kSoundBought = 8;

// The price in the first input ware; kUnpriced for the types the shop does not sell.
uint8_t PriceOf(uint8_t unitType)
{
    switch (unitType) {
    case 24: return 1;
    case 14: return 2;
    case 25: return 2;
    case 27: return 3;
    case 26: return 5;
    default: return kUnpriced;
    }
}

}  // namespace

// Only the priced types are sold: any other would pass the test at 100 and pay nothing.
int House::CanBuy(uint8_t unitType) const
{
    const uint8_t price = PriceOf(unitType);
    return type == HouseKind::kUnitShop && IsFinished() && price != kUnpriced && wares.inputStock[0] >= price;
}

void House::BuyUnit(uint8_t unitType)
{
    if (!CanBuy(unitType) || !g_unitPool) return;
    uint8_t ex, ey;
    GetEntrance(&ex, &ey);
    const uint8_t py = ey > 0 ? uint8_t(ey - 1) : ey;
    const uint16_t unit = g_unitPool->Create(unitType, owner, ex, py);
    Unit* u = g_unitPool->GetUsed(unit);
    if (!u) return;
    wares.inputStock[0] = uint8_t(wares.inputStock[0] - PriceOf(unitType));
    if (unitType == kWildWarrior && g_gameRandom && g_gameRandom->Below(2) == 0) {
        // Both are melee soldiers: the group the unit was given fits either.
        u->type = kChampion;
        if (g_playerStats) {
            g_playerStats->UnitRemoved(owner, kWildWarrior);
            g_playerStats->UnitAdded(owner, kChampion);
        }
    }
    if (owner == LocalPlayer()) {
        CountResult(kSoldiersEquipped);
        if (g_session) g_session->host().PlaySound(kSoundBought);
    }
    u->home = 0xFFFF;
    u->food = kFoodOnLeaving;
    g_unitPool->QueueAtHouse(id, unit);
}
