/*
 * Owns the tiles and the area list of a map and derives light, shade, passability and redraw marks
 * from heights, terrain, elements and overlays. Create or a load fills the tiles. SetHeight,
 * SetTerrain and Flatten then finish with RecomputeArea, whereas RaiseHeight and LowerHeight leave
 * that to the caller. Area work goes through ClipRect, which keeps out the last column and row, so
 * code inside may look one tile right and down. A failed load ends with the map that CreateEmpty
 * makes.
 */
#include "world/map/terrain_map.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/os/path.h"
#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "world/map/area_list.h"
#include "world/map/map_cursor.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_patterns.h"

TerrainMap* g_terrainMap = nullptr;

namespace {

// The drawing variants of a new map come from a generator of their own with a fixed
// seed, so every machine builds the same empty world.
class VariantSource {
public:
    uint8_t Next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return uint8_t(state_ % 4);
    }

private:
    // Must not be 0, since the shifts and exclusive-ors would then yield 0 for ever. Another seed
    // would change the look of new maps.
    uint32_t state_ = 0x6D2B79F5u;
};

::Tile InitialTile(uint8_t heightValue)
{
    ::Tile t{};
    t.height = heightValue;
    t.shade = 20;
    // The other fields start at zero; these need values of their own that mean nothing is there.
    t.element = ::Tile::kNoElement;
    t.unit = ::Tile::kNone;
    t.house = ::Tile::kNone;
    t.overlayOwner = 255;
    t.plannedHouse = 255;
    return t;
}

// The same classes on which the terrain editor's RandomObject plants saplings.
bool IsBuildingClass(uint8_t terrainClass)
{
    return terrainClass == 0 || terrainClass == 2 || terrainClass == 3 || terrainClass == 8;
}

int AbsDiff(int a, int b) { return a > b ? a - b : b - a; }

}  // namespace

::Tile* TerrainMap::Scratch()
{
    // Reset on each call, so whatever was written to it earlier does not show up again. The same
    // tile is handed out each time.
    scratch_ = InitialTile(0);
    scratch_.shade = 0;
    return &scratch_;
}

int TerrainMap::Create(uint32_t width, uint32_t height, uint8_t heightValue)
{
    // Checked before Free, so a refused size leaves the current map as it was.
    if (width < kMinSize || width > kMaxSize || height < kMinSize || height > kMaxSize) return 0;
    Free();
    const uint32_t count = width * height;
    tiles_ = new ::Tile[count];
    VariantSource variants;
    const ::Tile initial = InitialTile(heightValue);
    for (uint32_t i = 0; i < count; ++i) {
        tiles_[i] = initial;
        tiles_[i].SetVariant(variants.Next());
    }
    width_ = width;
    height_ = height;
    rowStride_ = width * sizeof(::Tile);
    // The tiles are about to be filled from a file or a save, marks included.
    marks_.MarkAllDirty();
    areas_ = new AreaList();
    areas_->Init((width + height) % 65536, this);
    return 1;
}

// Can be called repeatedly: Clear sets the pointers to null, and deleting null does nothing.
void TerrainMap::Free()
{
    delete[] tiles_;
    delete areas_;
    Clear();
}

// Forgets the tiles and the list without releasing them, so Free has to delete them first.
void TerrainMap::Clear()
{
    tiles_ = nullptr;
    areas_ = nullptr;
    width_ = 0;
    height_ = 0;
    rowStride_ = 0;
}

// Limits the rectangle to the map without its last column and row; 0 means nothing is left, though
// some edges may already have changed. On a map 64 wide, 60 to 70 becomes 60 to 63, which covers
// columns 60 to 62.
int TerrainMap::ClipRect(SYS_RECT* rect) const
{
    const int32_t w = int32_t(width_), h = int32_t(height_);
    if (rect->left < 0) rect->left = 0;
    else if (rect->left >= w - 1) return 0;
    if (rect->top < 0) rect->top = 0;
    else if (rect->top >= h - 1) return 0;
    if (rect->right >= w - 1) rect->right = w - 1;
    else if (rect->right <= 0) return 0;
    if (rect->bottom >= h - 1) rect->bottom = h - 1;
    else if (rect->bottom <= 0) return 0;
    return 1;
}

static SYS_RECT SquareAround(uint8_t x, uint8_t y)
{
    SYS_RECT r;
    r.left = x - 1;
    r.top = y - 1;
    r.right = x + 2;
    r.bottom = y + 2;
    return r;
}

void TerrainMap::SetHeight(uint8_t x, uint8_t y, uint8_t value)
{
    Tile(x, y)->height = value;
    // Light and shade of the adjoining tiles use this height too, so the whole square around it is
    // recomputed.
    SYS_RECT r = SquareAround(x, y);
    RecomputeArea(&r, 255);
}

::Tile* TerrainMap::RaiseHeight(uint8_t x, uint8_t y)
{
    ::Tile* t = Tile(x, y);
    // Growth stops at 100.
    if (t->height <= 99) ++t->height;
    return t;
}

::Tile* TerrainMap::LowerHeight(uint8_t x, uint8_t y)
{
    ::Tile* t = Tile(x, y);
    if (t->height != 0) --t->height;
    return t;
}

void TerrainMap::SetTerrain(uint8_t x, uint8_t y, uint8_t sheet, uint8_t index)
{
    ::Tile* t = Tile(x, y);
    t->SetSheet(sheet);
    t->SetTerrainIndex(index);
    SYS_RECT r = SquareAround(x, y);
    RecomputeArea(&r, 255);
}

// Moves each height halfway to the mean of the rectangle: with a mean of 30, a height of 20
// becomes 25. The caller's rectangle is changed.
void TerrainMap::Flatten(SYS_RECT* rect)
{
    if (!ClipRect(rect)) return;
    // Both kept in 16 bits, as the stored maps were made with.
    uint16_t sum = 0, count = 0;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        for (int32_t x = rect->left; x < rect->right; ++x) {
            // Wraps above 65535: 1000 tiles of height 100 are kept as 34464, which gives a mean of
            // 34.
            sum = uint16_t(sum + Tile(uint8_t(x), uint8_t(y))->height);
            ++count;
        }
    }
    if (sum != 0 && count != 0) {
        const uint32_t mean = sum / count;
        for (int32_t y = rect->top; y < rect->bottom; ++y) {
            for (int32_t x = rect->left; x < rect->right; ++x) {
                ::Tile* t = Tile(uint8_t(x), uint8_t(y));
                t->height = uint8_t((t->height + mean) / 2);
            }
        }
    }
    // Recomputes a margin of three tiles as well, since the slopes at the border have changed.
    rect->left -= 3;
    rect->top -= 3;
    rect->right += 3;
    rect->bottom += 3;
    if (ClipRect(rect)) RecomputeArea(rect, 255);
}

void TerrainMap::ComputeLight(uint8_t x, uint8_t y)
{
    if (x == 0 || y == 0 || x >= width_ - 1 || y >= height_ - 1) return;
    const int h = Tile(x, y)->height;
    // The average rise over the lower and the left neighbour. Height 30 beside 20 and 26 gives 7
    // and light 16 + 5 = 21. The limits of 20 keep light within 0 to 32, with 16 for level ground.
    int s = (2 * h - Tile(x, uint8_t(y + 1))->height - Tile(uint8_t(x - 1), y)->height) / 2;
    if (s > 20) s = 20;
    if (s < -20) s = -20;
    Tile(x, y)->light = uint8_t(16 + (s * 100) / 125);
}

void TerrainMap::ComputeShade(uint8_t x, uint8_t y)
{
    // The right and lower corners come from the next column and row; at the far edge
    // (never reached through the clipped callers) the tile's own corner stands in.
    const uint8_t x1 = uint32_t(x) + 1 < width_ ? uint8_t(x + 1) : x;
    const uint8_t y1 = uint32_t(y) + 1 < height_ ? uint8_t(y + 1) : y;
    const int h = Tile(x, y)->height;
    const int hr = Tile(x1, y)->height;
    const int a = std::abs((hr - Tile(x1, y1)->height + 40) / 2);
    const int b = std::abs((h - Tile(x, y1)->height + 40) / 2);
    // Level ground gives 20, the value of a new tile. With 30 here, 26 to the right, 24 below and
    // 20 diagonally, both a and b are 23 and the result is 23 + 2 = 25.
    Tile(x, y)->shade = int8_t((a + b) / 2 + (h - hr) / 2);
}

// The largest height difference to the right, lower and diagonal tiles. Height 10 beside 14, 9 and
// 30 gives 20, which can be walked but is too steep for a field.
uint16_t TerrainMap::MaxSlope(uint8_t x, uint8_t y)
{
    const uint8_t x1 = uint32_t(x) + 1 < width_ ? uint8_t(x + 1) : x;
    const uint8_t y1 = uint32_t(y) + 1 < height_ ? uint8_t(y + 1) : y;
    const int h = Tile(x, y)->height;
    int s = AbsDiff(h, Tile(x1, y)->height);
    const int d = AbsDiff(h, Tile(x1, y1)->height);
    if (d > s) s = d;
    const int b = AbsDiff(h, Tile(x, y1)->height);
    if (b > s) s = b;
    return uint16_t(s);
}

void TerrainMap::ComputeLighting()
{
    if (!tiles_) return;
    for (uint32_t y = 1; y + 1 < height_; ++y)
        for (uint32_t x = 1; x + 1 < width_; ++x) ComputeLight(uint8_t(x), uint8_t(y));
    // ComputeLight skips the border, so it is set to dark here.
    for (uint32_t y = 0; y < height_; ++y) {
        Tile(0, uint8_t(y))->light = 0;
        Tile(uint8_t(width_ - 1), uint8_t(y))->light = 0;
    }
    for (uint32_t x = 0; x < width_; ++x) {
        Tile(uint8_t(x), 0)->light = 0;
        Tile(uint8_t(x), uint8_t(height_ - 1))->light = 0;
    }
}

// Brings everything derived from height and terrain up to date and marks the area for redrawing,
// where player 255 means everyone. The caller's rectangle comes back clipped.
void TerrainMap::RecomputeArea(SYS_RECT* rect, uint8_t player)
{
    if (!tiles_ || !ClipRect(rect)) return;
    for (int32_t y = rect->top; y < rect->bottom; ++y) {
        for (int32_t x = rect->left; x < rect->right; ++x) {
            ComputeLight(uint8_t(x), uint8_t(y));
            ComputeShade(uint8_t(x), uint8_t(y));
        }
    }
    UpdatePassability(*rect);
    if (!ClipRect(rect)) return;
    MarkRedraw(rect->left, rect->top, rect->right, rect->bottom, player);
}

// Leaves out the outermost ring of tiles.
void TerrainMap::RecomputeAll()
{
    SYS_RECT r;
    r.left = 1;
    r.top = 1;
    r.right = int32_t(width_) - 1;
    r.bottom = int32_t(height_) - 1;
    RecomputeArea(&r, 255);
}

static bool BlocksNeighbours(const ::Tile* t)
{
    const MapElement* e = t->HasElement() ? MapElementTable::Get(t->element) : nullptr;
    return e && e->blocksNeighbours;
}

// Works on a copy of the rectangle, so clipping does not affect the caller. Besides walking, the
// bits record the four corners of a tile and what may be built on it.
void TerrainMap::UpdatePassability(SYS_RECT rect)
{
    if (!tiles_ || !ClipRect(&rect)) return;
    for (int32_t y = rect.top; y < rect.bottom; ++y) {
        for (int32_t x = rect.left; x < rect.right; ++x) {
            ::Tile* t = Tile(uint8_t(x), uint8_t(y));
            if (t->IsHouseTile()) {
                t->passability = 0;
                continue;
            }
            const TerrainPatternRow& row = TerrainPatterns::Row(t->terrain);
            const uint16_t slope = MaxSlope(uint8_t(x), uint8_t(y));
            uint8_t p = 0;
            // Unwalkable terrain or a slope of 25 or more leaves all bits clear, including those
            // for building.
            if (row.walkable && slope < 25) {
                const MapElement* e = t->HasElement() ? MapElementTable::Get(t->element) : nullptr;
                if (!e) {
                    p = 0x81;
                } else {
                    p = e->blocksWalking ? 0 : 1;
                    if (!e->blocksNeighbours) p |= Passability::kNorthWest;
                }
                // The north-west corner depends on the tile's own element, the other three on the
                // tiles to the right, diagonally and below. One blocking element therefore closes
                // a corner on four tiles.
                if (!BlocksNeighbours(Tile(uint8_t(x + 1), uint8_t(y)))) p |= Passability::kNorthEast;
                if (!BlocksNeighbours(Tile(uint8_t(x + 1), uint8_t(y + 1)))) p |= Passability::kSouthEast;
                if (!BlocksNeighbours(Tile(uint8_t(x), uint8_t(y + 1)))) p |= Passability::kSouthWest;
            }
            if (row.building && (p & Passability::kWalkable)) {
                if (!t->HasRoad()) p |= Passability::kBuildingNoRoad;
                if (t->OverlayKind() == 0) {
                    // Fields need gentler ground than walking: a slope of 17 will do, 18 will not.
                    // Building ground has no such limit beyond the walking one.
                    if (slope < 18) p |= Passability::kFieldGround;
                    if (!t->HasRoad() && IsBuildingClass(row.terrainClass)) p |= Passability::kBuildingGround;
                }
            }
            t->passability = p;
        }
    }
}

void TerrainMap::MarkRedraw(int32_t x1, int32_t y1, int32_t x2, int32_t y2, uint8_t player)
{
    const uint8_t mask = player == 255 ? 0xFF : uint8_t(1u << (player & 7));
    const int32_t columns = std::abs(x2 - x1), rows = std::abs(y2 - y1);
    // The far edges are exclusive, and tiles off the map are skipped one by one, so callers need
    // not clip.
    for (int32_t y = y1; y < y1 + rows; ++y) {
        if (y < 0 || y >= int32_t(height_)) continue;
        for (int32_t x = x1; x < x1 + columns; ++x) {
            if (x < 0 || x >= int32_t(width_)) continue;
            ::Tile* t = Tile(uint8_t(x), uint8_t(y));
            t->redraw = uint8_t(t->redraw | mask);
        }
    }
}

void TerrainMap::ClearRedraw()
{
    const uint32_t count = width_ * height_;
    for (uint32_t i = 0; i < count; ++i) tiles_[i].redraw = 0;
}

void TerrainMap::SpreadRedraw()
{
    // Keeps the subtraction below from wrapping round on an empty map.
    if (width_ * height_ < 2) return;
    // Every target lies earlier in the array and has been visited, so marks move one step.
    const uint32_t last = width_ * height_ - 2;
    // Starting at width + 1 keeps the upper left target inside the array. On a map 64 wide, tile
    // 200 passes its mark to 199, 135 and 136.
    for (uint32_t i = width_ + 1; i <= last; ++i) {
        const uint8_t mark = tiles_[i].redraw;
        if (mark == 0) continue;
        tiles_[i - 1].redraw |= mark;
        tiles_[i - width_ - 1].redraw |= mark;
        tiles_[i - width_].redraw |= mark;
    }
}

void TerrainMap::ClearMarks()
{
    if (tiles_) marks_.Clear(tiles_, width_, height_);
}

// Spreads outwards from (x, y) over connected house tiles until one holds a house number, and
// returns kNone if the tiles run out. The world's cursor, if there is one, is moved and not put
// back.
uint16_t TerrainMap::HouseAt(uint8_t x, uint8_t y)
{
    if (!tiles_) return ::Tile::kNone;
    // Marks from an earlier search would make tiles look visited.
    ClearMarks();
    MapCursor local(width_, height_, x, y);
    MapCursor* cursor = g_mapCursor ? g_mapCursor : &local;
    std::vector<uint16_t> frontier{uint16_t(x | (y << 8))}, next;
    static constexpr uint8_t kSides[4] = {0, 2, 4, 6};
    while (!frontier.empty()) {
        next.clear();
        // Positions are packed with x in the low byte and y in the high byte: (5, 3) is 3 * 256 +
        // 5 = 773.
        for (uint16_t packed : frontier) {
            cursor->Set(uint8_t(packed & 0xFF), uint8_t(packed >> 8));
            for (uint8_t d : kSides) {
                if (!cursor->Step(d)) continue;
                ::Tile* t = Tile(cursor->x, cursor->y);
                if (t->searchMark == 0) {
                    if (t->IsHouseTile()) {
                        if (t->house != ::Tile::kNone) return t->house;
                        next.push_back(uint16_t(cursor->x | (cursor->y << 8)));
                    }
                    // Other tiles are marked too, so each is examined once, but house tiles alone
                    // carry the search further.
                    marks_.Write(t, cursor->x, cursor->y, 1);
                }
                cursor->StepBack(d);
            }
        }
        frontier.swap(next);
    }
    return ::Tile::kNone;
}

// Returns the direction from (x2, y2) to an adjoining house tile, trying the sides facing (x1, y1)
// first, left and right before up. The tile below is tried whatever y1 is, and 0 also comes back
// when none matches.
uint8_t TerrainMap::HouseSideToward(uint8_t x1, uint8_t y1, uint8_t x2, uint8_t y2)
{
    if (x1 > x2 && Tile(uint8_t(x2 + 1), y2)->IsHouseTile()) return 2;
    if (x1 < x2 && Tile(uint8_t(x2 - 1), y2)->IsHouseTile()) return 6;
    if (y1 < y2 && Tile(x2, uint8_t(y2 - 1))->IsHouseTile()) return 0;
    if (Tile(x2, uint8_t(y2 + 1))->IsHouseTile()) return 4;
    return 0;
}

void TerrainMap::RevealAll(uint8_t player)
{
    const uint32_t count = width_ * height_;
    for (uint32_t i = 0; i < count; ++i) tiles_[i].SetRevealed(player);
    RecomputeAll();
}

int TerrainMap::Read(ByteReader& in)
{
    const uint32_t width = in.U32(), height = in.U32();
    const size_t tileBytes = size_t(width) * height * sizeof(::Tile);
    // Create turns down a size out of range before allocating anything. If the tiles are then cut
    // short, the new map is dropped for an empty one.
    if (!in.ok() || !Create(width, height, 0) || in.remaining() < tileBytes) {
        Free();
        CreateEmpty();
        return 0;
    }
    // Tiles are stored exactly as they lie in memory, so changing the layout of Tile makes
    // existing maps and saves unreadable.
    in.Bytes(tiles_, tileBytes);
    // A map may end with its tiles; a list that is there but damaged means the size in
    // the header does not match the file.
    if (in.remaining() == 0) return 1;
    if (!areas_->Load(in)) {
        Free();
        CreateEmpty();
        return 0;
    }
    return 1;
}

int TerrainMap::Read(SYS_FILE& file)
{
    std::vector<uint8_t> bytes;
    // An unreadable file is passed on as zero bytes.
    if (!file.ReadRest(bytes)) bytes.clear();
    ByteReader in(bytes.data(), bytes.size());
    return Read(in);
}

// The old map is gone even if loading fails, and pointers to its tiles are no longer valid.
int TerrainMap::Load(ByteReader& in)
{
    Free();
    return Read(in);
}

int TerrainMap::Load(SYS_FILE& file)
{
    Free();
    return Read(file);
}

// The order of size, tiles and area list is the one Read expects.
void TerrainMap::Save(ByteWriter& out) const
{
    out.U32(width_);
    out.U32(height_);
    out.Bytes(tiles_, size_t(width_) * height_ * sizeof(::Tile));
    if (areas_) areas_->Save(out);
}

int TerrainMap::Save(SYS_FILE& file) const
{
    ByteWriter out;
    Save(out);
    return file.Write(out.bytes().data(), uint32_t(out.size())) ? 1 : 0;
}

int TerrainMap::LoadFile(const std::string& path)
{
    Free();
    // Opening through the file object would create a missing file and remove an empty
    // one, so only an existing, non-empty file is opened.
    std::error_code ec;
    const std::string disk = IsSafeDataPath(path) ? os::ResolvePath(path) : std::string();
    // On an error file_size returns a huge number instead of 0, so the error code is tested as
    // well.
    if (disk.empty() || !std::filesystem::is_regular_file(disk, ec) ||
        std::filesystem::file_size(disk, ec) == 0 || ec) {
        CreateEmpty();
        return 0;
    }
    SYS_FILE file(path.c_str());
    return Read(file);
}

// Accepts relative paths below the data folder, with either slash and in any letter case:
// "Data\maps\a.map" passes, "data" alone and "data/../x" do not.
bool IsSafeDataPath(const std::string& path)
{
    if (path.empty() || path[0] == '\\' || path[0] == '/') return false;
    if (path.find(':') != std::string::npos) return false;
    std::string component;
    std::vector<std::string> parts;
    // The added slash closes the last component; a path that already ends in one yields an empty
    // part and is refused.
    for (char c : path + "/") {
        if (c == '\\' || c == '/') {
            parts.push_back(component);
            component.clear();
        } else {
            component.push_back(c);
        }
    }
    if (parts.size() < 2) return false;
    for (const std::string& part : parts)
        if (part.empty() || part == "." || part == "..") return false;
    std::string first = parts[0];
    // The cast matters because tolower is undefined for negative char values.
    for (char& c : first) c = char(std::tolower(static_cast<unsigned char>(c)));
    return first == "data";
}
