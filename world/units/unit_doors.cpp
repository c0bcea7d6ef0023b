// Units at house doors: entering and leaving, the door queue, staying inside, soldiers
// joining up as they come out, and what houses ask of the units at their doors.

#include "world/units/unit_pool.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/unit_houses.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/group_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

// Counted down once per call of UpdateInHouseQueue: 15 calls lower it to 0 and the next one makes
// the first attempt to leave. After a blocked attempt the shorter delay below applies in the same
// way.
constexpr uint8_t kQueueDelay = 15;
constexpr uint8_t kDoorBlockedDelay = 5;

struct DoorValues {
    uint8_t a = 0;
    uint8_t b = 0;
};

// The a value is the door's pixel row and b its pixel column, an order DoorStep relies on. An
// unknown house type gives 0 for both.
DoorValues DoorOf(const House& h)
{
    const HouseType* t = HouseTypes::Get(h.type);
    return t ? DoorValues{t->doorPixelY, t->doorPixelX} : DoorValues{};
}

// Appends a unit to a chain of units linked through the field at next; the walk is bounded
// so that a damaged save with a cycle cannot hang the tick.
// Returns the chain's head.
uint16_t Append(uint16_t head, uint16_t id, size_t next)
{
    // An empty chain makes the unit its head, so the caller must store the result. The unit's own
    // link is not written here: it has to hold kNoUnit already, or the chain would run on into
    // other records.
    if (head == kNoUnit) return id;
    uint16_t at = head;
    for (uint32_t steps = 0; steps < UnitPool::kCapacity; ++steps) {
        Unit* u = g_unitPool->GetUsed(at);
        if (!u) return head;
        const uint16_t after = u->U16At(next);
        // A unit that already follows another in the chain is left in its place, so appending it a
        // second time adds no second link.
        if (after == kNoUnit || after == id) {
            if (after == kNoUnit) u->SetU16At(next, id);
            return head;
        }
        at = after;
    }
    return head;
}

// The tile is cleared only if it names this unit, because another unit may have taken it over by
// then.
void LeaveTileField(uint16_t id, const Unit& u)
{
    if (Tile* t = TileAt(u.x, u.y); t && t->unit == id) t->unit = kNoUnit;
}

}  // namespace

// Turns an arrival at the entrance into a step north onto the door tile; UpdateEnterHouse decides
// what happens once that step is done. The id must name an existing record, as the result of Get
// is used unchecked.
void UnitPool::EnterHouse(uint16_t id, uint16_t house)
{
    Unit& u = *Get(id);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) {
        u.SetIdleReleasingWork();
        return;
    }
    // A building site has no inside: a carrier hands over its ware at the entrance and is then
    // free again.
    if (h->IsSite()) {
        u.TakeWareFromHouse(house);
        u.SetIdleReleasingWork();
        return;
    }
    const DoorValues door = DoorOf(*h);
    u.action = kActionDoor;
    u.SetU16At(UnitField::kDoorHouse, house);
    // UpdateEnterHouse reads this flag to tell going in (1) from coming out (0), since both use
    // kActionDoor.
    u.SetU8At(UnitField::kDoorEntering, 1);
    u.SetU8At(UnitField::kDoorOffsetA, door.a);
    // The field is one byte, so the subtraction wraps: a door column of 26 stores 6, one of 10
    // stores 246.
    u.SetU8At(UnitField::kDoorOffsetB, uint8_t(door.b - 20));
    DoorStep(id, Direction::kNorth, door.a, door.b);
}

// Puts a waiting unit on the door tile and starts its step out. Returns 0 with the unit still in
// its list when the doorway or the exits are blocked, so the caller can try again later.
int UnitPool::LeaveHouse(uint16_t id, uint16_t house)
{
    Unit& u = *Get(id);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h || !HaveMap()) return 0;
    uint8_t ex, ey;
    h->GetEntrance(&ex, &ey);
    // The door tile lies one row above the entrance. With the entrance at (10, 12) the unit starts
    // from (10, 11), and exit 4, straight south, brings it onto the entrance.
    const uint8_t doorX = ex, doorY = uint8_t(ey - 1);
    const Tile* door = TileAt(doorX, doorY);
    // A unit on its way in stands on this tile until its step is over, so nobody comes out through
    // it meanwhile.
    if (!door || door->unit != kNoUnit) return 0;
    // Straight south is tried first, then the two southern diagonals, 3 to the east and 5 to the
    // west.
    static constexpr uint8_t kExits[3] = {4, 3, 5};
    int exit = -1;
    for (uint8_t d : kExits) {
        const Tile* t = NeighbourTile(doorX, doorY, d);
        if (!t || !t->IsWalkable()) continue;
        if (t->unit == kNoUnit) {
            exit = d;
            break;
        }
        const Unit* other = GetUsed(t->unit);
        // An exit held by an available unit still counts if that unit can be moved. StepAside has
        // emptied the tile when it succeeds, which matters because DoorStep takes its target tile
        // without looking.
        if (other && other->IsAvailable() && StepAside(t->unit)) {
            exit = d;
            break;
        }
    }
    if (exit < 0) return 0;
    // This must come before the action changes: UnlinkFromHouse picks the list and the link field
    // by the unit's action and does nothing for kActionDoor.
    UnlinkFromHouse(id, u);
    const DoorValues values = DoorOf(*h);
    u.x = doorX;
    u.y = doorY;
    u.action = kActionDoor;
    u.SetU16At(UnitField::kDoorHouse, house);
    u.SetU8At(UnitField::kDoorEntering, 0);
    u.SetU8At(UnitField::kDoorOffsetA, 0);
    u.SetU8At(UnitField::kDoorOffsetB, 0);
    DoorStep(id, uint8_t(exit), values.a, values.b);
    return 1;
}

// Reached when the door step has run out, as TickPerson runs no action while stepLeft is above 0.
// The unit then either takes up its next errand outside or joins one of the house's two lists.
void UnitPool::UpdateEnterHouse(uint16_t id)
{
    Unit& u = *Get(id);
    const uint16_t house = u.U16At(UnitField::kDoorHouse);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (u.U8At(UnitField::kDoorEntering) == 0) {
        if (u.IsSoldier()) MergeWithNearbyGroup(id);
        int going = 0;
        switch (u.phase) {
        // The second call runs only if the first finds no way, so a unit that cannot reach an inn
        // turns for home.
        case 1: going = u.GoEat() || u.GoHome(); break;
        case 2: going = u.GoHome(); break;
        case 6:
            // A worker coming out of its own house walks to the spot stored at the start of the
            // house's type area. If there is no way there, or this is not its home, it goes home
            // instead.
            going = h && h->id == u.home && u.WalkTo(h->U8At(House::kTypeAreaStart), h->U8At(House::kTypeAreaStart + 1), 1, 0);
            if (!going) going = u.GoHome();
            break;
        default:
            going = u.type == UnitKind::kCarrier && u.StartDelivery();
            break;
        }
        if (!going) u.SetIdleReleasingWork();
        return;
    }
    if (!h) {
        // The house went while the unit stood in its door.
        u.SetIdleReleasingWork();
        return;
    }
    // A worker is back from outside. With a product the house is told through WorkerEntered;
    // empty-handed, the house gets its rest time instead, or 0 for an unknown type.
    if (u.phase == 6 && u.home == house) {
        if (u.U32At(UnitField::kProduct) != 0) {
            h->WorkerEntered();
        } else {
            const HouseType* t = HouseTypes::Get(h->type);
            h->SetState(HouseState::kWorking);
            h->timer = t ? t->restTime : 0;
        }
        u.SetU32At(UnitField::kProduct, 0);
    }
    // The carrier settles its ware before it joins a list. Once it has delivered it holds no job,
    // and that is what lets UpdateInHouseQueue give it a new one on the way out.
    if (u.type == UnitKind::kCarrier) u.TakeWareFromHouse(house);
    // Units that live here and guests in phase 1 stay inside. Others, such as a carrier on an
    // errand, go to the queue and come out again by themselves.
    if (u.home == house || u.phase == 1) {
        GoInside(house, id);
    } else {
        QueueAtHouse(house, id);
    }
}

void UnitPool::QueueAtHouse(uint16_t house, uint16_t id)
{
    Unit* u = GetUsed(id);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!u || !h) return;
    // FreeRoute does nothing unless the action is still kActionWalk, so it has to run before the
    // action is replaced.
    u->FreeRoute();
    u->action = kActionInQueue;
    u->ResetAction();
    h->queue = Append(h->queue, id, UnitField::kQueueNext);
    u->SetU16At(UnitField::kQueueHouse, house);
    u->SetU8At(UnitField::kQueueDelay, kQueueDelay);
    // Units in a house hold no tile, so others can use the doorway; x and y keep their last
    // values.
    LeaveTileField(id, *u);
}

void UnitPool::UpdateInHouseQueue(uint16_t id)
{
    Unit& u = *Get(id);
    const uint8_t delay = u.U8At(UnitField::kQueueDelay);
    if (delay > 0) {
        u.SetU8At(UnitField::kQueueDelay, uint8_t(delay - 1));
        return;
    }
    const uint16_t house = u.U16At(UnitField::kQueueHouse);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) {
        // A queue of a house that is gone: the unit steps out where it stands.
        UnlinkFromHouse(id, u);
        u.SetIdleReleasingWork();
        // Several units may have queued at the same spot, so the tile is claimed only if nobody
        // holds it.
        if (Tile* t = TileAt(u.x, u.y); t && t->unit == kNoUnit) t->unit = id;
        return;
    }
    if (!LeaveHouse(id, house)) {
        u.SetU8At(UnitField::kQueueDelay, kDoorBlockedDelay);
        return;
    }
    // The unit is already stepping out. A carrier with no job and at least 40 food now takes the
    // house's oldest job along; at 39 it leaves without one. StartDelivery sends it off when the
    // door step ends.
    if (u.type != UnitKind::kCarrier || u.CarrierJob() != kNoJob || u.food < 40 || !g_transportJobPool) return;
    const uint16_t jobId = g_transportJobPool->OldestJobOfHouse(house);
    TransportJob* job = g_transportJobPool->GetUsed(jobId);
    if (!job) return;
    // A carrier that was coming for this job loses it first, so that two carriers never hold the
    // same one.
    ClearSerfJob(u.owner, jobId);
    if (!h->TakeOutput(job->ware)) {
        g_transportJobPool->Remove(jobId);
        return;
    }
    h->OutputUnoffered(job->ware);
    job->state = 0;
    // No source is left because the ware is already in hand; TakeWareFromHouse will then treat the
    // next house as the receiver.
    job->source = 0xFFFF;
    u.SetU16At(UnitField::kCarrierJob, jobId);
    u.SetU8At(UnitField::kCarriedWare, job->ware);
}

void UnitPool::GoInside(uint16_t house, uint16_t id)
{
    Unit* u = GetUsed(id);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!u || !h) return;
    if (u->home == house) {
        // Ordinary houses just note that their worker is in. A barracks counts an arriving recruit
        // and posts a demand for another one, with its age set to 0.
        if (h->type != HouseKind::kBarracks) {
            h->workerInside = 1;
        } else if (u->phase != 1) {
            if (u->type == UnitKind::kRecruit) Barracks(*h).RecruitEntered();
            if (g_transportJobPool) {
                const uint16_t demand = g_transportJobPool->AddDemand(house, UnitKind::kRecruit);
                if (TransportJob* j = g_transportJobPool->GetUsed(demand)) j->age = 0;
            }
        }
    }
    u->FreeRoute();
    u->action = kActionInside;
    u->ResetAction();
    u->SetU16At(UnitField::kInsideHouse, house);
    h->occupants = Append(h->occupants, id, UnitField::kInsideNext);
    LeaveTileField(id, *u);
}

// Moves a unit from the occupants to the door queue, from where it comes out in its turn. It has
// to be unlinked while its action is still kActionInside.
void UnitPool::RemoveFromHouseQueue(uint16_t house, uint16_t id)
{
    Unit* u = GetUsed(id);
    if (!u || u->action != kActionInside) return;
    UnlinkFromHouse(id, *u);
    if (u->type == UnitKind::kCarrier) {
        u->SetU8At(UnitField::kCarriedWare, 255);
        u->SetU16At(UnitField::kCarrierJob, kNoJob);
    }
    QueueAtHouse(house, id);
}

void UnitPool::MergeWithNearbyGroup(uint16_t id)
{
    Unit& u = *Get(id);
    Group* own = g_groupPool ? g_groupPool->GetUsed(u.GroupId()) : nullptr;
    if (!own || !HaveMap()) return;
    MapCursor c = LocalCursor(u.x, u.y);
    static constexpr uint8_t kSides[4] = {0, 2, 4, 6};
    // Walks three square rings outwards. From (10, 10) the step to (9, 11) starts the first, whose
    // four sides of 2 tiles end there again; the next step starts the second at (8, 12) with sides
    // of 4.
    for (int side = 2; side <= 6; side += 2) {
        c.Step(5);
        for (uint8_t d : kSides) {
            for (int i = 0; i < side; ++i) {
                c.Step(d);
                const uint16_t otherId = g_terrainMap->Tile(c.x, c.y)->unit;
                const Unit* other = otherId == id ? nullptr : GetUsed(otherId);
                if (!other || !other->IsSoldier() || other->owner != u.owner) continue;
                if (other->GroupTypeOf() != u.GroupTypeOf() || other->action == kActionDoor || other->action >= 8) continue;
                Group* theirs = g_groupPool->GetUsed(other->GroupId());
                if (!theirs || theirs == own) continue;
                // The first fitting group ends the search, so at most one join happens per exit.
                own->Join(*theirs);
                return;
            }
        }
    }
}

void UnitPool::AbortDeliveriesTo(uint16_t house)
{
    // highestUsed is an index, hence the <=; the capacity test keeps the loop inside the pool as
    // well.
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(uint16_t(i));
        if (!u || !u->IsPerson() || u->action != kActionDoor || u->U16At(UnitField::kDoorHouse) != house) continue;
        int going = 0;
        if (u->phase == 1 || u->phase == 2) {
            going = u->GoHome();
        } else if (u->type == UnitKind::kCarrier) {
            going = u->StartDelivery();
        }
        if (!going) u->SetIdleReleasingWork();
    }
}

void UnitPool::AbortWalkToHouse(uint16_t house)
{
    const House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) return;
    uint8_t ex, ey;
    h->GetEntrance(&ex, &ey);
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(uint16_t(i));
        if (!u || u->owner != h->owner || u->action != kActionWalk || u->phase != 1) continue;
        // The walk is matched by its destination tile, the house's entrance, and the owner.
        if (u->U8At(UnitField::kWalkDestX) != ex || u->U8At(UnitField::kWalkDestY) != ey) continue;
        if (!u->GoHome()) u->SetIdleReleasingWork();
    }
}

void UnitPool::ReleaseBuilders(uint16_t house)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(uint16_t(i));
        if (!u || u->type != UnitKind::kBuilder || u->phase != 5 || u->U16At(UnitField::kWorkTarget) != house) continue;
        // The target goes first so that the idle builder no longer points at the house. The route
        // is freed before SetIdle because FreeRoute needs the walk action.
        u->SetU16At(UnitField::kWorkTarget, 0xFFFF);
        u->FreeRoute();
        u->SetIdle();
    }
}
