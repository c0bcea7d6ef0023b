/*
 * Plays one machine's whole part in a LAN game, from the command line to the exit code.
 * ParseNetArgument fills NetOptions; RunNetworkGame then connects, agrees a slot table with the
 * other machines through a small lobby exchange, and hands the connection to the session's
 * transport. From there it feeds scripted commands in tick by tick until the target tick or an
 * early end. Lobby messages are a NetMessage header with the payload directly behind it. Host and
 * client share everything except the lobby, where the host gathers and announces while the client
 * waits and answers.
 */
#include "tools/hmsim/net_game.h"

#include "game/shell/dplay_net_transport.h"
#include "world/mission/mission_loader.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/session/lan_slot_table.h"
#include "world/session/lockstep.h"
#include "world/session/net_message.h"
#include "world/world.h"
#include "platform/dplay/lan_provider.h"
#include "platform/dplay/provider_registry.h"
#include "platform/os/clock.h"
#include "sys/sys_file.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace {

constexpr const char* kVersion = "1.471";
constexpr uint32_t kLobbyStart = 5;
constexpr uint32_t kLobbyReady = 6;
constexpr auto kGatherLimit = std::chrono::seconds(30);
constexpr auto kLingerLimit = std::chrono::seconds(10);

using Clock = std::chrono::steady_clock;

// Accepts decimal values up to 4294967295 and leaves out untouched on failure, so an option keeps
// its default. The test on *end rejects trailing text such as "12x"; the leading minus is refused
// up front because strtoull would wrap it to a large positive number.
bool ParseNumber(const char* text, uint32_t& out)
{
    if (!text || !*text || *text == '-') return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(text, &end, 10);
    if (*end || v > 0xFFFFFFFFull) return false;
    out = static_cast<uint32_t>(v);
    return true;
}

std::vector<uint8_t> LobbyMessage(uint32_t type, const void* payload, size_t size)
{
    NetMessage h{};
    h.type = type;
    h.payloadSize = static_cast<uint32_t>(size);
    std::vector<uint8_t> out(sizeof h + size);
    // Header and payload are copied as raw bytes, so sender and receiver need the same struct
    // layout.
    std::memcpy(out.data(), &h, sizeof h);
    if (size) std::memcpy(out.data() + sizeof h, payload, size);
    return out;
}

// Rounds up to a turn boundary. The early return also keeps the subtraction below from wrapping
// around. If the first turn were at tick 10 and turns were 5 ticks long, tick 12 would give over 2
// and the result 15, while 15 would stay 15.
uint32_t TurnTickAtOrAfter(uint32_t tick)
{
    if (tick <= Lockstep::kFirstTurnTick) return Lockstep::kFirstTurnTick;
    uint32_t over = (tick - Lockstep::kFirstTurnTick) % Lockstep::kTurnTicks;
    return over ? tick + Lockstep::kTurnTicks - over : tick;
}

// The map's own player limit counts when it lies in 1 to 6; a mission without a network file, or
// one with a count outside that range, falls back to the number of players asked for.
uint8_t MapPlayerCount(uint32_t mission, uint32_t players)
{
    std::string name = MissionLoader::NetworkFile(mission);
    if (name.empty()) return static_cast<uint8_t>(players);
    SYS_FILE file(name.c_str());
    int16_t n = MissionLoader::ReadMaxPlayers(file);
    return n > 0 && n <= 6 ? static_cast<uint8_t>(n) : static_cast<uint8_t>(players);
}

// Random start positions for the used slots, drawn by the host alone.
void ShuffleStartPositions(LanSlotTable& t)
{
    // A linear congruential generator seeded from the tick count; the draw takes the bits from 16
    // up, since the low bits of such a generator repeat in short cycles.
    uint32_t state = os::TickCount() | 1;
    bool taken[6] = {};
    // At least 1, because the draw below takes a remainder by count. With a count of 4 the
    // positions drawn are 0 to 3.
    uint8_t count = std::max<uint8_t>(t.playerCount, 1);
    for (LanSlot& s : t.slots) {
        if (!s.used) continue;
        // Draws again while the position is taken. The bound ends the search when there are more
        // used slots than positions; such a slot keeps the startPosition it already had.
        for (int tries = 0; tries < 1000; ++tries) {
            state = state * 1103515245u + 12345u;
            uint8_t p = static_cast<uint8_t>((state >> 16) % count);
            if (p < 6 && !taken[p]) {
                taken[p] = true;
                s.startPosition = p;
                break;
            }
        }
    }
}

bool WaitForPlayers(SYS_NET_DPLAY& d, uint32_t players, std::string& error)
{
    auto until = Clock::now() + kGatherLimit;
    while (Clock::now() < until) {
        // The list is rebuilt on each pass, so playerCount is the number present now. It includes
        // this machine, which FillTable looks up in the same list.
        d.ClearPlayers();
        if (d.EnumPlayers() && d.playerCount() >= players) return true;
        d.ReceiveAll(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    error = "not all players joined within 30 s";
    return false;
}

LanSlotTable FillTable(SYS_NET_DPLAY& d, const NetOptions& o)
{
    LanSlotTable t{};
    for (uint8_t i = 0; i < 6; ++i) {
        t.slots[i].slotIndex = i;
        // Unused slots need the explicit marker, since zero-initialising alone would leave them
        // with player id 0.
        t.slots[i].playerId = LanSlot::kNoPlayer;
    }
    // Slot 0 is the host's own, the others follow in join order.
    std::vector<std::pair<uint32_t, std::string>> order;
    for (uint16_t i = 0; i < d.playerCount(); ++i) order.push_back({d.PlayerIdAt(i), d.PlayerNameAt(i)});
    // This machine sorts first, the rest by ascending player id: ids 7, 3, 5 with 5 local become
    // 5, 3, 7.
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
        if ((a.first == d.localPlayer()) != (b.first == d.localPlayer())) return a.first == d.localPlayer();
        return a.first < b.first;
    });
    for (size_t i = 0; i < order.size() && i < o.players && i < 6; ++i) {
        LanSlot& s = t.slots[i];
        s.used = s.open = 1;
        s.host = i == 0;
        s.playerId = order[i].first;
        s.SetName(order[i].second.c_str());
    }
    t.mission = o.lobbyMission;
    // Clamped while still 32 bits wide; narrowing first would turn 256 into 0 instead of 2.
    t.wares = static_cast<uint8_t>(std::min<uint32_t>(o.wares, 2));
    t.startPositions = static_cast<uint8_t>(std::min<uint32_t>(o.startPositions, 1));
    // Must be set before the shuffle, which draws its positions below playerCount.
    t.playerCount = MapPlayerCount(o.lobbyMission, o.players);
    if (t.startPositions) ShuffleStartPositions(t);
    return t;
}

// Message 5 every second until every other used slot answered 6.
bool StartEveryone(SYS_NET_DPLAY& d, const LanSlotTable& t, std::string& error)
{
    bool ready[6] = {};
    // Unused slots and the host's own count as ready from the start, so a game with no other
    // players needs no answer at all.
    for (uint8_t i = 0; i < 6; ++i) ready[i] = !t.slots[i].used || t.slots[i].playerId == d.localPlayer();
    std::vector<uint8_t> start = LobbyMessage(kLobbyStart, &t, sizeof t);
    auto until = Clock::now() + kGatherLimit;
    while (Clock::now() < until) {
        // Sent again on each round, because a client that was not yet listening would otherwise
        // miss its start.
        d.SendToAll(start.data(), start.size(), true);
        uint32_t waited = os::TickCount();
        while (os::Elapsed(waited, os::TickCount()) < 1000) {
            d.ReceiveAll([&](const uint8_t* m, size_t size, uint32_t) {
                uint32_t type = 0;
                // At least one payload byte must follow the header, as the answer's slot index is
                // read from there. Repeated answers only set the same flag again.
                if (size < sizeof(NetMessage) + 1) return;
                std::memcpy(&type, m, 4);
                if (type == kLobbyReady && m[sizeof(NetMessage)] < 6) ready[m[sizeof(NetMessage)]] = true;
            });
            if (std::all_of(std::begin(ready), std::end(ready), [](bool r) { return r; })) return true;
            os::Sleep(10);
        }
    }
    error = "not all players answered the start within 30 s";
    return false;
}

bool AwaitStart(SYS_NET_DPLAY& d, LanSlotTable& t, std::string& error)
{
    auto until = Clock::now() + kGatherLimit;
    bool started = false;
    while (!started && Clock::now() < until) {
        d.ReceiveAll([&](const uint8_t* m, size_t size, uint32_t sender) {
            uint32_t type = 0;
            // A start is taken from the session's host alone and only at the exact table size. The
            // check of started matters within a single ReceiveAll, which can deliver several
            // repeats of message 5.
            if (started || size != sizeof(NetMessage) + sizeof t || sender != d.hostPlayer()) return;
            std::memcpy(&type, m, 4);
            if (type != kLobbyStart) return;
            std::memcpy(&t, m + sizeof(NetMessage), sizeof t);
            t.Normalise();
            uint8_t slot = t.FindPlayer(d.localPlayer());
            // A table without this player is not answered, and the wait goes on for another one.
            if (slot >= 6) return;
            std::vector<uint8_t> ready = LobbyMessage(kLobbyReady, &slot, 1);
            // The answer goes to everybody, but other waiting clients drop it because its sender
            // is not the host.
            d.SendToAll(ready.data(), ready.size(), true);
            started = true;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (!started) error = "the host did not start the game within 30 s";
    return started;
}

// Returns null with error set on failure. The provider pointer handed back is only borrowed:
// ownership passes on through InitWith, so it must not be used once the connection is gone.
std::unique_ptr<SYS_NET_DPLAY> Connect(const NetOptions& o, dplay::LanProvider*& provider, std::string& error)
{
    dplay::LanOptions lan = dplay::LanOptions::FromEnvironment();
    lan.bindAddress = o.address;
    if (o.host) {
        lan.discoveryPort = o.port;
    } else {
        // A client probes the given endpoint directly, while the host opens its discovery port
        // there.
        lan.probes = {{o.address, o.port}};
    }
    if (!o.faults.empty() && !dplay::ParseFaultSpec(o.faults, lan.faults, error)) return nullptr;
    auto p = std::make_unique<dplay::LanProvider>(lan);
    provider = p.get();
    auto d = std::make_unique<SYS_NET_DPLAY>();
    if (!d->InitWith(dplay::kLanProviderGuid, std::move(p))) {
        error = "no LAN provider";
        return nullptr;
    }
    std::string session = std::string("hmsim(V") + kVersion + ")";
    if (o.host) {
        if (!d->HostSession(session.c_str(), "host", 6, kVersion)) {
            error = "ERROR:Cannot create session!";
            return nullptr;
        }
        std::printf("listening %s:%u\n", o.address.c_str(), provider->DiscoveryPort());
        // Flushed at once so that a program reading this output through a pipe learns the port
        // while the host is still waiting.
        std::fflush(stdout);
        return d;
    }
    auto until = Clock::now() + kGatherLimit;
    while (Clock::now() < until) {
        if (d->EnumSessions(0, 0x41) && d->sessionCount() > 0) break;
    }
    // Judged by the count and not by the deadline, so a session found on the last pass still
    // serves.
    if (d->sessionCount() == 0) {
        error = "no session found at " + o.address + ":" + std::to_string(o.port);
        return nullptr;
    }
    // Process id 12345 gives "client345". Two clients can end up with the same name, which does no
    // harm to the slots, as those are matched by player id.
    std::string name = "client" + std::to_string(getpid() % 1000);
    if (!d->JoinSession(*d->SessionGuidAt(0), kVersion) || !d->CreatePlayer(name.c_str(), false)) {
        error = std::string("cannot join: ") + (d->errorText() ? d->errorText() : "");
        return nullptr;
    }
    return d;
}

bool OthersPresent(SYS_NET_DPLAY& d)
{
    // Clearing and refilling the player list leaves it empty for a moment, so it is done under the
    // lockstep's lock.
    os::LockGuard guard(g_session->lockstep()->lock());
    d.ClearPlayers();
    return d.EnumPlayers() && d.playerCount() > 1;
}

void PrintNetStats(const NetOptions& o, dplay::LanProvider& provider, uint32_t ticks, double seconds)
{
    // The mean and the per-tick figures are printed as 0 when there were no commands or ticks to
    // divide by. A latencySum of 30 over 4 commands prints 7.50.
    LockstepStats s = g_session->lockstep()->stats();
    double mean = s.latencyCount ? double(s.latencySum) / s.latencyCount : 0.0;
    double perTick = ticks ? 1.0 / ticks : 0.0;
    std::printf("net role=%s players=%u latency_min=%u latency_mean=%.2f latency_max=%u commands=%u "
                "ticks_per_s=%.1f payload_bytes_per_tick=%.1f wire_bytes_per_tick=%.1f\n",
                o.host ? "host" : "client", o.players, s.latencyMin, mean, s.latencyMax, s.latencyCount,
                seconds > 0 ? ticks / seconds : 0.0, s.payloadBytesSent * perTick,
                double(provider.WireBytesSent()) * perTick);
}

}  // namespace

bool ParseOneNetArgument(int argc, char** argv, int& i, NetOptions& o, std::string& error);

bool ParseNetArgument(int argc, char** argv, int& i, NetOptions& o, std::string& error)
{
    bool taken = ParseOneNetArgument(argc, argv, i, o, error);
    // Stays set once any option was recognised, malformed ones included.
    o.given |= taken;
    return taken;
}

// True means the argument was recognised, not that it was good; the caller has to look at error as
// well.
bool ParseOneNetArgument(int argc, char** argv, int& i, NetOptions& o, std::string& error)
{
    std::string a = argv[i];
    auto value = [&]() -> const char* {
        if (i + 1 >= argc) {
            error = a + " needs a value";
            return nullptr;
        }
        // Moves the caller's own index, so its loop carries on behind the value.
        return argv[++i];
    };
    auto number = [&](uint32_t& out) {
        const char* v = value();
        if (v && !ParseNumber(v, out)) error = "bad value for " + a + ": " + v;
        return true;
    };
    if (a == "--net") {
        const char* role = value();
        if (!role) return true;
        const char* where = value();
        if (!where) return true;
        o.enabled = true;
        o.host = std::string(role) == "host";
        dplay::LanEndpoint e;
        if ((!o.host && std::string(role) != "join") || !dplay::ParseLanEndpoint(where, e)) {
            error = std::string("bad --net: ") + role + " " + where;
            return true;
        }
        o.address = e.address;
        o.port = e.port;
        return true;
    }
    if (a == "--players") return number(o.players);
    if (a == "--lobby-mission") return number(o.lobbyMission);
    if (a == "--wares") return number(o.wares);
    if (a == "--start-positions") return number(o.startPositions);
    if (a == "--speed") return number(o.speed);
    if (a == "--leave-at") return number(o.leaveAt);
    if (a == "--vanish-at") return number(o.vanishAt);
    if (a == "--stall-limit") return number(o.stallLimit);
    if (a == "--net-stats") {
        o.stats = true;
        return true;
    }
    if (a == "--faults") {
        const char* v = value();
        if (v) o.faults = v;
        return true;
    }
    return false;
}

int RunNetworkGame(const NetOptions& o, const NetRun& run, HeadlessHost& host)
{
    auto fail = [](const std::string& message) {
        std::fprintf(stderr, "hmsim: %s\n", message.c_str());
        return 2;
    };
    // The upper bound matches the six slots of the table.
    if (o.players < 1 || o.players > 6) return fail("--players takes 1 to 6");
    // Speed 0 is run as 1. Both clock objects live until the function returns, so the lobby and
    // the linger at the end run under them too.
    os::ScaledClock clock(std::max<uint32_t>(o.speed, 1));
    os::ScopedClock scoped(clock);
    host.stallLimit = o.stallLimit;
    g_session->SetHost(&host);

    std::string error;
    dplay::LanProvider* provider = nullptr;
    std::unique_ptr<SYS_NET_DPLAY> d = Connect(o, provider, error);
    if (!d) return fail(error);
    LanSlotTable table{};
    if (o.host) {
        if (!WaitForPlayers(*d, o.players, error)) return fail(error);
        // Joining closes before the table is filled, so nobody can enter the session after the
        // slots are dealt out.
        d->CloseJoining();
        table = FillTable(*d, o);
        if (!StartEveryone(*d, table, error)) return fail(error);
    } else if (!AwaitStart(*d, table, error)) {
        return fail(error);
    }
    g_lanSlotTable = table;
    // Taken before the move below empties d. This reference and provider then point into what the
    // transport owns, and both are used only before Shutdown.
    SYS_NET_DPLAY& dplay = *d;
    if (!g_session->Start(kModeNetwork, 0, std::make_unique<DplayNetTransport>(std::move(d)))) {
        g_session->Shutdown();
        return fail("the network game did not start");
    }
    std::string script = MissionLoader::NetworkFile(table.mission);
    if (!script.empty() && !g_missionLoader->LoadFile(script.c_str())) {
        g_session->Shutdown();
        return fail("cannot load mission: " + script);
    }

    // Rounding up makes all machines given the same tick count stop at the same turn boundary,
    // where their hashes can be compared.
    const uint32_t target = TurnTickAtOrAfter(run.ticks);
    const std::vector<ScriptedCommand> none;
    const std::vector<ScriptedCommand>& commands = run.script ? *run.script : none;
    size_t next = 0;
    uint32_t startTick = g_session->tick();
    auto begin = Clock::now();
    uint8_t result = GameSession::kGoOn;
    while (g_session->tick() < target) {
        uint32_t coming = g_session->tick() + 1;
        // Commands are queued ahead of the Run that may reach their tick: at tick 99 those stamped
        // 100 or earlier go in. The script must be in ascending tick order, since a later entry
        // holds back the ones behind it.
        while (next < commands.size() && commands[next].tick <= coming) {
            const ScriptedCommand& c = commands[next++];
            if (g_commandQueue) g_commandQueue->Push(c.player, c.code, c.arg[0], c.arg[1], c.arg[2], c.arg[3]);
        }
        // Only raises the request; the loop goes on until Run returns something other than kGoOn.
        // A leaveAt of 0 means never.
        if (o.leaveAt && g_session->tick() >= o.leaveAt) host.leaveRequest = true;
        if (o.vanishAt && g_session->tick() >= o.vanishAt) {
            std::printf("vanished tick=%u\n", g_session->tick());
            std::fflush(stdout);
            // Ends the process without destructors or Shutdown, so the session gets no orderly
            // goodbye; the output is flushed by hand beforehand for the same reason.
            std::_Exit(0);
        }
        uint32_t before = g_session->tick();
        result = g_session->Run();
        if (result != GameSession::kGoOn) break;
        // Tests for crossing saveTick instead of hitting it, in case one Run advances several
        // ticks: going from 99 to 102 with saveTick 100 saves once, at 102.
        if (run.saveAt && before < run.saveTick && g_session->tick() >= run.saveTick) {
            if (!g_session->SaveToFile(run.saveFile)) return fail("cannot save to " + run.saveFile);
        }
        // No tick was due or the turn is not complete yet, so the processor is given up briefly.
        if (g_session->tick() == before) os::Sleep(10);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    if (result != GameSession::kGoOn) {
        std::printf("left tick=%u\n", g_session->tick());
        std::fflush(stdout);
        // Being out of step outranks stalling. The limit itself is still allowed: with a
        // stallLimit of 3, the fourth stall gives code 3. Read before Shutdown, while the session
        // is still up.
        int code = host.outOfStep ? 4 : (host.stalls > host.stallLimit ? 3 : 0);
        g_session->Shutdown();
        return code;
    }
    if (run.printStats) run.printStats();
    if (o.stats) PrintNetStats(o, *provider, g_session->tick() - startTick, seconds);
    // Printed before the linger below, whose Run calls may carry the world past the target tick.
    std::printf("ticks=%u hash=%016" PRIx64 " ticks_per_s=%.0f\n", g_session->tick(), World::Hash(),
                seconds > 0 ? (g_session->tick() - startTick) / seconds : 0.0);
    std::fflush(stdout);
    // The others may still wait for this machine's part of the next turn.
    uint32_t lingerUntil = g_session->image.header.nextTurnTick;
    auto lingerEnd = Clock::now() + kLingerLimit;
    // Ends once the next turn has gone by, the others have left or the limit is reached.
    // OthersPresent stands last because it enumerates the players again on each call.
    while (Clock::now() < lingerEnd && g_session->image.header.nextTurnTick <= lingerUntil && OthersPresent(dplay)) {
        if (g_session->Run() != GameSession::kGoOn) break;
        os::Sleep(10);
    }
    g_session->Shutdown();
    return 0;
}
