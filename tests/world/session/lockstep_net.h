/*
 * Each machine owns its session image, queue, slot table and transport, so the machines meet only
 * through the hub and the clock. A scripted command goes into the machine's queue before its tick,
 * Lockstep sends it through TapTransport, receive passes bring in what the others sent, and the
 * agreed list ends in RecordingExecutor as a Turn. Network connects the machines, gives them one
 * common slot table, starts them, and Run then moves time on by one millisecond per round. Tests
 * step in through onSend, beforeTick, onMs and answer, and read the recorded turns and notices
 * afterwards.
 */
#pragma once
// Two to six lockstep machines in one process over a loopback hub, driven in one thread on a
// virtual clock: each machine's main step and receive pass take turns, so a run is repeatable.

#include "game/shell/dplay_net_transport.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/session/lockstep.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace locknet {

struct Turn {
    uint32_t tick = 0;
    std::vector<Command> list;
    // The order of commands counts: the same commands in another order are a different turn, since
    // they would be executed differently.
    bool operator==(const Turn& o) const
    {
        if (tick != o.tick || list.size() != o.list.size()) return false;
        for (size_t i = 0; i < list.size(); ++i) {
            const Command& a = list[i];
            const Command& b = o.list[i];
            if (a.player != b.player || a.code != b.code || std::memcmp(a.arg, b.arg, sizeof a.arg) != 0) return false;
        }
        return true;
    }
};

struct ShownNotice {
    uint32_t time;
    uint8_t kind;
    std::string text;
};

// Records every executed list instead of running it; notices are answered by `answer`.
class RecordingExecutor : public LockstepExecutor {
public:
    RecordingExecutor(CommandQueue& queue, GameSessionImage& image, os::Clock& clock)
        : queue_(queue), image_(image), clock_(clock) {}

    void ExecuteTurn() override
    {
        Turn t;
        t.tick = image_.header.tick;
        for (uint16_t i = 0; i < queue_.mainCount(); ++i) {
            Command c = queue_.main(i);
            t.list.push_back(c);
            // No game code runs here, so the executor itself marks the player as absent. The test
            // against 6 keeps a wrong player number from writing outside the players.
            if (c.code == kCommandPlayerLeft && c.player < 6) image_.players[c.player].present = 0;
        }
        // The empty packet may be loaded only after the loop, which still reads the list from the
        // same queue.
        queue_.LoadPacket(nullptr, 0);
        turns.push_back(std::move(t));
    }
    bool ShowNotice(uint8_t kind, const std::string& text) override
    {
        // Recorded before answer is asked, so a test's answer can count the notice being shown.
        // Without an answer set, the notice is met with true.
        notices.push_back({clock_.Now(), kind, text});
        return answer ? answer(kind) : true;
    }
    const char* Text(uint16_t id) override
    {
        // Fixed texts in place of the game's own, so tests can compare whole strings. In 306 the
        // sender's name comes first, then the chat line, as in "player0: hello".
        switch (id) {
        case 306: return "%s: %s";
        case 480: return "%s has left the game.";
        case 481: return "out of step";
        case 482: return "waiting";
        default: return nullptr;
        }
    }

    std::vector<Turn> turns;
    std::vector<ShownNotice> notices;
    std::function<bool(uint8_t kind)> answer;

private:
    CommandQueue& queue_;
    GameSessionImage& image_;
    os::Clock& clock_;
};

// Lets a test see and bend what a machine sends.
class TapTransport : public NetTransport {
public:
    explicit TapTransport(DplayNetTransport& inner) : inner_(inner) {}
    bool SendToAll(const void* data, size_t size, bool guaranteed) override
    {
        // A hook replaces the send completely. It has to forward through inner() or the message is
        // lost, and its result is what Lockstep gets to see.
        if (onSend) return onSend(static_cast<const uint8_t*>(data), size, guaranteed);
        return inner_.SendToAll(data, size, guaranteed);
    }
    bool HasMessages() override { return inner_.HasMessages(); }
    void ReceiveAll(const Handler& handler) override { inner_.ReceiveAll(handler); }
    uint32_t LocalPlayerId() override { return inner_.LocalPlayerId(); }
    uint32_t HostPlayerId() override { return inner_.HostPlayerId(); }
    bool IsHost() override { return inner_.IsHost(); }
    std::vector<uint32_t> Players() override { return inner_.Players(); }

    DplayNetTransport& inner() { return inner_; }
    std::function<bool(const uint8_t*, size_t, bool)> onSend;

private:
    DplayNetTransport& inner_;
};

// Members are destroyed in reverse order, so lockstep goes first, then the executor, tap and
// transport that it was built on. Keep that order when adding members.
struct Machine {
    std::unique_ptr<GameSessionImage> image = std::make_unique<GameSessionImage>();
    std::array<std::vector<uint8_t>, 12> payloads;
    CommandQueue queue;
    CommandQueue* queuePointer = &queue;
    LanSlotTable table{};
    std::unique_ptr<DplayNetTransport> dplay;
    std::unique_ptr<TapTransport> tap;
    std::unique_ptr<RecordingExecutor> executor;
    std::unique_ptr<Lockstep> lockstep;
    // True from the start of a tick until StepOnce reports it done; meanwhile the tick doesn't
    // advance.
    bool waiting = false;
    // A machine that left takes no more steps, and Run no longer waits for it.
    bool left = false;
    bool gone = false;  // transport closed
    uint32_t target = 0;
    std::multimap<uint32_t, Command> script;  // tick -> command pushed before that tick

    uint32_t tick() const { return image->header.tick; }
    uint8_t player() const { return image->header.localPlayer; }
};

// Works on the global g_session, which both constructor and destructor reset, so only one Network
// may exist at a time.
class Network {
public:
    Network(int count, const dplay::FaultSpec& faults, uint32_t ticks, uint32_t start = 1000)
        : clock(start, os::VirtualClock::Mode::Manual), scoped(clock), hub(dplay::LoopbackHub::Create(faults))
    {
        // Push needs a network session with room for six players.
        g_session->Reset();
        g_session->image.header.mode = kModeNetwork;
        g_session->image.header.playerCount = 6;
        for (int i = 0; i < count; ++i) machines.push_back(std::make_unique<Machine>());
        // Machine 0 must connect first, because the others look for its session. All must be
        // connected before Table runs, which reads the player ids the transport gave them.
        for (int i = 0; i < count; ++i) Connect(*machines[static_cast<size_t>(i)], i);
        LanSlotTable table = Table(count);
        for (int i = 0; i < count; ++i) {
            Machine& m = *machines[static_cast<size_t>(i)];
            m.table = table;
            m.target = ticks;
            m.image->header.mode = kModeNetwork;
            m.image->header.playerCount = 6;
            m.image->header.localPlayer = static_cast<uint8_t>(i);
            m.image->header.nextTurnTick = Lockstep::kFirstTurnTick;
            for (int p = 0; p < count; ++p) m.image->players[p].present = 1;
            m.executor = std::make_unique<RecordingExecutor>(m.queue, *m.image, clock);
            m.lockstep = std::make_unique<Lockstep>(*m.image, m.payloads, m.queuePointer, m.table, *m.tap, *m.executor, clock);
        }
        // Starting comes last, when each machine has its table, executor and Lockstep.
        for (auto& m : machines) m->lockstep->Start();
    }

    ~Network()
    {
        machines.clear();
        g_session->Reset();
    }

    Machine& operator[](size_t i) { return *machines[i]; }

    // Runs until every machine that has not left reached its target tick, or until `limitMs` of virtual time passed. False on the time limit.
    bool Run(uint32_t limitMs = 2000000, bool reportTimeout = true)
    {
        // One round is one millisecond and at most one tick per machine, so 3000 ticks take at
        // least 3000 rounds.
        for (uint32_t ms = 0; ms < limitMs; ++ms) {
            clock.Advance(1);
            bool busy = false;
            for (auto& m : machines) {
                StepMachine(*m);
                // Reaching the target is not enough: at tick 12 with target 12 the turn may still
                // be waiting for messages. Beyond the target a machine no longer holds up the run,
                // even if it waits there.
                busy |= !m->left && (m->tick() < m->target || (m->tick() == m->target && m->waiting));
            }
            // With the default start of 1000, receive passes fall at 1010, 1020 and so on, after
            // the steps of that millisecond. Closed machines have no transport left to read from.
            if ((clock.Now() % 10) == 0) {
                for (auto& m : machines) {
                    if (!m->gone) m->lockstep->ReceivePass();
                }
            }
            if (onMs) onMs(clock.Now());
            if (!busy) return true;
        }
        if (reportTimeout) {
            for (auto& m : machines) ADD_FAILURE() << Describe(*m);
        }
        return false;
    }

    // Puts the exchange state of one machine on a line, to show on a timeout who waits for what.
    // The last two values are the block flags of players 1 and 2, written without a gap.
    static std::string Describe(Machine& m)
    {
        const GameSessionHeader& h = m.image->header;
        return "player " + std::to_string(m.player()) + " tick " + std::to_string(h.tick) + " next " +
               std::to_string(h.nextTurnTick) + " seq " + std::to_string(h.sequence) + " state " +
               std::to_string(h.exchangeState) + " send " + std::to_string(h.sendTurn) + " ready " +
               std::to_string(h.mergedReady) + " host " + std::to_string(m.tap->IsHost()) + " left " +
               std::to_string(m.left) + " slot0 type " + std::to_string(h.slots[0].type) + " seq " +
               std::to_string(h.slots[0].sequence) + " received " +
               std::to_string(m.image->players[1].blockReceived) + std::to_string(m.image->players[2].blockReceived);
    }

    void Close(Machine& m)
    {
        // The flags stop further steps and receive passes. Nothing is said to the peers through
        // Lockstep, so they must learn of it from the session.
        m.gone = true;
        m.left = true;
        m.dplay->dplay().Shutdown();
    }

    void Push(Machine& m, uint32_t tick, uint8_t code, uint32_t a0 = 0)
    {
        // Only stores the command. StepMachine looks up just the coming tick, so a command for a
        // tick already begun would never be pushed.
        m.script.insert({tick, Command{m.player(), code, {a0, 0, 0, 0}}});
    }

    os::VirtualClock clock;
    os::ScopedClock scoped;
    std::shared_ptr<dplay::LoopbackHub> hub;
    std::vector<std::unique_ptr<Machine>> machines;
    std::function<void(uint32_t now)> onMs;
    // Called before a machine starts a tick; false holds it there.
    std::function<bool(Machine&, uint32_t tick)> beforeTick;

private:
    // Kept apart from the constructor because the ASSERT macros return from the function on
    // failure, which works only where it returns void.
    void Connect(Machine& m, int index)
    {
        auto dplay = std::make_unique<SYS_NET_DPLAY>();
        ASSERT_TRUE(dplay->InitWith(dplay::kLoopbackProviderGuid, hub->Connect()));
        std::string name = "player" + std::to_string(index);
        if (index == 0) {
            ASSERT_TRUE(dplay->HostSession("game", name.c_str(), 6, "1.471"));
        } else {
            ASSERT_TRUE(dplay->EnumSessions(0, 0));
            // Exactly one session must be found, as index 0 is joined below without comparing
            // names.
            ASSERT_EQ(dplay->sessionCount(), 1);
            ASSERT_TRUE(dplay->JoinSession(*dplay->SessionGuidAt(0), "1.471"));
            ASSERT_TRUE(dplay->CreatePlayer(name.c_str(), false));
        }
        m.dplay = std::make_unique<DplayNetTransport>(std::move(dplay));
        m.tap = std::make_unique<TapTransport>(*m.dplay);
    }

    LanSlotTable Table(int count)
    {
        // Slots beyond count stay unused with kNoPlayer, so no id of 0 can be taken for a player.
        // Machine i gets slot i, the same number as its localPlayer.
        LanSlotTable t{};
        for (uint8_t s = 0; s < 6; ++s) {
            t.slots[s].slotIndex = s;
            t.slots[s].playerId = LanSlot::kNoPlayer;
        }
        for (int i = 0; i < count; ++i) {
            LanSlot& s = t.slots[i];
            s.used = 1;
            s.open = 1;
            s.host = i == 0;
            s.playerId = machines[static_cast<size_t>(i)]->dplay->LocalPlayerId();
            s.SetName(("player" + std::to_string(i)).c_str());
        }
        t.playerCount = static_cast<uint8_t>(count);
        return t;
    }

    // A machine past its target goes on, so that it keeps serving resends until all are there.
    void StepMachine(Machine& m)
    {
        if (m.left) return;
        // A tick can take many calls. The first one begins it, and later ones only repeat StepOnce
        // until it is done.
        if (!m.waiting) {
            uint32_t coming = m.tick() + 1;
            // Nothing has changed yet at this point, so a machine held back is simply asked again
            // for the same tick in the next millisecond.
            if (beforeTick && !beforeTick(m, coming)) return;
            auto range = m.script.equal_range(coming);
            // Commands have to be in the queue before BeginStep opens the tick. Several for one
            // tick go in the order they were scripted, since a multimap keeps equal keys in
            // insertion order.
            for (auto it = range.first; it != range.second; ++it) {
                const Command& c = it->second;
                m.queue.Push(c.player, c.code, c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
            }
            m.image->header.tick = coming;
            m.lockstep->BeginStep();
            m.waiting = true;
        }
        Lockstep::Pass p = m.lockstep->StepOnce();
        if (p == Lockstep::Pass::kDone) m.waiting = false;
        // A machine that leaves the game leaves the session, as the game's shutdown does.
        if (p == Lockstep::Pass::kLeave) Close(m);
    }
};

}  // namespace locknet
