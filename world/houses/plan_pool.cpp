/*
 * Keeps the building plans of the players in one pool and mirrors each as a mark in the map tiles
 * and in per-player counts. Add tests the place with CanPlace, takes a record, raises the counts
 * and sets the marks; Release undoes all of these, so records, counts and marks stay in step.
 * RemoveAt finds a plan by its tile and detaches the builder heading for it before the record is
 * released. The planned house type on a tile is written only for the local player, so it differs
 * between machines and must not decide shared commands.
 */
#include "world/houses/plan_pool.h"

#include "sys/byte_io.h"
#include "world/core/distance.h"
#include "world/session/game_session.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/map/map_search.h"
#include "world/units/route_pool.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"

PlanPool* g_planPool = nullptr;

namespace {

constexpr uint8_t kBuilder = 9;
constexpr uint8_t kBuilderGoingToPlan = 3;
constexpr uint8_t kNoPlannedHouse = 255;

bool PlanIsUsed(const uint8_t* record) { return reinterpret_cast<const Plan*>(record)->IsUsed(); }
// Freeing touches only the player byte and leaves the other fields stale, which is why Add writes
// every field of a record.
void ClearPlan(uint8_t* record) { reinterpret_cast<Plan*>(record)->player = kFreePlanPlayer; }

uint8_t LocalPlayer() { return g_session ? g_session->localPlayer() : 0; }

bool HasMap() { return g_terrainMap && g_terrainMap->Tiles(); }

// Returns null without a map or outside it, so footprint cells that hang over the edge can be
// skipped.
Tile* TileIn(uint8_t x, uint8_t y)
{
    if (!HasMap() || x >= g_terrainMap->Width() || y >= g_terrainMap->Height()) return nullptr;
    return g_terrainMap->Tile(x, y);
}

// A builder of the player at work on this very tile makes the tile unusable for a new plan.
bool WorkingBuilderOn(const Tile& t, uint8_t player)
{
    const Unit* u = g_unitPool ? g_unitPool->GetUsed(t.unit) : nullptr;
    return u && u->owner == player && u->type == kBuilder && u->action == kActionWorkOutside;
}

}  // namespace

bool PlanPool::Init(uint32_t capacity)
{
    // The counts must match the pool, which starts without plans.
    for (int p = 0; p < kPlayers; ++p) planCount[p] = housePlanCount[p] = 0;
    return pool_.Init(capacity, sizeof(Plan), PlanIsUsed, ClearPlan);
}

void PlanPool::FreeAll()
{
    pool_.Free();
    for (int p = 0; p < kPlayers; ++p) planCount[p] = housePlanCount[p] = 0;
}

Plan* PlanPool::Get(uint16_t id) { return PoolRecord<Plan>(pool_, id); }

Plan* PlanPool::GetUsed(uint16_t id)
{
    Plan* p = Get(id);
    return p && p->IsUsed() ? p : nullptr;
}

int PlanPool::CanErase(uint8_t player, uint8_t x, uint8_t y)
{
    Tile& t = *g_terrainMap->Tile(x, y);
    if (t.PlanKind(player) != 0) {
        // MarkHouseFootprint gives the cells of a house plan the value 255 and Add then writes the
        // type on the plan point, so the local player can erase a house plan only at that point.
        // For other players a plan mark on the tile is enough.
        if (t.PlanKind(player) == PlanKind::kHouse && player == LocalPlayer()) {
            return t.plannedHouse < kNoPlannedHouse;
        }
        return 1;
    }
    if (!t.IsHouseTile()) return 0;
    return g_housePool && g_housePool->IsOwnedBy(g_terrainMap->HouseAt(x, y), player);
}

// Returns 1 when the plan may go here. The erase and house cases return their own answer; roads
// and the other ground works go on to the builder test at the end.
int PlanPool::CanPlace(uint8_t player, uint8_t kind, uint8_t x, uint8_t y, uint8_t houseType)
{
    if (!HasMap() || player >= kPlayers || !g_terrainMap->InMap(x, y)) return 0;
    Tile& t = *g_terrainMap->Tile(x, y);
    // Each player has one bit in revealed; player 3 tests bit value 8.
    if (!(t.revealed & (1u << player))) return 0;
    if (kind > PlanKind::kLast) return 1;
    switch (kind) {
    case PlanKind::kErase:
        return CanErase(player, x, y);
    case PlanKind::kRoad:
        if (t.HasRoad() || !(t.passability & Passability::kBuildingNoRoad) || t.PlanKind(player)) return 0;
        break;
    case PlanKind::kHouse:
        return MapSearch::CanPlaceHouse(x, y, houseType, player, nullptr) ? 1 : 0;
    default:
        if (!(t.passability & Passability::kBuildingGround) || t.PlanKind(player) || t.OverlayKind()) return 0;
        break;
    }
    return WorkingBuilderOn(t, player) ? 0 : 1;
}

uint16_t PlanPool::Add(uint8_t player, uint8_t x, uint8_t y, uint8_t kind, uint8_t houseType)
{
    // The erase test reads the local player's own marks, so it must never decide a command
    // that every machine of a network game runs.
    if (kind == PlanKind::kErase || kind > PlanKind::kLast || player >= kPlayers) return kNoPlan;
    if (kind == PlanKind::kHouse && !HouseTypes::Get(houseType)) return kNoPlan;
    if (!CanPlace(player, kind, x, y, houseType)) return kNoPlan;
    const uint32_t slot = pool_.Alloc();
    // An id of 0xFFFF means no plan, so a slot that high can't be handed out.
    if (slot == ObjectPool::kNone || slot >= kNoPlan) return kNoPlan;
    Plan& p = *Get(uint16_t(slot));
    p.player = player;
    p.x = x;
    p.y = y;
    p.kind = kind;
    p.flags = 0;
    // Erase was refused above, so this keeps the given type for roads and houses and stores 0 for
    // later kinds.
    p.houseType = kind <= PlanKind::kHouse ? houseType : 0;
    ++planCount[player];
    if (kind == PlanKind::kHouse) {
        ++housePlanCount[player];
        MarkHouseFootprint(x, y, houseType, player, 1);
        // Must follow the marking, which sets plannedHouse to 255 on the house cells and would
        // overwrite the type.
        if (player == LocalPlayer()) g_terrainMap->Tile(x, y)->plannedHouse = houseType;
    } else {
        g_terrainMap->Tile(x, y)->SetPlanKind(player, kind);
    }
    return uint16_t(slot);
}

// Sets or clears the player's mark on each house cell of the footprint. Clearing leaves
// plannedHouse alone, as CanErase reads it only where a plan mark exists.
int PlanPool::MarkHouseFootprint(uint8_t x, uint8_t y, uint8_t houseType, uint8_t player, int set)
{
    const HouseType* t = HouseTypes::Get(houseType);
    if (!t || !HasMap()) return 1;
    // The plan point is the entrance, so subtracting the entrance offset gives the anchor. Plan
    // point (20, 30) with offset (1, 2) gives anchor (19, 28), and cell (0, 0) then lies on tile
    // (14, 23).
    const uint8_t ax = uint8_t(x - t->entranceX);
    const uint8_t ay = uint8_t(y - t->entranceY);
    const bool local = player == LocalPlayer();
    for (int cy = 0; cy < Footprint::kSize; ++cy) {
        for (int cx = 0; cx < Footprint::kSize; ++cx) {
            if (!(t->Cell(cx, cy) & Footprint::kHouse)) continue;
            // Coordinates left of or above the map wrap to large values, such as 2 - 5 to 253, and
            // the bounds test in TileIn drops them on maps smaller than that.
            Tile* tile = TileIn(uint8_t(ax - Footprint::kAnchor + cx), uint8_t(ay - Footprint::kAnchor + cy));
            if (!tile) continue;
            if (!set) {
                tile->ClearPlanKind(player);
                continue;
            }
            tile->SetPlanKind(player, PlanKind::kHouse);
            if (local) tile->plannedHouse = kNoPlannedHouse;
        }
    }
    return 1;
}

// Takes back the counts and marks of a plan and frees its record; an unused id changes nothing. It
// doesn't look for a builder, so call FreeBuilder first when one may be on the way.
uint16_t PlanPool::Release(uint16_t id)
{
    const Plan* found = GetUsed(id);
    if (!found) return kNoPlan;
    const Plan p = *found;
    // Masking to 0..7 keeps the index inside the count arrays.
    const uint8_t player = p.player & 7;
    if (planCount[player] > 0) --planCount[player];
    if (p.kind == PlanKind::kHouse) {
        if (housePlanCount[player] > 0) --housePlanCount[player];
        MarkHouseFootprint(p.x, p.y, p.houseType, player, 0);
    } else if (Tile* t = TileIn(p.x, p.y)) {
        t->ClearPlanKind(player);
    }
    pool_.Release(id);
    return kNoPlan;
}

// Makes the first builder found walking to this plan idle again and ends there. Builders in other
// phases are left as they are.
void PlanPool::FreeBuilder(uint8_t player, uint16_t id)
{
    if (!g_unitPool) return;
    const ObjectPool& units = g_unitPool->pool();
    for (uint32_t i = 0; i <= units.highestUsed() && i < units.capacity(); ++i) {
        Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (!u || u->type != kBuilder || u->owner != player || u->phase != kBuilderGoingToPlan) continue;
        if (u->U16At(UnitField::kWorkTarget) != id) continue;
        u->SetU16At(UnitField::kWorkTarget, 0xFFFF);
        if (u->action == kActionWalk) {
            // The route goes back to its pool before the field is cleared, since the unit holds
            // the id needed to free it.
            if (g_routePool) g_routePool->Free(u->WalkRoute());
            u->SetU16At(UnitField::kWalkRoute, kNoRoute);
        }
        u->SetIdle();
        return;
    }
}

// On a house tile nothing is removed here; the owner, if local, gets the demolish page instead.
void PlanPool::RemoveAt(uint8_t player, uint8_t x, uint8_t y)
{
    if (!HasMap() || player >= kPlayers || !g_terrainMap->InMap(x, y)) return;
    const Tile& t = *g_terrainMap->Tile(x, y);
    if (t.IsHouseTile()) {
        const uint16_t house = g_terrainMap->HouseAt(x, y);
        if (player == LocalPlayer() && g_housePool && g_housePool->IsOwnedBy(house, player)) {
            g_session->host().ShowDemolishPage(house);
        }
        return;
    }
    // Ends the scan once as many plans as the player owns have been seen, so a planCount that is
    // too low would hide plans in later slots.
    uint32_t left = planCount[player];
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity() && left > 0; ++i) {
        const Plan* p = GetUsed(uint16_t(i));
        if (!p || p->player != player) continue;
        --left;
        if (p->x != x || p->y != y) continue;
        // Runs while the id still belongs to this plan; once released, the slot could go to a new
        // plan while the builder still points at it.
        FreeBuilder(player, uint16_t(i));
        if (p->kind == PlanKind::kHouse) MarkHouseFootprint(p->x, p->y, p->houseType, player, 0);
        Release(uint16_t(i));
        return;
    }
}

// Returns the player's closest plan that isn't taken, or kNoPlan. Equal distances go to the lower
// slot.
uint16_t PlanPool::Nearest(uint8_t player, uint8_t x, uint8_t y)
{
    uint16_t best = kNoPlan;
    uint32_t bestDistance = 0xFFFFFFFF;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const Plan* p = GetUsed(uint16_t(i));
        if (!p || p->player != player || p->IsTaken()) continue;
        const uint32_t d = NearDistance(int(p->x) - int(x), int(p->y) - int(y));
        if (d < bestDistance) {
            bestDistance = d;
            best = uint16_t(i);
        }
    }
    return best;
}

// Load reads in this same order: plan counts, house plan counts, then the pool.
void PlanPool::Save(ByteWriter& out) const
{
    for (uint32_t c : planCount) out.U32(c);
    for (uint32_t c : housePlanCount) out.U32(c);
    pool_.Save(out);
}

bool PlanPool::Load(ByteReader& in)
{
    // Read into locals first, so a failed load leaves the member counts unchanged.
    uint32_t plans[kPlayers], houses[kPlayers];
    for (uint32_t& c : plans) c = in.U32();
    for (uint32_t& c : houses) c = in.U32();
    if (!in.ok() || !pool_.Load(in)) return false;
    pool_.SetFunctions(PlanIsUsed, ClearPlan);
    for (int p = 0; p < kPlayers; ++p) {
        planCount[p] = plans[p];
        housePlanCount[p] = houses[p];
    }
    return true;
}
