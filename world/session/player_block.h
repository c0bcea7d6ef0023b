#pragma once
// Per-player part of the session image.

#include "world/session/goal.h"

#include <cstddef>
#include <cstdint>

constexpr int kMaxPlayers = 8;
constexpr int kHouseTypeCount = 29;
constexpr int kWareCount = 28;
constexpr int kUnitTypeCount = 41;

#pragma pack(push, 1)
struct PlayerBlock {
    uint32_t present;
    uint32_t computer;
    uint32_t blockReceived;  // host of a network game: this turn's block is in
    uint32_t ai;             // placeholder; the live record is held beside the image
    uint8_t startX;
    uint8_t startY;
    uint32_t allied[kMaxPlayers];
    uint8_t distribution[kHouseTypeCount][kWareCount];
    Goal goals[10];

    void InitDistribution();
    // Copies the goal into the first empty slot; -1 when all ten are in use.
    int AddGoal(const Goal& goal);
};
#pragma pack(pop)
static_assert(sizeof(PlayerBlock) == 1022);
static_assert(offsetof(PlayerBlock, computer) == 4);
static_assert(offsetof(PlayerBlock, blockReceived) == 8);
static_assert(offsetof(PlayerBlock, ai) == 12);
static_assert(offsetof(PlayerBlock, startX) == 16);
static_assert(offsetof(PlayerBlock, startY) == 17);
static_assert(offsetof(PlayerBlock, allied) == 18);
static_assert(offsetof(PlayerBlock, distribution) == 50);
static_assert(offsetof(PlayerBlock, goals) == 862);
