/*
 * Moves a tile position in eight directions within fixed bounds and tells how another tile lies to
 * it. Edges are tested before anything moves, so a refused diagonal changes neither coordinate.
 */
#include "world/map/map_cursor.h"

MapCursor* g_mapCursor = nullptr;

int MapCursor::Step(uint8_t direction)
{
    // A code above 7 counts as a successful step that goes nowhere.
    if (direction > 7) return 1;
    const bool north = direction == 7 || direction <= 1;
    const bool south = direction >= 3 && direction <= 5;
    const bool east = direction >= 1 && direction <= 3;
    const bool west = direction >= 5;
    if (north && y == 0) return 0;
    if (south && uint32_t(y) >= maxY) return 0;
    if (east && uint32_t(x) >= maxX) return 0;
    if (west && x == 0) return 0;
    if (north) --y;
    if (south) ++y;
    if (east) ++x;
    if (west) --x;
    return 1;
}

int MapCursor::IsNeighbour(uint8_t px, uint8_t py) const
{
    const int dx = int(px) - int(x), dy = int(py) - int(y);
    return (dx != 0 || dy != 0) && dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1;
}

uint8_t MapCursor::DirectionBetween(uint8_t px, uint8_t py) const
{
    // Only the signs of the differences count, so distant tiles get a direction too; the same tile
    // gives 0, like north.
    if (px > x) return py < y ? 1 : py > y ? 3 : 2;
    if (px < x) return py < y ? 7 : py > y ? 5 : 6;
    return py > y ? 4 : 0;
}
