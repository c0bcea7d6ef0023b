#pragma once
// Rectangles of the map where stone or ore lies, kept up to date as the resources are
// used up; computer players look for quarry and mine sites in them.

#include <cstddef>
#include <cstdint>

#include "sys/sys_rect.h"
#include "world/core/object_pool.h"

class ByteReader;
class ByteWriter;
struct Tile;
class TerrainMap;

#pragma pack(push, 1)
struct MapArea {
    static constexpr uint8_t kFree = 255;
    int32_t left;
    int32_t top;
    int32_t right;   // exclusive
    int32_t bottom;  // exclusive
    uint8_t type;    // 0 stone, 1 third ore, 2 first ore, 3 second ore
};
#pragma pack(pop)
static_assert(sizeof(MapArea) == 17);
static_assert(offsetof(MapArea, type) == 16);

namespace AreaType {
constexpr uint8_t kStone = 0;
constexpr uint8_t kOre3 = 1;  // terrain 152..155
constexpr uint8_t kOre1 = 2;  // terrain 144..147
constexpr uint8_t kOre2 = 3;  // terrain 148..151
constexpr int kTypes = 4;
}  // namespace AreaType

class AreaList {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint32_t kMaxCapacity = 65535;

    AreaList() = default;
    ~AreaList() { Free(); }
    AreaList(const AreaList&) = delete;
    AreaList& operator=(const AreaList&) = delete;

    // The owner map is the one whose tiles the areas describe.
    void Init(uint32_t capacity, TerrainMap* owner);
    void Free();
    MapArea* Get(uint32_t index);
    int32_t Add(const SYS_RECT& rect, uint8_t type);
    int32_t Add(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t type);
    void Remove(uint32_t index);
    void TickOne();
    int Validate(uint32_t index);
    uint16_t NthNearest(uint8_t x, uint8_t y, uint8_t type, uint16_t n);
    void StampType(const SYS_RECT& rect);
    int Contains(int32_t x, int32_t y, uint8_t type);
    static int ClassifyTile(const Tile& tile);
    static bool TileHolds(uint8_t terrain, uint8_t type);
    // Stage of a resource tile: 1..5 for stone, 1..4 for ore; 0 for other ground.
    static int StoneStage(uint8_t terrain);
    static int OreStage(uint8_t terrain, uint8_t type);

    void Save(ByteWriter& out) const;
    // Refuses a damaged pool (the list is then left empty) and clips every area to the map.
    int Load(ByteReader& in);

    uint16_t Cursor() const { return cursor_; }
    void SetCursor(uint16_t cursor) { cursor_ = cursor; }
    const ObjectPool& Pool() const { return pool_; }

private:
    void ClipToMap();
    bool RowHolds(const MapArea& a, int32_t row, int32_t left, int32_t right) const;
    bool ColumnHolds(const MapArea& a, int32_t column, int32_t top, int32_t bottom) const;

    bool MapTileHolds(int32_t x, int32_t y, uint8_t type) const;

    ObjectPool pool_;
    TerrainMap* map_ = nullptr;
    uint16_t cursor_ = 0;
};
