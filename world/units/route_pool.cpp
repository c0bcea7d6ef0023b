/*
 * Keeps the world's routes in one pool and lends its route finder to the search. A record's
 * runCount is also its used mark: New sets it to 1, and the two callbacks given to the pool test
 * and clear it. Route::Find joins the global pool and the global map, and returns 0 while either
 * is absent.
 */
#include "world/units/route_pool.h"

#include <cstring>

#include "world/map/terrain_map.h"

RoutePool* g_routePool = nullptr;

namespace {

bool RouteIsUsed(const uint8_t* record)
{
    return reinterpret_cast<const Route*>(record)->runCount != 0;
}

void ClearRoute(uint8_t* record)
{
    reinterpret_cast<Route*>(record)->runCount = 0;
}

}  // namespace

bool RoutePool::Init(uint32_t capacity)
{
    return pool_.Init(capacity, sizeof(Route), RouteIsUsed, ClearRoute);
}

void RoutePool::FreeAll()
{
    pool_.Free();
}

uint16_t RoutePool::New()
{
    const uint32_t i = pool_.Alloc();
    // kNoRoute is reserved, so an index must lie below it to be a valid id after narrowing to 16
    // bits.
    if (i == ObjectPool::kNone || i >= kNoRoute) return kNoRoute;
    Route* r = PoolRecord<Route>(pool_, i);
    std::memset(r->dir, kRouteEnd, sizeof r->dir);
    r->runCount = 1;
    r->cursor = 0;
    return static_cast<uint16_t>(i);
}

Route* RoutePool::Get(uint16_t id)
{
    return PoolRecord<Route>(pool_, id);
}

uint16_t RoutePool::Free(uint16_t id)
{
    // Ids come from saved units too: releasing a free record would corrupt the count.
    if (id != kNoRoute && pool_.IsUsed(id)) pool_.Release(id);
    return kNoRoute;
}

void RoutePool::Save(ByteWriter& out) const
{
    pool_.Save(out);
}

bool RoutePool::Load(ByteReader& in)
{
    return pool_.Load(in);
}

RouteGrid GridOf(TerrainMap& map)
{
    // The grid only borrows the map's tiles and marks and must not outlive the map.
    return {map.Tiles(), map.Width(), map.Height(), &map.Marks()};
}

int Route::Find(uint8_t fromX, uint8_t fromY, uint8_t toX, uint8_t toY, uint8_t mode,
                uint32_t checkGoal, uint32_t limit)
{
    if (!g_routePool || !g_terrainMap || !g_terrainMap->Tiles()) return 0;
    return g_routePool->finder().Find(GridOf(*g_terrainMap), *this, fromX, fromY, toX, toY, mode,
                                      checkGoal, limit);
}
