#pragma once
// One missile in flight: arrows, bolts, the heavier shots and stones thrown from houses.
// Saved raw as part of the projectile pool.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Projectile {
    static constexpr uint8_t kFree = 255;
    static constexpr uint8_t kHouseStone = 13;  // thrown from a house

    uint8_t owner;
    uint8_t kind;  // shooter's unit type, kHouseStone, or kFree
    int32_t curX;
    int32_t curY;  // arc included
    int32_t startX;
    int32_t startY;
    int32_t deltaX;
    int32_t deltaY;
    uint8_t targetX;
    uint8_t targetY;
    uint8_t frame;      // 0..4
    uint8_t direction;  // 0 north, clockwise
    uint16_t tick;
    uint16_t flightTime;  // at least 1

    bool IsUsed() const { return kind != kFree; }
    bool Arrived() const { return tick >= flightTime; }
    // Advances one tick along the line and the arc.
    void Step(const int32_t* arcTable);
};
#pragma pack(pop)

static_assert(sizeof(Projectile) == 34);
static_assert(offsetof(Projectile, kind) == 1);
static_assert(offsetof(Projectile, curX) == 2);
static_assert(offsetof(Projectile, curY) == 6);
static_assert(offsetof(Projectile, startX) == 10);
static_assert(offsetof(Projectile, startY) == 14);
static_assert(offsetof(Projectile, deltaX) == 18);
static_assert(offsetof(Projectile, deltaY) == 22);
static_assert(offsetof(Projectile, targetX) == 26);
static_assert(offsetof(Projectile, targetY) == 27);
static_assert(offsetof(Projectile, frame) == 28);
static_assert(offsetof(Projectile, direction) == 29);
static_assert(offsetof(Projectile, tick) == 30);
static_assert(offsetof(Projectile, flightTime) == 32);
