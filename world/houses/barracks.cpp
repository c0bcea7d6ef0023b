// The barracks: weapons delivered to it are stocked, and a recruit inside is turned into a
// soldier in place when every weapon of the soldier's row is there.

#include "world/houses/unit_houses.h"

#include <cstring>

#include "world/houses/house_pool.h"
#include "world/players/player_stats.h"
#include "world/units/group_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

constexpr uint8_t N = 255;
constexpr uint8_t kFirstEquipped = 14;
constexpr uint8_t kLastEquipped = 23;
constexpr uint8_t kWeaponRows[kLastEquipped - kFirstEquipped + 1][4] = {
    {20, N, N, N},     {20, 18, 16, N},  {21, 19, 17, N},  {24, 18, N, N},   {25, 19, N, N},
    {22, 18, N, N},    {23, 19, N, N},   {20, 18, 16, 26}, {21, 19, 17, 26}, {21, 19, 17, 26},
};
constexpr uint8_t kFoodOnLeaving = 150;

// The first occupant that is a recruit; kNoUnit.
uint16_t FirstRecruit(const House& h)
{
    uint16_t at = h.occupants;
    for (uint32_t steps = 0; steps < UnitPool::kCapacity && at != kNoUnit; ++steps) {
        const Unit* u = g_unitPool->GetUsed(at);
        if (!u || u->action != kActionInside) return kNoUnit;
        if (u->type == UnitKind::kRecruit) return at;
        at = u->U16At(UnitField::kInsideNext);
    }
    return kNoUnit;
}

// A new group of its own, or a place in a group of its owner and kind; none leaves it without.
void PlaceInGroup(uint16_t id, Unit& u)
{
    u.SetU16At(UnitField::kGroupId, kNoGroup);
    if (!g_groupPool || g_groupPool->New(id) != kNoGroup) return;
    const ObjectPool& groups = g_groupPool->pool();
    for (uint32_t i = 0; i <= groups.highestUsed() && i < groups.capacity(); ++i) {
        Group* g = g_groupPool->GetUsed(uint16_t(i));
        if (g && g->owner == u.owner && g->groupType == u.GroupTypeOf() && g->AddMember(id)) return;
    }
}

}  // namespace

const uint8_t* Barracks::WeaponsOf(uint8_t soldierType)
{
    if (soldierType < kFirstEquipped || soldierType > kLastEquipped) return nullptr;
    return kWeaponRows[soldierType - kFirstEquipped];
}

void Barracks::AddWeapon(uint8_t ware)
{
    if (ware < kFirstWeapon || ware > kLastWeapon) return;
    const int i = ware - kFirstWeapon;
    if (area_.weapons[i] < kMaxWeaponStock) ++area_.weapons[i];
}

void Barracks::TakeWeapon(uint8_t ware)
{
    if (ware < kFirstWeapon || ware > kLastWeapon) return;
    const int i = ware - kFirstWeapon;
    if (area_.weapons[i] > 0) --area_.weapons[i];
}

void Barracks::RecruitEntered()
{
    if (area_.recruits < 0xFFFF) ++area_.recruits;
}

void Barracks::RecruitLeft()
{
    if (area_.recruits > 0) --area_.recruits;
}

int Barracks::CanEquip(uint8_t soldierType) const
{
    const uint8_t* row = WeaponsOf(soldierType);
    if (!row || area_.recruits == 0) return 0;
    for (int i = 0; i < 4; ++i) {
        if (row[i] != N && area_.weapons[row[i] - kFirstWeapon] == 0) return 0;
    }
    return 1;
}

int Barracks::Equip(uint8_t soldierType)
{
    if (!CanEquip(soldierType) || !g_unitPool) return 0;
    const uint16_t id = FirstRecruit(house_);
    Unit* u = g_unitPool->GetUsed(id);
    if (!u) return 0;
    const uint8_t* row = WeaponsOf(soldierType);
    for (int i = 0; i < 4; ++i) {
        if (row[i] != N) TakeWeapon(row[i]);
    }
    if (g_playerStats) {
        g_playerStats->UnitRemoved(u->owner, UnitKind::kRecruit);
        g_playerStats->UnitAdded(u->owner, soldierType);
    }
    RecruitLeft();
    if (house_.owner == LocalPlayer()) CountResult(kSoldiersEquipped);
    // The recruit becomes the soldier where it stands: it keeps its record, id and hit points.
    u->type = soldierType;
    u->phase = 0;
    u->animMode = 255;
    u->animExtra = 255;
    std::memset(u->kindData, 0, sizeof u->kindData);
    u->home = 0xFFFF;
    u->food = kFoodOnLeaving;
    PlaceInGroup(id, *u);
    g_unitPool->RemoveFromHouseQueue(house_.id, id);
    return 1;
}
