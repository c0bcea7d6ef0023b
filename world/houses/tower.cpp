// The tower: it picks the first hostile unit around it and throws a stone at it for each
// round of its production.

#include "world/houses/unit_houses.h"

#include "world/map/map_search.h"
#include "world/map/shape_mask.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"

using namespace unit_helpers;

namespace {

constexpr uint16_t kMaxCandidates = 20;
constexpr uint8_t kStone = 13;
constexpr uint8_t kSoundThrow = 69;

TowerArea& AreaOf(House& h) { return *reinterpret_cast<TowerArea*>(h.typeArea); }

}  // namespace

int House::FindTarget()
{
    // The target field lies in the type area, bytes that other house kinds lay out differently, so
    // the kind is checked before AreaOf reads or writes there.
    if (type != HouseKind::kTower || !g_unitPool) return 0;
    uint16_t found[kMaxCandidates];
    const uint16_t n = MapSearch::UnitsInShape(x, y, ShapeMasks::kAround, found, kMaxCandidates, owner);
    for (uint16_t i = 0; i < n; ++i) {
        const Unit* u = g_unitPool->GetUsed(found[i]);
        if (u && u->IsHostileTo(owner)) {
            AreaOf(*this).target = found[i];
            return 1;
        }
    }
    // With no hostile unit in reach the previous target id stays in the type area.
    return 0;
}

int House::Shoot()
{
    if (type != HouseKind::kTower) return 0;
    // The stored id may be out of date by now, so the unit is looked up and its hostility tested
    // again before a stone is launched. The sound plays only after a successful launch.
    const Unit* target = g_unitPool ? g_unitPool->GetUsed(AreaOf(*this).target) : nullptr;
    if (!target || !target->IsHostileTo(owner) || !g_projectilePool) return 0;
    if (g_projectilePool->Launch(x, y, target->x, target->y, kStone, owner, 0) == ProjectilePool::kNone) return 0;
    PlaySoundAt(kSoundThrow, x, y);
    return 1;
}
