// The walk action: following the route one tile per step, the ways round a unit in the way
// (waiting, stepping aside, swapping places, detours) and what a unit does on arrival.

#include "world/units/unit_pool.h"

#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

constexpr uint8_t kUnset = 255;
// Each flag lets its manoeuvre happen once per block. UpdateWalk clears them together when a new
// block begins, and UpdateBlocked does so when no new route is found.
constexpr uint8_t kFlagSideStep = 0x02;
constexpr uint8_t kFlagSwapped = 0x04;
constexpr uint8_t kFlagSwapAround = 0x08;
constexpr uint8_t kFlagDetour = 0x10;

bool FightsInMelee(const Unit& u)
{
    const int g = u.GroupTypeOf();
    return g == 0 || g == 1 || g == 3;
}

Route* RouteOf(const Unit& u)
{
    if (!g_routePool || u.WalkRoute() == kNoRoute) return nullptr;
    Route* r = g_routePool->Get(u.WalkRoute());
    return r && r->IsUsed() ? r : nullptr;
}

// State 1 is blocked, 2 the long detour after a swap, 3 the turn after a detour, 5 the turn after
// a side step; otherwise the unit walks normally. The wait field changes meaning with the state:
// ticks in 1, a direction in 2, 3 and 5.
uint8_t WalkState(const Unit& u) { return u.U8At(UnitField::kWalkState); }
uint8_t Flags(const Unit& u) { return u.U8At(UnitField::kWalkFlags); }
void AddFlag(Unit& u, uint8_t bit) { u.SetU8At(UnitField::kWalkFlags, uint8_t(Flags(u) | bit)); }

void Wait(Unit& u, uint8_t ticks)
{
    u.SetU8At(UnitField::kWalkState, 1);
    u.SetU8At(UnitField::kWalkWait, ticks);
}

// The carrier's delivery was handed over on the way: the walk ends.
bool DeliveredOnTheWay(Unit& u)
{
    if (u.type != UnitKind::kCarrier || !u.DeliveryStep()) return false;
    u.FreeRoute();
    u.SetIdle();
    return true;
}

}  // namespace

// Steps into d when the tile is walkable and empty, or when its idle unit makes way (then
// the walker steps next time); 1 when either happened.
int UnitPool::StepOrMakeWay(uint16_t id, uint8_t direction)
{
    Unit& u = *Get(id);
    const Tile* t = NeighbourTile(u.x, u.y, direction);
    if (!t || !t->IsWalkable()) return 0;
    if (t->unit == kNoUnit) {
        if (!StepToNeighbour(id, direction)) return 0;
        u.AdvanceStep();
        return 1;
    }
    const Unit* other = GetUsed(t->unit);
    return other && other->IsAvailable() && StepAside(t->unit) ? 1 : 0;
}

void UnitPool::UpdateWalk(uint16_t id)
{
    Unit& u = *Get(id);
    switch (WalkState(u)) {
    case 1: UpdateBlocked(id, u); return;
    case 2: UpdateLongDetour(id, u); return;
    case 3:
    case 5: UpdateDetourWait(id, u); return;
    default: break;
    }
    if (u.IsSoldier() && FightsInMelee(u)) {
        const uint16_t enemy = u.FindAdjacentEnemy();
        if (enemy != kNoUnit) {
            u.FreeRoute();
            if (u.StartFight(enemy)) return;
            u.SetIdle();
            return;
        }
    }
    if (u.food < 25) {
        // The thought is set only when none is showing, which keeps the 80 from being set anew
        // each tick.
        if (u.thought == kNoThought) u.SetTimedState(kThoughtHungryWalking, 80);
        if (u.food == 0) {
            if (u.owner == LocalPlayer()) CountResult(kOwnUnitsLost);
            u.Die();
            return;
        }
    }
    // This test has to precede the route check. OnArrival may need several ticks to turn the unit,
    // and with the route already freed the check below would end the walk as lost instead of
    // calling OnArrival again.
    if (u.x == u.U8At(UnitField::kWalkDestX) && u.y == u.U8At(UnitField::kWalkDestY)) {
        u.FreeRoute();
        OnArrival(id);
        return;
    }
    Route* route = RouteOf(u);
    if (!route) {
        u.SetIdleReleasingWork();
        return;
    }
    // Peeked, not taken: turning can last several ticks, and the same direction must still be
    // there on the next one.
    const uint8_t d = route->PeekDirection(1);
    if (d == kRouteEnd) {
        u.FreeRoute();
        if (!u.WalkTo(u.U8At(UnitField::kWalkDestX), u.U8At(UnitField::kWalkDestY), 1, 0)) u.SetIdleReleasingWork();
        return;
    }
    if (!u.TurnTowards(d)) return;
    if (DeliveredOnTheWay(u)) return;
    // Odd directions are the diagonals. A soldier's is tested against the tile as it is now, not
    // as it was when the route was laid.
    if (u.IsSoldier() && (d & 1)) {
        const Tile* here = TileAt(u.x, u.y);
        if (here && !DiagonalAllowed(*here, d)) {
            u.Reroute();
            return;
        }
    }
    // The direction is used up even when the step is refused: the waits below step in the
    // facing and the detours count from the tile after it.
    if (StepToNeighbour(id, route->PopDirection())) {
        u.AdvanceStep();
        return;
    }
    const Tile* ahead = NeighbourTile(u.x, u.y, u.facing);
    const Unit* b = ahead ? GetUsed(ahead->unit) : nullptr;
    // SwapPlaces refuses a unit that works outside, so a new route is tried at once; if there is
    // none, the ordinary wait below begins.
    if (b && b->action == kActionWorkOutside) {
        if (u.Reroute()) return;
    } else if (b && u.IsSoldier() && b->IsSoldier() && b->action == kActionAttackHouse) {
        uint8_t ax = u.x, ay = u.y;
        NeighbourTile(u.x, u.y, u.facing, &ax, &ay);
        if (ax == u.U8At(UnitField::kWalkDestX) && ay == u.U8At(UnitField::kWalkDestY)) {
            u.FreeRoute();
            u.SetIdleReleasingWork();
            return;
        }
        if (u.Reroute()) return;
    }
    u.SetU8At(UnitField::kWalkState, 1);
    // The wait is 5 to 8 ticks by column, for example 7 at x = 10, so blocked neighbours in a row
    // wait for different times.
    u.SetU8At(UnitField::kWalkWait, uint8_t(5 + u.x % 4));
    u.SetU8At(UnitField::kWalkFlags, 0);
    u.SetU8At(UnitField::kWalkAttempts, 0);
}

// Holds the walker in front of its next tile. While that tile is taken, each expired wait tries
// ResolveBlock; once it is free the pending step is made at once, even with ticks left.
void UnitPool::UpdateBlocked(uint16_t id, Unit& u)
{
    uint8_t ax = u.x, ay = u.y;
    const Tile* ahead = NeighbourTile(u.x, u.y, u.facing, &ax, &ay);
    if (ahead && ahead->unit != kNoUnit) {
        const uint8_t wait = u.U8At(UnitField::kWalkWait);
        if (wait > 0) {
            u.SetU8At(UnitField::kWalkWait, uint8_t(wait - 1));
            return;
        }
        if (ResolveBlock(id, ahead->unit)) return;
        // From the sixth failure on, SwapAround is tried too, and its failure adds 2 more.
        // Starting from 0 the count runs 1 to 6, then 8, 9, 11, 12, 14, 15, 17, so the ninth
        // failure in a row asks for a new route.
        uint8_t attempts = uint8_t(u.U8At(UnitField::kWalkAttempts) + 1);
        u.SetU8At(UnitField::kWalkAttempts, attempts);
        u.SetU8At(UnitField::kWalkWait, 5);
        if (attempts < 6) return;
        if (SwapAround(id)) return;
        attempts = uint8_t(attempts + 2);
        u.SetU8At(UnitField::kWalkAttempts, attempts);
        if (attempts < 16) return;
        u.SetU8At(UnitField::kWalkAttempts, 0);
        if (!u.Reroute()) {
            u.SetU8At(UnitField::kWalkWait, 10);
            u.SetU8At(UnitField::kWalkFlags, 0);
        }
        return;
    }
    if (ahead && ahead->IsWalkable()) {
        // The direction for this tile has already left the route, so the step uses the facing and
        // pops nothing more.
        u.SetU8At(UnitField::kWalkState, 0);
        if (StepToNeighbour(id, u.facing)) u.AdvanceStep();
        return;
    }
    // The map changed under the walker.
    if (u.phase == 6) {
        // Phase 6 turns for home instead of seeking another way; outside it, a carrier holding a
        // job gets no new route and falls through to the release below.
        if (u.GoHomeFree()) return;
    } else if (!(u.type == UnitKind::kCarrier && u.CarrierJob() != kNoJob)) {
        if (u.Reroute()) return;
    }
    u.FreeRoute();
    u.SetIdleReleasingWork();
}

// Second half of a detour (state 3) or side step (state 5): the wait field holds the direction
// still to go. Once the unit faces it, the state becomes 1 with 2 or 8 ticks, and UpdateBlocked
// makes the step.
void UnitPool::UpdateDetourWait(uint16_t id, Unit& u)
{
    if (u.IsSoldier() && FightsInMelee(u)) {
        const uint16_t enemy = u.FindAdjacentEnemy();
        if (enemy != kNoUnit) {
            u.FreeRoute();
            if (!u.StartFight(enemy)) u.SetIdle();
            return;
        }
    }
    const uint8_t wait = WalkState(u) == 3 ? 2 : 8;
    if (u.TurnTowards(u.U8At(UnitField::kWalkWait) & 7)) Wait(u, wait);
    (void)id;
}

// Tries, in order, moving an idle blocker, a side step, a swap and a detour, and stops at the
// first that works. A 0 makes UpdateBlocked count a failed attempt.
int UnitPool::ResolveBlock(uint16_t walker, uint16_t blocker)
{
    Unit& w = *Get(walker);
    Unit* b = GetUsed(blocker);
    if (!b) return 0;
    if (b->IsAvailable() && StepAside(blocker)) {
        Wait(w, 1);
        return 1;
    }
    const bool builderAtWork = b->type == UnitKind::kBuilder && b->action == kActionWorkOutside;
    if (!builderAtWork && SideStep(walker)) return 1;
    if (SwapPlaces(walker, w.facing)) {
        w.SetU8At(UnitField::kWalkState, 0);
        return 1;
    }
    const uint8_t bState = b->action == kActionWalk ? WalkState(*b) : 0;
    if (b->action == kActionWalk && (bState >= 3 || (bState == 2 && b->U8At(UnitField::kWalkSecondDir) == kUnset))) {
        w.SetU8At(UnitField::kWalkWait, 25);
        return 0;
    }
    Route* route = RouteOf(w);
    if (route) {
        // The detour also covers the route's next step, so that direction is dropped only once the
        // detour has succeeded.
        if (Detour(walker, route->PeekDirection(1))) {
            route->PopDirection();
            return 1;
        }
        return 0;
    }
    w.SetU8At(UnitField::kWalkWait, 25);
    return 0;
}

// Replaces a diagonal step with the two straight ones that lead to the same tile: facing 1 goes by
// 0 and leaves 2 for state 5, or the other way round. SwapPlaces advances the walker itself, so
// AdvanceStep is called only in the other branches.
int UnitPool::SideStep(uint16_t walker)
{
    Unit& w = *Get(walker);
    if (!(w.facing & 1) || (Flags(w) & kFlagSideStep)) return 0;
    const uint8_t sides[2] = {uint8_t((w.facing + 7) & 7), uint8_t((w.facing + 1) & 7)};
    for (int i = 0; i < 2; ++i) {
        const uint8_t side = sides[i];
        const uint8_t rest = sides[1 - i];
        const Tile* t = NeighbourTile(w.x, w.y, side);
        if (!t) continue;
        bool moved = false;
        if (t->IsWalkable() && t->unit == kNoUnit) {
            moved = StepToNeighbour(walker, side) != 0;
            if (moved) w.AdvanceStep();
        } else if (t->IsWalkable() && GetUsed(t->unit) && GetUsed(t->unit)->IsAvailable() && StepAside(t->unit)) {
            moved = StepToNeighbour(walker, side) != 0;
            if (moved) w.AdvanceStep();
        } else {
            moved = SwapPlaces(walker, side) != 0;
        }
        if (!moved) continue;
        w.SetU8At(UnitField::kWalkState, 5);
        w.SetU8At(UnitField::kWalkWait, rest);
        AddFlag(w, kFlagSideStep);
        return 1;
    }
    return 0;
}

// Exchanges two units on adjacent tiles in one tick. The other must have no step left to finish
// and be either an idle person or a walking one that wants the walker's tile: blocked or
// side-stepping with opposite facing, or about to step back that way in a long detour.
int UnitPool::SwapPlaces(uint16_t walker, uint8_t direction)
{
    Unit* wp = GetUsed(walker);
    if (!wp || (Flags(*wp) & kFlagSwapped)) return 0;
    Unit& w = *wp;
    direction &= 7;
    const uint8_t o = Direction::Opposite(direction);
    Tile* theirs = NeighbourTile(w.x, w.y, direction);
    Tile* mine = TileAt(w.x, w.y);
    if (!theirs || !mine || theirs->unit == walker) return 0;
    const uint16_t otherId = theirs->unit;
    Unit* bp = GetUsed(otherId);
    if (!bp || bp->stepLeft != 0) return 0;
    Unit& b = *bp;
    bool allowed = b.action == kActionIdle && b.IsPerson();
    if (b.action == kActionWalk && b.IsPerson()) {
        const uint8_t s = WalkState(b);
        allowed = ((s == 1 || s == 5) && b.facing == o) ||
                  (s == 2 && b.U8At(UnitField::kWalkWait) != kUnset &&
                   b.U8At(UnitField::kWalkAttempts) != kUnset && b.U8At(UnitField::kWalkSecondDir) == o);
    }
    // Both must be able to stand where the other stood.
    if (!allowed || !mine->IsWalkable() || !theirs->IsWalkable()) return 0;
    // Both tiles are emptied first, or each unit would find its goal still held by the other.
    // Nothing below puts the ids back, so every refusal has to come before this line.
    theirs->unit = kNoUnit;
    mine->unit = kNoUnit;
    StepToNeighbour(otherId, o);
    b.AdvanceStep();
    b.bob = 1;
    if (b.action == kActionWalk) {
        const uint8_t s = WalkState(b);
        // The exchange may have made the step the other unit was waiting for. A blocked unit walks
        // on; a side-stepping one does so only if this was its remaining direction.
        if (s == 1 || (s == 5 && b.facing == b.U8At(UnitField::kWalkWait))) {
            b.SetU8At(UnitField::kWalkState, 0);
        } else if (s == 2 && b.U8At(UnitField::kWalkWait) != kUnset) {
            if (b.U8At(UnitField::kWalkSecondDir) == kUnset && b.U8At(UnitField::kWalkAttempts) != kUnset) {
                b.SetU8At(UnitField::kWalkSecondDir, uint8_t((b.U8At(UnitField::kWalkAttempts) + 4) & 7));
            } else {
                // In a long detour the swap was the step back, so the side direction is marked as
                // done.
                b.SetU8At(UnitField::kWalkAttempts, kUnset);
            }
        }
    }
    StepToNeighbour(walker, direction);
    w.bob = 1;
    AddFlag(w, kFlagSwapped);
    w.AdvanceStep();
    return 1;
}

// Goes round the blocked tile. The goal is the tile after it, one step in the facing and one in
// direction, so two tiles away when both are 2. The walker moves to a neighbour of the goal, and
// state 3 leads to the step onto it.
int UnitPool::Detour(uint16_t walker, uint8_t direction)
{
    Unit& w = *Get(walker);
    if ((Flags(w) & kFlagDetour) || direction == kRouteEnd) return 0;
    uint8_t aheadX, aheadY, goalX, goalY;
    if (!NeighbourTile(w.x, w.y, w.facing, &aheadX, &aheadY)) return 0;
    if (!NeighbourTile(aheadX, aheadY, direction, &goalX, &goalY)) return 0;
    const Tile* here = TileAt(w.x, w.y);
    if (!here) return 0;
    int chosen = -1;
    for (uint8_t d = 0; d < 8; ++d) {
        uint8_t nx, ny;
        const Tile* t = NeighbourTile(w.x, w.y, d, &nx, &ny);
        if (!t || !t->IsWalkable() || !DiagonalAllowed(*here, d)) continue;
        if (!LocalCursor(nx, ny).IsNeighbour(goalX, goalY)) continue;
        if (t->unit != kNoUnit) {
            const Unit* other = GetUsed(t->unit);
            if (!other || !other->IsAvailable() || !StepAside(t->unit)) continue;
        }
        // A later fit replaces an earlier one, but the first with a road ends the search: if 1 and
        // 3 both fit, 3 is taken unless 1 has a road.
        chosen = d;
        if (t->HasRoad()) break;
    }
    if (chosen < 0 || !StepToNeighbour(walker, uint8_t(chosen))) return 0;
    w.AdvanceStep();
    w.SetU8At(UnitField::kWalkState, 3);
    w.SetU8At(UnitField::kWalkWait, LocalCursor(w.x, w.y).DirectionBetween(goalX, goalY));
    // The coming wait starts its count here rather than at 0: at x = 10 it starts at 2, so
    // SwapAround is reached after four failures instead of six.
    w.SetU8At(UnitField::kWalkAttempts, uint8_t(w.x % 4));
    w.SetU8At(UnitField::kWalkSecondDir, 0);
    AddFlag(w, kFlagDetour);
    return 1;
}

// Last resort before a new route: swaps with any neighbour that allows it, whatever the walk's
// direction. It cannot succeed once the walker has swapped in this block, as SwapPlaces then
// refuses.
int UnitPool::SwapAround(uint16_t walker)
{
    Unit& w = *Get(walker);
    if (Flags(w) & kFlagSwapAround) return 0;
    const uint8_t before = w.facing;
    for (uint8_t d = 0; d < 8; ++d) {
        if (!SwapPlaces(walker, d)) continue;
        w.SetU8At(UnitField::kWalkState, 2);
        // State 2 reads these as the side stepped to, the facing to restore and the way back.
        w.SetU8At(UnitField::kWalkAttempts, d);
        w.SetU8At(UnitField::kWalkWait, before);
        w.SetU8At(UnitField::kWalkSecondDir, Direction::Opposite(d));
        w.SetU8At(UnitField::kWalkDetourTicks, 0);
        AddFlag(w, kFlagSwapAround);
        return 1;
    }
    return 0;
}

// Runs state 2 from three direction fields, one leg at a time: step to the side, step back, then
// turn to the old facing. kUnset in a field tells which leg is due. Choosing a fresh side is
// tested last because it overwrites all three.
void UnitPool::UpdateLongDetour(uint16_t id, Unit& u)
{
    if (u.IsSoldier() && FightsInMelee(u)) {
        const uint16_t enemy = u.FindAdjacentEnemy();
        if (enemy != kNoUnit) {
            u.FreeRoute();
            if (!u.StartFight(enemy)) u.SetIdle();
            return;
        }
    }
    if (DeliveredOnTheWay(u)) return;
    const uint8_t ticks = u.U8At(UnitField::kWalkDetourTicks);
    // Stops at 255 instead of wrapping: a unit beside its destination keeps its count past 140,
    // and a wrap to 0 would restart the long wait.
    u.SetU8At(UnitField::kWalkDetourTicks, uint8_t(ticks < 255 ? ticks + 1 : 255));
    const uint8_t destX = u.U8At(UnitField::kWalkDestX), destY = u.U8At(UnitField::kWalkDestY);
    if (ticks + 1 > 140) {
        const MapCursor here = LocalCursor(u.x, u.y);
        if (here.IsNeighbour(destX, destY)) {
            const uint8_t d = here.DirectionBetween(destX, destY);
            if (u.TurnTowards(d)) u.SetFacing(d, 10);
            return;
        }
        u.SetU8At(UnitField::kWalkDetourTicks, 0);
        if (!u.Reroute() && !u.WalkTo(destX, destY, 0, 1)) u.SetIdleReleasingWork();
        return;
    }
    const uint8_t before = u.U8At(UnitField::kWalkWait);
    const uint8_t side = u.U8At(UnitField::kWalkAttempts);
    const uint8_t back = u.U8At(UnitField::kWalkSecondDir);
    if (side != kUnset && back != kUnset) {
        if (!u.TurnTowards(back & 7)) return;
        const Tile* t = NeighbourTile(u.x, u.y, back);
        if (!t) return;
        if (t->unit == kNoUnit) {
            u.SetU8At(UnitField::kWalkAttempts, kUnset);
            if (StepToNeighbour(id, back & 7)) u.AdvanceStep();
        } else if (const Unit* other = GetUsed(t->unit); other && other->IsAvailable() && StepAside(t->unit)) {
        } else if (SwapPlaces(id, back & 7)) {
            u.SetU8At(UnitField::kWalkAttempts, kUnset);
        }
        return;
    }
    if (side == kUnset && before != kUnset) {
        if (!u.TurnTowards(before & 7)) return;
        u.SetFacing(u.facing, 2);
        return;
    }
    if (back == kUnset && side != kUnset) {
        if (!u.TurnTowards(side & 7)) return;
        const Tile* t = NeighbourTile(u.x, u.y, side);
        if (t && t->IsWalkable() && t->unit == kNoUnit) {
            if (StepToNeighbour(id, side & 7)) u.AdvanceStep();
            u.SetU8At(UnitField::kWalkSecondDir, Direction::Opposite(side & 7));
            return;
        }
        if (t && t->unit != kNoUnit && GetUsed(t->unit) && GetUsed(t->unit)->IsAvailable() && StepAside(t->unit)) return;
        if (SwapPlaces(id, side & 7)) {
            u.SetU8At(UnitField::kWalkSecondDir, Direction::Opposite(side & 7));
            return;
        }
        // The side is taken, so the directions next to the facing are tried: facing 0 tries 7,
        // then 1. Whichever works becomes the new side, so that the way back matches it.
        for (uint8_t turn : {uint8_t(7), uint8_t(1)}) {
            const uint8_t d = uint8_t((u.facing + turn) & 7);
            uint8_t nx, ny;
            const Tile* n = NeighbourTile(u.x, u.y, d, &nx, &ny);
            if (!n || !g_terrainMap->InMap(nx, ny) || !n->IsWalkable()) continue;
            bool moved = false;
            if (n->unit == kNoUnit) {
                moved = StepToNeighbour(id, d) != 0;
                if (moved) u.AdvanceStep();
            } else if (GetUsed(n->unit) && GetUsed(n->unit)->IsAvailable() && StepAside(n->unit)) {
                moved = StepToNeighbour(id, d) != 0;
                if (moved) u.AdvanceStep();
            } else {
                moved = SwapPlaces(id, d) != 0;
            }
            if (!moved) continue;
            u.SetU8At(UnitField::kWalkAttempts, d);
            u.SetU8At(UnitField::kWalkSecondDir, Direction::Opposite(d));
            return;
        }
        return;
    }
    if (before == kUnset) {
        u.SetU8At(UnitField::kWalkAttempts, kUnset);
        u.SetU8At(UnitField::kWalkSecondDir, kUnset);
        u.SetU8At(UnitField::kWalkDetourTicks, 0);
        // This leg only chooses a side and keeps the facing to return to; the step follows on a
        // later tick. From facing 6 the order is 7, 0, 1 up to 5.
        u.SetU8At(UnitField::kWalkWait, u.facing);
        const Tile* here = TileAt(u.x, u.y);
        for (uint8_t k = 1; k <= 7 && here; ++k) {
            const uint8_t d = uint8_t((u.facing + k) & 7);
            if ((d & 1) && !DiagonalAllowed(*here, d)) continue;
            const Tile* n = NeighbourTile(u.x, u.y, d);
            if (!n) continue;
            if (n->IsWalkable() && n->unit == kNoUnit) {
                u.SetU8At(UnitField::kWalkAttempts, d);
                return;
            }
            if (n->unit != kNoUnit && GetUsed(n->unit) && GetUsed(n->unit)->IsAvailable() && StepAside(n->unit)) {
                u.SetU8At(UnitField::kWalkAttempts, d);
                return;
            }
        }
    }
}

// Runs on each tick the unit stands at its destination in the normal walking state, so a branch
// can return while the unit is still turning north. Phases 1 to 6 have fixed errands; otherwise a
// carrier's job decides, and a unit without one goes idle.
void UnitPool::OnArrival(uint16_t id)
{
    Unit& u = *Get(id);
    switch (u.phase) {
    case 1: {
        if (!u.TurnTowards(Direction::kNorth)) return;
        const uint16_t house = g_terrainMap ? g_terrainMap->HouseAt(u.x, uint8_t(u.y - 1)) : kNoHouse;
        if (g_housePool && g_housePool->GetUsed(house)) {
            EnterHouse(id, house);
        } else if (!u.GoHome()) {
            u.SetIdleReleasingWork();
        }
        return;
    }
    case 2:
        if (!g_housePool || !g_housePool->GetUsed(u.home)) {
            u.SetIdleReleasingWork();
        } else if (u.TurnTowards(Direction::kNorth)) {
            EnterHouse(id, u.home);
        }
        return;
    case 3:
        StartPlanWork(id);
        return;
    case 4:
    case 5:
        BuilderWork(id);
        return;
    case 6:
        if (g_housePool && g_housePool->GetUsed(u.home)) {
            StartOutsideWork(id);
        } else {
            u.SetIdleReleasingWork();
        }
        return;
    default:
        break;
    }
    const TransportJob* job = u.type == UnitKind::kCarrier && g_transportJobPool ? g_transportJobPool->GetUsed(u.CarrierJob()) : nullptr;
    if (!job) {
        u.SetIdleReleasingWork();
        return;
    }
    if (job->source != 0xFFFF && g_terrainMap && g_terrainMap->HouseAt(u.x, uint8_t(u.y - 1)) == job->source &&
        g_housePool && g_housePool->GetUsed(job->source)) {
        if (u.TurnTowards(Direction::kNorth)) EnterHouse(id, job->source);
        return;
    }
    switch (job->kind) {
    case JobKind::kGroundWare: {
        // Standing on the spot itself: the ware is put down there.
        const uint16_t jobId = u.CarrierJob();
        g_transportJobPool->Remove(jobId);
        ForgetGroundJob(jobId);
        u.SetIdle();
        return;
    }
    case JobKind::kFood:
        if (u.DeliveryStep() || u.StartDelivery()) {
            // Either call may have begun a new walk, which going idle would cancel.
            if (u.action != kActionWalk) u.SetIdle();
            return;
        }
        u.SetIdleReleasingWork();
        return;
    default: {
        const uint16_t destination = job->destination;
        if (!g_housePool || !g_housePool->GetUsed(destination)) {
            u.SetIdleReleasingWork();
        } else if (u.TurnTowards(Direction::kNorth)) {
            EnterHouse(id, destination);
        }
        return;
    }
    }
}

void UnitPool::ForgetGroundJob(uint16_t job)
{
    // Only builders in phase 4 are matched; an equal number in another unit's work target is left
    // alone. The slot at highestUsed is visited too, so the capacity test is what stops a pool
    // with no slots.
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(uint16_t(i));
        if (u && u->type == UnitKind::kBuilder && u->phase == 4 && u->U16At(UnitField::kWorkTarget) == job) {
            u->SetU16At(UnitField::kWorkTarget, kNoJob);
        }
    }
}
