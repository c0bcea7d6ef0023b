/*
 * Changes a unit's own record: its step, facing, thought and action, and starts its walks. The
 * action data is one block of bytes whose meaning depends on the action, so the action is set
 * first and ResetAction then fills the block for it. WalkTo is the one method here that reaches
 * outside the record, taking a route from the pool and storing its id in the unit.
 */
#include "world/units/unit.h"

#include "world/units/route_pool.h"
#include "world/map/terrain_map.h"

namespace {

// Walks search as far as a route can reach.
constexpr uint32_t kWalkLimit = 65533;

}  // namespace

void Unit::AdvanceStep()
{
    ++frame;
    // Compared before subtracting because the field is unsigned: 10 left at speed 32 gives 0
    // instead of wrapping.
    stepLeft = stepSpeed > stepLeft ? 0 : static_cast<uint16_t>(stepLeft - stepSpeed);
}

int Unit::TurnStep()
{
    const int w = wantedFacing;
    const int f = facing;
    // A wanted facing that is no direction (a damaged save) would turn for ever.
    if (w == f || w > 7) {
        wantedFacing = kNoFacing;
        return 1;
    }
    // The eight directions form a ring, so a gap of 7 is a single step across the seam, as from 7
    // to 0.
    const int gap = w > f ? w - f : f - w;
    if (gap == 1 || gap == 7) {
        facing = static_cast<uint8_t>(w);
        wantedFacing = kNoFacing;
        return 1;
    }
    bool forward;
    if (w > f) {
        // From 0 to 5 the way back is 3 steps against 5, so the unit turns to 7. A tie of 4 goes
        // up when the wanted number is larger, down otherwise.
        forward = !(f - w + 8 < w - f);  // |f - w + 8| < |f - w| turns back
    } else {
        forward = w - f + 8 < f - w;
    }
    facing = static_cast<uint8_t>((f + (forward ? 1 : 7)) & 7);
    return 0;
}

int Unit::TurnTowards(uint8_t direction)
{
    if (facing == direction) return 1;
    wantedFacing = direction;
    return TurnStep();
}

void Unit::SetFacing(uint8_t direction, uint8_t wait)
{
    SetU8At(UnitField::kWalkState, 1);
    SetU8At(UnitField::kWalkWait, wait);
    facing = direction;
}

void Unit::SetTimedState(uint8_t newThought, uint16_t ticks)
{
    thought = newThought;
    thoughtTimer = ticks;
}

void Unit::TickThought()
{
    // A timer of 40 takes 40 calls to reach 0; the 41st clears the thought.
    if (thoughtTimer == 0) {
        thought = kNoThought;
    } else {
        --thoughtTimer;
    }
}

void Unit::ResetAction()
{
    switch (action) {
    case kActionIdle:
        SetU16At(UnitField::kIdleCounter, 0);
        break;
    case kActionWalk:
        SetU8At(UnitField::kWalkDestX, 0);
        SetU8At(UnitField::kWalkDestY, 0);
        SetU16At(UnitField::kWalkRoute, 0xFFFF);
        SetU8At(UnitField::kWalkState, 0);
        break;
    case kActionInQueue:
        SetU16At(UnitField::kQueueNext, 0xFFFF);
        SetU16At(UnitField::kQueueHouse, 0xFFFF);
        break;
    case kActionInside:
        SetU16At(UnitField::kInsideHouse, 0xFFFF);
        SetU16At(UnitField::kInsideNext, 0xFFFF);
        SetU16At(UnitField::kInsideZero, 0);
        break;
    default:
        break;
    }
}

void Unit::ClearCarry()
{
    if (type == 0) {
        SetU8At(UnitField::kCarriedWare, 255);
        SetU16At(UnitField::kCarrierJob, 0xFFFF);
    } else if (type == 9) {
        SetU16At(UnitField::kWorkTarget, 0xFFFF);
    }
}

void Unit::SetIdle()
{
    home = 0xFFFF;
    action = kActionIdle;
    phase = 0;
    if (thought != kThoughtHungryWalking) thought = kNoThought;
    ResetAction();
    ClearCarry();
}

int Unit::WalkTo(uint8_t toX, uint8_t toY, uint32_t checkGoal, uint32_t preferRoads)
{
    if (!g_routePool || !g_terrainMap || !g_terrainMap->Tiles()) return 0;
    uint16_t routeId = g_routePool->New();
    Route* route = g_routePool->Get(routeId);
    // A full pool ends up here too, as New then returns kNoRoute.
    if (!route) return 0;
    const bool roadsBothEnds = g_terrainMap->InMap(x, y) && g_terrainMap->InMap(toX, toY) &&
                               g_terrainMap->Tile(x, y)->HasRoad() &&
                               g_terrainMap->Tile(toX, toY)->HasRoad();
    int found = 0;
    if (roadsBothEnds || preferRoads != 0) {
        found = route->Find(x, y, toX, toY, kRouteRoadsOnly, checkGoal, kWalkLimit);
    }
    if (!found) found = route->Find(x, y, toX, toY, kRouteAnyGround, checkGoal, kWalkLimit);
    if (!found) {
        g_routePool->Free(routeId);
        return 0;
    }
    // A failed search has left the old walk untouched. Its route must be released before
    // ResetAction overwrites the id.
    if (action == kActionWalk) g_routePool->Free(WalkRoute());
    action = kActionWalk;
    ResetAction();
    SetU8At(UnitField::kWalkDestX, toX);
    SetU8At(UnitField::kWalkDestY, toY);
    SetU16At(UnitField::kWalkRoute, routeId);
    return 1;
}
