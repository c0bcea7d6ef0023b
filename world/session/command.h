#pragma once
// One player order. Saved and sent exactly as held.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Command {
    uint8_t player;
    uint8_t code;  // 1..32; '!' once executed
    uint32_t arg[4];
};
#pragma pack(pop)
static_assert(sizeof(Command) == 18);
static_assert(offsetof(Command, code) == 1);
static_assert(offsetof(Command, arg) == 2);

constexpr uint8_t kCommandDone = '!';
// A player left a network game; only the host's merged list carries it, never Push.
constexpr uint8_t kCommandPlayerLeft = 33;
