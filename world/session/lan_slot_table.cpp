/*
 * Writes names into the lobby's slot table, finds a transport player's slot and brings the fields
 * of a received table into range.
 */
#include "world/session/lan_slot_table.h"

#include <algorithm>
#include <cstring>

LanSlotTable g_lanSlotTable{};
uint32_t g_localTransportPlayer = LanSlot::kNoPlayer;

namespace {

constexpr uint8_t kSlots = 6;
constexpr uint8_t kMaxWares = 2;
constexpr uint8_t kMaxStartPositions = 1;

uint32_t AsFlag(uint32_t value) { return value != 0 ? 1 : 0; }

}  // namespace

void LanSlot::SetName(const char* text)
{
    std::memset(name, 0, sizeof name);
    // strncpy adds no zero when the text has 24 characters or more; the cleared 44-byte field
    // supplies it.
    if (text) std::strncpy(name, text, kNameChars);
}

uint8_t LanSlotTable::FindPlayer(uint32_t playerId) const
{
    for (uint8_t i = 0; i < kSlots; ++i) {
        // The used test comes first, so a search for kNoPlayer does not stop at a free slot.
        if (slots[i].used && slots[i].playerId == playerId) return i;
    }
    return kNoSlot;
}

void LanSlotTable::Normalise()
{
    for (uint8_t i = 0; i < kSlots; ++i) {
        LanSlot& s = slots[i];
        s.name[sizeof s.name - 1] = 0;
        s.slotIndex = i;
        s.used = AsFlag(s.used);
        s.host = AsFlag(s.host);
        s.open = AsFlag(s.open);
        s.reserved = 0;
        if (s.startPosition >= kSlots) s.startPosition = 0;
    }
    wares = std::min(wares, kMaxWares);
    startPositions = std::min(startPositions, kMaxStartPositions);
    playerCount = std::min(playerCount, kSlots);
}
