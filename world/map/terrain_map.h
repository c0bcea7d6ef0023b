#pragma once
// The ground of the world: the tile array, its derived light, shade and passability,
// the redraw marks, and the resource areas stored with it.

#include <cstdint>
#include <string>

#include "sys/sys_rect.h"
#include "world/map/search_marks.h"
#include "world/map/tile.h"

class AreaList;
class ByteReader;
class ByteWriter;
class SYS_FILE;

class TerrainMap {
public:
    static constexpr uint32_t kMinSize = 3;
    static constexpr uint32_t kMaxSize = 256;
    static constexpr uint32_t kEmptySize = 96;

    TerrainMap() = default;
    ~TerrainMap() { Free(); }
    TerrainMap(const TerrainMap&) = delete;
    TerrainMap& operator=(const TerrainMap&) = delete;

    // Expects an empty map; 0 for a size outside 3..256.
    int Create(uint32_t width, uint32_t height, uint8_t heightValue);
    void Free();
    void Clear();

    // No bounds test by contract; a position past the array yields a blank scratch tile.
    ::Tile* Tile(uint8_t x, uint8_t y)
    {
        if (x >= width_ || y >= height_) return Scratch();
        return &tiles_[uint32_t(y) * width_ + x];
    }
    ::Tile* TileAt(uint32_t index) { return index < width_ * height_ ? &tiles_[index] : Scratch(); }
    ::Tile* Tiles() { return tiles_; }
    AreaList* Areas() { return areas_; }
    uint32_t Width() const { return width_; }
    uint32_t Height() const { return height_; }
    uint32_t RowStride() const { return rowStride_; }

    int InMap(int32_t x, int32_t y) const
    {
        return x >= 0 && y >= 0 && x <= int32_t(width_) - 2 && y <= int32_t(height_) - 2;
    }
    int InInner(uint8_t x, uint8_t y) const
    {
        return int32_t(x) <= int32_t(width_) - 2 && int32_t(y) <= int32_t(height_) - 2;
    }
    int ClipRect(SYS_RECT* rect) const;

    void SetHeight(uint8_t x, uint8_t y, uint8_t value);
    ::Tile* RaiseHeight(uint8_t x, uint8_t y);
    ::Tile* LowerHeight(uint8_t x, uint8_t y);
    void SetTerrain(uint8_t x, uint8_t y, uint8_t sheet, uint8_t index);
    void Flatten(SYS_RECT* rect);

    void ComputeLight(uint8_t x, uint8_t y);
    void ComputeShade(uint8_t x, uint8_t y);
    uint16_t MaxSlope(uint8_t x, uint8_t y);
    void ComputeLighting();
    void RecomputeArea(SYS_RECT* rect, uint8_t player);
    void RecomputeAll();
    void UpdatePassability(SYS_RECT rect);

    void MarkRedraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t player);
    void ClearRedraw();
    void SpreadRedraw();
    // Gives every tile the search mark 0; only tiles written since the last clear are touched.
    void ClearMarks();
    // Every write of a search mark goes through here.
    SearchMarks& Marks() { return marks_; }

    uint16_t HouseAt(uint8_t x, uint8_t y);
    uint8_t HouseSideToward(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2);
    void RevealAll(uint8_t player);

    // A map named by a mission: only a relative path under the data folder, and only an
    // existing file, which is read and never created or removed.
    int LoadFile(const std::string& path);
    // A refused map (bad size, short or damaged) leaves the empty 96 x 96 world.
    int Read(ByteReader& in);
    int Read(SYS_FILE& file);  // the rest of the file
    int Load(ByteReader& in);
    int Load(SYS_FILE& file);
    void Save(ByteWriter& out) const;
    int Save(SYS_FILE& file) const;

    // The empty world left when a map cannot be read.
    void CreateEmpty() { Create(kEmptySize, kEmptySize, 0); }

private:
    void RecomputeTile(uint8_t x, uint8_t y);
    ::Tile* Scratch();

    ::Tile* tiles_ = nullptr;
    AreaList* areas_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t rowStride_ = 0;
    ::Tile scratch_{};
    SearchMarks marks_;
};

// The world's map.
extern TerrainMap* g_terrainMap;

// True when a mission may name this map path: relative, no "..", no drive letter.
bool IsSafeDataPath(const std::string& path);
