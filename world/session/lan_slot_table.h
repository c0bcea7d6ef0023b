#pragma once
// The local-network lobby's slot table: six player places and the game's options. It is a wire
// record (lobby messages and the in-game message 23), so every offset is fixed. The lobby owns
// it; the world reads it when a network game starts.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct LanSlot {
    uint32_t used;
    uint32_t host;  // the occupant is the session's host
    char name[44];
    uint8_t slotIndex;
    uint32_t playerId;  // transport id of the occupant; kNoPlayer when free
    uint32_t open;      // the map has room for this slot
    uint32_t reserved;
    uint8_t startPosition;

    static constexpr uint32_t kNoPlayer = 0xFFFFFFFF;
    static constexpr size_t kNameChars = 24;

    // Copies at most kNameChars characters; the rest of the field is zero.
    void SetName(const char* text);
};

struct LanSlotTable {
    LanSlot slots[6];
    uint32_t mission;  // below 50 a map number, from 50 on a saved network game
    uint8_t wares;     // 0..2
    uint8_t startPositions;  // 0..1: random start positions
    uint8_t playerCount;

    static constexpr uint8_t kNoSlot = 255;
    static constexpr uint32_t kFirstSavedMission = 50;

    // The used slot of that transport player, or kNoSlot.
    uint8_t FindPlayer(uint32_t playerId) const;
    // Makes a table that came from a peer safe to read: names terminated, each slot's index
    // its position, flags 0 or 1, options and positions within their ranges.
    void Normalise();
};
#pragma pack(pop)

static_assert(sizeof(LanSlot) == 66);
static_assert(offsetof(LanSlot, host) == 4);
static_assert(offsetof(LanSlot, name) == 8);
static_assert(offsetof(LanSlot, slotIndex) == 52);
static_assert(offsetof(LanSlot, playerId) == 53);
static_assert(offsetof(LanSlot, open) == 57);
static_assert(offsetof(LanSlot, reserved) == 61);
static_assert(offsetof(LanSlot, startPosition) == 65);
static_assert(sizeof(LanSlotTable) == 403);
static_assert(offsetof(LanSlotTable, mission) == 396);
static_assert(offsetof(LanSlotTable, wares) == 400);
static_assert(offsetof(LanSlotTable, startPositions) == 401);
static_assert(offsetof(LanSlotTable, playerCount) == 402);

// The process-wide table: the lobby fills it, a network game reads it (and the lockstep replaces
// it from the new host's message 23, under the SessionLock).
extern LanSlotTable g_lanSlotTable;

// The transport's id of this machine's player; the lobby sets it until the transport reports it.
extern uint32_t g_localTransportPlayer;
