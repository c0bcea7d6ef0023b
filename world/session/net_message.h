#pragma once
// Header of a network message; the payload follows it on the wire. In memory the payload
// pointer is a placeholder (non-zero = the slot holds a payload, kept beside the record).

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct NetMessage {
    uint32_t type;  // 19 block, 20 chat, 21 merged block, 23 slot table; 0xFFFFFFFF notice
    uint32_t sequence;
    uint8_t player;
    uint32_t payloadSize;
    uint32_t payload;
    uint8_t unused[39];
};
#pragma pack(pop)
static_assert(sizeof(NetMessage) == 56);
static_assert(offsetof(NetMessage, sequence) == 4);
static_assert(offsetof(NetMessage, player) == 8);
static_assert(offsetof(NetMessage, payloadSize) == 9);
static_assert(offsetof(NetMessage, payload) == 13);
static_assert(offsetof(NetMessage, unused) == 17);

constexpr uint32_t kNetBlock = 19;
constexpr uint32_t kNetChat = 20;
constexpr uint32_t kNetMergedBlock = 21;
constexpr uint32_t kNetSlotTable = 23;
constexpr uint32_t kNetSystemNotice = 0xFFFFFFFF;
