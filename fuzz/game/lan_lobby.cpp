// Local-network lobby messages as the session hands them over: a hosting and a joined lobby
// over the loopback provider, each on the set-up page or the transfer page, take a run of
// messages from the host, the member, a stranger or the transport, and step their frames
// between them. Every slot table they then hold must read safely: names ended, indexes at
// their places, flags and options within range.
// Input: repeated {control byte, 16-bit length, bytes}; control bit 0 picks the lobby, bits
// 1-2 the sender, bit 3 the transfer page, bit 4 asks for frames afterwards.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "fuzz/support/fuzz_session.h"
#include "game/menus/lan_lobby.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"

namespace {

constexpr const char* kVersion = "1.471 DEMO";
constexpr uint32_t kStrangerId = 0x7777;

const char* Text(uint16_t id)
{
    switch (id) {
    case 89: return "Open";
    case 90: return "Closed";
    case 93: return "%s was removed from the game.";
    default: return "";
    }
}

// What the pages would show: every name and chat line is read as text.
class ReadingView final : public LanLobbyView {
public:
    explicit ReadingView(const LanSlotTable& table) : table_(table) {}
    void ShowTable() override
    {
        for (const LanSlot& s : table_.slots) shown_ += std::strlen(s.name);
    }
    void ShowStatus(const std::string& text) override { shown_ += text.size(); }
    void AddChatLine(const std::string& text) override { shown_ += std::strlen(text.c_str()); }
    void RequestPage(int page) override { requested = page; }

    int requested = 0;

private:
    const LanSlotTable& table_;
    size_t shown_ = 0;
};

struct Machine {
    LanSlotTable table{};
    ReadingView view{table};
    std::unique_ptr<LanLobby> lobby;
    uint32_t id = 0;
};

// A table a peer sent is held only in its safe form.
void CheckTable(const LanSlotTable& t)
{
    for (uint8_t i = 0; i < 6; ++i) {
        const LanSlot& s = t.slots[i];
        if (std::memchr(s.name, 0, sizeof s.name) == nullptr || s.slotIndex != i || s.used > 1 || s.host > 1 ||
            s.open > 1 || s.startPosition >= 6) {
            std::abort();
        }
    }
    if (t.wares > 2 || t.startPositions > 1 || t.playerCount > 6) std::abort();
}

bool Connect(Machine& m, dplay::LoopbackHub& hub, bool host, os::Clock& clock)
{
    m.lobby = std::make_unique<LanLobby>(m.table, m.view, clock, Text);
    m.lobby->SetResumeFile(host ? "data\\save\\lanfuzz0.sav" : "data\\save\\lanfuzz1.sav");
    auto d = std::make_unique<SYS_NET_DPLAY>();
    if (!d->InitWith(dplay::kLoopbackProviderGuid, hub.Connect())) return false;
    if (host) {
        if (!d->HostSession("Hild's game(V1.471 DEMO)", "Hild", 6, kVersion)) return false;
    } else {
        if (!d->EnumSessions(0, 0x41) || d->sessionCount() != 1) return false;
        if (!d->JoinSession(*d->SessionGuidAt(0), kVersion) || !d->CreatePlayer("Ann", false)) return false;
    }
    m.id = d->localPlayer();
    m.lobby->SetTransport(std::move(d));
    m.lobby->SetPage(LanLobby::kPageSetup);
    return true;
}

void Frames(Machine& host, Machine& client, os::VirtualClock& clock, int frames)
{
    for (int f = 0; f < frames; ++f) {
        host.lobby->Step();
        client.lobby->Step();
        clock.Advance(10);
    }
    CheckTable(host.table);
    CheckTable(client.table);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    auto hub = dplay::LoopbackHub::Create();
    Machine host, client;
    if (!Connect(host, *hub, true, clock) || !Connect(client, *hub, false, clock)) std::abort();
    host.lobby->InitSlotTable();
    client.lobby->InitSlotTable();
    host.lobby->SelectMap(0);
    Frames(host, client, clock, 3);
    client.lobby->ClickSlot(1);
    Frames(host, client, clock, 3);

    const uint32_t senders[] = {host.id, client.id, kStrangerId, 0};
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        Machine& to = control & 1 ? client : host;
        const uint32_t sender = senders[(control >> 1) & 3];
        if (to.lobby->transport()) {
            if (control & 8) {
                to.lobby->SetPage(LanLobby::kPageTransfer);
                to.lobby->OnTransferMessage(data + at, taken, sender);
            } else {
                to.lobby->SetPage(LanLobby::kPageSetup);
                to.lobby->OnLobbyMessage(data + at, taken, sender);
            }
        }
        at += taken;
        // The pages build the transfer page when the lobby asks for it.
        if (to.view.requested == LanLobby::kPageTransfer && to.lobby->transport()) {
            to.view.requested = 0;
            to.lobby->SetPage(LanLobby::kPageTransfer);
            to.lobby->BeginTransfer();
        }
        CheckTable(to.table);
        if (control & 16) Frames(host, client, clock, 30);
    }
    Frames(host, client, clock, 10);
    return 0;
}
