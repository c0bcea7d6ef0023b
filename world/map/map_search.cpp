/*
 * Answers questions about the global map by running a small test over a chosen set of tiles: rings
 * around a point, a house footprint, the cells of a mask sprite, or a flood-filled region. The
 * spiral takes its test, radius and limit from one table row per kind, and SpiralState holds the
 * tile the test reads, so a tile must be selected first. The ring walk borrows the shared cursor
 * when there is one and does not restore its position. Both unit scans go through ScanShape, whose
 * callback can end the scan early.
 */
#include "world/map/map_search.h"

#include "sys/sys_bitmap.h"
#include "sys/sys_surface.h"
#include "world/session/game_session.h"
#include "world/houses/house_types.h"
#include "world/map/map_cursor.h"
#include "world/map/map_element_table.h"
#include "world/map/shape_mask.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

namespace {

bool IsStoneRock(uint8_t terrain) { return terrain >= 128 && terrain <= 137; }

// The tile under test, where the predicates read it.
class SpiralState {
public:
    SpiralState(TerrainMap& map, MapCursor& cursor, uint8_t player) : map_(map), cursor_(cursor), player_(player) {}

    // Coordinates are cut to bytes here, so they must already be known to lie on the map.
    void Select(int32_t x, int32_t y)
    {
        x_ = uint8_t(x);
        y_ = uint8_t(y);
        tile_ = map_.Tile(x_, y_);
    }

    bool IsFreeTile() const { return tile_->IsWalkable() && tile_->unit == Tile::kNone; }
    bool IsObjectToCut() const { return tile_->ObjectIsCuttable() && IsFreeTile(); }
    bool IsPlantSpot() const;
    bool IsFieldTileA() const
    {
        if (tile_->OverlayKind() != Overlay::kField || tile_->overlayOwner != player_ || !tile_->IsWalkable())
            return false;
        // Terrain 62 or 63 counts only without a road, while element 59 counts on any terrain and
        // with a road too.
        const bool freshField = (tile_->terrain == 62 || tile_->terrain == 63) && !tile_->HasRoad();
        return tile_->element == 59 || freshField;
    }
    bool IsFieldTileB() const
    {
        return tile_->IsWalkable() && tile_->overlayOwner == player_ && tile_->element == 57;
    }
    bool IsStoneFace() const
    {
        // The spot is the tile directly below the rock. Row 0 is ruled out first, because y - 1
        // would wrap to 255 as a byte.
        return IsFreeTile() && y_ > 0 && IsStoneRock(map_.Tile(x_, uint8_t(y_ - 1))->terrain);
    }
    bool IsPlanFree() const
    {
        return (tile_->passability & Passability::kBuildingGround) && tile_->PlanKind(player_) == 0;
    }
    bool IsTerrainClass7() const
    {
        return tile_->IsWalkable() && TerrainPatterns::ClassOf(tile_->terrain) == 7;
    }

private:
    TerrainMap& map_;
    MapCursor& cursor_;
    uint8_t player_;
    uint8_t x_ = 0;
    uint8_t y_ = 0;
    Tile* tile_ = nullptr;
};

// Needs a free tile off the map's edge whose neighbours tolerate planting. It reads the neighbours
// through the cursor the spiral is walking with.
bool SpiralState::IsPlantSpot() const
{
    if (!tile_->IsFreeForObject() || tile_->HasRoad()) return false;
    if (x_ == 0 || y_ == 0 || uint32_t(x_) == map_.Width() - 1 || uint32_t(y_) == map_.Height() - 1) return false;
    // The spiral walks with the same cursor, so its position is given back.
    cursor_.Push();
    bool fits = true;
    for (uint8_t d = 0; d < 8 && fits; ++d) {
        cursor_.Set(x_, y_);
        // A neighbour the cursor's bounds refuse is skipped and does not spoil the spot.
        if (!cursor_.Step(d)) continue;
        const Tile* n = map_.Tile(cursor_.x, cursor_.y);
        if (n->ElementBlocksPlanting()) fits = false;
        // Codes 6, 7, 0 and 1 are west, northwest, north and northeast. There a house, road or
        // overlay spoils the spot as well; on the other four sides only an element that blocks
        // planting does.
        const bool upperSide = d <= 1 || d >= 6;
        if (upperSide && (n->IsHouseTile() || n->HasRoad() || n->OverlayKind() != 0)) fits = false;
    }
    // The cursor has a single save slot, so a position pushed by a caller before this test would
    // be lost.
    cursor_.Pop();
    return fits;
}

using Predicate = bool (SpiralState::*)() const;

// The radius bounds the ring number from above, so 20 allows rings 1 to 19. The limit is the count
// to exceed: 0 stops at the first match, 6 at the seventh.
struct SearchRow {
    Predicate test;
    uint8_t radius;
    uint8_t limit;
};

// Rows are indexed by the Kind value and must keep the order of that enum. The largest limit, 20,
// gives the 21 pairs of kMaxSpiralResults, so raising it means raising that constant and the
// callers' buffers.
const SearchRow kSearchRows[MapSearch::kKinds] = {
    {&SpiralState::IsFreeTile, 20, 0},      {&SpiralState::IsObjectToCut, 11, 6},
    {&SpiralState::IsPlantSpot, 10, 4},     {&SpiralState::IsFieldTileA, 8, 3},
    {&SpiralState::IsFieldTileB, 8, 4},     {&SpiralState::IsStoneFace, 14, 6},
    {&SpiralState::IsPlanFree, 8, 20},      {&SpiralState::IsPlanFree, 8, 15},
    {&SpiralState::IsPlanFree, 12, 14},     {&SpiralState::IsTerrainClass7, 12, 6},
};

bool HasMap() { return g_terrainMap && g_terrainMap->Tiles(); }

}  // namespace

uint8_t MapSearch::Radius(uint8_t kind) { return kind < kKinds ? kSearchRows[kind].radius : 0; }
uint8_t MapSearch::Limit(uint8_t kind) { return kind < kKinds ? kSearchRows[kind].limit : 0; }

// Grows a rectangle of w by h tiles whose top-left corner is the cursor, and tests only the newly
// added border. From (10, 10) the first ring moves the corner to (9, 9) and makes the size 3 by 3:
// row 9, row 11, then (9, 10) and (11, 10). Matches come out in that order, not sorted by
// distance.
uint16_t MapSearch::Spiral(uint8_t kind, uint8_t x, uint8_t y, uint8_t player, uint8_t* out)
{
    if (kind >= kKinds || !out || !HasMap()) return 0;
    TerrainMap& map = *g_terrainMap;
    const SearchRow& row = kSearchRows[kind];
    MapCursor local(map.Width(), map.Height(), x, y);
    MapCursor& cursor = g_mapCursor ? *g_mapCursor : local;
    // Set changes the position but not the bounds, so a shared cursor must already carry this
    // map's size.
    cursor.Set(x, y);
    SpiralState state(map, cursor, player);
    if (row.radius <= 1) return 0;

    const int32_t mapW = int32_t(map.Width()), mapH = int32_t(map.Height());
    // A side that meets the map's edge is switched off for the rest of the search while the others
    // keep growing.
    bool top = true, left = true, right = true, bottom = true;
    int32_t w = 1, h = 1;
    uint16_t count = 0;
    // True once the search has found more than its limit.
    auto test = [&](int32_t tx, int32_t ty) {
        // The square reaches the last column and row, which no unit or work may use.
        if (!map.InMap(tx, ty)) return false;
        state.Select(tx, ty);
        if (!(state.*row.test)()) return false;
        out[2 * count] = uint8_t(tx);
        out[2 * count + 1] = uint8_t(ty);
        ++count;
        return count > row.limit;
    };
    for (int ring = 1; ring < row.radius; ++ring) {
        if (top && !cursor.Step(Direction::kNorth)) top = false;
        if (left && !cursor.Step(Direction::kWest)) left = false;
        const int32_t cx = cursor.x, cy = cursor.y;
        // The sum is the column about to be added: the new left edge, plus the step just taken
        // west, plus the old width. With a map 64 wide, column 63 is still accepted and 64 turns
        // the side off.
        if (right && cx + w + (left ? 1 : 0) > mapW - 1) right = false;
        if (bottom && cy + h + (top ? 1 : 0) > mapH - 1) bottom = false;
        const int32_t newW = w + (left ? 1 : 0) + (right ? 1 : 0);
        const int32_t newH = h + (top ? 1 : 0) + (bottom ? 1 : 0);
        if (top)
            for (int32_t i = 0; i < newW; ++i)
                if (test(cx + i, cy)) return count;
        if (bottom)
            for (int32_t i = 0; i < newW; ++i)
                if (test(cx + i, cy + newH - 1)) return count;
        // The corners were tested with the rows, so the side columns cover just the h rows of the
        // previous rectangle.
        const int32_t first = cy + (top ? 1 : 0);
        if (left)
            for (int32_t j = 0; j < h; ++j)
                if (test(cx, first + j)) return count;
        if (right)
            for (int32_t j = 0; j < h; ++j)
                if (test(cx + newW - 1, first + j)) return count;
        w = newW;
        h = newH;
    }
    return count;
}

namespace {

// House types 4 and 5 each need their own range of terrain codes, other types the field-ground
// bit. A tile whose revealed bit for the player is clear fails for every type.
bool CoveredCellFits(const Tile& t, uint8_t houseType, uint8_t player)
{
    if (!(t.revealed & (1u << (player & 7))) || t.IsHouseTile() || t.PlanKind(player) != 0 || t.OverlayKind() != 0)
        return false;
    // Mines stand only on the fresh face of their deposit.
    if (houseType == 4) return t.terrain >= 166 && t.terrain <= 170 && t.Variant() == 0 && t.IsWalkable();
    if (houseType == 5) return t.terrain >= 171 && t.terrain <= 175 && t.Variant() == 0 && t.IsWalkable();
    return (t.passability & Passability::kFieldGround) != 0;
}

}  // namespace

int MapSearch::CanPlaceHouse(uint8_t x, uint8_t y, uint8_t houseType, uint8_t player, uint8_t* grid)
{
    // The grid is filled before the early return, so an unknown type or an absent map still leaves
    // defined values in it.
    if (grid)
        for (int i = 0; i < kGridCells; ++i) grid[i] = kOutsideFootprint;
    const HouseType* type = HouseTypes::Get(houseType);
    if (!type || !HasMap()) return 0;
    TerrainMap& map = *g_terrainMap;
    const bool mine = houseType == 4 || houseType == 5;
    // Shifts the footprint so that its entrance cell, counted from the anchor, falls on (x, y).
    const int32_t originX = int32_t(x) - Footprint::kAnchor - type->entranceX;
    const int32_t originY = int32_t(y) - Footprint::kAnchor - type->entranceY;
    // A failure does not end the loops, because the grid should show the verdict for the remaining
    // cells too.
    int result = 1;
    for (int cy = 0; cy < Footprint::kSize; ++cy) {
        for (int cx = 0; cx < Footprint::kSize; ++cx) {
            const uint8_t bits = type->Cell(cx, cy);
            const int32_t tx = originX + cx, ty = originY + cy;
            uint8_t* cell = grid ? &grid[cy * Footprint::kSize + cx] : nullptr;
            auto mark = [cell](uint8_t verdict) {
                if (cell) *cell = verdict;
            };
            if (!(bits & (Footprint::kClear | Footprint::kHouse | Footprint::kBorder))) continue;
            // A needed cell off the map refuses the site, but its grid value stays
            // kOutsideFootprint.
            if (!map.InMap(tx, ty)) {
                result = 0;
                continue;
            }
            const Tile& t = *map.Tile(uint8_t(tx), uint8_t(ty));
            if (bits & Footprint::kClear) {
                const MapElement* e = t.HasElement() ? MapElementTable::Get(t.element) : nullptr;
                if (e && !e->replaceable) {
                    result = 0;
                    mark(kBlocked);
                    // Skips the house test, so even the plan point shows kBlocked when an
                    // irreplaceable element stands on it.
                    continue;
                }
            }
            if (bits & Footprint::kHouse) {
                const bool good = CoveredCellFits(t, houseType, player);
                if (!good) result = 0;
                if (tx == x && ty == y) mark(good ? kPlanPointGood : kPlanPointBlocked);
                else mark(good ? kGood : mine ? kWrongMineGround : kBlocked);
            } else if (bits & Footprint::kBorder) {
                // Border cells are marked only when they refuse the site. Of the player's plans
                // only kind 2 matters here, whereas under the house itself any plan does.
                if (t.IsHouseTile() || t.PlanKind(player) == 2 || t.OverlayKind() == Overlay::kSiteGround) {
                    result = 0;
                    mark(kBlocked);
                }
            }
        }
    }
    return result;
}

namespace {

// The tiles of the mask placed by the code, clipped to the map, in row order;
// visit returns false to stop.
template <typename Visit>
void ScanShape(uint16_t sprite, uint8_t x, uint8_t y, uint8_t code, Visit visit)
{
    if (code > ShapeMasks::kAround || !HasMap()) return;
    const ShapeMask mask = MaskSprite(sprite);
    SYS_RECT area;
    if (MaskIsEmpty(mask) || !PlaceMask(mask, x, y, code, area)) return;
    SYS_RECT clip = area;
    if (!g_terrainMap->ClipRect(&clip)) return;
    for (int32_t ty = clip.top; ty < clip.bottom; ++ty) {
        for (int32_t tx = clip.left; tx < clip.right; ++tx) {
            // Mask cells count from the unclipped corner: with area.left at -2, map column 0 reads
            // mask column 2.
            if (!MaskCovers(mask, tx - area.left, ty - area.top)) continue;
            if (!visit(*g_terrainMap->Tile(uint8_t(tx), uint8_t(ty)))) return;
        }
    }
}

const Unit* UnitOn(const Tile& t)
{
    if (t.unit == Tile::kNone || !g_unitPool) return nullptr;
    return g_unitPool->GetUsed(t.unit);
}

}  // namespace

uint16_t MapSearch::UnitsInShape(uint8_t x, uint8_t y, uint8_t direction, uint16_t* out, uint16_t max,
                                 uint8_t player)
{
    uint16_t count = 0;
    // The callback stores a unit before it compares the count with max, so a max of 0 has to be
    // refused here.
    if (!out || max == 0) return 0;
    ScanShape(uint16_t(ShapeMasks::kFrontArea + direction), x, y, direction, [&](const Tile& t) {
        const Unit* u = UnitOn(t);
        if (u && u->owner != player) out[count++] = t.unit;
        return count < max;
    });
    return count;
}

uint16_t MapSearch::FirstHostileInShape(uint8_t x, uint8_t y, uint8_t shape, uint8_t player)
{
    uint16_t found = Tile::kNone;
    // The player number selects a session block below, so it is checked before use.
    if (player >= kMaxPlayers || !g_session) return found;
    const PlayerBlock& block = g_session->player(player);
    // Tiles come in row order, so the result is the topmost, then leftmost hostile unit, not the
    // nearest.
    ScanShape(uint16_t(ShapeMasks::kHostileArea + shape), x, y, shape, [&](const Tile& t) {
        const Unit* u = UnitOn(t);
        // Computer-only owners from 6 up (animals and the like) are never targets.
        if (u && u->owner < 6 && u->owner != player && block.allied[u->owner] == 0) found = t.unit;
        return found == Tile::kNone;
    });
    return found;
}

// Paints the terrain class of each tile into a byte image, floods the region around (x, y), then
// looks for fish units on the flooded tiles.
int MapSearch::CatchFish(uint8_t x, uint8_t y)
{
    if (!HasMap() || !g_unitPool) return 0;
    TerrainMap& map = *g_terrainMap;
    const uint32_t w = map.Width(), h = map.Height();
    SYS_BITMAP image;
    image.Create(int(w), int(h), nullptr);
    if (!image.pixels) return 0;
    for (uint32_t i = 0; i < w * h; ++i) image.pixels[i] = TerrainPatterns::ClassOf(map.TileAt(i)->terrain);

    // Must differ from every terrain class in the image, or tiles of that class would count as
    // reached without being connected.
    constexpr uint8_t kReached = 10;
    SYS_SURFACE surface;
    surface.width = uint16_t(w);
    surface.height = uint16_t(h);
    surface.pitch = uint16_t(w);
    // The surface works directly on the image's pixels, so the flood shows up there and the image
    // has to live until the scan below is done.
    surface.bits = image.pixels;
    surface.FloodFill(x, y, 0, 0, int(w) - 2, int(h) - 2, kReached);

    uint16_t best = Tile::kNone;
    uint16_t bestCount = 0;
    for (uint32_t i = 0; i < w * h; ++i) {
        if (image.pixels[i] != kReached) continue;
        const Tile& t = *map.TileAt(i);
        const Unit* u = UnitOn(t);
        if (!u || u->type != UnitKind::kFish) continue;
        const uint16_t fish = u->hitPoints;
        // On equal counts the later tile wins: shoals of 5, 3 and 5 give the last one.
        if (best == Tile::kNone || fish >= bestCount) {
            best = t.unit;
            bestCount = fish;
        }
    }
    image.Free();
    if (best == Tile::kNone) return 0;
    Unit* shoal = g_unitPool->GetUsed(best);
    // A shoal of 1 drops to 0 and stays on the map; it is removed when a later catch finds no
    // larger one in reach.
    if (bestCount > 0) shoal->hitPoints = uint16_t(bestCount - 1);
    else g_unitPool->Remove(best);
    return 1;
}
