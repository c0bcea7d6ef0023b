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

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    uint16_t groupCount[kPlayers] = {};
    uint16_t tickCursor[kPlayers] = {};

    ObjectPool& pool() { return pool_; }
    const ObjectPool& pool() const { return pool_; }

private:
    ObjectPool pool_;
};

extern GroupPool* g_groupPool;
