#pragma once
// A mission goal, ten in every player block, and the tests that tell when one is met.

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Goal {
    // Word k of a statistics record is the uint16 at byte 2k of its 303 bytes.
    static constexpr uint8_t kLastCounter = 150;
    static constexpr uint8_t kReady = 255;  // byte 13 of a type-1 goal: waits for no goal
    static constexpr int kTableRows = 12;

    uint8_t type;  // 0..8; 255 = empty or met
    uint32_t victory;
    uint32_t lost;
    uint8_t owner;
    uint16_t textId;
    uint8_t params[4];

    // True when the goal is met now; its type then becomes 255.
    bool Check();
    // One step of the instruction sequence of a type-1 goal; never meets the goal itself.
    void CheckTable();

    uint32_t Tick() const;
    void SetTick(uint32_t tick);
};
#pragma pack(pop)
static_assert(sizeof(Goal) == 16);
static_assert(offsetof(Goal, victory) == 1);
static_assert(offsetof(Goal, lost) == 5);
static_assert(offsetof(Goal, owner) == 9);
static_assert(offsetof(Goal, textId) == 10);
static_assert(offsetof(Goal, params) == 12);

constexpr uint8_t kGoalEmpty = 255;

// A row of the instruction sequence: the goal it gives the player next.
struct InstructionRow {
    uint8_t type;
    uint16_t textId;
    uint8_t counter;
    uint8_t threshold;
};
extern const InstructionRow kInstructionTable[Goal::kTableRows];
