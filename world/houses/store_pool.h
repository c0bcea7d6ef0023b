#pragma once
// The storehouse inventories, up to 60, each linked from its storehouse.

#include <cstdint>

#include "world/core/object_pool.h"
#include "world/houses/store.h"

class ByteReader;
class ByteWriter;

class StorePool {
public:
    static constexpr uint32_t kCapacity = 60;
    static constexpr int kMaxOffersPerRound = 5;
    static constexpr uint16_t kMaxReservedPerWare = 3;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();

    // Null for an id at or past the capacity.
    Store* Get(uint16_t id);
    Store* GetUsed(uint16_t id);
    // kNoStore when the pool is full or the house does not exist.
    uint16_t Create(uint16_t house);
    // Returns kNoStore for the caller's id.
    uint16_t Remove(uint16_t id);

    int OfferWares(uint16_t id);
    void AddWareToNth(uint8_t player, uint8_t ware, uint32_t amount, uint32_t n);

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    const ObjectPool& pool() const { return pool_; }

private:
    ObjectPool pool_;
};

extern StorePool* g_storePool;
