/*
 * Keeps the unit records in a pool whose slot index is the unit's id, and drives them tick by
 * tick. Tick goes through the used slots and hands each unit to the animal or the person path,
 * where a running step comes first, then a turn, then the current action. A unit's position is
 * stored twice, in its record and in the tile's unit field, and the methods that move, create or
 * delete units keep the two in agreement. Remove is the full way out: it settles home, job, group,
 * opponents and house lists while the record is still readable, and only then calls Delete, which
 * frees the slot.
 */
#include "world/units/unit_pool.h"

#include "sys/byte_io.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_editor.h"
#include "world/players/player_stats.h"
#include "world/map/map_cursor.h"
#include "world/houses/plan_pool.h"
#include "world/units/route_pool.h"
#include "world/houses/store_pool.h"
#include "world/map/terrain_map.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/unit_types.h"

// Null until the pool is set up, so code in other places tests it before use.
UnitPool* g_unitPool = nullptr;

namespace {

constexpr uint8_t kMaxOwner = 7;
constexpr uint8_t kBarracksType = 21;

// A slot counts as free by its type alone. The pool calls this and ClearUnit on raw records.
bool UnitIsUsed(const uint8_t* record)
{
    return reinterpret_cast<const Unit*>(record)->type != kFreeUnitType;
}

void ClearUnit(uint8_t* record)
{
    // The other fields keep their old contents, so Create has to set whatever a new unit relies
    // on.
    reinterpret_cast<Unit*>(record)->type = kFreeUnitType;
}

// The tile under a unit, or null when a damaged record points off the map.
Tile* TileUnder(const Unit& u)
{
    if (!g_terrainMap || !g_terrainMap->Tiles()) return nullptr;
    if (u.x >= g_terrainMap->Width() || u.y >= g_terrainMap->Height()) return nullptr;
    return g_terrainMap->Tile(u.x, u.y);
}

void LeaveTile(uint16_t id, const Unit& u)
{
    Tile* t = TileUnder(u);
    // Another unit may hold the tile, as Create and PlaceNear allow two units on one spot; its
    // entry must survive.
    if (t && t->unit == id) t->unit = kNoUnit;
}

// The route field is only a route while walking; other actions keep other data there.
void FreeWalkRoute(Unit& u)
{
    if (u.action != kActionWalk) return;
    if (g_routePool) g_routePool->Free(u.WalkRoute());
    u.SetU16At(UnitField::kWalkRoute, kNoRoute);
}

}  // namespace

bool UnitPool::Init(uint32_t capacity)
{
    return pool_.Init(capacity, sizeof(Unit), UnitIsUsed, ClearUnit);
}

void UnitPool::FreeAll()
{
    pool_.Free();
}

// Returns the record even if the slot is free. Code that may hold an outdated id goes through
// GetUsed instead.
Unit* UnitPool::Get(uint16_t id)
{
    return PoolRecord<Unit>(pool_, id);
}

Unit* UnitPool::GetUsed(uint16_t id)
{
    Unit* u = Get(id);
    return u && u->IsUsed() ? u : nullptr;
}

void UnitPool::Save(ByteWriter& out) const
{
    pool_.Save(out);
}

bool UnitPool::Load(ByteReader& in)
{
    return pool_.Load(in);
}

uint16_t UnitPool::Create(uint8_t type, uint8_t owner, uint8_t x, uint8_t y)
{
    // All checks that can fail on the arguments come before Alloc, so a refused unit costs no
    // slot.
    if (type >= kUnitTypeCount || owner > kMaxOwner) return kNoUnit;
    if (!g_terrainMap || !g_terrainMap->Tiles() || !g_terrainMap->InMap(x, y)) return kNoUnit;
    const uint32_t slot = pool_.Alloc();
    // A slot number equal to kNoUnit or above could not be told from "no unit" once stored in 16
    // bits.
    if (slot == ObjectPool::kNone || slot >= kNoUnit) return kNoUnit;
    const uint16_t id = static_cast<uint16_t>(slot);
    Unit& u = *Get(id);
    Tile* t = g_terrainMap->Tile(x, y);
    // If the tile is taken, the first unit keeps it and the new one shares the spot without being
    // entered there.
    if (t->unit == kNoUnit) t->unit = id;
    u.x = x;
    u.y = y;
    u.facing = 5;
    // Setting the type is what makes the slot used. It must come before IsAnimal and before any
    // call that looks the unit up with GetUsed.
    u.type = type;
    if (u.IsAnimal()) {
        InitAnimal(u);
        return id;
    }
    InitPerson(u, owner);
    if (g_playerStats) g_playerStats->UnitAdded(owner, type);
    // A soldier cannot exist without a group. The statistics were raised just above, so Delete can
    // lower them again and the count stays right.
    if (u.IsSoldier() && !PlaceInGroup(id)) return Delete(id);
    if (g_terrainEditor) g_terrainEditor->RevealAroundUnit(id);
    return id;
}

void UnitPool::InitAnimal(Unit& u)
{
    // Set the walk action first so that its route field reads as none.
    u.action = kActionWalk;
    u.ResetAction();
    u.ClearCarry();
    u.stepLeft = 0;
    u.frame = 0;
    u.wantedFacing = kNoFacing;
    u.phase = 0;
    u.animMode = 255;
    u.animExtra = 255;
    u.drawScratch = -1;
    u.thought = kNoThought;
    u.hitPoints = 4;
    const UnitType* type = UnitTypes::Get(u.type);
    const uint8_t kind = type ? type->animalKind : 0;
    // Animals belong to no player: kinds 2 and 3 get owner 6, the others 7.
    u.owner = kind == 2 || kind == 3 ? 6 : 7;
}

void UnitPool::InitPerson(Unit& u, uint8_t owner)
{
    u.owner = owner;
    u.stepLeft = 0;
    u.wantedFacing = kNoFacing;
    u.reserved4 = 0;
    u.drawScratch = -1;
    u.home = 0xFFFF;
    // Types 28 and 29 start with 250 and keep it, since TickCondition passes over them; everyone
    // else starts with 150 and gets hungry.
    u.food = u.type == 28 || u.type == 29 ? 250 : 150;
    // The action is set before ResetAction, which prepares the data fields for the current action.
    u.action = kActionIdle;
    u.phase = 0;
    u.animMode = 255;
    u.animExtra = 255;
    u.thought = kNoThought;
    const UnitType* type = UnitTypes::Get(u.type);
    u.hitPoints = type ? type->hitPoints : 0;
    u.ResetAction();
    u.ClearCarry();
    u.frame = 0;
}

// A soldier gets a group of its own, or with the group pool full, joins the
// first group of its owner and group type that has room.
int UnitPool::PlaceInGroup(uint16_t id)
{
    Unit& u = *Get(id);
    u.SetU16At(UnitField::kSoldierZero, 0);
    u.SetU8At(UnitField::kLeaderFlag, 0);
    u.SetU32At(UnitField::kFoodOrdered, 0);
    // The slot may still hold a group id of an earlier unit, so the field is emptied before a
    // group is sought.
    u.SetU16At(UnitField::kGroupId, kNoGroup);
    if (!g_groupPool) return 0;
    if (g_groupPool->New(id) != kNoGroup) return 1;
    const ObjectPool& groups = g_groupPool->pool();
    for (uint32_t i = 0; i <= groups.highestUsed() && i < groups.capacity(); ++i) {
        Group* g = g_groupPool->GetUsed(static_cast<uint16_t>(i));
        if (!g || g->owner != u.owner || g->groupType != u.GroupTypeOf()) continue;
        if (g->AddMember(id)) return 1;
    }
    return 0;
}

// Frees the slot and the tile but does not touch lists, jobs or groups, so it suits a unit nobody
// refers to yet. It always returns kNoUnit, which lets Create pass the result straight on.
uint16_t UnitPool::Delete(uint16_t id)
{
    Unit* u = GetUsed(id);
    if (!u) return kNoUnit;
    LeaveTile(id, *u);
    if (u->IsPerson() && g_playerStats) g_playerStats->UnitRemoved(u->owner, u->type);
    pool_.Release(id);
    return kNoUnit;
}

// The steps read the action, phase and link fields, so all of them have to run before Delete gives
// the slot away.
uint16_t UnitPool::Remove(uint16_t id)
{
    Unit* found = GetUsed(id);
    if (!found) return kNoUnit;
    Unit& u = *found;
    if (u.IsPerson()) {
        // This comes while the unit still has its walk action; a route left behind would stay
        // taken for good.
        FreeWalkRoute(u);
        ReleaseHome(u);
        if (u.type == 0 && u.CarrierJob() != 0xFFFF) {
            // The ware's job is opened again for another carrier, and the field is then emptied so
            // that nothing finds the job through this unit.
            if (g_transportJobPool) g_transportJobPool->Reopen(u.CarrierJob());
            u.SetU16At(UnitField::kCarrierJob, 0xFFFF);
        }
        if (u.type == 9) SettleBuilderWork(u);
        if (u.IsSoldier()) {
            Group* g = g_groupPool ? g_groupPool->GetUsed(u.GroupId()) : nullptr;
            // The membership is checked first, because the group id in the record may name a group
            // that does not list this soldier.
            if (g && g->HasMember(id)) g->OnMemberLost(id);
            if (g_transportJobPool) g_transportJobPool->CancelForUnit(id);
        }
        ForgetOpponent(id);
        UnlinkFromHouse(id, u);
    }
    return Delete(id);
}

void UnitPool::ReleaseHome(Unit& u)
{
    const uint16_t house = u.home;
    // The home is cleared even if the house no longer exists.
    u.home = 0xFFFF;
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) return;
    // The house asks for a replacement of the same type. A barracks gets no WorkerLost call, as
    // its people are not its worker.
    if (g_transportJobPool) g_transportJobPool->AddDemand(house, u.type);
    if (h->type != kBarracksType) h->WorkerLost();
}

// What the work target means depends on action and stage: a plan while walking in phase 3, a house
// in stage 9, a transport job in stages 2, 5, 6 and 8.
void UnitPool::SettleBuilderWork(Unit& u)
{
    const uint16_t target = u.U16At(UnitField::kWorkTarget);
    if (target == 0xFFFF) return;
    if (u.action == kActionWalk && u.phase == 3) {
        // The player's plan stays: only this builder's claim on it ends, so another takes it up.
        if (Plan* plan = g_planPool ? g_planPool->GetUsed(target) : nullptr) plan->flags &= uint8_t(~Plan::kTaken);
        return;
    }
    if (u.action != kActionWorkOutside) return;
    const uint8_t stage = u.U8At(UnitField::kWorkStage);
    if (stage == 9) {
        // In stage 9 the house is destroyed at once rather than left half finished.
        if (g_housePool && g_housePool->GetUsed(target)) g_housePool->Destroy(target);
        return;
    }
    if (stage != 2 && stage != 5 && stage != 6 && stage != 8) return;
    const TransportJob* found = g_transportJobPool ? g_transportJobPool->GetUsed(target) : nullptr;
    if (!found) return;
    // A copy is taken because the calls below may change or free the job's slot while its values
    // are still needed.
    const TransportJob job = *found;
    // In state 1 the ware is still with its source house, which is told that the ware is no longer
    // on offer. In states 0 and 2 a carrier may be on the way, so its delivery is cancelled before
    // the job goes.
    if (job.state == 1) {
        if (House* from = g_housePool ? g_housePool->GetUsed(job.source) : nullptr) from->OutputUnoffered(job.ware);
        g_transportJobPool->Remove(target);
    } else if (job.state == 0 || job.state == 2) {
        CancelDeliveryOfJob(target, job.owner);
        g_transportJobPool->Remove(target);
    }
}

// Soldiers fighting the unit, groups attacking it and towers aiming at it let go.
void UnitPool::ForgetOpponent(uint16_t id)
{
    // References by id have to go before the slot is reused, or a soldier would go on fighting
    // whatever unit gets this id next.
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* other = GetUsed(static_cast<uint16_t>(i));
        if (!other || !other->IsSoldier() || other->action != kActionFight) continue;
        if (other->U16At(UnitField::kOpponent) == id) other->SetIdle();
    }
    if (g_groupPool) {
        const ObjectPool& groups = g_groupPool->pool();
        for (uint32_t i = 0; i <= groups.highestUsed() && i < groups.capacity(); ++i) {
            if (Group* g = g_groupPool->GetUsed(static_cast<uint16_t>(i))) g->CancelAttackUnit(id);
        }
    }
    if (g_housePool) g_housePool->ClearTowerTarget(id);
}

// A unit queued at a door or inside a house is taken out of the house's list, so
// that the list never names a free slot.
void UnitPool::UnlinkFromHouse(uint16_t id, Unit& u)
{
    size_t houseField;
    size_t nextField;
    bool occupants;
    // The action tells which of the two lists holds the unit, so callers must not change it
    // beforehand. For any other action there is nothing to unlink.
    if (u.action == kActionInQueue) {
        houseField = UnitField::kQueueHouse;
        nextField = UnitField::kQueueNext;
        occupants = false;
    } else if (u.action == kActionInside) {
        houseField = UnitField::kInsideHouse;
        nextField = UnitField::kInsideNext;
        occupants = true;
    } else {
        return;
    }
    const uint16_t house = u.U16At(houseField);
    House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    if (!h) return;
    const uint16_t next = u.U16At(nextField);
    uint16_t at = occupants ? h->occupants : h->queue;
    // At the head there is no predecessor to mend, so the house itself takes over the next id.
    if (at == id) {
        if (occupants) {
            h->occupants = next;
        } else {
            h->queue = next;
        }
        return;
    }
    // A damaged save may hold a cycle: the walk is bounded by the pool.
    for (uint32_t steps = 0; steps < pool_.capacity() && at != 0xFFFF; ++steps) {
        Unit* prev = GetUsed(at);
        // A record with a different action keeps other data in its link field, so the walk stops
        // rather than follow it.
        if (!prev || prev->action != u.action) return;
        const uint16_t after = prev->U16At(nextField);
        if (after == id) {
            // The predecessor skips the unit: with 4, 7, 9 in the list, removing 7 makes 4 point
            // to 9.
            prev->SetU16At(nextField, next);
            return;
        }
        at = after;
    }
}

// Units run in slot order. One created during the tick still gets its turn if its slot lies ahead
// of the loop, and otherwise waits for the next tick.
void UnitPool::Tick()
{
    // The highest used index is read on every turn: units come and go during the tick.
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const uint16_t id = static_cast<uint16_t>(i);
        Unit* u = GetUsed(id);
        // A type outside the table, as a damaged record may have, is skipped.
        if (!u || u->type >= kUnitTypeCount) continue;
        if (u->IsAnimal()) {
            TickAnimal(id, *u);
        } else {
            TickPerson(id, *u);
        }
    }
}

void UnitPool::TickAnimal(uint16_t id, Unit& u)
{
    if (u.stepLeft != 0) {
        u.AdvanceStep();
    } else if (u.wantedFacing != kNoFacing) {
        // The step starts in the same tick in which the turn is completed; until then the animal
        // stays on its tile.
        if (u.TurnStep()) {
            StepToNeighbour(id, u.facing);
            u.AdvanceStep();
        }
    } else {
        UpdateAnimal(id);
    }
}

void UnitPool::TickPerson(uint16_t id, Unit& u)
{
    if (u.thought != kNoThought) u.TickThought();
    // Dying comes before steps and turns, so a unit killed in mid-step does not finish its step
    // first.
    if (u.action == kActionDying) {
        UpdateDying(id);
        return;
    }
    if (u.stepLeft != 0) {
        u.AdvanceStep();
        return;
    }
    // While the turn goes on nothing else happens. In the tick that completes it the action runs
    // as well.
    if (u.wantedFacing != kNoFacing && !u.TurnStep()) return;
    RunAction(id, u);
}

void UnitPool::RunAction(uint16_t id, Unit& u)
{
    switch (u.action) {
    case kActionIdle: UpdateIdle(id); break;
    case kActionWalk: UpdateWalk(id); break;
    // The action runs only after the step has ended, so by now the unit has made way and is simply
    // free again.
    case kActionStepAside: u.SetIdle(); break;
    // Serves both directions through a door, in spite of the method's name.
    case kActionDoor: UpdateEnterHouse(id); break;
    case kActionAttackHouse: UpdateAttackHouse(id); break;
    case kActionStormRun: UpdateStormRun(id); break;
    case kActionFight: UpdateFight(id); break;
    case kActionNone: UpdateNone(id); break;
    case kActionWorkOutside: UpdateWorkOutside(id); break;
    case kActionInQueue: UpdateInHouseQueue(id); break;
    case kActionInside: ++u.frame; break;
    default: break;
    }
}

// One round of hunger and healing. Food stops at 0, and hit points rise by one up to the type's
// value.
void UnitPool::TickCondition()
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(static_cast<uint16_t>(i));
        if (!u || !u->IsPerson() || u->type == 28 || u->type == 29) continue;
        if (u->food > 0) --u->food;
        // A dying unit must not heal, although its food still goes down.
        if (u->action == kActionDying) continue;
        const UnitType* type = UnitTypes::Get(u->type);
        if (type && u->hitPoints < type->hitPoints) ++u->hitPoints;
    }
}

void UnitPool::UpdateDying(uint16_t id)
{
    Unit& u = *Get(id);
    const uint16_t left = u.U16At(UnitField::kDyingLeft);
    if (left == 0) {
        // Remove frees the record that u refers to, so nothing may be read from it afterwards.
        // With 2 left, two calls show a frame each and the third one removes the unit.
        Remove(id);
        return;
    }
    ++u.frame;
    u.SetU16At(UnitField::kDyingLeft, static_cast<uint16_t>(left - 1));
}

// Moves the unit's record and tile entry at once and leaves the visible movement to AdvanceStep,
// which works off stepLeft. Returns 0 if the target is occupied, or not walkable for a person; the
// facing has changed even then.
int UnitPool::StepToNeighbour(uint16_t id, uint8_t direction)
{
    Unit* found = GetUsed(id);
    if (!found || direction > 7 || !g_terrainMap || !g_terrainMap->Tiles()) return 0;
    Unit& u = *found;
    u.facing = direction;
    MapCursor local(g_terrainMap->Width(), g_terrainMap->Height(), u.x, u.y);
    MapCursor& cursor = g_mapCursor ? *g_mapCursor : local;
    // The shared cursor is left on the target tile. A caller that needs its old position must save
    // it, as StepAside does.
    cursor.Set(u.x, u.y);
    cursor.Step(direction);
    Tile* from = TileUnder(u);
    Tile* to = g_terrainMap->Tile(cursor.x, cursor.y);
    if (!from || to->unit != kNoUnit) return 0;
    if (u.IsPerson() && !to->IsWalkable()) return 0;
    if (from->unit == id) from->unit = kNoUnit;
    u.x = cursor.x;
    u.y = cursor.y;
    to->unit = id;
    u.bob = 0;
    u.stepLeft = kStepLength;
    const UnitType* type = UnitTypes::Get(u.type);
    uint32_t speed = type ? type->speed : 0;
    // The storm bonus counts only under the storm action, because the field read here belongs to
    // that action's data.
    if (type && u.action == kActionStormRun && u.U32At(UnitField::kStormFast) != 0) {
        speed += type->stormSpeed;
    }
    if (speed > 0xFFFF) speed = 0xFFFF;
    // Diagonal ways are longer on screen, so they run at two thirds: a speed of 30 becomes 20.
    if (direction & 1) speed = speed * 2 / 3;
    // A step at speed 0 would never end and freeze the unit for ever.
    u.stepSpeed = static_cast<uint16_t>(speed == 0 ? 1 : speed);
    // The difference in ground level between the two tiles, so that the unit starts drawn where it
    // stood. Going north from level 10 to level 4 gives e = 6 and an offset of 40 - 6 = 34 instead
    // of 40.
    const int e = (from->height - from->shade) - (to->height - to->shade);
    // Directions 1 to 3 lead east, so the drawing starts 40 pixels to the west of the new tile; 5
    // to 7 are the reverse.
    u.stepOffsetX = static_cast<int16_t>(direction == 0 || direction == 4 ? 0 : direction <= 3 ? -40 : 40);
    int offsetY;
    switch (direction) {
    case 0: case 1: case 7: offsetY = 40 - e; break;
    case 2: case 6: offsetY = -e; break;
    default: offsetY = -40 - e; break;
    }
    u.stepOffsetY = static_cast<int8_t>(offsetY);
    if (u.IsPerson() && g_terrainEditor) g_terrainEditor->RevealAroundUnit(id);
    return 1;
}

int UnitPool::IsSoldierOf(uint16_t id, uint8_t player)
{
    const Unit* u = GetUsed(id);
    return u && u->owner == player && u->IsSoldier() ? 1 : 0;
}

int UnitPool::IsBuilderAtWork(uint16_t id)
{
    const Unit* u = GetUsed(id);
    return u && u->type == UnitKind::kBuilder && u->action == kActionWorkOutside ? 1 : 0;
}

// Makes the people of a house homeless. Their current action goes on, and they find out when they
// next try to go home.
void UnitPool::ClearTarget(uint16_t house)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(static_cast<uint16_t>(i));
        if (u && u->IsPerson() && u->home == house) u->home = 0xFFFF;
    }
}

// Takes the job and the ware from the one carrier that has it, then stops at the first match. The
// route is freed too, but the action stays as it is.
void UnitPool::CancelDeliveryOfJob(uint16_t job, uint8_t owner)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(static_cast<uint16_t>(i));
        if (!u || u->type != 0 || u->owner != owner || u->CarrierJob() != job) continue;
        u->SetU8At(UnitField::kCarriedWare, 255);
        u->SetU16At(UnitField::kCarrierJob, 0xFFFF);
        FreeWalkRoute(*u);
        return;
    }
}

// Takes away just the job number; unlike CancelDeliveryOfJob it leaves the ware field and the
// route alone.
void UnitPool::ClearSerfJob(uint8_t owner, uint16_t job)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        Unit* u = GetUsed(static_cast<uint16_t>(i));
        if (u && u->type == 0 && u->owner == owner && u->CarrierJob() == job) {
            u->SetU16At(UnitField::kCarrierJob, 0xFFFF);
            return;
        }
    }
}

uint16_t UnitPool::CreateAtStore(uint8_t type, uint8_t owner)
{
    if (!g_terrainMap || !g_terrainMap->Tiles() || !g_storePool || !g_housePool) return kNoUnit;
    for (uint32_t i = 0; i < g_storePool->pool().capacity(); ++i) {
        const Store* s = g_storePool->GetUsed(uint16_t(i));
        const House* h = s && s->owner == owner ? g_housePool->GetUsed(s->house) : nullptr;
        // Stores of other owners, and those whose house lies outside the map's inner area, are
        // passed over.
        if (!h || !g_terrainMap->InInner(h->x, h->y)) continue;
        const uint16_t id = CreateAroundStore(type, owner, h->x, h->y);
        if (id != kNoUnit) return id;
    }
    return kNoUnit;
}

// Rings of growing size round the store: from each ring's north-west corner east,
// south and west, the first walkable tile without a unit.
uint16_t UnitPool::CreateAroundStore(uint8_t type, uint8_t owner, uint8_t x, uint8_t y)
{
    MapCursor cursor(g_terrainMap->Width(), g_terrainMap->Height(), x, y);
    static constexpr uint8_t kSides[3] = {2, 4, 6};
    // Fourteen squares are tried. From (10, 10) the first starts at (9, 9) and goes 3 tiles east
    // to (12, 9), 3 south to (12, 12) and 3 west to (9, 12). The starting corner itself is not
    // tested.
    for (int k = 3; k <= 29; k += 2) {
        cursor.Step(7);
        cursor.Push();
        for (uint8_t d : kSides) {
            for (int i = 0; i < k; ++i) {
                // A step that would leave the map is skipped, and the side goes on with its next
                // one.
                if (!cursor.Step(d)) continue;
                const Tile* t = g_terrainMap->Tile(cursor.x, cursor.y);
                if (t->IsWalkable() && t->unit == kNoUnit) {
                    return Create(type, owner, cursor.x, cursor.y);
                }
            }
        }
        // Back at the square's north-west corner, so that the next Step(7) starts the larger
        // square from there: (9, 9) leads to (8, 8).
        cursor.Pop();
    }
    return kNoUnit;
}

// Moves a unit to the first free tile found round the given spot and lets it resume its errand.
// Returns 0 if there is none, and the unit no longer exists then.
int UnitPool::PlaceNear(uint16_t id, uint8_t x, uint8_t y)
{
    Unit* found = GetUsed(id);
    if (!found) return 0;
    Unit& u = *found;
    // Results are stored as pairs of x and y, hence twice the maximum; the first pair is the one
    // used.
    uint8_t spots[2 * MapSearch::kMaxSpiralResults] = {};
    const bool spotFound = g_terrainMap && g_terrainMap->Tiles() &&
                           MapSearch::Spiral(MapSearch::kFreeTile, x, y, u.owner, spots) > 0;
    const uint8_t toX = spots[0];
    const uint8_t toY = spots[1];
    // Without a map spotFound is false, and the test ends before the map pointer is used.
    if (!spotFound || !g_terrainMap->InMap(toX, toY)) {
        // Removed rather than only deleted, so that no house, job or group keeps it.
        Remove(id);
        return 0;
    }
    // The old tile is found through x and y, so it must be released before they change.
    LeaveTile(id, u);
    u.x = toX;
    u.y = toY;
    // A step under way belongs to the old place and would draw the unit away from its new tile.
    u.stepLeft = 0;
    Tile* t = g_terrainMap->Tile(toX, toY);
    if (t->unit == kNoUnit) t->unit = id;
    int going = 0;
    if (u.type == 0 && u.CarrierJob() != 0xFFFF) {
        // Routes start from the old position, so a carrier's delivery is started afresh from here.
        // If neither this nor the way home works, the unit becomes idle and its job is opened for
        // others.
        going = u.StartDelivery();
    } else if (u.phase == 1) {
        going = u.GoHome();
    }
    if (!going) u.SetIdleReleasingWork();
    return 1;
}
