#pragma once
// The record that stands for a DirectPlay system notice in the receive path.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct SYS_NET_SYSTEM_MESSAGE {
    uint32_t marker;  // 0xFFFFFFFF: game messages never start with it
    uint32_t type;    // 0xFFFFFFFF when it is none of the known notices
    char name[40];
    uint32_t firstId;
    uint32_t secondId;

    static constexpr uint32_t kMarker = 0xFFFFFFFF;

    // The record of a notice; unknown types get type 0xFFFFFFFF and no ids.
    static SYS_NET_SYSTEM_MESSAGE Make(uint32_t type, uint32_t firstId, uint32_t secondId);
    // The notice's name, "INVALID_SYSTEM_MSG" for an unknown type.
    static const char* NameOf(uint32_t type);
};
#pragma pack(pop)
static_assert(sizeof(SYS_NET_SYSTEM_MESSAGE) == 56);
static_assert(offsetof(SYS_NET_SYSTEM_MESSAGE, type) == 4);
static_assert(offsetof(SYS_NET_SYSTEM_MESSAGE, name) == 8);
static_assert(offsetof(SYS_NET_SYSTEM_MESSAGE, firstId) == 48);
static_assert(offsetof(SYS_NET_SYSTEM_MESSAGE, secondId) == 52);
