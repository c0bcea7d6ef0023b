#pragma once
// One building plan of a player: a road tile, a house or another ground work for a builder.
// Saved raw with the world, so its layout is a file format.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kNoPlan = 0xFFFF;
constexpr uint8_t kFreePlanPlayer = 255;

namespace PlanKind {
constexpr uint8_t kErase = 0;  // only the placing test of the erase cursor
constexpr uint8_t kRoad = 1;
constexpr uint8_t kHouse = 2;
constexpr uint8_t kLast = 6;
}  // namespace PlanKind

#pragma pack(push, 1)
struct Plan {
    static constexpr uint8_t kTaken = 0x01;

    uint8_t player;
    uint8_t x;  // a house plan: its plan point
    uint8_t y;
    uint8_t kind;
    uint8_t flags;
    uint8_t houseType;

    bool IsUsed() const { return player != kFreePlanPlayer; }
    bool IsTaken() const { return (flags & kTaken) != 0; }
};
#pragma pack(pop)

static_assert(sizeof(Plan) == 6);
static_assert(offsetof(Plan, kind) == 3);
static_assert(offsetof(Plan, houseType) == 5);
