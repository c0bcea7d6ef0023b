#pragma once
// A mission goal, ten in every player block.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Goal {
    uint8_t type;  // 0..8; 255 = empty or met
    uint32_t victory;
    uint32_t lost;
    uint8_t owner;
    uint16_t textId;
    uint8_t params[4];
};
#pragma pack(pop)
static_assert(sizeof(Goal) == 16);
static_assert(offsetof(Goal, victory) == 1);
static_assert(offsetof(Goal, lost) == 5);
static_assert(offsetof(Goal, owner) == 9);
static_assert(offsetof(Goal, textId) == 10);
static_assert(offsetof(Goal, params) == 12);

constexpr uint8_t kGoalEmpty = 255;
