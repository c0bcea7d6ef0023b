#pragma once
// The world's missiles in flight: launch, flight, and what they hit on arrival.

#include <cstdint>

#include "world/core/object_pool.h"
#include "world/units/projectile.h"

class ByteReader;
class ByteWriter;
class TerrainMap;

class ProjectilePool {
public:
    static constexpr uint32_t kCapacity = 200;
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr int kArcSize = 512;

    explicit ProjectilePool(uint32_t capacity = kCapacity);

    // Null past the pool.
    Projectile* Get(uint16_t id);
    const Projectile* Get(uint16_t id) const;
    // kNone when the pool is full, a tile is off the map or the target is too close.
    uint16_t Launch(uint8_t fromX, uint8_t fromY, uint8_t toX, uint8_t toY, uint8_t kind, uint8_t owner,
                    uint8_t facing);
    // Cancels a missile (a shooter that only wanted its direction); id becomes kNone.
    void ReleaseId(uint16_t& id);
    // Once per tick, before the units.
    void Tick();

    void Save(ByteWriter& out) const;
    // Refuses missiles no launch could make.
    bool Load(ByteReader& in);
    // Every used missile aims inside the map.
    bool TargetsInside(const TerrainMap& map) const;

    const int32_t* arcTable() const { return arc_; }
    const ObjectPool& pool() const { return pool_; }

private:
    void BuildArcTable();
    void Arrive(Projectile& p);
    void HitHouse(Projectile& p, uint16_t houseId);
    void HitPerson(const Projectile& p);

    ObjectPool pool_;
    int32_t arc_[kArcSize] = {};
};

extern ProjectilePool* g_projectilePool;
