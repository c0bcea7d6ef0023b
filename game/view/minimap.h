#pragma once
// The small overview picture of the map, one pixel per tile, refreshed 8 rows per frame
// and shown scaled into its box; and the owner of the map view's position, through
// which every scroll of the view goes.

#include <cstdint>
#include <functional>

#include "sys/sys_bitmap.h"
#include "sys/sys_rect.h"

struct SYS_SURFACE;

class Minimap {
public:
    static constexpr int kBoxSide = 176;
    static constexpr int kRowsPerDraw = 8;
    static constexpr uint8_t kHiddenColour = 3;
    static constexpr uint8_t kFrameColour = 4;
    static constexpr uint8_t kPlayerColourBase = 229;

    Minimap() = default;
    ~Minimap() { Free(); }
    Minimap(const Minimap&) = delete;
    Minimap& operator=(const Minimap&) = delete;

    void Init(int32_t boxLeft, int32_t boxTop);
    void Free();
    void Recreate();
    void RenderRows();
    void RenderAll();
    void SetViewSize(int32_t width, int32_t height);
    void SetViewPos(int32_t x, int32_t y);
    void ScrollBy(int32_t dx, int32_t dy);
    void CentreOnPoint(int32_t px, int32_t py);
    int TileAtPoint(int32_t px, int32_t py, uint8_t& tileX, uint8_t& tileY) const;
    void Draw(SYS_SURFACE* surface);
    void Clamp();
    void UpdateBox();

    // What the minimap reads of the running game.
    void SetLocalPlayer(uint8_t player) { localPlayer_ = player; }
    void SetShadeTable(const uint8_t* shade) { shade_ = shade; }
    // Told the view's centre tile after every change of the view (the sound listener).
    void SetListener(std::function<void(int32_t, int32_t)> listener) { listener_ = std::move(listener); }

    int32_t viewX() const { return viewX_; }
    int32_t viewY() const { return viewY_; }
    int32_t viewWidth() const { return viewWidth_; }
    int32_t viewHeight() const { return viewHeight_; }
    const SYS_RECT& frame() const { return frame_; }
    const SYS_BITMAP& picture() const { return picture_; }
    uint32_t nextRow() const { return nextRow_; }
    // Where the view centre lies, for the sound listener.
    int32_t listenerX() const { return viewX_ + viewWidth_ / 2; }
    int32_t listenerY() const { return viewY_ + viewHeight_ / 2; }

private:
    uint8_t PixelOf(uint8_t x, uint8_t y) const;
    int32_t MapWidth() const;
    int32_t MapHeight() const;

    int32_t boxLeft_ = 0;
    int32_t boxTop_ = 0;
    SYS_BITMAP picture_;
    uint32_t nextRow_ = 0;
    SYS_RECT frame_;
    int32_t viewWidth_ = 0;
    int32_t viewHeight_ = 0;
    int32_t viewX_ = 0;
    int32_t viewY_ = 0;
    int32_t lightToShade_[33] = {};
    bool visible_ = true;
    uint8_t localPlayer_ = 0;
    const uint8_t* shade_ = nullptr;
    std::function<void(int32_t, int32_t)> listener_;
};
