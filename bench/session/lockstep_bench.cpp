// The lockstep's own costs: packing a block of commands, merging the members' blocks into the
// host's list, loading the merged list on a client; and a message's round trip between two
// machines through the in-process hub beside the same over the LAN provider on loopback.

#include "platform/dplay/lan_provider.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"
#include "sys/net/sys_net_dplay.h"
#include "world/session/command_queue.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kVersion = "1.471 DEMO";
constexpr size_t kBlockBytes = 58;  // a client's block of one command: header and payload

// A block of n commands as one machine sends it.
std::vector<uint8_t> BlockOf(uint16_t n)
{
    std::vector<uint8_t> packet(2 + 18 * size_t(n));
    std::memcpy(packet.data(), &n, 2);
    for (uint16_t i = 0; i < n; ++i) {
        Command c{uint8_t(i % 6), uint8_t(1 + i % 32), {i, 2u * i, 3u * i, 4u * i}};
        std::memcpy(packet.data() + 2 + 18 * size_t(i), &c, sizeof c);
    }
    return packet;
}

// Six members' blocks that add up to n commands.
std::vector<std::vector<uint8_t>> MemberBlocks(uint16_t n)
{
    std::vector<std::vector<uint8_t>> blocks;
    for (uint16_t m = 0; m < 6; ++m) blocks.push_back(BlockOf(uint16_t(n / 6 + (m < n % 6 ? 1 : 0))));
    return blocks;
}

// Two transports of one session; the first hosts.
struct Pair {
    std::unique_ptr<SYS_NET_DPLAY> host;
    std::unique_ptr<SYS_NET_DPLAY> member;
};

Pair HubPair()
{
    static std::shared_ptr<dplay::LoopbackHub> hub = dplay::LoopbackHub::Create();
    Pair p;
    p.host = std::make_unique<SYS_NET_DPLAY>();
    p.host->InitWith(dplay::kLoopbackProviderGuid, hub->Connect());
    p.host->HostSession("bench(V1.471 DEMO)", "host", 6, kVersion);
    p.member = std::make_unique<SYS_NET_DPLAY>();
    p.member->InitWith(dplay::kLoopbackProviderGuid, hub->Connect());
    p.member->EnumSessions(0, 0x41);
    if (p.member->sessionCount() > 0) p.member->JoinSession(*p.member->SessionGuidAt(p.member->sessionCount() - 1), kVersion);
    p.member->CreatePlayer("member", false);
    return p;
}

Pair LanPair()
{
    dplay::LanOptions o;
    o.bindAddress = "127.0.0.1";
    o.discoveryPort = 0;
    auto hostProvider = std::make_unique<dplay::LanProvider>(o);
    dplay::LanProvider* view = hostProvider.get();
    Pair p;
    p.host = std::make_unique<SYS_NET_DPLAY>();
    p.host->InitWith(dplay::kLanProviderGuid, std::move(hostProvider));
    p.host->HostSession("bench(V1.471 DEMO)", "host", 6, kVersion);
    o.probes.push_back({"127.0.0.1", view->DiscoveryPort()});
    p.member = std::make_unique<SYS_NET_DPLAY>();
    p.member->InitWith(dplay::kLanProviderGuid, std::make_unique<dplay::LanProvider>(o));
    p.member->EnumSessions(0, 0x41);
    if (p.member->sessionCount() > 0) p.member->JoinSession(*p.member->SessionGuidAt(0), kVersion);
    p.member->CreatePlayer("member", false);
    return p;
}

// Waits for one message on the transport; false when none came.
bool Await(SYS_NET_DPLAY& d, std::vector<uint8_t>& message)
{
    uint32_t sender = 0;
    for (int spins = 0; spins < 2000000; ++spins) {
        if (d.GetMessage(message, sender) && sender != 0) return true;
    }
    return false;
}

void RoundTrips(benchmark::State& state, Pair p)
{
    std::vector<uint8_t> block(kBlockBytes, 0x5A), reply;
    std::vector<uint8_t> scratch;
    uint32_t sender = 0;
    while (p.host->GetMessage(scratch, sender)) {
    }
    for (auto _ : state) {
        p.member->SendToAll(block.data(), block.size(), true);
        if (!Await(*p.host, reply)) {
            state.SkipWithError("no message at the host");
            break;
        }
        p.host->SendToAll(reply.data(), reply.size(), true);
        if (!Await(*p.member, reply)) {
            state.SkipWithError("no message at the member");
            break;
        }
    }
}

}  // namespace

static void BM_PackBlock(benchmark::State& state)
{
    const uint16_t n = uint16_t(state.range(0));
    CommandQueue q;
    q.LoadPacket(BlockOf(n).data(), 2 + 18 * size_t(n));
    for (auto _ : state) benchmark::DoNotOptimize(q.PackMain());
}
BENCHMARK(BM_PackBlock)->Arg(0)->Arg(50)->Arg(500);

static void BM_MergeBlocks(benchmark::State& state)
{
    const auto blocks = MemberBlocks(uint16_t(state.range(0)));
    CommandQueue q;
    for (auto _ : state) {
        q.Reset();
        for (const auto& b : blocks) q.AppendPacket(b.data(), b.size());
        benchmark::DoNotOptimize(q.mainCount());
    }
}
BENCHMARK(BM_MergeBlocks)->Arg(0)->Arg(50)->Arg(500);

static void BM_LoadMerged(benchmark::State& state)
{
    const uint16_t n = uint16_t(state.range(0));
    const std::vector<uint8_t> merged = BlockOf(n);
    CommandQueue q;
    for (auto _ : state) {
        q.LoadPacket(merged.data(), merged.size());
        benchmark::DoNotOptimize(q.mainCount());
    }
}
BENCHMARK(BM_LoadMerged)->Arg(0)->Arg(50)->Arg(500);

static void BM_RoundTripHub(benchmark::State& state) { RoundTrips(state, HubPair()); }
BENCHMARK(BM_RoundTripHub);

static void BM_RoundTripLan(benchmark::State& state) { RoundTrips(state, LanPair()); }
BENCHMARK(BM_RoundTripLan)->UseRealTime();
