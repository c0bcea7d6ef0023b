#include "world/players/ware_tally.h"

WareTally* g_wareTally = nullptr;

namespace {

bool Valid(uint8_t player, uint8_t ware) { return player < kMaxPlayers && ware < WareTally::kWares; }

}  // namespace

void WareTally::Produced(uint8_t player, uint8_t ware, uint32_t amount)
{
    if (Valid(player, ware)) produced_[player][ware] += amount;
}

void WareTally::Delivered(uint8_t player, uint8_t ware)
{
    if (Valid(player, ware)) ++delivered_[player][ware];
}

uint32_t WareTally::ProducedOf(uint8_t player, uint8_t ware) const
{
    return Valid(player, ware) ? produced_[player][ware] : 0;
}

uint32_t WareTally::DeliveredOf(uint8_t player, uint8_t ware) const
{
    return Valid(player, ware) ? delivered_[player][ware] : 0;
}

uint32_t WareTally::ProducedBy(uint8_t player) const
{
    uint32_t sum = 0;
    for (uint8_t w = 0; w < kWares; ++w) sum += ProducedOf(player, w);
    return sum;
}

uint32_t WareTally::DeliveredBy(uint8_t player) const
{
    uint32_t sum = 0;
    for (uint8_t w = 0; w < kWares; ++w) sum += DeliveredOf(player, w);
    return sum;
}
