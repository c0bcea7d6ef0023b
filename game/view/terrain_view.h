#pragma once
// The ground of the map view: every tile as two textured, shaded triangles raised by
// the tile heights, drawn into an off-screen buffer pair that scrolls by copying and
// is redrawn only where the view moved or the world marked tiles.

#include <cstdint>
#include <vector>

#include "game/view/terrain_rasteriser.h"
#include "sys/sys_rect.h"

struct SYS_SURFACE;
struct Tile;

class TerrainView {
public:
    static constexpr int kTilePixels = 40;
    static constexpr int kTileUnits = 640;  // 1/16 pixel
    static constexpr int kHeadRoomRows = 5;
    static constexpr uint8_t kClearColour = 3;
    // Tiles of a heights up to 100 reach this many rows above their own.
    static constexpr int kRaisedReachRows = 3;

    // Screen position of the view's top-left pixel and its size in tiles.
    void Init(int32_t screenX, int32_t screenY, int tilesWide, int tilesHigh, uint8_t* const atlases[4],
              const uint8_t* shade);
    void Free();
    void SetMessagePanel(bool open, int height);
    void SetLocalPlayer(uint8_t player) { localPlayer_ = player; }
    void RequestFullRedraw() { fullRedraw_ = true; }

    // 1 when the view was copied to the surface, 0 when nothing changed.
    int Update(SYS_SURFACE* surface, int32_t x, int32_t y, uint8_t* counter);

    void DrawTile(uint8_t x, uint8_t y, int32_t bx, int32_t by);
    void DrawTiles(int32_t x, int32_t y, int column, int row, int columns, int rows);
    int DrawMarkedTiles(int32_t x, int32_t y, int column, int row, int columns, int rows);
    void ClampRows(int32_t firstRow, int& rows) const;
    void ClampColumns(int32_t firstColumn, int& columns) const;
    void CopyToSurface(SYS_SURFACE* surface) const;
    void ComposeDecal(const Tile& tile);

    bool fullRedrawPending() const { return fullRedraw_; }
    int bufferWidth() const { return bufferWidth_; }
    int bufferHeight() const { return bufferHeight_; }
    const uint8_t* buffer() const { return current_ ? current_->data() : nullptr; }
    int tilesWide() const { return tilesWide_; }
    int tilesHigh() const { return tilesHigh_; }
    // Tiles drawn since the counter was last cleared, for tests and benchmarks.
    int tilesDrawn = 0;

private:
    void DrawAll(int32_t x, int32_t y);
    void Scroll(int32_t x, int32_t y, int32_t dx, int32_t dy);
    void ClearBufferRows(int firstRow, int rows);
    void ClearBufferColumns(int firstColumn, int columns);
    int32_t CornerLight(uint8_t x, uint8_t y);
    bool RowReachesAbove(int32_t x, int32_t y, int columns, int rowsBelow);
    void RedrawReachingRows(int32_t x, int32_t y, int firstRow, int columns);

    const uint8_t* shade_ = nullptr;
    // Atlas 3's tile (6, 6) is the scratch texture decals are composed in.
    uint8_t* atlases_[4] = {};
    int32_t screenX_ = 0;
    int32_t screenY_ = 0;
    int32_t lastX_ = 0;
    int32_t lastY_ = 0;
    std::vector<uint8_t> buffers_[2];
    std::vector<uint8_t>* current_ = nullptr;
    std::vector<uint8_t>* other_ = nullptr;
    int bufferWidth_ = 0;
    int bufferHeight_ = 0;
    int visibleHeight_ = 0;
    int fullVisibleHeight_ = 0;
    int tilesWide_ = 0;
    int tilesHigh_ = 0;
    bool fullRedraw_ = false;
    bool messagePanelOpen_ = false;
    uint8_t localPlayer_ = 0;
    TerrainRasteriser rasteriser_;
};
