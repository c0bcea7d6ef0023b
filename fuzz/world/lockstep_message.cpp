// Lockstep messages as the network hands them over: a host and a client machine of a two-player
// game each take a run of messages from the peer, from a stranger or from the transport itself,
// and step their lockstep between them, so merged lists reach the running mission and execute.
// Input: repeated {control byte, 16-bit length, bytes}; control bit 0 picks the machine, bits
// 1-2 the sender, bit 3 asks for a turn of steps afterwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/support/fuzz_net.h"
#include "fuzz/support/fuzz_session.h"
#include "platform/os/clock.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/session/lockstep.h"

namespace {

constexpr uint32_t kHostId = 1000;
constexpr uint32_t kClientId = 1001;
constexpr uint32_t kStrangerId = 1002;

// The mission as it stood after its start; every input begins from it.
std::vector<uint8_t> g_start;

// A merged list runs in the world, as the game's executor does.
class WorldExecutor final : public LockstepExecutor {
public:
    explicit WorldExecutor(CommandQueue& queue) : queue_(queue) {}
    void ExecuteTurn() override
    {
        const std::vector<uint8_t> list = queue_.PackMain();
        g_commandQueue->LoadPacket(list.data(), list.size());
        g_commandQueue->ExecuteAll();
        queue_.LoadPacket(nullptr, 0);
    }
    bool ShowNotice(uint8_t, const std::string&) override { return true; }
    const char* Text(uint16_t id) override
    {
        switch (id) {
        case 306: return "%s: %s";
        case 480: return "%s has left the game.";
        default: return nullptr;
        }
    }

private:
    CommandQueue& queue_;
};

struct Machine {
    Machine(fuzz::FuzzNet& net, uint32_t id, uint8_t player, const LanSlotTable& start, os::Clock& clock)
        : transport(net, id), table(start), executor(queue)
    {
        image->header.mode = kModeNetwork;
        image->header.playerCount = 2;
        image->header.localPlayer = player;
        image->header.nextTurnTick = Lockstep::kFirstTurnTick;
        image->players[0].present = image->players[1].present = 1;
        lockstep = std::make_unique<Lockstep>(*image, payloads, queuePointer, table, transport, executor, clock);
    }

    std::unique_ptr<GameSessionImage> image = std::make_unique<GameSessionImage>();
    std::array<std::vector<uint8_t>, 12> payloads;
    CommandQueue queue;
    CommandQueue* queuePointer = &queue;
    fuzz::FuzzNetTransport transport;
    LanSlotTable table;
    WorldExecutor executor;
    std::unique_ptr<Lockstep> lockstep;
    bool waiting = false;
    bool left = false;
};

LanSlotTable TwoPlayerTable()
{
    LanSlotTable t{};
    for (uint8_t s = 0; s < 6; ++s) {
        t.slots[s].slotIndex = s;
        t.slots[s].playerId = LanSlot::kNoPlayer;
    }
    const char* names[] = {"Hild", "Ann"};
    for (uint8_t s = 0; s < 2; ++s) {
        t.slots[s].used = t.slots[s].open = 1;
        t.slots[s].host = s == 0;
        t.slots[s].playerId = kHostId + s;
        t.slots[s].SetName(names[s]);
    }
    t.playerCount = 2;
    return t;
}

// One millisecond of both machines: main steps, and every tenth a receive pass, as the game's
// thread would run it.
void Step(Machine& m, os::VirtualClock& clock)
{
    if (m.left) return;
    if (!m.waiting) {
        m.image->header.tick += 1;
        m.lockstep->BeginStep();
        m.waiting = true;
    }
    const Lockstep::Pass pass = m.lockstep->StepOnce();
    if (pass != Lockstep::Pass::kWaiting) m.waiting = false;
    if (pass == Lockstep::Pass::kLeave) m.left = true;
    if (clock.Now() % 10 == 0) m.lockstep->ReceivePass();
    std::string chat;
    while (m.lockstep->TakeChatText(chat)) {
    }
}

void RunSteps(Machine& host, Machine& client, os::VirtualClock& clock, int ms)
{
    for (int i = 0; i < ms; ++i) {
        clock.Advance(1);
        Step(host, clock);
        Step(client, clock);
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    g_start = fuzz::StartedMissionBytes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_session->LoadBytes(g_start)) std::abort();
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    fuzz::FuzzNet net;
    net.hostId = kHostId;
    const LanSlotTable table = TwoPlayerTable();
    Machine host(net, kHostId, 0, table, clock);
    Machine client(net, kClientId, 1, table, clock);
    net.members = {&host.transport, &client.transport};
    host.lockstep->Start();
    client.lockstep->Start();

    const uint32_t senders[] = {kHostId, kClientId, kStrangerId, 0};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        Machine& to = control & 1 ? client : host;
        {
            os::LockGuard guard(to.lockstep->lock());
            to.lockstep->OnNetMessage(data + at, taken, senders[(control >> 1) & 3]);
        }
        at += taken;
        if (control & 8) RunSteps(host, client, clock, 40);
    }
    // Long enough for two turns, so what was merged is executed on both machines.
    RunSteps(host, client, clock, 120);
    return 0;
}
