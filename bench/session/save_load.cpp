// Save and load of a whole game: the bytes of a save file built from the running game and read
// back (checked and installed), on the empty world and on the largest map.

#include "world/session/game_session.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"
#include "world/world.h"
#include "platform/os/clock.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// A started session whose map is the size given, with some units on it.
void StartWorld(NullHost& host, uint32_t size)
{
    g_session->SetHost(&host);
    g_session->Start(kModeSingle, 0);
    if (size != TerrainMap::kEmptySize) {
        g_terrainMap->Free();
        g_terrainMap->Create(size, size, 0);
    }
    for (uint8_t i = 0; i < 200; ++i) g_unitPool->Create(uint8_t(i % 14), 0, uint8_t(5 + i % 80), uint8_t(5 + i / 80));
}

void StopWorld()
{
    g_session->Shutdown();
    g_session->SetHost(nullptr);
}

}  // namespace

static void BM_SaveBytes(benchmark::State& state)
{
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    NullHost host;
    StartWorld(host, uint32_t(state.range(0)));
    size_t bytes = 0;
    for (auto _ : state) {
        std::vector<uint8_t> file = g_session->SaveBytes();
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    StopWorld();
}
BENCHMARK(BM_SaveBytes)->Arg(96)->Arg(256);

static void BM_LoadBytes(benchmark::State& state)
{
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    NullHost host;
    StartWorld(host, uint32_t(state.range(0)));
    const std::vector<uint8_t> file = g_session->SaveBytes();
    for (auto _ : state) benchmark::DoNotOptimize(g_session->LoadBytes(file));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file.size()));
    StopWorld();
}
BENCHMARK(BM_LoadBytes)->Arg(96)->Arg(256);
