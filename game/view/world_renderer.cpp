/*
 * Draws one frame of the world's sprites from the tile map, the house, unit and projectile pools
 * and the type tables. Draw stores the frame state, the view origin and a clipped sub-surface in
 * members that its helpers read, so those helpers depend on Draw having set them. Ground marks for
 * the whole area come first, then elements, houses and units row by row, then missiles and the
 * placement ghost. Positions are pixels relative to the view, and each picture reaches the current
 * sink through Blit. Init must run before SetPlayerTables and SetMessagePanel, because it resets
 * what they set.
 */
#include "game/view/world_renderer.h"

#include <algorithm>
#include <cstring>

#include "game/resources/gui_resources.h"
#include "sys/sys_bitmap.h"
#include "world/houses/house.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/map/map_search.h"
#include "world/map/terrain_map.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

namespace {

constexpr int kAnimationsPerType = UnitType::kActions * UnitType::kFacings;  // 112
// Indexed as ware * 8 + facing, so wares 0 to 27 have a record.
constexpr int kCarryRecords = UnitTypes::kCarryAnimations;                   // 224
// One fixed frame per facing, for a unit at rest and for fish.
constexpr uint8_t kStandingFrame[8] = {3, 2, 2, 1, 6, 7, 6, 6};
// Pixel offset of each of the six inn places from the house position.
constexpr int32_t kSeatOffsets[6][2] = {{0, 0}, {-21, -2}, {21, 2}, {0, 0}, {-19, -3}, {20, 2}};
constexpr uint32_t kTimberStack = 259;
constexpr uint32_t kStoneStack = 266;
constexpr int kMaxStack = 6;
constexpr int kMaxDamage = 8;
// Damage stages count from 1, so stage 1 uses animation 11 and stage 8 uses animation 18.
constexpr int kFireAnimation = 10;
constexpr int kMissileAction = 2;
constexpr int kThoughtBase = 6250;
constexpr int kThoughts = 7;
// Element numbers from this value up are not looked up in the element table.
constexpr uint8_t kElementTable = 254;

// Ghost markers of the placement verdicts.
constexpr uint32_t kGhostFrameTop = 476;
constexpr uint32_t kGhostFrameSide = 477;
constexpr uint32_t kGhostBlocked = 478;
constexpr uint32_t kGhostWrongGround = 479;
constexpr uint32_t kGhostPlanPointGood = 480;
constexpr uint32_t kGhostPlanPointBlocked = 481;

// Edge bits of markings, as the fences store them.
constexpr uint8_t kNorth = 0x10, kEast = 0x20, kSouth = 0x40, kWest = 0x80;

// Each player owns one bit of the tile's mask; the & 7 keeps the shift within eight bits.
bool Revealed(const Tile& t, uint8_t player) { return (t.revealed >> (player & 7)) & 1; }

// House types whose output shows one picture per piece; the others show one picture for the whole
// stack, chosen by its size.
bool OutputsPerPiece(uint8_t type) { return type == 2 || type == 10 || type == 19 || type == 20; }

}  // namespace

void SurfaceSpriteSink::Draw(const SpriteDraw& d, const SYS_BITMAP* image, SYS_SURFACE& view)
{
    // A missing picture is dropped here and not in Blit, so a different sink still receives the
    // request.
    if (!image) return;
    switch (d.style) {
    case DrawStyle::kPlain: image->Draw(view, d.x, d.y); break;
    case DrawStyle::kRemapped: image->DrawRemapped(view, d.x, d.y, d.table); break;
    case DrawStyle::kSheared: image->DrawSheared(view, d.x, d.y, d.extra); break;
    case DrawStyle::kClipped: image->DrawClippedHeight(view, d.x, d.y, d.table, d.extra); break;
    }
}

// Calls Free first, which clears the player tables and the panel state. Tables set before Init are
// therefore lost, and sprites that need an owner row would be drawn plain.
void WorldRenderer::Init(int32_t screenX, int32_t screenY, int tilesWide, int tilesHigh)
{
    Free();
    screenX_ = screenX;
    screenY_ = screenY;
    tilesWide_ = tilesWide;
    tilesHigh_ = tilesHigh;
    visibleHeight_ = tilesHigh * kTilePixels;
    trees_.LoadFile("data\\gfx\\res\\trees.rx");
    units_.LoadFile("data\\gfx\\res\\units.rx");
    houses_.LoadFile("data\\gfx\\res\\houses.rx");
}

// Leaves the tile counts at zero, so a later Draw computes an empty view and returns before it
// touches a tile. The sink stays as it was set.
void WorldRenderer::Free()
{
    trees_.Free();
    units_.Free();
    houses_.Free();
    std::fill(std::begin(playerRows_), std::end(playerRows_), nullptr);
    for (auto& pair : derived_) pair[0] = pair[1] = nullptr;
    messagePanelOpen_ = false;
    tilesWide_ = tilesHigh_ = 0;
}

// The height counts only while the panel is open and is limited to the full view: with 10 tile
// rows it stays within 0 to 400. Since the limit comes from tilesHigh_, Init has to run first. A
// smaller height only clips the view surface; TileArea still covers the rows behind the panel.
void WorldRenderer::SetMessagePanel(bool open, int visibleHeight)
{
    messagePanelOpen_ = open;
    visibleHeight_ = open ? std::clamp(visibleHeight, 0, tilesHigh_ * kTilePixels) : tilesHigh_ * kTilePixels;
}

// Keeps the pointers and copies no table contents, so the caller's tables must stay alive until
// they are replaced or Free is called.
void WorldRenderer::SetPlayerTables(const uint8_t* const rows[8], const uint8_t* const derived[8][2])
{
    for (int p = 0; p < 8; ++p) {
        playerRows_[p] = rows[p];
        derived_[p][0] = derived[p][0];
        derived_[p][1] = derived[p][1];
    }
}

const SYS_BITMAP* WorldRenderer::Image(SpriteSheet sheet, uint32_t number) const
{
    switch (sheet) {
    case SpriteSheet::kTrees: return trees_.Get(number);
    case SpriteSheet::kUnits: return units_.Get(number);
    case SpriteSheet::kHouses: return houses_.Get(number);
    case SpriteSheet::kGui: return Gui::Sprite(number);
    // For this sheet the number is a house id, and the pool supplies the picture of that house's
    // building site.
    case SpriteSheet::kSite: return g_housePool ? g_housePool->SiteImage(uint16_t(number)) : nullptr;
    }
    return nullptr;
}

void WorldRenderer::Blit(SpriteSheet sheet, uint32_t number, int32_t x, int32_t y, DrawStyle style,
                         const uint8_t* table, int32_t extra)
{
    sink_->Draw({sheet, number, x, y, style, table, extra}, Image(sheet, number), view_);
}

// Null for an owner of 8 or more, which makes DrawAnimation fall back to a plain blit.
const uint8_t* WorldRenderer::OwnerRow(uint8_t owner) const { return owner < 8 ? playerRows_[owner] : nullptr; }

// Height of a tile's top-left corner; callers get the other three corners from the tiles to the
// right and below. Coordinates are narrowed to a byte.
int WorldRenderer::Height(int32_t tx, int32_t ty) const { return g_terrainMap->Tile(uint8_t(tx), uint8_t(ty))->height; }

// The animation's own offset is added to the position, and a null remap selects a plain blit. The
// returned frame number lets DrawUnit record which body picture it used.
uint16_t WorldRenderer::DrawAnimation(SpriteSheet sheet, const Animation& a, uint32_t counter, int32_t x, int32_t y,
                                      const uint8_t* remap)
{
    const uint16_t frame = a.FrameAt(counter);
    if (frame == kNoSprite) return kNoSprite;
    Blit(sheet, frame, x + a.offsetX, y + a.offsetY, remap ? DrawStyle::kRemapped : DrawStyle::kPlain, remap);
    return frame;
}

// Widens the view by up to kMarginTiles columns on both sides and rows above, as pictures reach
// beyond their own tile, and by kRowsBelow rows below, as height lifts things upwards into view.
// With vx 3 the left edge stops at 1 after two steps; with vx 10 it reaches 6. The right and lower
// ends stop at the map's last column and row, which are excluded so that corner lookups at tx + 1
// and ty + 1 stay on the map.
WorldRenderer::Area WorldRenderer::TileArea(int32_t vx, int32_t vy) const
{
    const int32_t w = int32_t(g_terrainMap->Width()), h = int32_t(g_terrainMap->Height());
    Area a;
    a.x0 = vx;
    for (int k = 0; k < kMarginTiles && a.x0 - 1 >= 1; ++k) --a.x0;
    a.x1 = vx + tilesWide_;
    for (int k = 0; k < kMarginTiles && a.x1 <= w - 2; ++k) ++a.x1;
    a.x1 = std::min(a.x1, std::max(w - 1, vx));
    a.y0 = vy;
    for (int k = 0; k < kMarginTiles && a.y0 - 1 >= 1; ++k) --a.y0;
    a.y1 = std::min(vy + tilesHigh_ + kRowsBelow, h - 1);
    return a;
}

void WorldRenderer::Draw(SYS_SURFACE* surface, int32_t vx, int32_t vy, const FrameState& frame)
{
    if (!surface || !surface->bits || !g_terrainMap || g_terrainMap->Width() == 0) return;
    frame_ = frame;
    vx_ = vx;
    vy_ = vy;
    // The origin is clamped before the size, so the upper bounds below cannot be negative, as
    // std::clamp requires.
    const int32_t x0 = std::clamp(screenX_, 0, int32_t(surface->width));
    const int32_t y0 = std::clamp(screenY_, 0, int32_t(surface->height));
    view_ = SYS_SURFACE();
    view_.width = uint16_t(std::clamp(tilesWide_ * kTilePixels, 0, surface->width - x0));
    view_.height = uint16_t(std::clamp(visibleHeight_, 0, surface->height - y0));
    view_.pitch = surface->pitch;
    // Moves the start of the pixels to the view's corner but keeps the full surface pitch, so
    // sprites can use view coordinates and are limited by the view's width and height.
    view_.bits = surface->bits + size_t(y0) * surface->pitch + x0;
    if (view_.width == 0 || view_.height == 0) return;

    const Area a = TileArea(vx, vy);
    // Marks for all rows are finished before any standing sprite, otherwise the marks of a lower
    // row would paint over a house or tree that reaches down from the row above.
    for (int32_t ty = a.y0; ty < a.y1; ++ty)
        for (int32_t tx = a.x1 - 1; tx >= a.x0; --tx)
            DrawGroundMarks(tx, ty, (tx - vx) * kTilePixels, (ty - vy) * kTilePixels);
    // Within a row, houses and the rear part of elements come before the units, and DrawUnitOnTile
    // adds the front part of elements in pass 1. The unit passes start one column further right,
    // at a.x1 itself.
    for (int32_t ty = a.y0; ty < a.y1; ++ty) {
        const int32_t py = (ty - vy) * kTilePixels;
        for (int32_t tx = a.x1 - 1; tx >= a.x0; --tx) DrawElement(tx, ty, (tx - vx) * kTilePixels, py, false);
        for (int pass = 0; pass < 3; ++pass)
            for (int32_t tx = a.x1; tx >= a.x0; --tx) DrawUnitOnTile(tx, ty, (tx - vx) * kTilePixels, py, pass);
    }
    // Missiles come after all tile rows and so cover everything on them; the ghost in turn covers
    // the missiles.
    DrawProjectiles();
    const Placement& p = frame_.placement;
    if (p.mode == 1 && g_terrainMap->InMap(p.pointerX, p.pointerY)) {
        if (p.kind == 2) DrawHouseGhost(vx, vy);
        else DrawPlanGhost(true, p.pointerX, p.pointerY, (p.pointerX - vx) * kTilePixels, (p.pointerY - vy) * kTilePixels);
    }
}

// A strip sheared from corner P to corner Q, or clipped from P down to Q, for each edge.
void WorldRenderer::DrawEdges(int32_t tx, int32_t ty, int32_t px, int32_t py, uint32_t a, uint32_t b, uint8_t edges)
{
    // Raising a corner moves it up the screen, so each strip starts at its corner's y minus the
    // height. A side strip's length is the tile size plus the height difference: with hTL 10 and
    // hBL 4 the west strip runs from py - 10 to py + 36, which is 46 pixels.
    const int hTL = Height(tx, ty), hTR = Height(tx + 1, ty), hBL = Height(tx, ty + 1), hBR = Height(tx + 1, ty + 1);
    if (edges & kNorth) Blit(SpriteSheet::kGui, a, px, py - hTL, DrawStyle::kSheared, nullptr, hTL - hTR);
    if (edges & kWest) Blit(SpriteSheet::kGui, b, px, py - hTL, DrawStyle::kClipped, nullptr, kTilePixels + hTL - hBL);
    if (edges & kEast)
        Blit(SpriteSheet::kGui, b, px + kTilePixels, py - hTR, DrawStyle::kClipped, nullptr, kTilePixels + hTR - hBR);
    if (edges & kSouth)
        Blit(SpriteSheet::kGui, a, px, py + kTilePixels - hBL, DrawStyle::kSheared, nullptr, hBL - hBR);
}

void WorldRenderer::DrawPlanMarks(int32_t tx, int32_t ty, int32_t px, int32_t py, uint8_t kind)
{
    // Kinds 1 to 12 map to pictures 104 to 115 for the first strip and 116 to 127 for the second.
    const uint32_t a = 103 + kind, b = 115 + kind;
    const uint8_t me = frame_.localPlayer;
    // Plans other than houses are shown as a cross of two strips along the tile's diagonals, each
    // sheared by the height difference between its end corners.
    if (kind != 2) {
        const int hTL = Height(tx, ty), hTR = Height(tx + 1, ty), hBL = Height(tx, ty + 1), hBR = Height(tx + 1, ty + 1);
        Blit(SpriteSheet::kGui, a, px, py - hTL, DrawStyle::kSheared, nullptr, hTL - hBR);
        Blit(SpriteSheet::kGui, b, px, py + kTilePixels - hBL, DrawStyle::kSheared, nullptr, hBL - hTR);
        return;
    }
    // An edge is drawn only where the neighbour is not also a house plan of this player, so
    // adjoining tiles share one outline. Two house plans that touch therefore merge into a single
    // shape.
    auto housePlan = [&](int32_t x, int32_t y) {
        return g_terrainMap->Tile(uint8_t(x), uint8_t(y))->PlanKind(me) == 2;
    };
    uint8_t edges = 0;
    if (!housePlan(tx, ty - 1)) edges |= kNorth;
    if (!housePlan(tx - 1, ty)) edges |= kWest;
    if (!housePlan(tx + 1, ty)) edges |= kEast;
    if (!housePlan(tx, ty + 1)) edges |= kSouth;
    DrawEdges(tx, ty, px, py, a, b, edges);
    const Tile* t = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
    // Only a tile that carries a valid planned house type gets the icon; the other tiles of the
    // plan show just the outline.
    if (t->plannedHouse < HouseTypes::kTypes)
        Blit(SpriteSheet::kGui, Gui::kHouseIconBase + t->plannedHouse, px + 26, py + t->shade - t->height,
             DrawStyle::kRemapped, OwnerRow(me));
}

void WorldRenderer::DrawFences(int32_t tx, int32_t ty, int32_t px, int32_t py, uint8_t overlay)
{
    const uint8_t kind = overlay & 0x0F;
    // The low four bits choose the pictures, 460 to 462 and 464 to 466 for kinds 1 to 3, and the
    // high four bits are already the edge bits DrawEdges expects.
    DrawEdges(tx, ty, px, py, 459u + kind, 463u + kind, uint8_t(overlay & 0xF0));
}

void WorldRenderer::DrawGroundMarks(int32_t tx, int32_t ty, int32_t px, int32_t py)
{
    const Tile* t = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
    if (!Revealed(*t, frame_.localPlayer)) return;
    const uint8_t kind = t->PlanKind(frame_.localPlayer);
    if (kind != 0 && kind <= 12) DrawPlanMarks(tx, ty, px, py, kind);
    if ((t->overlay & 0x0F) != 0 && (t->overlay & 0x0F) <= 3) DrawFences(tx, ty, px, py, t->overlay);
}

// Called twice per tile: with front false before the row's units, and with front true from
// DrawUnitOnTile. Clustered elements are split over both calls so that a unit stands between the
// two pairs. Houses and single pictures belong to the first call only.
void WorldRenderer::DrawElement(int32_t tx, int32_t ty, int32_t px, int32_t py, bool front)
{
    const Tile* t = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
    if (!Revealed(*t, frame_.localPlayer)) return;
    if (!front && t->house != Tile::kNone) DrawHouse(t->house, px, py - t->height);
    if (t->element >= kElementTable) return;
    const MapElement* e = MapElementTable::Get(t->element);
    if (!e) return;
    // The tile's phase shifts the shared clock, so equal elements on different tiles need not show
    // the same frame.
    const uint32_t counter = t->AnimPhase() + frame_.clock;
    if (front) {
        // Elements 54 to 57 keep only their rear pair.
        if (e->drawAsCluster && (t->element < 54 || t->element > 57))
            DrawElementFrontPair(tx, ty, px, py, e->animation, counter);
    } else if (e->drawAsCluster) {
        DrawElementBackPair(tx, ty, px, py, e->animation, counter);
    } else {
        DrawAnimation(SpriteSheet::kTrees, e->animation, counter, px, py - t->height, nullptr);
    }
}

// The rear pair sits half the shade value below the tile's upper edge and the front pair the same
// distance above its lower edge. On flat ground with shade 20 that is 10 and 30 pixels below the
// upper edge. Each picture takes the height of the corner nearest to it.
void WorldRenderer::DrawElementBackPair(int32_t tx, int32_t ty, int32_t px, int32_t py, const Animation& a,
                                        uint32_t counter)
{
    const int s = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty))->shade;
    DrawAnimation(SpriteSheet::kTrees, a, counter, px + 8, py + s / 2 - Height(tx, ty), nullptr);
    DrawAnimation(SpriteSheet::kTrees, a, counter, px + 28, py + s / 2 - Height(tx + 1, ty), nullptr);
}

void WorldRenderer::DrawElementFrontPair(int32_t tx, int32_t ty, int32_t px, int32_t py, const Animation& a,
                                         uint32_t counter)
{
    const int s = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty))->shade;
    DrawAnimation(SpriteSheet::kTrees, a, counter, px - 8, py + kTilePixels - Height(tx, ty + 1) - s / 2, nullptr);
    DrawAnimation(SpriteSheet::kTrees, a, counter, px + 12, py + kTilePixels - Height(tx + 1, ty + 1) - s / 2,
                  nullptr);
}

// Input stock shows one picture per slot, chosen by the count; anything above 5 looks like 5.
// Storehouses show no stacks.
void WorldRenderer::DrawHouseStacks(const House& h, const HouseType& type, int32_t x, int32_t y)
{
    if (h.type == HouseKind::kStorehouse) return;
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t c = h.wares.inputStock[slot];
        if (type.inputs[slot] != HouseType::kNoWare && c > 0)
            Blit(SpriteSheet::kHouses, type.inputPiles[slot][std::min<int>(c, 5) - 1], x, y);
    }
    int pieces = 0;
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t c = h.wares.outputStock[slot];
        if (type.outputs[slot] == HouseType::kNoWare || c == 0) continue;
        if (!OutputsPerPiece(h.type)) {
            Blit(SpriteSheet::kHouses, type.outputPiles[slot][std::min<int>(c, 5) - 1], x, y);
            continue;
        }
        // The limit of five pieces is shared by all slots: with stocks of 3 and 4, the first slot
        // draws three pieces and the second only its first two.
        for (int n = 0; n < c && n < 5 && pieces < 5; ++n, ++pieces)
            Blit(SpriteSheet::kHouses, type.outputPiles[slot][n], x, y);
    }
}

void WorldRenderer::DrawHouseAnimals(const House& h, int32_t x, int32_t y)
{
    for (int place = 0; place < 5; ++place) {
        const int a = h.typeArea[place];
        if (a == 0 || a > 3) continue;
        // Five places with three pictures each give 15 records per farm type. Farm A uses 0 to 14
        // and farm B 15 to 29: place 4 with value 3 is record 14 or 29. Values 0 and above 3 draw
        // nothing.
        const int record = h.type == HouseKind::kAnimalFarmB ? 14 + 3 * place + a : 3 * place + a - 1;
        if (const Animation* anim = HouseTypes::Animal(uint32_t(record)))
            DrawAnimation(SpriteSheet::kHouses, *anim, frame_.clock, x, y, nullptr);
    }
}

void WorldRenderer::DrawInnGuests(const House& h, int32_t x, int32_t y, const uint8_t* remap)
{
    for (int place = 0; place < 6; ++place) {
        // For an inn the type area holds six 16-bit unit ids, followed by six bytes whose top
        // three bits give the direction.
        const uint16_t guest = h.U16At(House::kTypeAreaStart + 2 * place);
        if (guest == kNoUnit || !g_unitPool) continue;
        const Unit* u = g_unitPool->GetUsed(guest);
        const UnitType* type = u ? UnitTypes::Get(u->type) : nullptr;
        if (!type) continue;
        // Places 3 to 5 take the odd records and places 0 to 2 the even ones. Place 4 with byte
        // 0x60 gives 2 * 3 + 1 = 7, so animation 63.
        const int facing = 2 * (h.U8At(House::kTypeAreaStart + 12 + place) >> 5) + (place > 2 ? 1 : 0);
        const Animation& a = type->animations[7 * 8 + facing];
        DrawAnimation(SpriteSheet::kUnits, a, u->frame, x + kSeatOffsets[place][0], y + kSeatOffsets[place][1],
                      remap);
    }
}

// The position already has the tile height taken off. The layers are painted in order: picture,
// stacks, animals or guests, activity, and fire last so that it covers the rest. A house still in
// the site state draws nothing.
void WorldRenderer::DrawHouse(uint16_t id, int32_t x, int32_t y)
{
    House* h = g_housePool ? g_housePool->GetUsed(id) : nullptr;
    const HouseType* type = h ? HouseTypes::Get(h->type) : nullptr;
    if (!type || h->owner >= 8 || h->state == HouseState::kSite) return;
    const uint8_t* r = OwnerRow(h->owner);
    if (h->state == HouseState::kBuilding) {
        Blit(SpriteSheet::kSite, id, x, y);
        for (int m = 0; m < 2; ++m) {
            // Shows only material that has been delivered but not yet built in. With 9 stone
            // delivered and 5 used, n is 4, giving pile position 9 and picture 269. Counts outside
            // 1 to 6 show no pile.
            const int n = int(h->site.materialsDelivered[m]) - int(h->site.materialsBuilt[m]);
            if (n <= 0 || n > kMaxStack) continue;
            const int32_t px = type->pilePositions[6 * m + n - 1][0], py = type->pilePositions[6 * m + n - 1][1];
            Blit(SpriteSheet::kHouses, (m == 0 ? kTimberStack : kStoneStack) + uint32_t(n - 1), x + px, y + py);
        }
        return;
    }
    Blit(SpriteSheet::kHouses, type->picture, x, y);
    DrawHouseStacks(*h, *type, x, y);
    // Adding the id shifts the animation per house, so houses of one type do not all move in step.
    DrawAnimation(SpriteSheet::kHouses, type->animations[6], frame_.clock + id, x, y, nullptr);
    if (h->type == HouseKind::kAnimalFarmB || h->type == HouseKind::kAnimalFarmA) DrawHouseAnimals(*h, x, y);
    if (h->type == HouseKind::kInn) DrawInnGuests(*h, x, y, r);
    if (h->state == HouseState::kProducing) {
        // The producing animation follows the house's own step and not the clock, and the bound
        // protects the animation array from an index out of range.
        if (h->currentAnimation < HouseType::kAnimations)
            DrawAnimation(SpriteSheet::kHouses, type->animations[h->currentAnimation], h->animStep, x, y, r);
        DrawAnimation(SpriteSheet::kHouses, type->animations[5], frame_.clock + id, x, y, nullptr);
    }
    if ((h->state == HouseState::kWorking || h->state == HouseState::kExhausted) && h->workerInside)
        DrawAnimation(SpriteSheet::kHouses, type->animations[7], frame_.clock, x, y, r);
    // Stops at the first animation without frames, so a gap at 8 also hides 9 and 10.
    for (int a = 8; a <= 10 && type->animations[a].frameCount != 0; ++a)
        DrawAnimation(SpriteSheet::kHouses, type->animations[a], frame_.clock, x, y, r);
    if (h->damageStage > kMaxDamage) return;
    // Stages add up: at stage 3 the animations 11, 12 and 13 are all drawn. A stage above 8 shows
    // no fire.
    for (int stage = 1; stage <= h->damageStage; ++stage)
        DrawAnimation(SpriteSheet::kHouses, type->animations[kFireAnimation + stage], frame_.clock, x, y, nullptr);
}

void WorldRenderer::DrawUnitOnTile(int32_t tx, int32_t ty, int32_t px, int32_t py, int pass)
{
    const Tile* t = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
    if (!Revealed(*t, frame_.localPlayer)) return;
    Unit* u = t->unit != Tile::kNone && g_unitPool ? g_unitPool->GetUsed(t->unit) : nullptr;
    // Pass 1 draws every unit. Pass 0 draws one facing 5 earlier while more than 128 of its step
    // is left, and pass 2 draws a stepping one facing 1 again, over the row's other units.
    const bool draw = u && (pass == 1 || (pass == 0 && u->stepLeft > 128 && u->facing == 5) ||
                            (pass == 2 && u->stepLeft != 0 && u->facing == 1));
    if (draw) DrawUnit(*u, px + 20, py + t->shade - t->height);
    // Must follow the unit so that the front pair covers it, and runs even when the tile is empty.
    if (pass == 1) DrawElement(tx, ty, px, py, true);
}

void WorldRenderer::DrawUnit(Unit& u, int32_t x, int32_t y)
{
    // Units queueing or inside a house have no picture on the map.
    if (u.action == kActionInQueue || u.action == kActionInside) return;
    const UnitType* type = UnitTypes::Get(u.type);
    if (!type || u.facing > 7) return;
    const uint8_t* r = OwnerRow(u.owner);
    if (u.owner >= 8) return;
    if (u.action == kActionDoor) {
        y += u.U8At(UnitField::kDoorOffsetA);
        x += int8_t(u.U8At(UnitField::kDoorOffsetB));
    }
    const uint32_t L = u.stepLeft;
    // Shifts the unit by the part of the step still left, in 256ths: 128 left of an offset of 40
    // gives 20 pixels, and 0 puts it on its tile. The cast to signed comes before the shift so
    // that negative offsets stay negative.
    if (L != 0) {
        x += int32_t(L * u.stepOffsetX) >> 8;
        y += int32_t(L * u.stepOffsetY) >> 8;
        if (u.bob) {
            static constexpr int kBobX[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
            static constexpr int kBobY[8] = {0, -1, -1, -1, 0, 1, 1, 1};
            // The bob adds a sine value, looked up at a quarter of stepLeft, along a direction
            // fixed by the facing.
            const int s = SineTable::At(L >> 2);
            x += kBobX[u.facing] * s;
            y += kBobY[u.facing] * s;
        }
    }
    const uint8_t f = u.facing;
    // Dying units show only this animation, with no flag, load or thought, and leave drawScratch
    // unchanged.
    if (u.action == kActionDying) {
        DrawAnimation(SpriteSheet::kUnits, type->animations[3 * 8 + f], u.frame, x, y, nullptr);
        return;
    }
    const bool walking = (L != 0 && u.action != kActionStormRun) || u.wantedFacing != kNoFacing || u.action <= 3;
    const bool flag = u.IsSoldier() && u.U8At(UnitField::kLeaderFlag) != 0;
    const uint8_t* flagTable = r;
    // The flag of the highlighted group switches between the owner's two derived tables with the
    // lowest clock bit, which makes it flicker.
    if (flag && u.U16At(UnitField::kGroupId) == frame_.highlightedGroup) flagTable = derived_[u.owner][frame_.clock & 1];
    // For facings 3 to 6 the flag is painted before the body and so lies behind it; for the others
    // it comes last.
    const bool flagFirst = f >= 3 && f <= 6;
    if (flag && flagFirst) DrawAnimation(SpriteSheet::kUnits, type->animations[8 * 8 + f], frame_.clock, x, y, flagTable);

    const bool standing = u.action == kActionIdle && L == 0;
    const uint32_t counter = standing ? kStandingFrame[f] : u.frame;
    uint16_t body = kNoSprite;
    if (walking) {
        if (u.type == UnitKind::kFish) {
            // Hit points choose the fish picture: 2 hit points and facing 3 give record 19. The
            // check keeps large values inside the 112 records.
            const uint32_t record = f + 8u * u.hitPoints;
            if (record < uint32_t(kAnimationsPerType))
                body = DrawAnimation(SpriteSheet::kUnits, type->animations[record], kStandingFrame[f], x, y, r);
        } else {
            body = DrawAnimation(SpriteSheet::kUnits, type->animations[f], counter, x, y, r);
        }
        uint32_t loadLayer = 0;
        // Copied bytewise because the field is raw bytes; any nonzero value means the unit has a
        // second layer over its body.
        std::memcpy(&loadLayer, type->reserved18, sizeof loadLayer);
        if (loadLayer) {
            const uint8_t ware = u.U8At(UnitField::kCarriedWare);
            // A carrier with a ware takes the layer from the carry table; the rest use animExtra,
            // where 255 stands for action 8. Neither layer is remapped to the owner.
            if (u.type == UnitKind::kCarrier && ware != 255) {
                if (uint32_t(ware) * 8 + f < uint32_t(kCarryRecords))
                    DrawAnimation(SpriteSheet::kUnits, *UnitTypes::Carry(ware, f), u.frame, x, y, nullptr);
            } else {
                const uint32_t record = uint32_t(u.animExtra == 255 ? 8 : u.animExtra) * 8 + f;
                if (record < uint32_t(kAnimationsPerType))
                    DrawAnimation(SpriteSheet::kUnits, type->animations[record], counter, x, y, nullptr);
            }
        }
    } else {
        // An animMode of 255 falls back to action 1.
        const uint32_t record = uint32_t(u.animMode == 255 ? 1 : u.animMode) * 8 + f;
        if (record < uint32_t(kAnimationsPerType))
            body = DrawAnimation(SpriteSheet::kUnits, type->animations[record], u.frame, x, y, r);
    }
    // Holds the body's sprite number, or -1 when no body was drawn.
    u.drawScratch = int16_t(body);
    if (flag && !flagFirst) DrawAnimation(SpriteSheet::kUnits, type->animations[8 * 8 + f], frame_.clock, x, y, flagTable);
    // Eight frames per thought, 60 pixels above the unit: thought 2 with timer 11 gives 6250 + 16
    // + 3 = 6269.
    if (u.thought < kThoughts)
        Blit(SpriteSheet::kUnits, kThoughtBase + u.thought * 8u + (u.thoughtTimer % 8u), x, y - 60);
}

// Missiles fly in pixel space, so they are found through their pool, not the tiles.
void WorldRenderer::DrawProjectiles()
{
    if (!g_projectilePool) return;
    const uint32_t end = g_projectilePool->pool().capacity();
    for (uint32_t i = 0; i < end; ++i) {
        const Projectile* p = g_projectilePool->Get(uint16_t(i));
        if (!p || !p->IsUsed() || p->direction > 7) continue;
        const UnitType* type = UnitTypes::Get(p->kind);
        if (!type) continue;
        // Missile positions are map pixels, so the view's origin is converted from tiles to pixels
        // before it is taken off.
        DrawAnimation(SpriteSheet::kUnits, type->animations[kMissileAction * 8 + p->direction], p->frame,
                      p->curX - vx_ * kTilePixels, p->curY - vy_ * kTilePixels, nullptr);
    }
}

// Unlike DrawEdges, the lower and right strips start just inside the tile, at 39 and 38 pixels, so
// the frames of neighbouring tiles stay apart.
void WorldRenderer::DrawTileFrame(int32_t tx, int32_t ty, int32_t px, int32_t py)
{
    const int hTL = Height(tx, ty), hTR = Height(tx + 1, ty), hBL = Height(tx, ty + 1), hBR = Height(tx + 1, ty + 1);
    Blit(SpriteSheet::kGui, kGhostFrameTop, px, py - hTL, DrawStyle::kSheared, nullptr, hTL - hTR);
    Blit(SpriteSheet::kGui, kGhostFrameTop, px, py + 39 - hBL, DrawStyle::kSheared, nullptr, hBL - hBR);
    Blit(SpriteSheet::kGui, kGhostFrameSide, px + 38, py - hTR, DrawStyle::kClipped, nullptr, kTilePixels + hTR - hBR);
    Blit(SpriteSheet::kGui, kGhostFrameSide, px, py - hTL, DrawStyle::kClipped, nullptr, kTilePixels + hTL - hBL);
}

void WorldRenderer::DrawPlanGhost(bool canPlace, int32_t tx, int32_t ty, int32_t px, int32_t py)
{
    const Tile* t = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
    if (!canPlace) Blit(SpriteSheet::kGui, kGhostBlocked, px + 20, py + t->shade - t->height);
    else DrawTileFrame(tx, ty, px, py);
}

void WorldRenderer::DrawHouseGhost(int32_t vx, int32_t vy)
{
    const Placement& p = frame_.placement;
    const HouseType* type = HouseTypes::Get(p.houseType);
    if (!type) return;
    // Zero is the verdict that draws a tile frame, so a cell CanPlaceHouse does not write would
    // appear as buildable.
    uint8_t grid[100] = {};
    MapSearch::CanPlaceHouse(uint8_t(p.pointerX), uint8_t(p.pointerY), p.houseType, frame_.localPlayer, grid);
    static constexpr uint32_t kMarker[5] = {0, kGhostBlocked, kGhostPlanPointBlocked, kGhostPlanPointGood,
                                            kGhostWrongGround};
    for (int cy = 0; cy < 10; ++cy) {
        for (int cx = 0; cx < 10; ++cx) {
            const uint8_t verdict = grid[cy * 10 + cx];
            // Grid cell (5 + entranceX, 5 + entranceY) lies on the pointer's tile, so the player
            // places the house by its entrance. With entranceX 1, column 6 is the pointer's
            // column.
            const int32_t tx = p.pointerX - 5 - type->entranceX + cx, ty = p.pointerY - 5 - type->entranceY + cy;
            const int32_t px = (tx - vx) * kTilePixels, py = (ty - vy) * kTilePixels;
            if (verdict == 0) {
                DrawTileFrame(tx, ty, px, py);
            } else if (verdict < 5) {
                // Verdicts 1 to 4 choose a marker at the tile's middle column; 5 and above leave
                // the tile bare.
                const Tile* t = g_terrainMap->Tile(uint8_t(tx), uint8_t(ty));
                Blit(SpriteSheet::kGui, kMarker[verdict], px + 20, py + t->shade - t->height);
            }
        }
    }
}
