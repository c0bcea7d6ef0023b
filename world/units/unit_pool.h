#pragma once
// Every unit of the world, up to 2000: created in the state the rest of the world
// expects, advanced once per tick through its action, removed with every
// reference to it.

#include <cstdint>

#include "world/core/object_pool.h"
#include "world/units/unit.h"

class ByteReader;
class ByteWriter;

class UnitPool {
public:
    static constexpr uint32_t kCapacity = 2000;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();

    // Null for an id at or past the capacity (free slots included).
    Unit* Get(uint16_t id);
    // A used unit, or null: for ids that come from records, the map or a save.
    Unit* GetUsed(uint16_t id);

    uint16_t Create(uint8_t type, uint8_t owner, uint8_t x, uint8_t y);
    uint16_t CreateAtStore(uint8_t type, uint8_t owner);
    // Frees the slot at once; returns kNoUnit for the caller's id.
    uint16_t Delete(uint16_t id);
    // Removes a person with every reference to it, then deletes it.
    uint16_t Remove(uint16_t id);

    void Tick();
    void TickCondition();

    // The id of a record of this pool.
    uint16_t IdOf(const Unit& u) const;

    // Movement between tiles.
    int StepToNeighbour(uint16_t id, uint8_t direction);
    // An idle unit makes way for a walker; 1 when it stepped.
    int StepAside(uint16_t id);
    void DoorStep(uint16_t id, uint8_t direction, uint8_t doorA, uint8_t doorB);
    int SwapPlaces(uint16_t walker, uint8_t direction);

    // Doors, queues and occupants.
    void EnterHouse(uint16_t id, uint16_t house);
    int LeaveHouse(uint16_t id, uint16_t house);
    void QueueAtHouse(uint16_t house, uint16_t id);
    void GoInside(uint16_t house, uint16_t id);
    void RemoveFromHouseQueue(uint16_t house, uint16_t id);
    void MergeWithNearbyGroup(uint16_t id);

    // Job dispatch (every tenth tick).
    void TickJobs();
    void DispatchJobs(uint8_t player);

    // Builders at plans and sites.
    void StartPlanWork(uint16_t id);
    void StartSiteWork(uint16_t id, uint16_t house);
    void BuilderWork(uint16_t id);
    // Citizens working outdoors (phase 6).
    void StartOutsideWork(uint16_t id);
    void WorkerStep(uint16_t id);

    // Services to houses.
    void AbortDeliveriesTo(uint16_t house);
    void AbortWalkToHouse(uint16_t house);
    void ReleaseBuilders(uint16_t house);
    // A ground delivery was handed over or dropped: the builder waiting for it stops waiting.
    void ForgetGroundJob(uint16_t job);

    // Services for other managers.
    int IsSoldierOf(uint16_t id, uint8_t player);
    // A builder working outside (type 9 in action 8): its stand spot is not free for another.
    int IsBuilderAtWork(uint16_t id);
    // A unit driven out of a destroyed house goes to the nearest free tile; 0 when
    // there is none and the unit was removed.
    int PlaceNear(uint16_t id, uint8_t x, uint8_t y);
    void ClearTarget(uint16_t house);
    void CancelDeliveryOfJob(uint16_t job, uint8_t owner);
    void ClearSerfJob(uint8_t owner, uint16_t job);

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    const ObjectPool& pool() const { return pool_; }

    // What each action does in one tick.
    void UpdateIdle(uint16_t id);
    void UpdateWalk(uint16_t id);
    void UpdateEnterHouse(uint16_t id);
    void UpdateAttackHouse(uint16_t id);
    void UpdateStormRun(uint16_t id);
    void UpdateFight(uint16_t id);
    void UpdateNone(uint16_t id);
    void UpdateWorkOutside(uint16_t id);
    void UpdateInHouseQueue(uint16_t id);
    void UpdateDying(uint16_t id);
    void UpdateAnimal(uint16_t id);

private:
    void OnArrival(uint16_t id);
    void UpdateBlocked(uint16_t id, Unit& u);
    void UpdateDetourWait(uint16_t id, Unit& u);
    void UpdateLongDetour(uint16_t id, Unit& u);
    int ResolveBlock(uint16_t walker, uint16_t blocker);
    int SideStep(uint16_t walker);
    int Detour(uint16_t walker, uint8_t direction);
    int SwapAround(uint16_t walker);
    int StepOrMakeWay(uint16_t id, uint8_t direction);
    void MeleeBlow(uint16_t id, Unit& u);
    void RangedShot(uint16_t id, Unit& u, uint8_t tx, uint8_t ty, bool atHouse, uint8_t targetOwner);
    void IdleBuilder(uint16_t id, Unit& u);
    void BuildRoadOrField(uint16_t id, Unit& u);
    void LevelSite(uint16_t id, Unit& u);
    void BuildSite(uint16_t id, Unit& u);
    void FellStep(Unit& u, uint16_t ticks);
    void WorkSound(Unit& u);
    uint16_t CreateAroundStore(uint8_t type, uint8_t owner, uint8_t x, uint8_t y);
    void InitAnimal(Unit& u);
    void InitPerson(Unit& u, uint8_t owner);
    int PlaceInGroup(uint16_t id);
    void TickAnimal(uint16_t id, Unit& u);
    void TickPerson(uint16_t id, Unit& u);
    void RunAction(uint16_t id, Unit& u);
    void ReleaseHome(Unit& u);
    void SettleBuilderWork(Unit& u);
    void UnlinkFromHouse(uint16_t id, Unit& u);
    void ForgetOpponent(uint16_t id);

    ObjectPool pool_;
};

extern UnitPool* g_unitPool;
