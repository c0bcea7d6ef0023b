#pragma once
// The network lockstep: every machine sends its player's commands, the host merges them into
// one list, and every machine executes that list at the same turn tick (every third tick). The
// receive thread exchanges blocks, chat and the slot table; the main thread's step packs,
// waits and executes. The SessionLock guards the state both threads share.
//
// A player who leaves is first only departed for the exchange (no longer waited for, his blocks
// dropped); the host then puts {player, kCommandPlayerLeft} into its next merged list, so every
// machine marks him absent at the same turn.

#include "world/session/command.h"
#include "world/session/lan_slot_table.h"
#include "world/session/net_message.h"
#include "world/session/net_transport.h"
#include "world/session/session_image.h"
#include "platform/os/clock.h"
#include "platform/os/sync.h"
#include "platform/os/thread.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class CommandQueue;

// What the lockstep asks of the game around it.
class LockstepExecutor {
public:
    virtual ~LockstepExecutor() = default;
    // Runs the merged list (the command queue's main list) at a turn tick.
    virtual void ExecuteTurn() = 0;
    // Kind 0 a player left, 1 out of step, 2 stalled. True: go on; false: leave.
    virtual bool ShowNotice(uint8_t kind, const std::string& text) = 0;
    virtual const char* Text(uint16_t id) = 0;
    // False once the window was closed.
    virtual bool PumpEvents() { return true; }
};

struct LockstepStats {
    uint32_t turns = 0;
    uint64_t payloadBytesSent = 0;
    uint32_t latencyCount = 0;
    uint32_t latencyMin = 0;
    uint32_t latencyMax = 0;
    uint64_t latencySum = 0;
};

class Lockstep {
public:
    enum class StepResult : uint8_t { kGoOn, kLeave };
    enum Notice : uint8_t { kNoticeLeft = 0, kNoticeOutOfStep = 1, kNoticeStalled = 2 };
    enum State : uint16_t { kCollect = 0, kWait = 1, kSend = 2, kExecuting = 3 };
    enum Slot : uint8_t { kOutgoing = 0, kFirstBlock = 1, kFirstChat = 7, kChatSlots = 4, kOutgoingChat = 11 };

    static constexpr uint32_t kStallMs = 6000;
    static constexpr uint32_t kTurnTicks = 3;
    static constexpr uint32_t kFirstTurnTick = 6;
    static constexpr size_t kMaxNotices = 8;
    static constexpr size_t kMaxChatText = 199;

    Lockstep(GameSessionImage& image, std::array<std::vector<uint8_t>, 12>& payloads, CommandQueue*& queue,
             LanSlotTable& table, NetTransport& transport, LockstepExecutor& executor, os::Clock& clock);
    ~Lockstep();
    Lockstep(const Lockstep&) = delete;
    Lockstep& operator=(const Lockstep&) = delete;

    // Lockstep state of a new or resumed game (the image's next turn tick is kept); the used
    // slots whose players are not in the session are departed.
    void Start();
    bool StartNetThread();
    void StopNetThread();

    // The lockstep step of one tick: packs when it is the turn, and at a turn tick waits for
    // the merged list and executes it.
    StepResult MainStep();
    // The same step cut in two for callers that drive several machines in one thread:
    // BeginStep, then StepOnce until it no longer reports kWaiting.
    enum class Pass : uint8_t { kDone, kWaiting, kLeave };
    void BeginStep();
    Pass StepOnce();

    // One pass of the receive thread.
    void ReceivePass();
    void OnNetMessage(const uint8_t* message, size_t size, uint32_t sender);
    bool SendMessage(uint8_t slot, bool guaranteed);

    bool SendChat(const char* text, const uint32_t recipients[6]);
    bool TakeChatText(std::string& out);

    // The host ends the exchange at its next send turn.
    void RequestEnd() { endRequest_ = true; }
    bool endRequested() const { return endRequest_; }
    bool endAcknowledged() const { return endAcknowledged_; }

    os::RecursiveLock& lock() { return lock_; }
    // The slot table as the interface may read it (names, ids), taken under the lock.
    LanSlotTable TableCopy();
    LockstepStats stats();
    bool departed(uint8_t player) const { return player < 6 && departed_[player]; }

private:
    struct PendingNotice {
        uint8_t kind;
        std::string text;
    };
    struct Inflight {
        uint32_t given;
        uint32_t turn;
    };

    GameSessionHeader& header() { return image_.header; }
    CommandQueue& Queue();
    bool IsHost() { return transport_.IsHost(); }
    uint8_t local() const { return image_.header.localPlayer; }
    bool Awaited(uint8_t p) const;
    bool AllBlocksIn() const;
    void ClearFlags();

    void PackTurn();
    void PackMerged();
    void PackClientBlock();
    void MarkGivenCommands();
    void RecordExecuted();

    void HostPass();
    void ClientPass();
    void ResendIfWaiting(uint32_t type);
    void ReceiveMessages();

    void OnBlock(const NetMessage& h, const uint8_t* payload, size_t size, uint32_t sender);
    void OnMerged(const NetMessage& h, const uint8_t* payload, size_t size, uint32_t sender);
    void OnChat(const NetMessage& h, const uint8_t* payload, size_t size, uint32_t sender);
    void OnSlotTable(const uint8_t* payload, size_t size, uint32_t sender);
    void OnSystemNotice(const uint8_t* message, size_t size);
    void BecomeHost();
    void Depart(uint8_t slot, bool notice);
    void QueueNotice(uint8_t kind, std::string text);
    std::string TextOf(uint16_t id);
    void SetSlot(uint8_t slot, uint32_t type, uint32_t sequence, std::vector<uint8_t> payload);
    void ClearSlot(uint8_t slot);

    bool TakeNotices(std::deque<PendingNotice>& out);
    bool ShowNotices(std::deque<PendingNotice>& notices);
    void ThreadBody();

    GameSessionImage& image_;
    std::array<std::vector<uint8_t>, 12>& payloads_;
    CommandQueue*& queue_;  // the world's queue, which a map command replaces
    std::unique_ptr<CommandQueue> spare_;
    LanSlotTable& table_;
    NetTransport& transport_;
    LockstepExecutor& executor_;
    os::Clock& clock_;

    os::RecursiveLock lock_;
    os::Thread thread_;
    os::Event firstStep_;
    os::Event stop_;
    std::atomic<bool> running_{false};

    bool endRequest_ = false;
    bool endAcknowledged_ = false;
    bool outOfStep_ = false;
    std::array<bool, 6> departed_{};
    std::array<bool, 6> announced_{};  // the host put the departure into a merged list
    std::array<uint32_t, kChatSlots> chatSender_{};
    std::deque<PendingNotice> notices_;

    uint32_t deadline_ = 0;
    bool waiting_ = false;
    uint16_t lastPending_ = 0;
    std::vector<uint32_t> given_;
    std::vector<Inflight> inflight_;
    LockstepStats stats_;
};
