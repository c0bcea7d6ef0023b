/*
 * Draws the terrain under the map view into an off-screen buffer and copies the visible part to
 * the screen surface. Update is the per-frame entry: it redraws everything, or shifts the old
 * picture and draws what the scroll exposed, and then redraws tiles marked for the local player.
 * The buffer has head room above and below the view, because raised tiles are drawn higher than
 * their map row. Two buffers swap roles on each scroll, so the rasteriser is given the current one
 * before drawing. Init must run first, and its atlases must be writable, as decals are composed
 * inside one of them.
 */
#include "game/view/terrain_view.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "sys/sys_surface.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"

namespace {

constexpr int kDecalAtlas = 3;
// This cell of atlas 3 is overwritten for each tile with a decal, so it cannot hold a terrain
// texture of its own.
constexpr int kScratchColumn = 6;
constexpr int kScratchRow = 6;
constexpr int kDecalRow = 7;
constexpr int kLastDecal = 8;
constexpr int kTextureSide = 32;

// An atlas is 256 bytes wide and holds 8 x 8 cells of 32 x 32 texels: column 2, row 1 starts at 32
// * 256 + 64 = 8256.
uint8_t* AtlasTile(uint8_t* atlas, int column, int row)
{
    return atlas + row * kTextureSide * 256 + column * kTextureSide;
}

}  // namespace

void TerrainView::Init(int32_t screenX, int32_t screenY, int tilesWide, int tilesHigh, uint8_t* const atlases[4],
                       const uint8_t* shade)
{
    // Free puts the whole object back to its defaults, so the message panel's state has to be set
    // again after Init.
    Free();
    screenX_ = screenX;
    screenY_ = screenY;
    tilesWide_ = std::max(tilesWide, 1);
    tilesHigh_ = std::max(tilesHigh, 1);
    for (int i = 0; i < 4; ++i) atlases_[i] = atlases[i];
    shade_ = shade;
    bufferWidth_ = tilesWide_ * kTilePixels;
    bufferHeight_ = (tilesHigh_ + 2 * kHeadRoomRows) * kTilePixels;
    fullVisibleHeight_ = visibleHeight_ = tilesHigh_ * kTilePixels;
    for (std::vector<uint8_t>& b : buffers_) b.assign(size_t(bufferWidth_) * bufferHeight_, kClearColour);
    current_ = &buffers_[0];
    other_ = &buffers_[1];
    rasteriser_.SetTarget(current_->data(), bufferWidth_, bufferHeight_);
    fullRedraw_ = true;
}

void TerrainView::Free()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do.
    for (std::vector<uint8_t>& b : buffers_) std::vector<uint8_t>().swap(b);
    current_ = other_ = nullptr;
    rasteriser_.SetTarget(nullptr, 0, 0);
    *this = TerrainView();
}

void TerrainView::SetMessagePanel(bool open, int height)
{
    messagePanelOpen_ = open;
    // The panel only shortens what is copied to the screen; the buffer is still drawn in full, so
    // opening or closing it redraws no tile.
    visibleHeight_ = open ? std::clamp(height, 0, fullVisibleHeight_) : fullVisibleHeight_;
}

void TerrainView::ClampRows(int32_t firstRow, int& rows) const
{
    const int32_t h = g_terrainMap ? int32_t(g_terrainMap->Height()) : 0;
    // The map's last row is never drawn as tiles, since each tile takes its lower corners from the
    // next row. With a height of 128, 10 rows from 120 are cut to 7, that is 120..126.
    if (firstRow + rows > h - 2) rows = firstRow >= h - 1 ? 0 : std::max(0, h - firstRow - 1);
}

void TerrainView::ClampColumns(int32_t firstColumn, int& columns) const
{
    const int32_t w = g_terrainMap ? int32_t(g_terrainMap->Width()) : 0;
    if (firstColumn + columns > w - 2) columns = firstColumn >= w - 1 ? 0 : std::max(0, w - firstColumn - 1);
}

int32_t TerrainView::CornerLight(uint8_t x, uint8_t y)
{
    const Tile* t = g_terrainMap->Tile(x, y);
    // An unrevealed corner counts as light 0, so tiles at the border of the revealed area fade
    // into the dark.
    return (t->revealed >> (localPlayer_ & 7)) & 1 ? int32_t(t->light) * 256 : 0;
}

void TerrainView::ComposeDecal(const Tile& tile)
{
    uint8_t* scratch = AtlasTile(atlases_[kDecalAtlas], kScratchColumn, kScratchRow);
    // The terrain byte holds the atlas in its top two bits, then the row, then the column: 75 is
    // atlas 1, row 1, column 3.
    uint8_t* own = AtlasTile(atlases_[tile.terrain >> 6], tile.terrain & 7, (tile.terrain >> 3) & 7);
    // Terrain 246 is the scratch cell itself, a case in which memmove, unlike memcpy, may copy a
    // cell onto itself.
    for (int row = 0; row < kTextureSide; ++row) std::memmove(scratch + row * 256, own + row * 256, kTextureSide);
    const int k = tile.decal & 15;
    const uint8_t* decal = AtlasTile(atlases_[kDecalAtlas], k - 1, kDecalRow);
    // DrawTile turns the finished cell by the tile's variant, so that turn is taken off the
    // decal's own beforehand. The mask wraps negatives: turn 1 with variant 3 gives -2 & 3 = 2.
    const int r = ((tile.decal >> 4) - tile.Variant()) & 3;
    const int last = kTextureSide - 1;
    for (int w = 0; w < kTextureSide; ++w) {
        for (int c = 0; c < kTextureSide; ++c) {
            // For each target texel the source texel is looked up. With r = 1 the target's top
            // left reads the decal's bottom left, a quarter turn clockwise.
            int sc = c, sw = w;
            if (r == 1) sc = w, sw = last - c;
            else if (r == 2) sc = last - c, sw = last - w;
            else if (r == 3) sc = last - w, sw = c;
            const uint8_t p = decal[sw * 256 + sc];
            // Decal colour 0 is transparent and leaves the ground texel.
            if (p) scratch[w * 256 + c] = p;
        }
    }
}

void TerrainView::DrawTile(uint8_t x, uint8_t y, int32_t bx, int32_t by)
{
    Tile* tile = g_terrainMap->Tile(x, y);
    // Clears the marks of all players at once, not just the local player's.
    tile->redraw = 0;
    ++tilesDrawn;
    const int decal = tile->decal & 15;
    const uint8_t* atlas;
    int record;
    // Decal numbers 1..8 have a picture; 0 and 9..15 draw the plain terrain.
    if (decal != 0 && decal <= kLastDecal) {
        ComposeDecal(*tile);
        atlas = atlases_[kDecalAtlas];
        record = kScratchRow * 8 + kScratchColumn;
    } else {
        atlas = atlases_[tile->terrain >> 6];
        record = tile->terrain & 63;
    }
    if (!atlas || !shade_) return;
    const int orientation = tile->Variant();
    const uint8_t x1 = uint8_t(x + 1), y1 = uint8_t(y + 1);
    auto corner = [&](int32_t cx, int32_t cy, uint8_t tx, uint8_t ty, int which) {
        RasterVertex v;
        v.x = cx;
        // Heights are in pixels and positions in 1/16 pixel; a higher corner moves up the screen.
        // Neighbouring tiles read the same map corner, so their edges meet.
        v.y = cy - 16 * g_terrainMap->Tile(tx, ty)->height;
        v.light = CornerLight(tx, ty);
        const TexCoord t = TerrainPatterns::Coord(record, orientation, which);
        v.u = t.u;
        v.v = t.v;
        return v;
    };
    const RasterVertex tl = corner(bx, by, x, y, TerrainPatterns::kTopLeft);
    const RasterVertex tr = corner(bx + kTileUnits, by, x1, y, TerrainPatterns::kTopRight);
    const RasterVertex br = corner(bx + kTileUnits, by + kTileUnits, x1, y1, TerrainPatterns::kBottomRight);
    const RasterVertex bl = corner(bx, by + kTileUnits, x, y1, TerrainPatterns::kBottomLeft);
    rasteriser_.SetTables(atlas, shade_);
    // Both triangles share the diagonal from top left to bottom right and list their corners
    // clockwise, the winding that the rasteriser fills.
    rasteriser_.RasteriseTriangle(tl, br, bl);
    rasteriser_.RasteriseTriangle(tl, tr, br);
}

void TerrainView::DrawTiles(int32_t x, int32_t y, int column, int row, int columns, int rows)
{
    if (!g_terrainMap) return;
    // Scroll may have swapped the buffers since the last drawing.
    rasteriser_.SetTarget(current_->data(), bufferWidth_, bufferHeight_);
    // Rows go from top to bottom so that a raised tile covers the rows behind it.
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < columns; ++i)
            DrawTile(uint8_t(x + i), uint8_t(y + j), (column + i) * kTileUnits,
                     (row + j + kHeadRoomRows) * kTileUnits);
}

int TerrainView::DrawMarkedTiles(int32_t x, int32_t y, int column, int row, int columns, int rows)
{
    if (!g_terrainMap) return 0;
    rasteriser_.SetTarget(current_->data(), bufferWidth_, bufferHeight_);
    const uint8_t bit = uint8_t(1u << (localPlayer_ & 7));
    int drew = 0;
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            const uint8_t tx = uint8_t(x + i), ty = uint8_t(y + j);
            if (!(g_terrainMap->Tile(tx, ty)->redraw & bit)) continue;
            DrawTile(tx, ty, (column + i) * kTileUnits, (row + j + kHeadRoomRows) * kTileUnits);
            drew = 1;
        }
    }
    return drew;
}

void TerrainView::ClearBufferRows(int firstRow, int rows)
{
    firstRow = std::clamp(firstRow, 0, bufferHeight_);
    // Callers may pass the whole buffer height to mean "to the end"; the count is cut to what
    // remains.
    rows = std::clamp(rows, 0, bufferHeight_ - firstRow);
    std::memset(current_->data() + size_t(firstRow) * bufferWidth_, kClearColour, size_t(rows) * bufferWidth_);
}

void TerrainView::ClearBufferColumns(int firstColumn, int columns)
{
    firstColumn = std::clamp(firstColumn, 0, bufferWidth_);
    columns = std::clamp(columns, 0, bufferWidth_ - firstColumn);
    for (int row = 0; row < bufferHeight_; ++row)
        std::memset(current_->data() + size_t(row) * bufferWidth_ + firstColumn, kClearColour, size_t(columns));
}

void TerrainView::DrawAll(int32_t x, int32_t y)
{
    ClearBufferRows(0, bufferHeight_);
    // Rows below the view are drawn too, since their raised parts can reach up into it.
    int rows = tilesHigh_ + kHeadRoomRows;
    int columns = tilesWide_;
    ClampRows(y, rows);
    ClampColumns(x, columns);
    DrawTiles(x, y, 0, 0, columns, rows);
}

// Whether a tile of the row `rowsBelow` rows under the cleared band is raised into it.
bool TerrainView::RowReachesAbove(int32_t x, int32_t y, int columns, int rowsBelow)
{
    // One column more than is drawn is tested, because the last tile's right corners belong to the
    // next column.
    for (int i = 0; i <= columns; ++i)
        if (g_terrainMap->Tile(uint8_t(x + i), uint8_t(y))->height > kTilePixels * rowsBelow) return true;
    return false;
}

// The rows below a cleared band whose raised tiles reach into it are drawn again.
void TerrainView::RedrawReachingRows(int32_t x, int32_t y, int firstRow, int columns)
{
    for (int r = 0; r < kRaisedReachRows; ++r) {
        int rows = 1;
        ClampRows(y + firstRow + r, rows);
        // Stops at the map's end or past the last buffered row.
        if (rows == 0 || firstRow + r >= tilesHigh_ + kHeadRoomRows) return;
        if (RowReachesAbove(x, y + firstRow + r, columns, r)) DrawTiles(x, y + firstRow + r, 0, firstRow + r, columns, 1);
    }
}

void TerrainView::Scroll(int32_t x, int32_t y, int32_t dx, int32_t dy)
{
    const int shiftX = dx * kTilePixels, shiftY = dy * kTilePixels;
    std::fill(other_->begin(), other_->end(), kClearColour);
    // Only the part common to both positions is copied. For dx = 2 the picture moves two tiles
    // left, and the two rightmost tile columns stay clear.
    const int left = std::max(0, -shiftX), right = std::min(bufferWidth_, bufferWidth_ - shiftX);
    for (int row = 0; row < bufferHeight_; ++row) {
        const int source = row + shiftY;
        if (source < 0 || source >= bufferHeight_ || right <= left) continue;
        std::memcpy(other_->data() + size_t(row) * bufferWidth_ + left,
                    current_->data() + size_t(source) * bufferWidth_ + left + shiftX, size_t(right - left));
    }
    std::swap(current_, other_);

    const int allRows = tilesHigh_ + kHeadRoomRows;
    int columns = tilesWide_;
    ClampColumns(x, columns);
    int exposedFirst = 0, exposedRows = 0;
    if (dy > 0) exposedFirst = allRows - dy, exposedRows = dy;
    else if (dy < 0) exposedRows = -dy;
    // The head room and the exposed rows start from the clear colour; so do exposed columns.
    if (dy != 0) {
        // The head room holds raised tops of rows that have now moved, so it is cleared;
        // RedrawReachingRows puts back those that still belong there.
        ClearBufferRows(0, (kHeadRoomRows + (dy < 0 ? exposedRows : 0)) * kTilePixels);
        if (dy > 0) ClearBufferRows((exposedFirst + kHeadRoomRows) * kTilePixels, bufferHeight_);
    }
    const int exposedColumnFirst = dx > 0 ? tilesWide_ - dx : 0;
    const int exposedColumns = std::abs(dx);
    if (dx != 0) ClearBufferColumns(exposedColumnFirst * kTilePixels, exposedColumns * kTilePixels);

    // Rows pushed out below leave their raised tops at the buffer's end: those rows of the
    // band are cleared and the rows there drawn again.
    int tailRows = 0;
    if (dy < 0) {
        int pushedOutHeight = 0;
        for (int j = 0; j < exposedRows; ++j)
            for (int i = 0; i <= columns; ++i)
                pushedOutHeight = std::max<int>(pushedOutHeight, g_terrainMap->Tile(uint8_t(x + i), uint8_t(y + allRows + j))->height);
        // Rounded up to whole rows: a height one pixel above a tile's side takes two rows.
        if (pushedOutHeight > 0) tailRows = std::min(allRows, (pushedOutHeight + kTilePixels - 1) / kTilePixels);
        if (tailRows > 0) ClearBufferRows((allRows - tailRows + kHeadRoomRows) * kTilePixels, bufferHeight_);
    }
    if (dy != 0) {
        int rows = exposedRows;
        ClampRows(y + exposedFirst, rows);
        // The exposed rows come before the rows reaching into them, which must lie on top. The
        // tail is drawn last, and with no tail its row count is 0.
        DrawTiles(x, y + exposedFirst, 0, exposedFirst, columns, rows);
        RedrawReachingRows(x, y, dy < 0 ? exposedRows : 0, columns);
        int tail = tailRows;
        ClampRows(y + allRows - tailRows, tail);
        DrawTiles(x, y + allRows - tailRows, 0, allRows - tailRows, columns, tail);
    }
    // The exposed columns are drawn over the full height, so after a diagonal scroll the tiles in
    // the shared corner are drawn twice.
    if (dx != 0) {
        int rows = allRows;
        ClampRows(y, rows);
        int cut = exposedColumns;
        ClampColumns(x + exposedColumnFirst, cut);
        DrawTiles(x + exposedColumnFirst, y, exposedColumnFirst, 0, cut, rows);
    }
}

int TerrainView::Update(SYS_SURFACE* surface, int32_t x, int32_t y, uint8_t* counter)
{
    uint8_t spare = 0;
    if (!counter) counter = &spare;
    if (!current_ || !g_terrainMap) return 0;
    const bool moved = x != lastX_ || y != lastY_;
    if (fullRedraw_) {
        fullRedraw_ = false;
        DrawAll(x, y);
        *counter = 1;
    } else {
        if (moved) {
            const int32_t dx = x - lastX_, dy = y - lastY_;
            // A jump of a full view or more leaves nothing to reuse.
            if (std::abs(dx) < tilesWide_ && std::abs(dy) < tilesHigh_ + kHeadRoomRows) Scroll(x, y, dx, dy);
            else DrawAll(x, y);
            *counter = 1;
        }
        int rows = tilesHigh_ + kHeadRoomRows, columns = tilesWide_;
        ClampRows(y, rows);
        ClampColumns(x, columns);
        // Runs after the scroll, whose drawing has already cleared the marks of the tiles it drew.
        const int drew = DrawMarkedTiles(x, y, 0, 0, columns, rows);
        if (!drew && !moved) {
            // With nothing changed, the finished picture is still copied while the caller's
            // counter is above 0: a counter of 2 gives two more copies, and then calls return 0.
            if (*counter == 0) return 0;
            CopyToSurface(surface);
            --*counter;
            return 1;
        }
    }
    lastX_ = x;
    lastY_ = y;
    CopyToSurface(surface);
    if (*counter > 0) --*counter;
    return 1;
}

void TerrainView::CopyToSurface(SYS_SURFACE* surface) const
{
    if (!surface || !surface->bits || !current_) return;
    const int headRoom = kHeadRoomRows * kTilePixels;
    for (int row = 0; row < visibleHeight_; ++row) {
        const int sy = screenY_ + row;
        if (sy < 0 || sy >= surface->height) continue;
        // When the view starts left of the surface, x0 - screenX_ skips the hidden columns:
        // screenX_ = -5 starts at buffer column 5.
        const int x0 = std::max(0, screenX_), x1 = std::min(int(surface->width), screenX_ + bufferWidth_);
        if (x1 <= x0) return;
        std::memcpy(surface->bits + size_t(sy) * surface->pitch + x0,
                    current_->data() + size_t(row + headRoom) * bufferWidth_ + (x0 - screenX_), size_t(x1 - x0));
    }
}
