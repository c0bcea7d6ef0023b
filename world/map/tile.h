#pragma once
// One map cell. The tile array is stored byte for byte in map files and saves.

#include <cstddef>
#include <cstdint>

namespace Passability {
constexpr uint8_t kWalkable = 0x01;
constexpr uint8_t kFieldGround = 0x02;
constexpr uint8_t kBuildingNoRoad = 0x04;
constexpr uint8_t kBuildingGround = 0x08;
constexpr uint8_t kNorthEast = 0x10;  // east neighbour does not block
constexpr uint8_t kSouthEast = 0x20;  // south-east neighbour does not block
constexpr uint8_t kSouthWest = 0x40;  // south neighbour does not block
constexpr uint8_t kNorthWest = 0x80;  // own element does not block
}  // namespace Passability

namespace Overlay {
constexpr uint8_t kNone = 0;
constexpr uint8_t kField = 1;
constexpr uint8_t kWineField = 2;
constexpr uint8_t kSiteGround = 3;
constexpr uint8_t kFenceNorth = 0x10;
constexpr uint8_t kFenceEast = 0x20;
constexpr uint8_t kFenceSouth = 0x40;
constexpr uint8_t kFenceWest = 0x80;
}  // namespace Overlay

#pragma pack(push, 1)
struct Tile {
    static constexpr uint8_t kNoElement = 255;
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr uint8_t kFlagHouse = 0x10;

    uint8_t terrain;
    uint8_t light;
    uint8_t height;
    uint8_t flags;  // bits 0-1 variant, 2-3 animation phase, 4 house tile
    int8_t shade;
    uint8_t element;
    uint8_t passability;
    uint16_t unit;
    uint16_t house;
    uint16_t searchMark;
    uint8_t revealed;
    uint8_t redraw;
    uint8_t overlayOwner;
    uint8_t plannedHouse;
    uint32_t planKinds;
    uint8_t overlay;  // bits 0-3 kind, 4-7 fence edges
    uint8_t decal;    // bits 0-3 decal (odd = road), 4-7 rotation

    uint8_t Sheet() const { return terrain >> 6; }
    void SetSheet(uint8_t sheet) { terrain = uint8_t((terrain & 0x3F) | ((sheet & 3) << 6)); }
    // Not masked: values above 63 reach the sheet bits, which the stone edge ids rely on.
    void SetTerrainIndex(uint8_t value) { terrain = uint8_t((terrain & 0xC0) | value); }

    uint8_t Variant() const { return flags & 3; }
    void SetVariant(uint8_t v) { flags = uint8_t((flags & ~3) | (v & 3)); }
    uint8_t AnimPhase() const { return (flags >> 2) & 3; }
    void SetAnimPhase(uint8_t v) { flags = uint8_t((flags & ~0x0C) | ((v & 3) << 2)); }
    bool IsHouseTile() const { return (flags & kFlagHouse) != 0; }
    void SetHouse(bool on) { flags = uint8_t(on ? (flags | kFlagHouse) : (flags & ~kFlagHouse)); }

    // Element ids past the table count as none.
    bool HasElement() const { return element < 254; }
    bool IsWalkable() const { return (passability & Passability::kWalkable) != 0; }
    bool HasRoad() const { return (decal & 1) != 0; }
    void SetRoadPiece(uint8_t piece, uint8_t rotation) { decal = uint8_t(rotation * 16 + piece); }
    uint8_t OverlayKind() const { return overlay & 0x0F; }
    void SetOverlayKind(uint8_t kind) { overlay = uint8_t((overlay & 0xF0) | (kind & 0x0F)); }

    uint32_t ObjectIsCuttable() const;
    uint32_t ElementBlocksPlanting() const;
    int IsFreeForObject() const;

    int SetRevealed(uint8_t player) { revealed = uint8_t(revealed | (1u << (player & 7))); return 1; }
    void SetRedraw(uint8_t player) { redraw = uint8_t(redraw | (1u << (player & 7))); }

    uint8_t PlanKind(uint8_t player) const { return uint8_t((planKinds >> (4 * (player & 7))) & 0xF); }
    void SetPlanKind(uint8_t player, uint8_t kind)
    {
        unsigned shift = 4 * (player & 7);
        planKinds = (planKinds & ~(0xFu << shift)) | (uint32_t(kind & 0xF) << shift);
    }
    void ClearPlanKind(uint8_t player) { planKinds &= ~(0xFu << (4 * (player & 7))); }
};
#pragma pack(pop)

static_assert(sizeof(Tile) == 23);
static_assert(offsetof(Tile, shade) == 4);
static_assert(offsetof(Tile, unit) == 7);
static_assert(offsetof(Tile, house) == 9);
static_assert(offsetof(Tile, searchMark) == 11);
static_assert(offsetof(Tile, revealed) == 13);
static_assert(offsetof(Tile, overlayOwner) == 15);
static_assert(offsetof(Tile, planKinds) == 17);
static_assert(offsetof(Tile, overlay) == 21);
static_assert(offsetof(Tile, decal) == 22);
