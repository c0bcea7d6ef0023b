#pragma once
// The building plans of all players, up to 800, with their marks in the map.

#include <cstdint>

#include "world/core/object_pool.h"
#include "world/houses/plan.h"

class ByteReader;
class ByteWriter;

class PlanPool {
public:
    static constexpr uint32_t kCapacity = 800;
    static constexpr int kPlayers = 8;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();

    // Null for an id at or past the capacity.
    Plan* Get(uint16_t id);
    Plan* GetUsed(uint16_t id);

    int CanPlace(uint8_t player, uint8_t kind, uint8_t x, uint8_t y, uint8_t houseType);
    uint16_t Add(uint8_t player, uint8_t x, uint8_t y, uint8_t kind, uint8_t houseType);
    void RemoveAt(uint8_t player, uint8_t x, uint8_t y);
    // Returns kNoPlan for the caller's id.
    uint16_t Release(uint16_t id);
    uint16_t Nearest(uint8_t player, uint8_t x, uint8_t y);
    int MarkHouseFootprint(uint8_t x, uint8_t y, uint8_t houseType, uint8_t player, int set);
    void FreeBuilder(uint8_t player, uint16_t id);

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    uint32_t planCount[kPlayers] = {};
    uint32_t housePlanCount[kPlayers] = {};

    const ObjectPool& pool() const { return pool_; }

private:
    int CanErase(uint8_t player, uint8_t x, uint8_t y);
    ObjectPool pool_;
};

extern PlanPool* g_planPool;
