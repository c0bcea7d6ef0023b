#pragma once
// Everything that stands on the terrain of the map view: plan markings and fences,
// map elements, houses with their stacks and animations, units with flags, loads and
// thoughts, missiles in flight, and the placement ghost. Tile rows are drawn from the top, each right to
// left, so that nearer objects cover farther ones.

#include <cstdint>
#include <memory>

#include "game/resources/sprite_list.h"
#include "sys/sys_surface.h"

class SYS_BITMAP;
struct Animation;
struct Unit;

enum class SpriteSheet : uint8_t { kTrees, kUnits, kHouses, kGui, kSite };
enum class DrawStyle : uint8_t { kPlain, kRemapped, kSheared, kClipped };

// One blit as the renderer asks for it; `extra` is the shear or the height limit.
struct SpriteDraw {
    SpriteSheet sheet;
    uint32_t number;
    int32_t x;
    int32_t y;
    DrawStyle style;
    const uint8_t* table;
    int32_t extra;
};

// Where the renderer's blits go: the view surface, or a recorder in tests.
class SpriteSink {
public:
    virtual ~SpriteSink() = default;
    virtual void Draw(const SpriteDraw& draw, const SYS_BITMAP* image, SYS_SURFACE& view) = 0;
};

class SurfaceSpriteSink final : public SpriteSink {
public:
    void Draw(const SpriteDraw& draw, const SYS_BITMAP* image, SYS_SURFACE& view) override;
};

// What the player is placing, for the ghost under the pointer.
struct Placement {
    uint8_t mode = 0;  // 1 while placing
    uint8_t kind = 0;  // 2 a house, else a plan kind
    uint8_t houseType = 0;
    int32_t pointerX = 0;  // pointer tile
    int32_t pointerY = 0;
};

struct FrameState {
    uint8_t localPlayer = 0;
    uint16_t highlightedGroup = 0xFFFF;
    uint32_t clock = 0;
    Placement placement;
};

class WorldRenderer {
public:
    static constexpr int kTilePixels = 40;
    static constexpr int kMarginTiles = 4;
    static constexpr int kRowsBelow = 5;
    static constexpr uint16_t kNoSprite = 0xFFFF;

    // Screen position of the view and its size in tiles; loads the three sprite lists.
    void Init(int32_t screenX, int32_t screenY, int tilesWide, int tilesHigh);
    void Free();
    void SetMessagePanel(bool open, int visibleHeight);
    // The 8 player remap rows and their 16 derived tables (2 per player).
    void SetPlayerTables(const uint8_t* const rows[8], const uint8_t* const derived[8][2]);
    void SetSink(SpriteSink* sink) { sink_ = sink ? sink : &surfaceSink_; }

    void Draw(SYS_SURFACE* surface, int32_t vx, int32_t vy, const FrameState& frame);

    SpriteList& trees() { return trees_; }
    SpriteList& units() { return units_; }
    SpriteList& houses() { return houses_; }

private:
    struct Area {
        int32_t x0, x1, y0, y1;  // x1, y1 one past the last
    };
    Area TileArea(int32_t vx, int32_t vy) const;
    void DrawGroundMarks(int32_t tx, int32_t ty, int32_t px, int32_t py);
    void DrawPlanMarks(int32_t tx, int32_t ty, int32_t px, int32_t py, uint8_t kind);
    void DrawFences(int32_t tx, int32_t ty, int32_t px, int32_t py, uint8_t overlay);
    void DrawEdges(int32_t tx, int32_t ty, int32_t px, int32_t py, uint32_t a, uint32_t b, uint8_t edges);
    void DrawElement(int32_t tx, int32_t ty, int32_t px, int32_t py, bool front);
    void DrawElementBackPair(int32_t tx, int32_t ty, int32_t px, int32_t py, const Animation& a, uint32_t counter);
    void DrawElementFrontPair(int32_t tx, int32_t ty, int32_t px, int32_t py, const Animation& a, uint32_t counter);
    void DrawHouse(uint16_t id, int32_t x, int32_t y);
    void DrawHouseStacks(const struct House& house, const struct HouseType& type, int32_t x, int32_t y);
    void DrawHouseAnimals(const struct House& house, int32_t x, int32_t y);
    void DrawInnGuests(const struct House& house, int32_t x, int32_t y, const uint8_t* remap);
    void DrawUnitOnTile(int32_t tx, int32_t ty, int32_t px, int32_t py, int pass);
    void DrawUnit(Unit& unit, int32_t x, int32_t y);
    void DrawProjectiles();
    void DrawPlanGhost(bool canPlace, int32_t tx, int32_t ty, int32_t px, int32_t py);
    void DrawHouseGhost(int32_t vx, int32_t vy);
    void DrawTileFrame(int32_t tx, int32_t ty, int32_t px, int32_t py);
    // 65535 when nothing was drawn.
    uint16_t DrawAnimation(SpriteSheet sheet, const Animation& a, uint32_t counter, int32_t x, int32_t y,
                           const uint8_t* remap);
    void Blit(SpriteSheet sheet, uint32_t number, int32_t x, int32_t y, DrawStyle style = DrawStyle::kPlain,
              const uint8_t* table = nullptr, int32_t extra = 0);
    const SYS_BITMAP* Image(SpriteSheet sheet, uint32_t number) const;
    const uint8_t* OwnerRow(uint8_t owner) const;
    int Height(int32_t tx, int32_t ty) const;

    int32_t screenX_ = 0;
    int32_t screenY_ = 0;
    int tilesWide_ = 0;
    int tilesHigh_ = 0;
    bool messagePanelOpen_ = false;
    int visibleHeight_ = 0;
    const uint8_t* playerRows_[8] = {};
    const uint8_t* derived_[8][2] = {};
    SpriteList trees_;
    SpriteList units_;
    SpriteList houses_;
    FrameState frame_;
    int32_t vx_ = 0;
    int32_t vy_ = 0;
    uint16_t siteHouse_ = 0xFFFF;
    SYS_SURFACE view_;
    SurfaceSpriteSink surfaceSink_;
    SpriteSink* sink_ = &surfaceSink_;
};
