/*
 * Cross-checks the links between the global pools and the tile map: units and tiles, house chains,
 * routes, jobs, plans, ware counters and groups. Several links are followed from both ends,
 * because a walk from one end cannot see an entry that nothing points to. Check runs the five
 * parts in a fixed order and stops at the first message. The parts only read the world, and one
 * whose pools or map are not set up returns an empty string, so a smaller world can be checked
 * too.
 */
#pragma once
// What every tick must leave true of the running world's pools and map, checked after each
// tick of the unit, house and town tests. Returns the first broken rule, empty when all hold.

#include <map>
#include <set>
#include <string>
#include <utility>

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/map/terrain_map.h"
#include "world/units/group_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

namespace invariants {

inline std::string Say(const std::string& what, uint32_t id) { return what + " (" + std::to_string(id) + ")"; }

inline std::string TilesAndUnits()
{
    if (!g_unitPool || !g_terrainMap || !g_terrainMap->Tiles()) return "";
    TerrainMap& map = *g_terrainMap;
    const ObjectPool& pool = g_unitPool->pool();
    for (uint32_t i = 0; i < pool.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (!u) continue;
        if (i > pool.highestUsed()) return Say("unit past the highest used index", i);
        // The position has to be proved before it is used to look up the tile below.
        if (u->x >= map.Width() || u->y >= map.Height()) return Say("unit off the map", i);
        // People in a queue or inside a house keep a position but hold no tile; the second pass
        // makes sure that no tile names them.
        if (u->IsPerson() && (u->action == kActionInQueue || u->action == kActionInside)) continue;
        const uint16_t onTile = map.Tile(u->x, u->y)->unit;
        if (onTile == i) continue;
        const Unit* first = g_unitPool->GetUsed(onTile);
        // A tile names one unit, while several may stand on it. With units 4 and 9 on one tile
        // that names 4, unit 9 passes because 4 stands at the same place; a tile naming nobody or
        // a unit elsewhere is a break.
        if (!first || first->x != u->x || first->y != u->y) return Say("unit missing from its tile", i);
    }
    for (uint32_t t = 0; t < map.Width() * map.Height(); ++t) {
        const uint16_t onTile = map.TileAt(t)->unit;
        if (onTile == kNoUnit) continue;
        const Unit* u = g_unitPool->GetUsed(onTile);
        if (!u) return Say("tile names a free unit slot", t);
        // Finds a tile that was not cleared when its unit left, which the first pass cannot see.
        // On a map 64 wide, a unit at x 5, y 2 belongs to tile 2 x 64 + 5 = 133 and may be named
        // by no other.
        if (uint32_t(u->y) * map.Width() + u->x != t) return Say("tile names a unit standing elsewhere", t);
        if (u->IsPerson() && (u->action == kActionInQueue || u->action == kActionInside))
            return Say("tile names a unit inside a house", t);
    }
    return "";
}

// Each queued or inside unit is in exactly one chain, that of its house; no chain has a cycle.
inline std::string HouseChains()
{
    if (!g_unitPool || !g_housePool) return "";
    std::map<uint16_t, uint16_t> chainOf;  // unit -> house
    const ObjectPool& houses = g_housePool->pool();
    for (uint32_t h = 0; h < houses.capacity(); ++h) {
        const House* house = g_housePool->GetUsed(uint16_t(h));
        if (!house) continue;
        const std::pair<uint16_t, uint8_t> chains[2] = {{uint16_t(house->queue), kActionInQueue}, {uint16_t(house->occupants), kActionInside}};
        for (const auto& [head, action] : chains) {
            const size_t next = action == kActionInQueue ? UnitField::kQueueNext : UnitField::kInsideNext;
            const size_t field = action == kActionInQueue ? UnitField::kQueueHouse : UnitField::kInsideHouse;
            uint32_t steps = 0;
            for (uint16_t at = head; at != kNoUnit; ++steps) {
                if (steps > g_unitPool->pool().capacity()) return Say("cycle in a chain of house", h);
                const Unit* u = g_unitPool->GetUsed(at);
                if (!u || u->action != action) return Say("chain names a unit not in it, house", h);
                if (u->U16At(field) != h) return Say("chained unit names another house", at);
                // The map spans the chains of all houses, so a unit met a second time is refused,
                // whether it turns up in another chain or its own chain comes round to it.
                if (!chainOf.emplace(at, uint16_t(h)).second) return Say("unit in two chains", at);
                at = u->U16At(next);
            }
        }
    }
    const ObjectPool& pool = g_unitPool->pool();
    // The walk above starts from the houses and cannot see a unit that counts itself as queued but
    // was cut off from the chain, so this pass starts from the units.
    for (uint32_t i = 0; i < pool.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (u && u->IsPerson() && (u->action == kActionInQueue || u->action == kActionInside) && !chainOf.count(uint16_t(i)))
            return Say("queued or inside unit in no chain", i);
    }
    return "";
}

inline std::string RoutesJobsAndPlans()
{
    if (!g_unitPool) return "";
    const ObjectPool& pool = g_unitPool->pool();
    std::set<uint16_t> routes, jobs;
    std::map<uint16_t, int> plans;
    for (uint32_t i = 0; i < pool.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (!u || !u->IsPerson()) continue;
        if (u->action == kActionWalk && u->WalkRoute() != kNoRoute) {
            const Route* r = g_routePool ? g_routePool->Get(u->WalkRoute()) : nullptr;
            if (!r || !r->IsUsed()) return Say("walker names a free route", i);
            if (!routes.insert(u->WalkRoute()).second) return Say("two walkers share a route", i);
        }
        if (u->type == UnitKind::kCarrier && u->CarrierJob() != kNoJob && g_transportJobPool) {
            const TransportJob* j = g_transportJobPool->GetUsed(u->CarrierJob());
            if (!j) return Say("carrier holds a free job", i);
            if (j->owner != u->owner) return Say("carrier holds another player's job", i);
            if (j->kind == JobKind::kDemand) return Say("carrier holds a worker demand", i);
            if (!jobs.insert(u->CarrierJob()).second) return Say("two carriers hold one job", i);
        }
        if (u->type == UnitKind::kBuilder && u->phase == 3 && u->action == kActionWalk && g_planPool) {
            const uint16_t plan = u->U16At(UnitField::kWorkTarget);
            const Plan* p = g_planPool->GetUsed(plan);
            if (!p || !p->IsTaken()) return Say("builder walks to a plan that is not taken", i);
            ++plans[plan];
        }
    }
    // The set holds the distinct used routes that walkers name, so a larger pool count means a
    // route was not freed: four used routes with three walkers is one too many.
    if (g_routePool && routes.size() != g_routePool->pool().count()) return "a route has no walker";
    if (g_planPool) {
        for (uint32_t p = 0; p < g_planPool->pool().capacity(); ++p) {
            const Plan* plan = g_planPool->GetUsed(uint16_t(p));
            // Indexing the map gives 0 for a plan that no walking builder names, so a taken plan
            // fails with no builder as well as with two.
            if (plan && plan->IsTaken() && plans[uint16_t(p)] != 1) return Say("taken plan without exactly one builder", p);
        }
    }
    return "";
}

// The ordered and offered counts of a house equal the open jobs that name it.
inline std::string HouseCounts()
{
    if (!g_housePool || !g_transportJobPool) return "";
    std::map<std::pair<uint16_t, uint8_t>, int> ordered, offered;
    const ObjectPool& jobs = g_transportJobPool->pool();
    for (uint32_t i = 0; i < jobs.capacity(); ++i) {
        const TransportJob* j = g_transportJobPool->GetUsed(uint16_t(i));
        if (!j || j->kind == JobKind::kDemand) continue;
        // An order counts in whatever state its delivery is, an offer just while the job is open
        // or taken and has a source. With two deliveries of ware 2 from house 5 to house 7, one of
        // them past taken, house 7 has 2 ordered and house 5 has 1 offered.
        if (j->kind == JobKind::kDelivery) ++ordered[{uint16_t(j->destination), uint8_t(j->ware)}];
        if ((j->state == JobState::kOpen || j->state == JobState::kTaken) && j->source != 0xFFFF) ++offered[{uint16_t(j->source), uint8_t(j->ware)}];
    }
    const ObjectPool& houses = g_housePool->pool();
    for (uint32_t h = 0; h < houses.capacity(); ++h) {
        const House* house = g_housePool->GetUsed(uint16_t(h));
        const HouseType* t = house ? HouseTypes::Get(house->type) : nullptr;
        if (!t || house->type == HouseKind::kStorehouse || house->type == HouseKind::kBarracks) continue;
        if (house->IsSite()) {
            for (int m = 0; m < 2; ++m) {
                if (house->site.materialsOrdered[m] != ordered[{uint16_t(h), kMaterialWare[m]}])
                    return Say("site's ordered material differs from its deliveries", h);
            }
            continue;
        }
        for (int s = 0; s < 4; ++s) {
            // Slots without a ware are passed over, and so is a counter at 255, which is not held
            // to the jobs. A pair with no job reads as 0, so a counter left at 1 after its last
            // job fails.
            if (t->inputs[s] != HouseType::kNoWare && house->wares.inputOrdered[s] < 255 &&
                house->wares.inputOrdered[s] != ordered[{uint16_t(h), uint8_t(t->inputs[s])}])
                return Say("house's ordered count differs from its deliveries", h);
            if (t->outputs[s] != HouseType::kNoWare && house->wares.outputOffered[s] < 255 &&
                house->wares.outputOffered[s] != offered[{uint16_t(h), uint8_t(t->outputs[s])}])
                return Say("house's offered count differs from its open jobs", h);
        }
    }
    return "";
}

// Member lists are packed and name used soldiers of the owner that name the group back; a
// soldier names a used group that lists it, or none; each owner's count is its used groups.
inline std::string Groups()
{
    if (!g_groupPool || !g_unitPool) return "";
    uint32_t used[GroupPool::kPlayers] = {};
    const ObjectPool& pool = g_groupPool->pool();
    for (uint32_t i = 0; i < pool.capacity(); ++i) {
        const Group* g = g_groupPool->GetUsed(uint16_t(i));
        if (!g) continue;
        // Must come before the owner is used as an index into the counts.
        if (g->owner >= GroupPool::kPlayers) return Say("group with no player for owner", i);
        ++used[g->owner];
        for (int m = 0; m < kGroupMaxMembers; ++m) {
            // A slot is empty exactly from memberCount on. With a count of 3, slots 0 to 2 must
            // name units and the rest none; a hole at slot 1 or a name left in slot 3 fails.
            if ((g->members[m] == kNoUnit) != (m >= g->memberCount)) return Say("member list not packed, group", i);
            if (m >= g->memberCount) continue;
            const Unit* u = g_unitPool->GetUsed(g->members[m]);
            if (!u || !u->IsSoldier() || u->owner != g->owner || u->GroupId() != i)
                return Say("group lists a unit that is not its soldier", i);
        }
    }
    for (int p = 0; p < GroupPool::kPlayers; ++p) {
        if (used[p] != g_groupPool->groupCount[p]) return Say("group count differs from the used groups, player", p);
    }
    const ObjectPool& units = g_unitPool->pool();
    for (uint32_t i = 0; i < units.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (!u || !u->IsSoldier() || u->GroupId() == kNoGroup) continue;
        const Group* g = g_groupPool->GetUsed(u->GroupId());
        if (!g || !g->HasMember(uint16_t(i))) return Say("soldier names a group that does not list it", i);
    }
    return "";
}

inline std::string Check()
{
    for (auto check : {TilesAndUnits, HouseChains, RoutesJobsAndPlans, HouseCounts, Groups}) {
        std::string e = check();
        if (!e.empty()) return e;
    }
    return "";
}

}  // namespace invariants
