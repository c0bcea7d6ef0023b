#pragma once
// The world's 100 soldier groups with the used-group count and the turn cursor of
// each player.

#include <cstdint>

#include "world/units/group.h"
#include "world/core/object_pool.h"

class ByteReader;
class ByteWriter;

class GroupPool {
public:
    static constexpr uint32_t kCapacity = 100;
    static constexpr int kPlayers = 8;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();
    void ClearCounters();

    // Null past the pool.
    Group* Get(uint16_t id);
    // A used group, or null.
    Group* GetUsed(uint16_t id);
    // A group of its own for the unit; kNoGroup when the pool is full.
    uint16_t New(uint16_t unitId);
    // Releases the group (its members' records are not touched); returns kNoGroup.
    uint16_t Delete(uint16_t id);
    int IsOwnedBy(uint16_t id, uint8_t player);

    // Every used group attacking the house halts.
    void CancelAttackHouse(uint16_t house);
    // One group of each present player takes its turn, round-robin.
    void Tick();

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    uint16_t groupCount[kPlayers] = {};
    uint16_t tickCursor[kPlayers] = {};

    ObjectPool& pool() { return pool_; }
    const ObjectPool& pool() const { return pool_; }

private:
    // The next used group of the player after its cursor; kNoGroup when there is none.
    uint16_t NextGroupOf(uint8_t player) const;
    bool LeaderHolds(const Group& g);
    void DeleteLeaderless(uint8_t player);

    ObjectPool pool_;
};

extern GroupPool* g_groupPool;
