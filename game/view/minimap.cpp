/*
 * Keeps a one-pixel-per-tile picture of the map and the position of the map view over it. Drawing
 * refreshes a few picture rows, scales the picture into its box and puts the view's frame on top.
 * Moves and resizes store the new values, clamp them to the map and then call UpdateBox, which
 * recomputes the frame and tells the listener the new centre; Init must come before any of this.
 */
#include "game/view/minimap.h"

#include <algorithm>

#include "sys/sys_surface.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"
#include "world/units/unit_pool.h"

namespace {

constexpr int32_t kInitialViewTiles = 10;
constexpr int kMaxLight = 32;

}  // namespace

int32_t Minimap::MapWidth() const { return g_terrainMap ? int32_t(g_terrainMap->Width()) : 0; }
int32_t Minimap::MapHeight() const { return g_terrainMap ? int32_t(g_terrainMap->Height()) : 0; }

void Minimap::Init(int32_t boxLeft, int32_t boxTop)
{
    Free();
    boxLeft_ = boxLeft;
    boxTop_ = boxTop;
    picture_.Create(MapWidth(), MapHeight(), nullptr);
    viewX_ = viewY_ = 0;
    viewWidth_ = viewHeight_ = kInitialViewTiles;
    // Halves the light's contrast around 16 and stores the result as a byte offset of 256 per row:
    // light 0 gives row 8 (2048), 16 gives row 16 (4096) and 32 gives row 24 (6144).
    for (int l = 0; l <= kMaxLight; ++l) lightToShade_[l] = 256 * ((l - 16) / 2 + 16);
    UpdateBox();
}

void Minimap::Free()
{
    picture_.Free();
    picture_.width = picture_.height = 0;
    nextRow_ = 0;
    frame_ = SYS_RECT();
    viewWidth_ = viewHeight_ = 0;
    viewX_ = viewY_ = 0;
    visible_ = true;
}

// The view keeps its size across a new map: it is the screen mode's, not the map's.
void Minimap::Recreate()
{
    const int32_t w = viewWidth_, h = viewHeight_;
    Init(boxLeft_, boxTop_);
    // Init has reset the size to 10 x 10, which stays only when no earlier size was set.
    if (w > 0 && h > 0) viewWidth_ = w, viewHeight_ = h;
    Clamp();
    UpdateBox();
}

uint8_t Minimap::PixelOf(uint8_t x, uint8_t y) const
{
    const Tile* t = g_terrainMap->Tile(x, y);
    // One bit per player. This test comes first so that units and owners on unrevealed tiles do
    // not show.
    if (!((t->revealed >> (localPlayer_ & 7)) & 1)) return kHiddenColour;
    if (t->unit != Tile::kNone && g_unitPool) {
        const Unit* u = g_unitPool->GetUsed(t->unit);
        if (u && u->owner < 8) return uint8_t(kPlayerColourBase + u->owner);
    }
    if (t->overlayOwner < 8) return uint8_t(kPlayerColourBase + t->overlayOwner);
    const uint8_t colour = TerrainPatterns::Row(t->terrain).minimapColour;
    if (!shade_) return colour;
    // The light is capped at 32 because the offset table has 33 entries.
    return shade_[lightToShade_[std::min<int>(t->light, kMaxLight)] + colour];
}

void Minimap::RenderRows()
{
    const int32_t w = MapWidth(), h = MapHeight();
    // Nothing is rendered while the picture's size differs from the map's, as rows would be
    // written with the wrong width; Recreate makes them match.
    if (!picture_.pixels || w != picture_.width || h != picture_.height || h == 0) return;
    for (int i = 0; i < kRowsPerDraw; ++i) {
        if (nextRow_ >= uint32_t(h)) nextRow_ = 0;
        uint8_t* out = picture_.pixels + size_t(nextRow_) * w;
        for (int32_t x = 0; x < w; ++x) out[x] = PixelOf(uint8_t(x), uint8_t(nextRow_));
        if (++nextRow_ >= uint32_t(h)) nextRow_ = 0;
    }
}

void Minimap::RenderAll()
{
    nextRow_ = 0;
    for (int32_t i = 0; i < MapHeight() / kRowsPerDraw; ++i) RenderRows();
    nextRow_ = 0;
}

void Minimap::SetViewSize(int32_t width, int32_t height)
{
    viewWidth_ = width;
    viewHeight_ = height;
    Clamp();
    UpdateBox();
}

void Minimap::SetViewPos(int32_t x, int32_t y)
{
    viewX_ = x;
    viewY_ = y;
    Clamp();
    UpdateBox();
}

void Minimap::ScrollBy(int32_t dx, int32_t dy) { SetViewPos(viewX_ + dx, viewY_ + dy); }

void Minimap::CentreOnPoint(int32_t px, int32_t py)
{
    // On a map 200 tiles wide, a point 88 pixels into the box is tile 88 * 200 / 176 = 100; a view
    // 10 wide then starts at 95.
    viewX_ = (px - boxLeft_) * MapWidth() / kBoxSide - viewWidth_ / 2;
    viewY_ = (py - boxTop_) * MapHeight() / kBoxSide - viewHeight_ / 2;
    Clamp();
    UpdateBox();
}

int Minimap::TileAtPoint(int32_t px, int32_t py, uint8_t& tileX, uint8_t& tileY) const
{
    // The right and bottom edges are outside the box, and on 0 the outputs are left untouched.
    if (px < boxLeft_ || px >= boxLeft_ + kBoxSide || py < boxTop_ || py >= boxTop_ + kBoxSide) return 0;
    tileX = uint8_t((px - boxLeft_) * MapWidth() / kBoxSide);
    tileY = uint8_t((py - boxTop_) * MapHeight() / kBoxSide);
    return 1;
}

// The far limits first, the 0 floor last: a map narrower than the view starts at 0.
void Minimap::Clamp()
{
    const int32_t w = MapWidth(), h = MapHeight();
    // The view ends before the last column: with 128 columns and a view of 10, viewX_ is at most
    // 117.
    if (viewX_ + viewWidth_ > w - 1) viewX_ = w - viewWidth_ - 1;
    if (viewY_ + viewHeight_ > h - 1) viewY_ = h - viewHeight_ - 1;
    viewX_ = std::max(viewX_, 0);
    viewY_ = std::max(viewY_, 0);
}

void Minimap::UpdateBox()
{
    const int32_t w = MapWidth(), h = MapHeight();
    if (w == 0 || h == 0) {
        frame_ = SYS_RECT::FromSize(boxLeft_, boxTop_, 0, 0);
        return;
    }
    const int32_t left = viewX_ * kBoxSide / w + boxLeft_;
    const int32_t top = viewY_ * kBoxSide / h + boxTop_;
    const int32_t right = viewWidth_ * kBoxSide / w + left + 1;
    const int32_t bottom = viewHeight_ * kBoxSide / h + top + 1;
    frame_ = SYS_RECT::FromEdges(left, top, right, bottom);
    if (listener_) listener_(listenerX(), listenerY());
}

void Minimap::Draw(SYS_SURFACE* surface)
{
    if (!visible_ || !surface) return;
    RenderRows();
    if (picture_.pixels) picture_.DrawScaled(*surface, boxLeft_, boxTop_, kBoxSide, kBoxSide);
    surface->FrameRect(frame_, kFrameColour);
}
