#pragma once
// One open request for a carrier or a unit. Saved raw with the world, so its layout is a file
// format.

#include <cstddef>
#include <cstdint>

constexpr uint16_t kNoJob = 0xFFFF;

namespace JobKind {
constexpr uint8_t kDelivery = 0;    // ware from a house to a house
constexpr uint8_t kDemand = 1;      // unit of a type wanted by a house
constexpr uint8_t kGroundWare = 2;  // ware wanted at a spot
constexpr uint8_t kFood = 3;        // food wanted by a unit
constexpr uint8_t kFree = 255;
}  // namespace JobKind

namespace JobState {
constexpr uint8_t kOpen = 1;  // with a source (a demand: simply open)
constexpr uint8_t kTaken = 2;
constexpr uint8_t kNoSource = 4;
}  // namespace JobState

constexpr uint16_t kUrgentAge = 61440;
constexpr uint16_t kGroundWareAge = 20;
constexpr uint16_t kMaxAge = 0xFFFF;

#pragma pack(push, 1)
struct TransportJob {
    uint8_t state;
    uint16_t source;
    uint16_t destination;  // kind 2: x in the low byte, y in the high byte
    uint8_t owner;
    uint8_t kind;
    uint8_t ware;  // kind 1: the unit type
    uint16_t age;

    bool IsUsed() const { return kind != JobKind::kFree; }
    uint8_t SpotX() const { return uint8_t(destination & 0xFF); }
    uint8_t SpotY() const { return uint8_t(destination >> 8); }
    // An old request must never turn young again.
    void Age() { if (age < kMaxAge) ++age; }
};
#pragma pack(pop)

static_assert(sizeof(TransportJob) == 10);
static_assert(offsetof(TransportJob, source) == 1);
static_assert(offsetof(TransportJob, destination) == 3);
static_assert(offsetof(TransportJob, owner) == 5);
static_assert(offsetof(TransportJob, kind) == 6);
static_assert(offsetof(TransportJob, ware) == 7);
static_assert(offsetof(TransportJob, age) == 8);
