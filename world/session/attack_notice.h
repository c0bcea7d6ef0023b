#pragma once
// The local player's spoken "under attack" notice, held off for 300 ticks after one is given.

#include <cstdint>

#pragma pack(push, 1)
struct AttackNotice {
    uint8_t x;
    uint8_t y;  // (0, 0): no notice yet
    uint32_t holdOffTick;

    void Reset();
    void Notify(uint8_t kind, uint8_t x, uint8_t y);
    bool CenterView();
};
#pragma pack(pop)
static_assert(sizeof(AttackNotice) == 6);
