#pragma once
// The world's routes, 1000 records, and the route finder's scratch state.

#include <cstdint>

#include "world/core/object_pool.h"
#include "world/units/route.h"
#include "world/units/route_finder.h"

class ByteReader;
class ByteWriter;
class TerrainMap;

class RoutePool {
public:
    static constexpr uint32_t kCapacity = 1000;

    bool Init(uint32_t capacity = kCapacity);
    void FreeAll();

    // A fresh route: no runs, every direction kRouteEnd; kNoRoute when full.
    uint16_t New();
    // Null for an id at or past the capacity.
    Route* Get(uint16_t id);
    // Releases a used record; returns kNoRoute for the caller's id.
    uint16_t Free(uint16_t id);

    void Save(ByteWriter& out) const;
    bool Load(ByteReader& in);

    RouteFinder& finder() { return finder_; }
    const ObjectPool& pool() const { return pool_; }

private:
    ObjectPool pool_;
    RouteFinder finder_;
};

// The tiles of a map as the route finder walks them.
RouteGrid GridOf(TerrainMap& map);

extern RoutePool* g_routePool;
