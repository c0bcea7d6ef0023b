#pragma once
// Small map and session look-ups shared by the unit operations and actions.

#include <cstdint>

#include "world/map/map_cursor.h"
#include "world/map/terrain_map.h"
#include "world/session/game_session.h"

namespace unit_helpers {

inline bool HaveMap() { return g_terrainMap && g_terrainMap->Tiles(); }

// The tile at (x, y), or null off the map.
inline Tile* TileAt(int x, int y)
{
    if (!HaveMap() || x < 0 || y < 0 || uint32_t(x) >= g_terrainMap->Width() || uint32_t(y) >= g_terrainMap->Height())
        return nullptr;
    return g_terrainMap->Tile(uint8_t(x), uint8_t(y));
}

// A cursor of its own with the map's bounds, on (x, y).
inline MapCursor LocalCursor(uint8_t x, uint8_t y)
{
    return HaveMap() ? MapCursor(g_terrainMap->Width(), g_terrainMap->Height(), x, y) : MapCursor(2, 2, x, y);
}

// The tile one step from (x, y) in d, or null when the step leaves the map.
inline Tile* NeighbourTile(uint8_t x, uint8_t y, uint8_t d, uint8_t* outX = nullptr, uint8_t* outY = nullptr)
{
    MapCursor c = LocalCursor(x, y);
    if (!HaveMap() || !c.Step(d & 7)) return nullptr;
    if (outX) *outX = c.x;
    if (outY) *outY = c.y;
    return g_terrainMap->Tile(c.x, c.y);
}

// Whether the tile lets a unit step out of it diagonally in d (straight steps always may).
inline bool DiagonalAllowed(const Tile& t, uint8_t d)
{
    switch (d & 7) {
    case 1: return (t.passability & 0x10) != 0;
    case 3: return (t.passability & 0x20) != 0;
    case 5: return (t.passability & 0x40) != 0;
    case 7: return (t.passability & 0x80) != 0;
    default: return true;
    }
}

inline uint8_t LocalPlayer() { return g_session ? g_session->localPlayer() : 0; }

inline void PlaySoundAt(uint8_t sound, uint8_t x, uint8_t y)
{
    if (g_session) g_session->PlaySoundAtTile(sound, x, y);
}

inline void Speech(uint8_t type, uint8_t kind, uint8_t x, uint8_t y)
{
    if (g_session) g_session->host().PlayUnitSpeech(type, kind, x, y);
}

// The local player's result counters of the session header.
enum Result : int {
    kOwnUnitsLost = 0,
    kEnemyUnitsKilled = 1,
    kOwnHousesLost = 2,
    kEnemyHousesDestroyed = 3,
    kHousesFinished = 4,
    kUnitsTrained = 5,
    kWorkshopWares = 6,
    kSoldiersEquipped = 7,
};

inline void CountResult(Result r)
{
    if (g_session && g_session->image.header.results[r] < 0xFFFF) ++g_session->image.header.results[r];
}

}  // namespace unit_helpers
