/*
 * Answers tile questions that need the element and terrain tables; a tile without an element
 * counts as unobstructed.
 */
#include "world/map/tile.h"

#include "world/map/map_element_table.h"
#include "world/map/terrain_patterns.h"

static const MapElement* ElementOf(const Tile& t)
{
    return t.HasElement() ? MapElementTable::Get(t.element) : nullptr;
}

uint32_t Tile::ObjectIsCuttable() const
{
    const MapElement* e = ElementOf(*this);
    return e ? e->cuttable : 0;
}

uint32_t Tile::ElementBlocksPlanting() const
{
    const MapElement* e = ElementOf(*this);
    return e ? e->noPlantingBeside : 0;
}

int Tile::IsFreeForObject() const
{
    if (!IsWalkable()) return 0;
    const MapElement* e = ElementOf(*this);
    // A replaceable element does not rule the tile out, but the terrain class below must still be
    // an accepted one.
    if (e && !e->replaceable) return 0;
    const uint8_t c = TerrainPatterns::ClassOf(terrain);
    return c == 0 || c == 2 || c == 3 || c == 8;
}
