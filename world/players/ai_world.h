#pragma once
// What the computer player's parts read of the world, in one place: they see the pools, the
// statistics and the map directly, and change the world only through the command queue.

#include <cstdint>

#include "world/core/distance.h"
#include "world/houses/house.h"
#include "world/houses/house_pool.h"
#include "world/map/terrain_map.h"
#include "world/players/player_stats.h"
#include "world/session/command_queue.h"

namespace ai_world {

inline bool Push(uint8_t player, uint8_t code, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
                 uint32_t a3 = 0)
{
    return g_commandQueue && g_commandQueue->Push(player, code, a0, a1, a2, a3);
}

inline const PlayerStatsRecord* Stats(uint8_t player)
{
    return g_playerStats ? g_playerStats->Get(player) : nullptr;
}

inline uint16_t FinishedHouses(uint8_t player, uint8_t type)
{
    const PlayerStatsRecord* s = Stats(player);
    return s && type < kHouseTypeCount ? s->houses[type] : 0;
}

// Every used house in index order.
template <typename Fn>
void ForEachHouse(Fn fn)
{
    if (!g_housePool) return;
    const ObjectPool& pool = g_housePool->pool();
    for (uint32_t i = 0; i <= pool.highestUsed() && i < pool.capacity(); ++i) {
        if (House* h = g_housePool->GetUsed(uint16_t(i))) fn(*h);
    }
}

inline uint32_t Distance(int x1, int y1, int x2, int y2) { return NearDistance(x2 - x1, y2 - y1); }

// Null outside the map, so that no search reads the scratch tile.
inline Tile* TileAt(int32_t x, int32_t y)
{
    if (!g_terrainMap || x < 0 || y < 0 || uint32_t(x) >= g_terrainMap->Width() ||
        uint32_t(y) >= g_terrainMap->Height())
        return nullptr;
    return g_terrainMap->Tile(uint8_t(x), uint8_t(y));
}

inline void WriteMark(int32_t x, int32_t y, uint16_t value)
{
    if (Tile* t = TileAt(x, y)) g_terrainMap->Marks().Write(t, uint32_t(x), uint32_t(y), value);
}

}  // namespace ai_world
