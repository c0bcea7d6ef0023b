#include "world/map/pointer_tile.h"

#include "world/map/terrain_map.h"

PointerTile* g_pointerTile = nullptr;

void PointerTile::Clamp()
{
    if (g_terrainMap) {
        ClampTo(*g_terrainMap);
    } else {
        if (x < 0) x = 0;
        if (y < 0) y = 0;
    }
}

void PointerTile::ClampTo(const TerrainMap& map)
{
    if (x < 0) x = 0;
    if (y < 0) y = 0;
    const int32_t w = int32_t(map.Width()), h = int32_t(map.Height());
    if (x + width > w - 1) x = w - width - 1;
    if (y + height > h - 1) y = h - height - 1;
    // A pointer wider than the map would otherwise be pushed off its left edge.
    if (x < 0) x = 0;
    if (y < 0) y = 0;
}
