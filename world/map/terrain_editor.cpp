/*
 * Applies game events to the ground by changing a few tiles of the global terrain map and
 * refreshing the values derived from them. Overlay and element changes call for new passability;
 * height and terrain changes also call for light, shade and redraw marks, which the map's
 * RecomputeArea supplies. The smaller steps RemoveOverlay and PlaceRoadPiece leave passability to
 * their callers. House operations share one visitor over the footprint cells, while overlay and
 * stone operations walk to neighbours with the world's cursor and may leave it at another
 * position. Adding, dropping or reordering a random draw changes every result that follows.
 */
#include "world/map/terrain_editor.h"

#include <algorithm>
#include <cstdlib>

#include "sys/sys_rect.h"
#include "world/core/game_random.h"
#include "world/houses/house_types.h"
#include "world/houses/house_pool.h"
#include "world/map/map_cursor.h"
#include "world/map/map_element_table.h"
#include "world/map/shape_mask.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_patterns.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

TerrainEditor* g_terrainEditor = nullptr;

namespace {

struct RoadNeighbour {
    int8_t dx, dy;
    uint8_t bit;
};
// The bits add up to the mask that ChooseRoadPiece reads: roads to the west and north give 1 + 4 =
// 5.
constexpr RoadNeighbour kRoadNeighbours[4] = {{-1, 0, 1}, {1, 0, 2}, {0, -1, 4}, {0, 1, 8}};
constexpr uint8_t kRoadWest = 1, kRoadEast = 2, kRoadNorth = 4, kRoadSouth = 8;

// The fence on a shared edge is held twice, once by each tile: own is the bit in the tile itself,
// neighbour the bit in the tile one step in that direction. Both have to change together.
struct FenceSide {
    uint8_t direction;
    uint8_t own;
    uint8_t neighbour;
};
constexpr FenceSide kFenceSides[4] = {
    {Direction::kNorth, Overlay::kFenceNorth, Overlay::kFenceSouth},
    {Direction::kEast, Overlay::kFenceEast, Overlay::kFenceWest},
    {Direction::kSouth, Overlay::kFenceSouth, Overlay::kFenceNorth},
    {Direction::kWest, Overlay::kFenceWest, Overlay::kFenceEast},
};
constexpr uint8_t kAllFences = 0xF0;

struct Offset {
    int8_t dx, dy;
};
// The tile itself and five tiles around it, whose heights CutStone smooths.
constexpr Offset kStoneHeightPoints[6] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, -1}, {1, -1}};

// One row per ore kind. A repeated value is drawn more often: in the first row 157 and 158 each
// take two of the six places.
constexpr uint8_t kExhaustedOre[3][6] = {
    {156, 157, 157, 158, 158, 159},
    {160, 161, 162, 163, 164, 164},
    {35, 35, 37, 37, 35, 36},
};

// Repeats weight the draw here too. The lengths 12, 11 and 4 are written again in RandomObject and
// must agree with it.
constexpr uint8_t kSaplingsMeadow[12] = {88, 92, 92, 97, 97, 102, 107, 107, 107, 112, 112, 116};
constexpr uint8_t kSaplingsClass2[11] = {149, 149, 153, 153, 157, 157, 157, 162, 162, 162, 167};
constexpr uint8_t kSaplingsClass8[4] = {92, 121, 121, 121};

constexpr uint8_t kFirstWineStage = 54;
constexpr uint8_t kFirstCropStage = 58;
constexpr uint8_t kFirstRubble = 68;
constexpr uint8_t kFieldTerrain = 62;
// GrowRow folds its counter into this many rows; on a map 64 rows high, counters 64 to 175 change
// no tile.
constexpr uint32_t kGrowingRows = 176;

// Two runs of five stages, 128 to 132 and 133 to 137.
bool IsStoneRock(uint8_t terrain) { return terrain >= 128 && terrain <= 137; }

// Without a generator the draw is 0, which picks the first entry of a table.
uint16_t Random(uint16_t n) { return g_gameRandom ? g_gameRandom->Below(n) : 0; }

bool HasMap() { return g_terrainMap && g_terrainMap->Tiles(); }
bool InMap(int32_t x, int32_t y) { return HasMap() && g_terrainMap->InMap(x, y); }
// Does not check the range: the casts would turn -1 into 255, so callers test InMap or clip first.
Tile* At(int32_t x, int32_t y) { return g_terrainMap->Tile(uint8_t(x), uint8_t(y)); }

// The world's cursor, or one of our own while no world holds one.
class BorrowedCursor {
public:
    // Reads the size of the map, so a map must exist before one of these is made.
    BorrowedCursor() : local_(g_terrainMap->Width(), g_terrainMap->Height(), 0, 0) {}
    MapCursor& operator*() { return g_mapCursor ? *g_mapCursor : local_; }

private:
    MapCursor local_;
};

// The footprint tiles of the given bits of a house anchored at (x, y) that lie in
// the map, row by row.
template <typename Visit>
void ForFootprint(uint8_t houseType, int32_t x, int32_t y, uint8_t bits, Visit visit)
{
    const HouseType* type = HouseTypes::Get(houseType);
    if (!type || !HasMap()) return;
    for (int cy = 0; cy < Footprint::kSize; ++cy) {
        for (int cx = 0; cx < Footprint::kSize; ++cx) {
            if (!(type->Cell(cx, cy) & bits)) continue;
            // The anchor cell falls on (x, y). Cells beyond the map are dropped here, so a visitor
            // can call At directly.
            const int32_t tx = x - Footprint::kAnchor + cx, ty = y - Footprint::kAnchor + cy;
            if (InMap(tx, ty)) visit(tx, ty, cy);
        }
    }
}

SYS_RECT FootprintSquare(int32_t x, int32_t y, int32_t grow)
{
    const int32_t reach = Footprint::kAnchor + grow;
    return SYS_RECT::FromEdges(x - reach, y - reach, x + reach, y + reach);
}

// Passability looks at the tiles to the right and below, so a change at (x, y) can alter the tiles
// to its left and above it as well.
void UpdateAround(int32_t x, int32_t y)
{
    g_terrainMap->UpdatePassability(SYS_RECT::FromEdges(x - 1, y - 1, x + 2, y + 2));
}

// The piece and rotation that fit the road neighbours in mask (count of them).
void ChooseRoadPiece(uint8_t mask, int count, uint8_t& piece, uint8_t& rotation)
{
    piece = 1;
    rotation = 0;
    switch (count) {
    case 0:
        break;
    case 1:
        // An end piece fits two ways, which the draw separates by 2; the low bit turns it
        // west-east. A lone western neighbour gives 1 or 3, a northern one 0 or 2.
        rotation = uint8_t(2 * Random(2) + ((mask & (kRoadWest | kRoadEast)) ? 1 : 0));
        break;
    case 2:
        if (mask == (kRoadWest | kRoadEast)) {
            rotation = uint8_t(2 * Random(2) + 1);
        } else if (mask == (kRoadNorth | kRoadSouth)) {
            rotation = uint8_t(2 * Random(2));
        } else {
            // Two neighbours that are not opposite each other make a bend; the last case, rotation
            // 0, is east and south.
            piece = 2;
            if (mask == (kRoadWest | kRoadNorth)) rotation = 2;
            else if (mask == (kRoadEast | kRoadNorth)) rotation = 3;
            else if (mask == (kRoadWest | kRoadSouth)) rotation = 1;
            else rotation = 0;
        }
        break;
    case 3: {
        piece = 3;
        // The one side without a road sets the rotation: mask 7 (west, east, north) leaves 8,
        // south, and so rotation 3.
        const uint8_t missing = uint8_t(~mask & 0x0F);
        if (missing == kRoadSouth) rotation = 3;
        else if (missing == kRoadNorth) rotation = 1;
        else if (missing == kRoadEast) rotation = 2;
        else rotation = 0;
        break;
    }
    default:
        piece = 4;
        // With roads on all four sides every rotation fits, so it is drawn freely.
        rotation = uint8_t(Random(4));
        break;
    }
}

// Moves an element to its next growth stage. After the last stage the element disappears, and
// since it may have blocked this tile or its neighbours, passability is worked out again.
void Advance(int32_t x, int32_t y, Tile& t)
{
    const uint8_t next = MapElementTable::NextGrowth(t.element);
    if (next != MapElementTable::kNone) {
        t.element = next;
        return;
    }
    t.element = Tile::kNoElement;
    UpdateAround(x, y);
}

bool GrowsOn(const Tile& t)
{
    const MapElement* e = t.HasElement() ? MapElementTable::Get(t.element) : nullptr;
    return e && e->grows;
}

}  // namespace

// With lay 1 the footprint gets site ground, with 0 it loses it, and other values change nothing.
// LayOverlay refreshes passability itself and RemoveOverlay does not, which is why the removal
// alone ends with an update.
void TerrainEditor::MarkSite(uint8_t houseType, uint8_t player, uint8_t x, uint8_t y, int lay)
{
    ForFootprint(houseType, x, y, Footprint::kHouse, [&](int32_t tx, int32_t ty, int) {
        if (lay == 1) LayOverlay(player, Overlay::kSiteGround, uint8_t(tx), uint8_t(ty));
        else if (lay == 0) RemoveOverlay(uint8_t(tx), uint8_t(ty));
    });
    // Site ground keeps fields and houses off; without it the ground is free again.
    if (lay == 0 && HasMap()) g_terrainMap->UpdatePassability(FootprintSquare(x, y, 0));
}

void TerrainEditor::ClearHouseTiles(uint8_t x, uint8_t y, uint8_t houseType)
{
    ForFootprint(houseType, x, y, Footprint::kHouse, [](int32_t tx, int32_t ty, int) {
        Tile* t = At(tx, ty);
        t->element = Tile::kNoElement;
        // Has to happen before the passability update below, which gives a house tile 0 whatever
        // else it holds.
        t->SetHouse(false);
        t->overlayOwner = 255;
    });
    if (HasMap()) g_terrainMap->UpdatePassability(FootprintSquare(x, y, 0));
}

// Rubble goes on rows below the first one with two or more tiles, and there from the second tile
// on. For rows of 1, 3 and 3 tiles, the last row gets two pieces and the others none.
// ClearHouseTiles empties the same elements, so running it afterwards would wipe the rubble.
void TerrainEditor::LeaveRubble(uint8_t x, uint8_t y, uint8_t houseType)
{
    if (!HasMap() || !HouseTypes::Get(houseType)) return;
    int row = -1, inRow = 0;
    bool widePassed = false;  // a row with two footprint tiles lies above
    ForFootprint(houseType, x, y, Footprint::kHouse, [&](int32_t tx, int32_t ty, int cy) {
        // The visitor goes row by row, so a new cy means the previous row is complete and its
        // count can be judged.
        if (cy != row) {
            if (inRow >= 2) widePassed = true;
            row = cy;
            inRow = 0;
        }
        Tile* t = At(tx, ty);
        t->element = Tile::kNoElement;
        // Gives 4 or 6, while PlaceRoadPiece stores odd values, so the two never produce the same
        // piece.
        t->SetRoadPiece(uint8_t(4 + 2 * Random(2)), t->Variant());
        if (++inRow == 1 || !widePassed) return;
        t->element = uint8_t(kFirstRubble + Random(6));
    });
    SYS_RECT area = FootprintSquare(x, y, 1);
    g_terrainMap->UpdatePassability(area);
    g_terrainMap->RecomputeArea(&area, 255);
}

uint8_t TerrainEditor::AverageSiteHeight(uint8_t x, uint8_t y, uint8_t houseType)
{
    uint32_t sum = 0, count = 0;
    ForFootprint(houseType, x, y, Footprint::kLevelled, [&](int32_t tx, int32_t ty, int) {
        sum += At(tx, ty)->height;
        ++count;
    });
    // The mean is rounded down; an unknown house type or a footprint wholly outside the map gives
    // 0.
    return count ? uint8_t(sum / count) : 0;
}

// Picks the piece from the four straight neighbours that carry a road, and replaces a field or
// wine field on the tile.
void TerrainEditor::PlaceRoadPiece(uint8_t x, uint8_t y, uint8_t player)
{
    if (!InMap(x, y)) return;
    uint8_t mask = 0;
    int count = 0;
    for (const RoadNeighbour& n : kRoadNeighbours) {
        const int32_t nx = int32_t(x) + n.dx, ny = int32_t(y) + n.dy;
        if (InMap(nx, ny) && At(nx, ny)->HasRoad()) {
            mask = uint8_t(mask | n.bit);
            ++count;
        }
    }
    uint8_t piece = 1, rotation = 0;
    ChooseRoadPiece(mask, count, piece, rotation);
    Tile* t = At(x, y);
    const uint8_t kind = t->OverlayKind();
    if (kind == Overlay::kField || kind == Overlay::kWineField) {
        t->element = Tile::kNoElement;
        // Besides clearing the kind, this closes the fences of adjoining fields, which are now
        // open towards a road.
        RemoveOverlay(x, y);
        t->SetOverlayKind(Overlay::kNone);
    }
    // Pieces 1 to 4 are stored as 1, 3, 5 and 7.
    t->SetRoadPiece(uint8_t(2 * piece - 1), rotation);
    t->overlayOwner = player;
}

void TerrainEditor::LayRoad(uint8_t x, uint8_t y, uint8_t player)
{
    if (!InMap(x, y)) return;
    PlaceRoadPiece(x, y, player);
    SYS_RECT square = SYS_RECT::FromEdges(int32_t(x) - 1, int32_t(y) - 1, int32_t(x) + 2, int32_t(y) + 2);
    if (!g_terrainMap->ClipRect(&square)) return;
    // The new road changes the neighbour masks around it, so each road tile in the clipped square,
    // normally the new one too, is fitted again. All of them take the given player as owner.
    for (int32_t ty = square.top; ty < square.bottom; ++ty)
        for (int32_t tx = square.left; tx < square.right; ++tx)
            if (At(tx, ty)->HasRoad()) PlaceRoadPiece(uint8_t(tx), uint8_t(ty), player);
    // For an inner tile what is left are the four height corners of the road tile.
    square.left += 1;
    square.top += 1;
    // Flatten widens the rectangle it is given by three tiles on each side, so the update after it
    // covers that larger area.
    g_terrainMap->Flatten(&square);
    g_terrainMap->UpdatePassability(square);
}

// Does nothing when the pool, the house or its type is missing.
void TerrainEditor::RevealAroundHouse(uint16_t house, uint8_t player)
{
    const House* h = g_housePool ? g_housePool->GetUsed(house) : nullptr;
    const HouseType* type = h ? HouseTypes::Get(h->type) : nullptr;
    if (type) RevealCircle(h->x, h->y, type->sightRadius, player);
}

void TerrainEditor::RevealAroundUnit(uint16_t unit)
{
    const Unit* u = g_unitPool ? g_unitPool->GetUsed(unit) : nullptr;
    const UnitType* type = u ? UnitTypes::Get(u->type) : nullptr;
    if (type) RevealCircle(u->x, u->y, type->sight, u->owner);
}

// Sets the player's bit on the tiles under a centred disc sprite. If the host has no such sprite,
// nothing is revealed.
void TerrainEditor::RevealCircle(uint8_t x, uint8_t y, int radius, uint8_t player)
{
    // The tile keeps one bit per player in eight bits, so players 0 to 7 fit.
    if (!HasMap() || player > 7) return;
    radius = std::clamp(radius, 1, kMaxRevealRadius);
    // Radius 5, for example, takes sprite 419 + 5 = 424.
    const ShapeMask disc = MaskSprite(uint16_t(ShapeMasks::kRevealDisc + radius));
    SYS_RECT area;
    if (MaskIsEmpty(disc) || !PlaceMask(disc, x, y, ShapeMasks::kAround, area)) return;
    // The unclipped area is kept, because mask pixels are counted from its corner even where the
    // disc hangs over the map edge.
    SYS_RECT clip = area;
    if (!g_terrainMap->ClipRect(&clip)) return;
    const uint8_t bit = uint8_t(1u << player);
    for (int32_t ty = clip.top; ty < clip.bottom; ++ty) {
        for (int32_t tx = clip.left; tx < clip.right; ++tx) {
            if (!MaskCovers(disc, tx - area.left, ty - area.top)) continue;
            Tile* t = At(tx, ty);
            // Tiles the player already sees are not marked for redrawing again.
            if (t->revealed & bit) continue;
            t->revealed = uint8_t(t->revealed | bit);
            t->redraw = uint8_t(t->redraw | bit);
        }
    }
}

void TerrainEditor::LayOverlay(uint8_t player, uint8_t kind, uint8_t x, uint8_t y)
{
    if (!InMap(x, y) || kind < Overlay::kField || kind > Overlay::kSiteGround) return;
    Tile* t = At(x, y);
    t->overlayOwner = player;
    // Starts fenced on all sides; the loop below then opens each edge shared with the same kind of
    // the same owner. Laying a field east of another clears the new tile's west fence and the old
    // tile's east fence.
    t->overlay = uint8_t(kind | kAllFences);
    if (kind == Overlay::kField) {
        g_terrainMap->SetTerrain(x, y, 0, kFieldTerrain);
        t->SetVariant(0);
    } else if (kind == Overlay::kWineField) {
        t->element = kFirstWineStage;
    }
    if (kind != Overlay::kSiteGround) t->decal = 0;
    BorrowedCursor borrowed;
    MapCursor& cursor = *borrowed;
    for (const FenceSide& side : kFenceSides) {
        cursor.Set(x, y);
        // Beyond the map edge there is no neighbour, so that fence stays.
        if (!cursor.Step(side.direction)) continue;
        Tile* n = At(cursor.x, cursor.y);
        if (n->overlayOwner == player && n->OverlayKind() == kind) {
            n->overlay = uint8_t(n->overlay & ~side.neighbour);
            t->overlay = uint8_t(t->overlay & ~side.own);
        }
        cursor.StepBack(side.direction);
    }
    // Must follow the overlay change, because passability allows fields and buildings just where
    // no overlay lies.
    UpdateAround(x, y);
}

void TerrainEditor::RemoveOverlay(uint8_t x, uint8_t y)
{
    if (!InMap(x, y)) return;
    Tile* t = At(x, y);
    const uint8_t kind = t->OverlayKind();
    if (kind == Overlay::kNone) return;
    t->SetOverlayKind(Overlay::kNone);
    BorrowedCursor borrowed;
    MapCursor& cursor = *borrowed;
    for (const FenceSide& side : kFenceSides) {
        cursor.Set(x, y);
        if (!cursor.Step(side.direction)) continue;
        Tile* n = At(cursor.x, cursor.y);
        // Owners need not be compared: setting a fence bit that is already set changes nothing.
        if (n->OverlayKind() == kind) n->overlay = uint8_t(n->overlay | side.neighbour);
        cursor.StepBack(side.direction);
    }
}

// Takes one stage off a stone rock and returns 1, or 0 if the tile holds none. The ground around
// sinks or rises towards its average as the rock shrinks.
int TerrainEditor::CutStone(uint8_t x, uint8_t y)
{
    if (!InMap(x, y)) return 0;
    Tile* t = At(x, y);
    const uint8_t terrain = t->terrain;
    if (!IsStoneRock(terrain)) return 0;
    // The stage within its run: 135 gives 2 and becomes 134, while 128 and 133 give 0 and are used
    // up.
    const int stage = (terrain - 128) % 5;

    int32_t sum = 0, count = 0;
    for (const Offset& p : kStoneHeightPoints) {
        if (!InMap(int32_t(x) + p.dx, int32_t(y) + p.dy)) continue;
        sum += At(int32_t(x) + p.dx, int32_t(y) + p.dy)->height;
        ++count;
    }
    for (const Offset& p : kStoneHeightPoints) {
        if (!InMap(int32_t(x) + p.dx, int32_t(y) + p.dy)) continue;
        Tile* h = At(int32_t(x) + p.dx, int32_t(y) + p.dy);
        // The sum was taken before any height changed, so the order of points does not matter.
        // With six points summing to 120, a height of 36 becomes (120 + 360) / 16 = 30.
        h->height = uint8_t((sum + 10 * int32_t(h->height)) / (count + 10));
    }

    if (stage > 0) {
        t->terrain = uint8_t(terrain - 1);
    } else {
        // Cleared first, since RetileStoneEdge skips rocks and the neighbours would otherwise
        // still count this tile as one.
        t->terrain = 0;
        BorrowedCursor borrowed;
        MapCursor& cursor = *borrowed;
        for (int round = 0; round < 3; ++round) {
            for (uint8_t d = Direction::kNorth; d <= Direction::kWest; d = uint8_t(d + 2)) {
                cursor.Set(x, y);
                cursor.Push();
                if (cursor.Step(d)) RetileStoneEdge(cursor.x, cursor.y);
                cursor.Pop();
            }
            RetileStoneEdge(x, y);
        }
    }
    SYS_RECT flat = SYS_RECT::FromEdges(x, int32_t(y) + 1, int32_t(x) + 2, int32_t(y) + 4);
    g_terrainMap->Flatten(&flat);
    // The terrain was written directly, not through SetTerrain, so light, passability and redraw
    // marks are brought up to date here, for the retiled neighbours too.
    SYS_RECT area = SYS_RECT::FromEdges(int32_t(x) - 2, int32_t(y) - 4, int32_t(x) + 3, int32_t(y) + 3);
    g_terrainMap->RecomputeArea(&area, 255);
    return 1;
}

// Gives a tile beside stone rock the edge piece that fits the rock on its four straight sides.
// Rocks themselves are left alone.
void TerrainEditor::RetileStoneEdge(uint8_t x, uint8_t y)
{
    if (!InMap(x, y)) return;
    Tile* t = At(x, y);
    if (IsStoneRock(t->terrain)) return;
    // A cursor of its own: the callers hold the world's cursor with a saved position.
    MapCursor cursor(g_terrainMap->Width(), g_terrainMap->Height(), x, y);
    bool rock[4] = {};
    int count = 0, first = -1, missing = -1;
    for (int i = 0; i < 4; ++i) {
        cursor.Set(x, y);
        // Index i stands for cursor direction 2 * i; a step off the map counts as no rock.
        rock[i] = cursor.Step(uint8_t(2 * i)) && IsStoneRock(At(cursor.x, cursor.y)->terrain);
        if (rock[i]) {
            ++count;
            if (first < 0) first = i;
        } else {
            missing = i;
        }
    }
    uint8_t value = 0, variant = 0;
    switch (count) {
    case 0:
        t->terrain = 0;
        return;
    case 1:
        value = 139;
        variant = uint8_t(first);
        break;
    case 2:
        // Neighbouring sides make a corner, numbered by its first side: rock on sides 1 and 2
        // gives variant 1. Sides 3 and 0 meet across the end of the array and need their own test.
        // What remains are opposite sides.
        if (first < 3 && rock[first + 1]) {
            value = 138;
            variant = uint8_t(first);
        } else if (rock[0] && rock[3]) {
            value = 138;
            variant = 3;
        } else {
            value = 140;
            variant = uint8_t(first);
        }
        break;
    case 3:
        value = 141;
        // Just one side is without rock here, so missing names it.
        variant = uint8_t(missing);
        break;
    default:
        return;
    }
    t->SetTerrainIndex(value);
    t->SetVariant(variant);
}

// Takes one stage of ore from the richest tile that qualifies and returns 1, or 0 when none does.
int TerrainEditor::MineResource(uint8_t kind, int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (kind > 2 || !HasMap()) return 0;
    SYS_RECT area = SYS_RECT::FromSize(x, y, width, height);
    if (!g_terrainMap->ClipRect(&area)) return 0;
    // Each kind has four stages in a row: kind 1 uses 148 to 151.
    const int base = 144 + 4 * kind;
    bool found = false;
    int best = 0;
    int32_t bestX = 0, bestY = 0;
    for (int32_t row = area.top; row < area.bottom; ++row) {
        for (int32_t col = area.left; col < area.right; ++col) {
            const int stage = int(At(col, row)->terrain) - base;
            // An equal stage is let through, so among equals the last qualifying tile in row order
            // wins.
            if (stage < 0 || stage > 3 || stage < best) continue;
            // Ring depth inside the whole rectangle: the edges are mined last.
            int32_t dy = std::abs(row - y);
            // Folds the far side back: in a height of 8, offsets 6 and 7 become 1 and 0. Offset 5
            // stays 5, which is enough, as depths from 2 up are treated alike.
            if (dy > height - 3) dy = height - dy - 1;
            int32_t dx = std::abs(col - x);
            if (dx > width - 3) dx = width - dx - 1;
            const int32_t depth = std::min(dx, dy);
            // Inner tiles can be mined out, the ring at depth 1 stops at stage 0 and the outermost
            // at stage 1.
            const bool qualifies = depth >= 2 || (depth == 1 && stage >= 1) || (depth == 0 && stage >= 2);
            if (!qualifies) continue;
            found = true;
            best = stage;
            bestX = col;
            bestY = row;
        }
    }
    if (!found) return 0;
    Tile* t = At(bestX, bestY);
    // At stage 0 the tile turns into one of the exhausted terrains of its kind; a random value is
    // drawn in that case alone.
    if (best > 0) t->terrain = uint8_t(t->terrain - 1);
    else t->terrain = kExhaustedOre[kind][Random(6)];
    SYS_RECT around = SYS_RECT::FromEdges(bestX - 2, bestY - 2, bestX + 3, bestY + 3);
    g_terrainMap->RecomputeArea(&around, 255);
    return 1;
}

void TerrainEditor::GrowRow(uint32_t n)
{
    // Drawn on every call, so the sequence does not depend on the map.
    const uint16_t r = uint16_t(Random(3) + 1);
    if (!HasMap()) return;
    const uint32_t row = n % kGrowingRows;
    if (row >= g_terrainMap->Height()) return;
    for (uint32_t col = 0; col < g_terrainMap->Width(); ++col) {
        Tile& t = *At(int32_t(col), int32_t(row));
        switch (t.terrain) {
        case 59:
            // Fields ripen one step per visit: 61 becomes 59, then 60, and the visit after that
            // sets the first crop.
            g_terrainMap->SetTerrain(uint8_t(col), uint8_t(row), 0, 60);
            continue;
        case 61:
            g_terrainMap->SetTerrain(uint8_t(col), uint8_t(row), 0, 59);
            continue;
        case 60:
            // A road on this terrain grows no crop; the tile falls through to the general growth
            // rule below.
            if (t.HasRoad()) break;
            if (!t.HasElement() || MapElementTable::Get(t.element)->replaceable) {
                t.element = kFirstCropStage;
                t.SetAnimPhase(uint8_t(Random(3)));
            } else if (GrowsOn(t)) {
                Advance(int32_t(col), int32_t(row), t);
            }
            continue;
        default:
            break;
        }
        // With r from 1 to 3, the light of a tile decides whether it grows this time: light 16
        // grows for r = 1 and 2 but not for 3.
        if (GrowsOn(t) && t.light % r == 0) Advance(int32_t(col), int32_t(row), t);
    }
}

// Plants a sapling chosen by terrain class and returns 1; an occupied tile or another class gives
// 0 without a draw.
int TerrainEditor::RandomObject(uint8_t x, uint8_t y)
{
    if (!InMap(x, y)) return 0;
    Tile* t = At(x, y);
    if (!t->IsFreeForObject()) return 0;
    switch (TerrainPatterns::ClassOf(t->terrain)) {
    case 0:
    case 3:
        t->element = kSaplingsMeadow[Random(12)];
        return 1;
    case 2:
        t->element = kSaplingsClass2[Random(11)];
        return 1;
    case 8:
        t->element = kSaplingsClass8[Random(4)];
        return 1;
    default:
        return 0;
    }
}
