#pragma once
// Wares produced and delivered per player since the world was made or loaded. Kept for
// reports only: not saved, not hashed, and no rule of the world reads it.

#include <cstdint>

#include "world/session/player_block.h"

class WareTally {
public:
    static constexpr int kWares = 28;

    void Produced(uint8_t player, uint8_t ware, uint32_t amount);
    void Delivered(uint8_t player, uint8_t ware);
    uint32_t ProducedBy(uint8_t player) const;
    uint32_t DeliveredBy(uint8_t player) const;
    uint32_t ProducedOf(uint8_t player, uint8_t ware) const;
    uint32_t DeliveredOf(uint8_t player, uint8_t ware) const;

private:
    uint32_t produced_[kMaxPlayers][kWares] = {};
    uint32_t delivered_[kMaxPlayers][kWares] = {};
};

extern WareTally* g_wareTally;
