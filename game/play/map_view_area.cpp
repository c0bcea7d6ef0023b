/*
 * Turns a screen position in the map view into a tile, unit or house. TileAt allows for scrolling
 * and ground height, and the other lookups build on it: UnitAt tests the units near that tile, and
 * PickObject falls back to a house.
 */
#include "game/play/map_view_area.h"

#include "game/resources/sprite_list.h"
#include "game/view/minimap.h"
#include "sys/sys_bitmap.h"
#include "world/houses/house_pool.h"
#include "world/map/pointer_tile.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"

namespace {

// Clockwise from the tile above; UnitAt tests them in this order.
constexpr int kNeighbours[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
constexpr uint8_t kUnitTypeLimit = 41;
constexpr uint8_t kHouseTypeLimit = 29;

// One bit per player: player 3 reads bit 3. The mask keeps the shift within 0 to 7.
bool Revealed(const Tile& t, uint8_t player) { return (t.revealed >> (player & 7)) & 1; }

bool Pickable(const Unit& u)
{
    return u.type < kUnitTypeLimit && !u.IsAnimal() && u.action != kActionDoor && u.action != kActionInQueue &&
           u.action != kActionInside;
}

}  // namespace

MapViewArea::MapViewArea(uint16_t controlId, const SYS_RECT& viewRect, const Minimap* map, const SpriteList* sprites)
    : full(viewRect), minimap_(map), unitSprites_(sprites)
{
    Init(viewRect, controlId, 0, -1);
    flags |= SYS_CTRL_NOTIFY_HOVER | SYS_CTRL_REPEAT_LEFT | SYS_CTRL_REPEAT_OTHER | SYS_CTRL_HOTKEY_ON_PRESS;
}

void MapViewArea::SetPanelCut(bool cut, int32_t height)
{
    panelCut = cut;
    SYS_RECT r = full;
    // Cuts from the bottom and starts from full each time, so repeated cuts do not add up. A
    // negative height leaves an empty area.
    if (cut && height < r.Height()) r.bottom = r.top + (height > 0 ? height : 0);
    SetRect(r);
}

int32_t MapViewArea::ScrollX() const { return minimap_ ? minimap_->viewX() : 0; }
int32_t MapViewArea::ScrollY() const { return minimap_ ? minimap_->viewY() : 0; }

int MapViewArea::TileAt(int32_t sx, int32_t sy, uint8_t& tileX, uint8_t& tileY) const
{
    const int32_t dx = sx - full.left, dy = sy - full.top;
    if (dx < 0 || dy < 0 || !g_terrainMap) return 0;
    const int32_t w = int32_t(g_terrainMap->Width()), h = int32_t(g_terrainMap->Height());
    const int32_t x = dx / kTilePixels + ScrollX();
    int32_t y = dy / kTilePixels + ScrollY();
    if (x >= w || y >= h) return 0;
    // Height lifts a tile on the screen, so the tile seen at dy may lie in a lower row than flat
    // ground would give. The search goes down until dy falls between the lifted top and bottom
    // edges; if none fits, it ends on the last row.
    for (; y <= h - 2; ++y) {
        const int32_t r = (y - ScrollY()) * kTilePixels;
        const int32_t top = r - g_terrainMap->Tile(uint8_t(x), uint8_t(y))->height;
        const int32_t bottom = r + kTilePixels - g_terrainMap->Tile(uint8_t(x), uint8_t(y + 1))->height;
        if (dy >= top && dy < bottom) break;
    }
    if (y >= h) y = h - 1;
    tileX = uint8_t(x);
    tileY = uint8_t(y);
    return 1;
}

// Tests the rectangle of the unit's current sprite, not its single pixels. ax and ay are the
// screen position the sprite's offsets count from.
bool MapViewArea::UnitCovers(uint16_t id, int32_t ax, int32_t ay, int32_t sx, int32_t sy) const
{
    Unit* u = g_unitPool ? g_unitPool->GetUsed(id) : nullptr;
    if (!u || !Pickable(*u)) return false;
    const uint16_t sprite = uint16_t(u->drawScratch);
    const SYS_BITMAP* image = sprite != kNone && unitSprites_ ? unitSprites_->Get(sprite) : nullptr;
    if (!image) return false;
    int32_t left = ax + image->xOffset, top = ay + image->yOffset;
    if (u->stepLeft != 0) {
        // A walking unit is drawn short of its tile by the rest of its step: an offset of 64 with
        // stepLeft 20 gives 1280 >> 8 = 5 pixels.
        left += (int32_t(u->stepOffsetX) * u->stepLeft) >> 8;
        top += (int32_t(u->stepOffsetY) * u->stepLeft) >> 8;
    }
    return sx >= left && sx < left + image->width && sy >= top && sy < top + image->height;
}

uint16_t MapViewArea::UnitAt(int32_t sx, int32_t sy) const
{
    uint8_t x = 0, y = 0;
    if (!TileAt(sx, sy, x, y)) return kNone;
    const int32_t w = int32_t(g_terrainMap->Width()), h = int32_t(g_terrainMap->Height());
    const int32_t cellLeft = full.left + (x - ScrollX()) * kTilePixels;
    const int32_t cellTop = full.top + (y - ScrollY()) * kTilePixels;
    // Sprites can reach over tile edges, so the eight neighbours are tested after the tile itself
    // (n = -1). The first hit wins.
    for (int n = -1; n < 8; ++n) {
        const int32_t tx = x + (n < 0 ? 0 : kNeighbours[n][0]), ty = y + (n < 0 ? 0 : kNeighbours[n][1]);
        if (tx < 0 || ty < 0 || tx >= w || ty >= h) continue;
        const Tile& t = *g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
        if (t.unit == kNone || !Revealed(t, localPlayer)) continue;
        const int32_t ax = cellLeft + (tx - x) * kTilePixels + 20;
        const int32_t ay = cellTop + (ty - y) * kTilePixels - t.height + t.shade;
        if (UnitCovers(t.unit, ax, ay, sx, sy)) return t.unit;
    }
    return kNone;
}

int MapViewArea::PickObject(int32_t sx, int32_t sy, PickedObject& out) const
{
    uint8_t x = 0, y = 0;
    if (!TileAt(sx, sy, x, y)) return 0;
    const uint16_t unit = UnitAt(sx, sy);
    // Units come before houses, so one standing in front of a house can be picked. out is written
    // only when 1 is returned.
    if (unit != kNone) {
        out = {PickedObject::kUnit, unit};
        return 1;
    }
    const Tile& t = *g_terrainMap->Tile(x, y);
    if (!t.IsHouseTile() || !Revealed(t, localPlayer) || !g_housePool) return 0;
    const uint16_t house = g_terrainMap->HouseAt(x, y);
    const House* record = house != kNone ? g_housePool->GetUsed(house) : nullptr;
    if (!record || record->type >= kHouseTypeLimit) return 0;
    out = {PickedObject::kHouse, house};
    return 1;
}

void MapViewArea::TrackPointer(int32_t sx, int32_t sy) const
{
    uint8_t x = 0, y = 0;
    // Off the map the last position stays.
    if (g_pointerTile && TileAt(sx, sy, x, y)) g_pointerTile->SetPosition(x, y);
}
