// Operations on one unit that reach other records: errands, the carrier's hand-overs,
// hostility and fights, dying, and the pool's steps aside and through doors.

#include "world/units/unit.h"

#include "world/core/game_random.h"
#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/players/ware_tally.h"
#include "world/units/group_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

constexpr uint32_t kWalkLimit = 65533;
constexpr uint8_t kSpeechDeath = 10;
constexpr uint8_t kDeathAnimation = 3;

// A missing pool and a free slot both give null, so callers need a single test. UsedJob below
// works the same way.
House* UsedHouse(uint16_t id) { return g_housePool ? g_housePool->GetUsed(id) : nullptr; }
TransportJob* UsedJob(uint16_t id) { return g_transportJobPool ? g_transportJobPool->GetUsed(id) : nullptr; }

}  // namespace

// Works out the id from the record's address: a unit three records past the start of the pool has
// id 3. A unit that lies outside the pool's memory gives kNoUnit.
uint16_t UnitPool::IdOf(const Unit& u) const
{
    const uint8_t* base = pool_.data();
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&u);
    if (!base || at < base) return kNoUnit;
    const size_t index = size_t(at - base) / sizeof(Unit);
    return index < pool_.capacity() ? uint16_t(index) : kNoUnit;
}

// ---- record operations ---------------------------------------------------------------------

void Unit::FreeRoute()
{
    // The route field holds a route only while walking; under another action the same bytes may
    // mean something else, and freeing them would release a stranger's route.
    if (action != kActionWalk) return;
    if (g_routePool) g_routePool->Free(WalkRoute());
    // With the field emptied, a second call cannot free a route that has since been given to
    // another unit.
    SetU16At(UnitField::kWalkRoute, kNoRoute);
}

void Unit::SetIdleReleasingWork()
{
    // The carrier's job goes back to the pool so that someone else can take it, rather than being
    // lost with this unit's errand.
    if (type == UnitKind::kCarrier && CarrierJob() != kNoJob) {
        if (g_transportJobPool) g_transportJobPool->Reopen(CarrierJob());
    }
    if (type == UnitKind::kBuilder && phase == 3) {
        Plan* plan = g_planPool ? g_planPool->GetUsed(U16At(UnitField::kWorkTarget)) : nullptr;
        // Only the claim bit is cleared. The plan itself stays and can be taken by another
        // builder.
        if (plan) plan->flags &= uint8_t(~Plan::kTaken);
    }
    // SetIdle must come last: the builder test above reads the phase, and FreeRoute reads the
    // action.
    FreeRoute();
    SetIdle();
}

void Unit::ResetHitPoints()
{
    const UnitType* t = UnitTypes::Get(type);
    // An unknown type ends with 0 hit points.
    hitPoints = t ? t->hitPoints : 0;
}

void Unit::Feed()
{
    food = 250;
    // The mark for ordered food is cleared along with the hunger, as the order has now been met.
    if (IsSoldier()) SetU32At(UnitField::kFoodOrdered, 0);
    thought = kNoThought;
}

void Unit::DropJob()
{
    // The job is looked up through the work target, so it must be removed before that field is
    // overwritten.
    if (g_transportJobPool) g_transportJobPool->Remove(U16At(UnitField::kWorkTarget));
    SetU16At(UnitField::kWorkTarget, kNoJob);
}

// Heads for the house's entrance tile. It differs from WalkToHouseFree only in the last argument
// of WalkTo, 1 here and 0 there.
int Unit::WalkToHouse(uint16_t house)
{
    const House* h = UsedHouse(house);
    if (!h) return 0;
    uint8_t ex, ey;
    h->GetEntrance(&ex, &ey);
    return WalkTo(ex, ey, 1, 1);
}

int Unit::WalkToHouseFree(uint16_t house)
{
    const House* h = UsedHouse(house);
    if (!h) return 0;
    uint8_t ex, ey;
    h->GetEntrance(&ex, &ey);
    return WalkTo(ex, ey, 1, 0);
}

// Looks for a new way to the same destination around units in the way. The new route is built
// beside the old one, and the old one is freed only after success, so a failed search leaves the
// current walk as it was.
int Unit::Reroute()
{
    if (!g_routePool || !HaveMap()) return 0;
    const uint16_t routeId = g_routePool->New();
    Route* route = g_routePool->Get(routeId);
    if (!route) return 0;
    const uint8_t toX = U8At(UnitField::kWalkDestX);
    const uint8_t toY = U8At(UnitField::kWalkDestY);
    // Roads are tried first; open ground is searched only when no road leads there.
    if (route->Find(x, y, toX, toY, kRouteRoadsNoUnits, 1, kWalkLimit) ||
        route->Find(x, y, toX, toY, kRouteGroundNoUnits, 1, kWalkLimit)) {
        FreeRoute();
        SetU8At(UnitField::kWalkState, 0);
        SetU16At(UnitField::kWalkRoute, routeId);
        return 1;
    }
    // The unused route must go back to the pool, or each failed attempt would use up one of its
    // slots.
    g_routePool->Free(routeId);
    // Soldiers make do with a walkable tile near the destination. Other units need the exact tile
    // and report failure.
    if (!IsSoldier()) return 0;
    uint8_t nearX = toX;
    uint8_t nearY = toY;
    if (!FindWalkableNear(nearX, nearY)) return 0;
    return WalkTo(nearX, nearY, 0, 0);
}

int Unit::FindWalkableNear(uint8_t& outX, uint8_t& outY) const
{
    // The spot passed in is the centre and is not tested itself. Rings with sides of 2 to 10 tiles
    // are walked, so the result is at most five tiles away; on failure both values stay unchanged.
    // A unit standing on the tile does not rule it out.
    if (!HaveMap()) return 0;
    MapCursor c = LocalCursor(outX, outY);
    static constexpr uint8_t kSides[4] = {0, 2, 4, 6};
    for (int size = 2; size <= 10; size += 2) {
        c.Step(5);
        for (uint8_t d : kSides) {
            for (int i = 0; i < size; ++i) {
                c.Step(d);
                if (g_terrainMap->Tile(c.x, c.y)->IsWalkable()) {
                    outX = c.x;
                    outY = c.y;
                    return 1;
                }
            }
        }
    }
    return 0;
}

int Unit::GoEat()
{
    const uint16_t inn = g_housePool ? g_housePool->NearestInn(x, y, owner) : kNoHouse;
    if (inn == kNoHouse || !WalkToHouse(inn)) return 0;
    // Phase 1 marks the trip to the inn. GoInside, AbortWalkToHouse and AbortDeliveriesTo
    // recognise the guest by it.
    phase = 1;
    SetTimedState(kThoughtHungry, 250);
    return 1;
}

// Returns 0 when the unit has no home any more, and then home is 0xFFFF. Callers usually make the
// unit idle in that case.
int Unit::GoHome()
{
    if (!UsedHouse(home)) {
        home = 0xFFFF;
        return 0;
    }
    if (WalkToHouse(home)) {
        SetTimedState(kThoughtGoingHome, 200);
        return 1;
    }
    // The unit cannot reach its house, so the house asks for another of the same type. The demand
    // needs the house id and therefore comes before home is cleared.
    if (g_transportJobPool) g_transportJobPool->AddDemand(home, type);
    home = 0xFFFF;
    return 0;
}

// Same rules as GoHome, including the loss of the home on failure, but the way is sought with
// WalkToHouseFree.
int Unit::GoHomeFree()
{
    if (!UsedHouse(home)) {
        home = 0xFFFF;
        return 0;
    }
    if (WalkToHouseFree(home)) {
        SetTimedState(kThoughtGoingHome, 200);
        return 1;
    }
    if (g_transportJobPool) g_transportJobPool->AddDemand(home, type);
    home = 0xFFFF;
    return 0;
}

// ---- carriers ------------------------------------------------------------------------------

void Unit::TakeWareFromHouse(uint16_t house)
{
    if (type != UnitKind::kCarrier) return;
    TransportJob* job = UsedJob(CarrierJob());
    House* h = UsedHouse(house);
    if (!job || job->kind == JobKind::kDemand || !h) return;
    // The id is kept because the carrier's own field may be cleared below while the job is still
    // needed.
    const uint16_t jobId = CarrierJob();
    // One method serves both ends of a delivery. At the source the ware is picked up and the
    // source set to 0xFFFF; at another house the carrier counts as having arrived.
    if (house == job->source) {
        if (h->TakeOutput(job->ware)) {
            h->OutputUnoffered(job->ware);
            SetU8At(UnitField::kCarriedWare, job->ware);
            job->source = 0xFFFF;
            job->state = 0;
        } else {
            // The promised ware is not there, so the job ends and the carrier is left without one.
            g_transportJobPool->Remove(jobId);
            SetU16At(UnitField::kCarrierJob, kNoJob);
        }
        return;
    }
    // The tally counts a ware only if the house accepted it. The carrier's hands are emptied and
    // the job removed either way.
    if (h->AddWare(job->ware) && g_wareTally) g_wareTally->Delivered(owner, job->ware);
    SetU8At(UnitField::kCarriedWare, 255);
    g_transportJobPool->Remove(jobId);
    SetU16At(UnitField::kCarrierJob, kNoJob);
}

// Sends the carrier on its way with the ware it holds. Returns 1 when it is walking or has
// finished on the spot, and 0 when the caller has to find something else for it.
int Unit::StartDelivery()
{
    TransportJob* job = UsedJob(CarrierJob());
    if (!job) return 0;
    job->state = 0;
    switch (job->kind) {
    case JobKind::kDelivery:
        if (!WalkToHouse(job->destination)) return 0;
        // The source is cleared only once the walk has begun, so a failed start leaves it in the
        // job.
        job->source = 0xFFFF;
        return 1;
    case JobKind::kGroundWare:
        if (!WalkTo(job->SpotX(), job->SpotY(), 0, 0)) return 0;
        break;
    case JobKind::kFood: {
        // For food the destination is a unit id, not a house.
        Unit* target = g_unitPool ? g_unitPool->GetUsed(job->destination) : nullptr;
        if (!target || !WalkTo(target->x, target->y, 0, 0)) {
            // Without its mark the soldier can be served by a new order, since this one is
            // dropped.
            if (target && target->IsSoldier()) target->SetU32At(UnitField::kFoodOrdered, 0);
            g_transportJobPool->Remove(CarrierJob());
            SetU16At(UnitField::kCarrierJob, kNoJob);
            return 0;
        }
        break;
    }
    default:
        return 1;
    }
    // The receiver may already be next to the carrier. DeliveryStep then completes the job at
    // once, and the walk just started has to be ended.
    if (DeliveryStep()) {
        FreeRoute();
        SetIdle();
    }
    return 1;
}

int Unit::DeliveryStep()
{
    if (type != UnitKind::kCarrier) return 0;
    TransportJob* job = UsedJob(CarrierJob());
    // State 0 is what StartDelivery and a pick-up set; in other states there is nothing to hand
    // over yet.
    if (!job || job->state != 0) return 0;
    const uint16_t jobId = CarrierJob();
    const MapCursor here = LocalCursor(x, y);
    switch (job->kind) {
    case JobKind::kFood: {
        Unit* target = g_unitPool ? g_unitPool->GetUsed(job->destination) : nullptr;
        // The target's present position is used, so a unit that has moved since the walk began can
        // still be served once it is adjacent.
        if (!target || !here.IsNeighbour(target->x, target->y)) return 0;
        target->Feed();
        if (g_wareTally) g_wareTally->Delivered(owner, job->ware);
        g_transportJobPool->Remove(jobId);
        SetU16At(UnitField::kCarrierJob, kNoJob);
        SetU8At(UnitField::kCarriedWare, 255);
        return 1;
    }
    case JobKind::kGroundWare: {
        const uint8_t sx = job->SpotX(), sy = job->SpotY();
        if (!here.IsNeighbour(sx, sy)) return 0;
        if (g_wareTally) g_wareTally->Delivered(owner, job->ware);
        g_transportJobPool->Remove(jobId);
        // Other units may still refer to this job by its id, which becomes invalid with the
        // removal.
        g_unitPool->ForgetGroundJob(jobId);
        SetU16At(UnitField::kCarrierJob, kNoJob);
        SetU8At(UnitField::kCarriedWare, 255);
        return 1;
    }
    case JobKind::kDelivery: {
        if (job->ware != 1 && job->ware != 2) return 0;
        const House* site = UsedHouse(job->destination);
        // Only a house still being built takes wares this way. The walk action is needed because
        // the destination fields read below belong to it.
        if (!site || site->state > HouseState::kBuilding || action != kActionWalk) return 0;
        const uint8_t dx = U8At(UnitField::kWalkDestX);
        // The walk leads to the entrance, and the door tile is one row above: for a destination of
        // (10, 12) the carrier may hand over from any neighbour of (10, 11).
        const uint8_t dy = uint8_t(U8At(UnitField::kWalkDestY) - 1);
        if (!here.IsNeighbour(dx, dy)) return 0;
        TakeWareFromHouse(job->destination);
        return 1;
    }
    default:
        return 0;
    }
}

// ---- combat --------------------------------------------------------------------------------

int Unit::IsHostileTo(uint8_t player) const
{
    // Both numbers are checked against kMaxPlayers because they index the session's players and
    // their alliance table.
    if (!IsUsed() || !IsPerson() || owner == player || owner >= kMaxPlayers || player >= kMaxPlayers) return 0;
    // Units in a doorway, in a house or already dying cannot be chosen as opponents.
    if (action == kActionDoor || action == kActionDying || action == kActionInQueue || action == kActionInside) return 0;
    if (!g_session) return 1;
    // The alliance is read from the given player's side; the owner's own setting is not consulted.
    return g_session->player(player).allied[owner] == 0;
}

uint16_t Unit::FindAdjacentEnemy() const
{
    // Straight neighbours come before diagonal ones, so an enemy to the west is picked before one
    // to the north-east.
    static constexpr uint8_t kOrder[8] = {0, 2, 4, 6, 1, 3, 5, 7};
    if (!g_unitPool) return kNoUnit;
    for (uint8_t d : kOrder) {
        const Tile* t = NeighbourTile(x, y, d);
        if (!t || t->unit == kNoUnit) continue;
        const Unit* other = g_unitPool->GetUsed(t->unit);
        if (other && other->IsHostileTo(owner)) return t->unit;
    }
    return kNoUnit;
}

int Unit::StartFight(uint16_t opponent)
{
    const Unit* other = g_unitPool ? g_unitPool->GetUsed(opponent) : nullptr;
    if (!other || !g_gameRandom) return 0;
    const MapCursor at = LocalCursor(other->x, other->y);
    if (!at.IsNeighbour(x, y)) return 0;
    // The direction is measured from the opponent to this unit, and adding 4 turns it round: 6
    // becomes 2, and 7 becomes 11, which the mask brings to 3.
    const uint8_t direction = uint8_t((at.DirectionBetween(x, y) + 4) & 7);
    action = kActionFight;
    SetU16At(UnitField::kOpponent, opponent);
    // A random start from 0 to 3 keeps fighters that begin together from moving in step.
    SetU16At(UnitField::kDelay, g_gameRandom->Below(4));
    frame = 0;
    animMode = 1;
    animExtra = 255;
    TurnTowards(direction);
    // The group is alerted only when both sides are soldiers; a fight with a civilian does not
    // disturb it.
    if (other->IsSoldier() && IsSoldier() && g_groupPool) {
        if (Group* g = g_groupPool->GetUsed(GroupId())) g->Alert();
    }
    return 1;
}

void Unit::StartAttackHouse(uint16_t house, uint8_t direction)
{
    action = kActionAttackHouse;
    SetU16At(UnitField::kTargetHouse, house);
    SetU16At(UnitField::kDelay, g_gameRandom ? g_gameRandom->Below(4) : 0);
    frame = 0;
    animMode = 1;
    animExtra = 255;
    TurnTowards(direction);
}

// Unlike StartAttackHouse this leaves the facing alone, so the caller has to turn the unit. The
// random delay has twice the range.
void Unit::StartShootHouse(uint16_t house)
{
    action = kActionAttackHouse;
    SetU16At(UnitField::kTargetHouse, house);
    SetU16At(UnitField::kDelay, g_gameRandom ? g_gameRandom->Below(8) : 0);
    frame = 0;
    animMode = 1;
    animExtra = 255;
}

void Unit::Die()
{
    // The route must be freed while the action is still the walk. The record stays in the pool
    // afterwards: UpdateDying counts the frames down and then removes it.
    FreeRoute();
    action = kActionDying;
    const UnitType* t = UnitTypes::Get(type);
    const uint16_t frames = t ? t->Anim(kDeathAnimation, facing).frameCount : 0;
    // A death without frames is over at once rather than counting down from 0xFFFF.
    SetU16At(UnitField::kDyingLeft, uint16_t(frames > 0 ? frames - 1 : 0));
    frame = 0;
    Speech(type, kSpeechDeath, x, y);
}

// ---- the pool's steps ----------------------------------------------------------------------

int UnitPool::StepAside(uint16_t id)
{
    Unit* u = GetUsed(id);
    if (!u || !HaveMap() || !g_gameRandom) return 0;
    // Each level keeps its own copy: nested calls move the shared cursor.
    MapCursor local = LocalCursor(u->x, u->y);
    // StepToNeighbour also moves the shared cursor, so its old position is restored on success and
    // on failure alike.
    MapCursor& cursor = g_mapCursor ? *g_mapCursor : local;
    const uint8_t keptX = cursor.x, keptY = cursor.y;
    cursor.Set(u->x, u->y);
    // The action is set before the neighbours are looked at; when the unit finds no room, fail
    // puts it back to idle.
    u->action = kActionStepAside;
    uint8_t candidates[8];
    uint16_t count = 0;
    for (uint8_t d = 0; d < 8; ++d) {
        const Tile* t = NeighbourTile(u->x, u->y, d);
        if (!t || !t->IsWalkable()) continue;
        const Unit* other = t->unit == kNoUnit ? nullptr : GetUsed(t->unit);
        if (t->unit == kNoUnit || (other && other->IsAvailable())) candidates[count++] = d;
    }
    auto fail = [&]() {
        u->action = kActionIdle;
        cursor.Set(keptX, keptY);
        return 0;
    };
    if (count == 0) return fail();
    // One direction is drawn from the candidates. If it fails, no other is tried.
    const uint8_t d = candidates[g_gameRandom->Below(count)];
    const Tile* target = NeighbourTile(u->x, u->y, d);
    // The neighbour has to move first, since StepToNeighbour refuses an occupied tile. It may push
    // a further unit in turn, so a whole row can shift in one call.
    if (target->unit != kNoUnit && !StepAside(target->unit)) return fail();
    if (!StepToNeighbour(id, d)) return fail();
    u->AdvanceStep();
    cursor.Set(keptX, keptY);
    return 1;
}

void UnitPool::DoorStep(uint16_t id, uint8_t direction, uint8_t doorA, uint8_t doorB)
{
    Unit* u = GetUsed(id);
    if (!u || !HaveMap()) return;
    direction &= 7;
    u->facing = direction;
    uint8_t nx = u->x, ny = u->y;
    // If the step would leave the map, nx and ny keep the unit's own position and it stays on its
    // tile.
    NeighbourTile(u->x, u->y, direction, &nx, &ny);
    if (Tile* from = TileAt(u->x, u->y); from && from->unit == id) from->unit = kNoUnit;
    u->x = nx;
    u->y = ny;
    // The tile is taken over without asking who stands there, so callers make sure beforehand that
    // it is free.
    if (Tile* to = TileAt(nx, ny)) to->unit = id;
    u->stepLeft = kStepLength;
    u->bob = 0;
    const UnitType* t = UnitTypes::Get(u->type);
    // The door's pixel row is added to the speed. Diagonal steps run at two thirds, so 30 becomes
    // 20, and the minimum of 1 makes sure that the step ends.
    uint32_t speed = uint32_t(t ? t->speed : 0) + doorA;
    if (direction & 1) speed = speed * 2 / 3;
    u->stepSpeed = uint16_t(speed == 0 ? 1 : speed > 0xFFFF ? 0xFFFF : speed);
    const int a = doorA, b = doorB;
    // Offsets from the new tile at which the drawn step begins, with 40 pixels to a tile. Going
    // north with doorA 10 and doorB 25 gives x = 20 - 25 = -5 and y = 40 - 10 = 30; going south
    // gives the opposite signs, 5 and -30.
    static const int kOffsets[8][2][3] = {
        // {x: constant, b factor}, {y: constant, a factor}
        {{20, -1, 0}, {40, -1, 0}},  {{-20, -1, 0}, {40, -1, 0}}, {{-40, 0, 0}, {0, 0, 0}},
        {{-60, 1, 0}, {-40, 1, 0}},  {{-20, 1, 0}, {-40, 1, 0}},  {{20, 1, 0}, {-40, 1, 0}},
        {{40, 0, 0}, {0, 0, 0}},     {{60, -1, 0}, {40, -1, 0}},
    };
    const auto& o = kOffsets[direction];
    u->stepOffsetX = int16_t(o[0][0] + o[0][1] * b);
    u->stepOffsetY = int16_t(o[1][0] + o[1][1] * a);
    u->AdvanceStep();
}
