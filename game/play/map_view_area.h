#pragma once
// The invisible control over the map view: it gives the play screen the mouse events of
// the map, and turns a screen point into the tile, unit or house drawn there.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class Minimap;
class SpriteList;

// What a point of the map view shows.
struct PickedObject {
    static constexpr uint8_t kUnit = 0;
    static constexpr uint8_t kHouse = 1;
    uint8_t kind = kUnit;
    uint16_t index = 0xFFFF;
};

class MapViewArea : public SYS_GUI_CONTROL {
public:
    static constexpr uint16_t kControlId = 2;
    static constexpr int kTilePixels = 40;
    static constexpr uint16_t kNone = 0xFFFF;

    // The view's screen rectangle; the minimap holds the view's top-left tile and the
    // unit sprites are the renderer's, whose rectangles the units were drawn with.
    MapViewArea(uint16_t controlId, const SYS_RECT& viewRect, const Minimap* minimap, const SpriteList* unitSprites);
    void Draw(SYS_SURFACE&) override {}

    void SetPanelCut(bool cut, int32_t height);
    void SetLocalPlayer(uint8_t player) { localPlayer = player; }

    // 0 for a point left of or above the view, or one that shows no tile of the map.
    int TileAt(int32_t sx, int32_t sy, uint8_t& tileX, uint8_t& tileY) const;
    uint16_t UnitAt(int32_t sx, int32_t sy) const;
    int PickObject(int32_t sx, int32_t sy, PickedObject& out) const;
    // The pointer tile follows the mouse; nothing where no tile is shown.
    void TrackPointer(int32_t sx, int32_t sy) const;

    SYS_RECT full;
    bool panelCut = false;
    uint8_t localPlayer = 0;

private:
    int32_t ScrollX() const;
    int32_t ScrollY() const;
    bool UnitCovers(uint16_t id, int32_t anchorX, int32_t anchorY, int32_t sx, int32_t sy) const;

    const Minimap* minimap_;
    const SpriteList* unitSprites_;
};
