#pragma once
// Every player order reaches the world through this queue; nothing changes the world at once.
// Outside network games the tick executes the main list; in a network game pushed commands
// wait in the pending list for the next lockstep block.

#include "world/session/command.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteReader;
class ByteWriter;

#pragma pack(push, 1)
struct CommandLists {
    uint16_t mainCount;
    Command main[500];
    uint16_t pendingCount;
    Command pending[100];
};
#pragma pack(pop)
static_assert(sizeof(CommandLists) == 10804);
static_assert(offsetof(CommandLists, pendingCount) == 9002);

// Told of every command as it is executed, with the tick it runs in: what a replay of the
// game needs.
class CommandObserver {
public:
    virtual ~CommandObserver() = default;
    virtual void Executed(uint32_t tick, const Command& command) = 0;
};

class CommandQueue {
public:
    static constexpr uint16_t kMainCapacity = 500;
    static constexpr uint16_t kPendingCapacity = 100;
    static constexpr size_t kSavedSize = 2 + 18 * kMainCapacity;

    CommandQueue() { Reset(); }

    void Reset();
    bool Push(uint8_t player, uint8_t code, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0,
              uint32_t a3 = 0);
    void ExecuteAll();
    // Null (the default) tells nobody. The queue does not own the observer.
    void SetObserver(CommandObserver* observer) { observer_ = observer; }

    void Save(ByteWriter& out) const;
    // Reads the saved form; the count is clamped to the list and to the records present.
    bool Load(ByteReader& in);

    // Command blocks of the lockstep: uint16 n, then n commands.
    std::vector<uint8_t> PackPending();
    std::vector<uint8_t> PackMain() const;
    void AppendPacket(const uint8_t* payload, size_t size);
    void LoadPacket(const uint8_t* payload, size_t size);
    void MergePending();

    uint16_t mainCount() const { return lists_.mainCount; }
    uint16_t pendingCount() const { return lists_.pendingCount; }
    Command main(uint16_t i) const { return lists_.main[i]; }
    Command pending(uint16_t i) const { return lists_.pending[i]; }

private:
    void Execute(Command c);
    void AppendBlock(const uint8_t* payload, size_t size);

    CommandLists lists_;
    CommandObserver* observer_ = nullptr;
};

extern CommandQueue* g_commandQueue;
