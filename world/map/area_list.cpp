/*
 * Keeps rectangles around the map's stone and ore tiles in a pool, each with a resource type.
 * TickOne revisits one area per call, shrinking it to the tiles that still hold its resource or
 * removing it when none do. The tests read terrain through the owner map, which Init sets and Free
 * keeps, so Init has to come before searches of the map and before Load, which clips the loaded
 * areas to that map.
 */
#include "world/map/area_list.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "world/core/distance.h"
#include "sys/byte_io.h"
#include "world/map/map_cursor.h"
#include "world/map/terrain_map.h"

namespace {

bool AreaIsUsed(const uint8_t* record) { return reinterpret_cast<const MapArea*>(record)->type != MapArea::kFree; }
void AreaClear(uint8_t* record) { reinterpret_cast<MapArea*>(record)->type = MapArea::kFree; }

// The five words that precede the records in a saved pool, in stored order.
struct PoolHeader {
    uint32_t capacity, count, firstFree, highestUsed, recordSize;
};

// A stored pool is taken only when its header agrees with its records, so that later
// allocations never hand out a record in use.
bool HeaderMatchesRecords(const PoolHeader& h, const uint8_t* data)
{
    if (h.recordSize != sizeof(MapArea) || h.capacity == 0 || h.capacity > AreaList::kMaxCapacity) return false;
    // The first free index may equal the capacity, which is accepted only for a full pool; the
    // test further down refuses it while slots remain.
    if (h.count > h.capacity || h.firstFree > h.capacity || h.highestUsed >= h.capacity) return false;
    uint32_t used = 0;
    for (uint32_t i = 0; i < h.capacity; ++i) {
        // Byte 16 of a record is read as its type, so used records can be counted without building
        // areas from unchecked data.
        if (data[size_t(i) * sizeof(MapArea) + 16] == MapArea::kFree) continue;
        if (i > h.highestUsed) return false;
        ++used;
    }
    if (used != h.count) return false;
    if (h.count < h.capacity) {
        if (h.firstFree >= h.capacity) return false;
        // If this slot were in use, the next allocation would overwrite a live area.
        if (data[size_t(h.firstFree) * sizeof(MapArea) + 16] != MapArea::kFree) return false;
    }
    return true;
}

}  // namespace

void AreaList::Init(uint32_t capacity, TerrainMap* owner)
{
    map_ = owner;
    cursor_ = 0;
    pool_.Init(capacity, sizeof(MapArea), AreaIsUsed, AreaClear);
}

void AreaList::Free()
{
    pool_.Free();  // the owner map stays
    cursor_ = 0;
}

MapArea* AreaList::Get(uint32_t index)
{
    // The index is cut to 16 bits, as in Remove, so both reach the same slot.
    return PoolRecord<MapArea>(pool_, index & 0xFFFF);
}

int32_t AreaList::Add(const SYS_RECT& rect, uint8_t type)
{
    return Add(rect.left, rect.top, rect.right, rect.bottom, type);
}

int32_t AreaList::Add(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t type)
{
    const uint32_t index = pool_.Alloc();
    if (index == ObjectPool::kNone) return -1;
    MapArea* a = Get(index);
    a->left = left;
    a->top = top;
    a->right = right;
    a->bottom = bottom;
    a->type = type;
    return int32_t(index);
}

void AreaList::Remove(uint32_t index)
{
    MapArea* a = Get(index);
    if (a && a->type != MapArea::kFree) pool_.Release(index & 0xFFFF);
}

void AreaList::TickOne()
{
    // With a highest used slot of 3 the cursor runs 1, 2, 3, 0. Free slots cost a call but are not
    // removed, because Validate answers 1 for them.
    ++cursor_;
    if (cursor_ > pool_.highestUsed()) cursor_ = 0;
    if (!Validate(cursor_)) Remove(cursor_);
}

bool AreaList::TileHolds(uint8_t terrain, uint8_t type)
{
    switch (type) {
    case AreaType::kStone: return terrain >= 128 && terrain <= 137;
    case AreaType::kOre3: return terrain >= 152 && terrain <= 155;
    case AreaType::kOre1: return terrain >= 144 && terrain <= 147;
    case AreaType::kOre2: return terrain >= 148 && terrain <= 151;
    default: return false;  // other types hold no resource
    }
}

int AreaList::StoneStage(uint8_t terrain)
{
    // Two runs of five terrain values share the stages: 128 to 132 give 1 to 5, and 133 to 137
    // give 1 to 5 again.
    return TileHolds(terrain, AreaType::kStone) ? (terrain - 128) % 5 + 1 : 0;
}

int AreaList::OreStage(uint8_t terrain, uint8_t type)
{
    // Indexed by type, each entry is the terrain value just below that ore's first one: terrain
    // 150 of kOre2 gives 150 - 147 = 3. TileHolds runs before the lookup and refuses unknown
    // types, which keeps the index inside the table.
    static constexpr uint8_t kBefore[AreaType::kTypes] = {0, 151, 143, 147};
    if (type == AreaType::kStone || !TileHolds(terrain, type)) return 0;
    return terrain - kBefore[type];
}

int AreaList::ClassifyTile(const Tile& tile)
{
    // The terrain ranges do not overlap, so at most one type matches and the order does not affect
    // the result.
    static constexpr uint8_t kOrder[4] = {AreaType::kStone, AreaType::kOre3, AreaType::kOre2, AreaType::kOre1};
    for (uint8_t type : kOrder)
        if (TileHolds(tile.terrain, type)) return type;
    return -1;
}

bool AreaList::MapTileHolds(int32_t x, int32_t y, uint8_t type) const
{
    TerrainMap* map = map_;
    // The range is checked on the full integers because Tile takes bytes: an x of 256 would
    // otherwise become column 0.
    if (!map || x < 0 || y < 0 || x >= int32_t(map->Width()) || y >= int32_t(map->Height())) return false;
    return AreaList::TileHolds(map->Tile(uint8_t(x), uint8_t(y))->terrain, type);
}

bool AreaList::RowHolds(const MapArea& a, int32_t row, int32_t left, int32_t right) const
{
    for (int32_t x = left; x < right; ++x)
        if (MapTileHolds(x, row, a.type)) return true;
    return false;
}

bool AreaList::ColumnHolds(const MapArea& a, int32_t column, int32_t top, int32_t bottom) const
{
    for (int32_t y = top; y < bottom; ++y)
        if (MapTileHolds(column, y, a.type)) return true;
    return false;
}

// Pulls each edge inwards until it meets a tile of the resource; right and bottom are one past the
// last tile. An area with left 2, top 0, right 6, bottom 4 and a single tile at (3, 2) becomes 3,
// 2, 4, 3. Returns 0 when nothing is left, with the record unchanged, and the caller removes it.
int AreaList::Validate(uint32_t index)
{
    MapArea* a = Get(index);
    if (!a || a->type == MapArea::kFree) return 1;
    const MapArea area = *a;
    int32_t top = area.top;
    while (top < area.bottom && !RowHolds(area, top, area.left, area.right)) ++top;
    if (top >= area.bottom) return 0;
    int32_t bottom = area.bottom - 1;
    while (bottom > top && !RowHolds(area, bottom, area.left, area.right)) --bottom;
    ++bottom;
    // Columns are searched only between the new top and bottom. A row there is known to hold a
    // tile, so both column searches find one.
    int32_t left = area.left;
    while (left < area.right && !ColumnHolds(area, left, top, bottom)) ++left;
    int32_t right = area.right - 1;
    while (right > left && !ColumnHolds(area, right, top, bottom)) --right;
    a->left = left;
    a->top = top;
    a->right = right + 1;
    a->bottom = bottom;
    return 1;
}

uint16_t AreaList::NthNearest(uint8_t x, uint8_t y, uint8_t type, uint16_t n)
{
    if (g_mapCursor) g_mapCursor->Set(x, y);
    struct Entry {
        uint16_t index;
        uint32_t distance;
    };
    // Holds the n + 1 nearest areas in order, so n 0 asks for the nearest. Places not filled stay
    // kNone, which is the answer when fewer areas of the type exist.
    std::vector<Entry> best(size_t(n) + 1, Entry{kNone, 0});
    if (pool_.capacity() == 0) return kNone;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const MapArea* a = Get(i);
        if (a->type != type) continue;
        // The distance is taken to the middle of the area, rounded down: left 4 and right 9 give 4
        // + 5 / 2 = 6.
        const uint8_t cx = uint8_t(a->left + std::abs(a->right - a->left) / 2);
        const uint8_t cy = uint8_t(a->top + std::abs(a->bottom - a->top) / 2);
        const uint32_t d = NearDistance(int(cx) - int(x), int(cy) - int(y));
        for (size_t slot = 0; slot < best.size(); ++slot) {
            // Equal distances count as nearer for the entry already there, so the lower slot stays
            // first.
            if (best[slot].index != kNone && best[slot].distance <= d) continue;
            // Dropping the last entry before inserting keeps the list at n + 1.
            best.pop_back();
            best.insert(best.begin() + std::ptrdiff_t(slot), Entry{uint16_t(i), d});
            break;
        }
    }
    return best[n].index;
}

void AreaList::StampType(const SYS_RECT& rect)
{
    TerrainMap* map = map_;
    if (!map || pool_.capacity() == 0) return;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const MapArea* a = Get(i);
        if (a->type == MapArea::kFree) continue;
        SYS_RECT r;
        r.left = a->left;
        r.top = a->top;
        r.right = a->right;
        r.bottom = a->bottom;
        // The overlap is tested before the rectangle grows, so an area whose widened border alone
        // would reach rect is not stamped.
        if (!r.Intersects(rect)) continue;
        r.left -= 1;
        r.top -= 1;
        r.right += 1;
        r.bottom += 2;
        if (!map->ClipRect(&r)) continue;
        for (int32_t y = r.top; y <= r.bottom; ++y)
            for (int32_t x = r.left; x < r.right; ++x) {
                map->Marks().Write(map->Tile(uint8_t(x), uint8_t(y)), uint32_t(x), uint32_t(y), a->type);
            }
    }
}

int AreaList::Contains(int32_t x, int32_t y, uint8_t type)
{
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        const MapArea* a = Get(i);
        if (a->type == MapArea::kFree || a->type != type) continue;
        if (x >= a->left && x <= a->right && y >= a->top && y <= a->bottom) return 1;
    }
    return 0;
}

void AreaList::ClipToMap()
{
    TerrainMap* map = map_;
    if (!map) return;
    for (uint32_t i = 0; i <= pool_.highestUsed() && i < pool_.capacity(); ++i) {
        MapArea* a = Get(i);
        if (a->type == MapArea::kFree) continue;
        SYS_RECT r;
        r.left = a->left;
        r.top = a->top;
        r.right = a->right;
        r.bottom = a->bottom;
        // An area that ClipRect refuses is removed; otherwise the clipped copy is written back.
        if (!map->ClipRect(&r)) {
            Remove(i);
            continue;
        }
        a->left = r.left;
        a->top = r.top;
        a->right = r.right;
        a->bottom = r.bottom;
    }
}

void AreaList::Save(ByteWriter& out) const
{
    out.U16(cursor_);
    if (pool_.capacity() == 0) {
        // A list that never got its pool stores an empty one of its record size.
        for (uint32_t word : {0u, 0u, 0u, 0u, uint32_t(sizeof(MapArea))}) out.U32(word);
        return;
    }
    pool_.Save(out);
}

int AreaList::Load(ByteReader& in)
{
    // The list is emptied first, so every failure below leaves it empty but still tied to its map.
    Free();
    const uint16_t cursor = in.U16();
    PoolHeader h;
    h.capacity = in.U32();
    h.count = in.U32();
    h.firstFree = in.U32();
    h.highestUsed = in.U32();
    h.recordSize = in.U32();
    if (!in.ok() || h.recordSize != sizeof(MapArea) || h.capacity == 0 || h.capacity > kMaxCapacity) return 0;
    const size_t bytes = size_t(h.capacity) * sizeof(MapArea);
    // The length is checked before the buffer is allocated, so a cut-off file with a large
    // capacity is refused early.
    if (in.remaining() < bytes) return 0;
    std::vector<uint8_t> stored(ObjectPool::kSavedHeaderSize + bytes);
    in.Bytes(stored.data() + ObjectPool::kSavedHeaderSize, bytes);
    if (!HeaderMatchesRecords(h, stored.data() + ObjectPool::kSavedHeaderSize)) return 0;
    const uint32_t words[5] = {h.capacity, h.count, h.firstFree, h.highestUsed, h.recordSize};
    // The header is put back in front of the records, lowest byte first, because the pool's own
    // Load expects both together and the words were already consumed for checking.
    for (int w = 0; w < 5; ++w)
        for (int b = 0; b < 4; ++b) stored[size_t(w) * 4 + size_t(b)] = uint8_t(words[w] >> (8 * b));
    Init(h.capacity, map_);
    ByteReader pool(stored.data(), stored.size());
    if (!pool_.Load(pool)) {
        Free();
        return 0;
    }
    // Init has set the cursor to 0, so the stored value can only be restored after it.
    cursor_ = cursor;
    ClipToMap();
    return 1;
}
