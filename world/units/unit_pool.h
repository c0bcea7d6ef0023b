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

    // Movement between tiles.
    int StepToNeighbour(uint16_t id, uint8_t direction);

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
