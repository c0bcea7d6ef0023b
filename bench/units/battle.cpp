// Ticks per second of the runner's battles over ticks 0..3000, the set-up untimed: the large
// battle (target: at least 2,000 ticks per second) beside the small one, the large one without
// ranged groups, and 400 soldiers marching with no enemy. Counters: route searches and
// missiles in flight per tick. The data folder is HEARTHMOOR_DATA, else the data the build
// generated for its tests.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/data_folder.h"
#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "tools/hmsim/battle.h"
#include "world/session/game_session.h"
#include "world/units/route_pool.h"

namespace {

constexpr uint32_t kTicks = 3000;

void Battle(benchmark::State& state, const char* name)
{
    if (chdir(DataFolder().c_str()) != 0) {
        state.SkipWithError("no data folder: run hmdata or set HEARTHMOOR_DATA");
        return;
    }
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    SpriteHost host;
    g_session->SetHost(&host);
    uint64_t searches = 0, missiles = 0, ticks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::string error;
        if (!g_session->Start(kModeSingle, 0) || !battle::SetUp(name, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const uint64_t searchesBefore = g_routePool->finder().searches();
        state.ResumeTiming();
        for (uint32_t tick = 1; tick <= kTicks; ++tick) {
            battle::Direct(name, tick);
            clock.Advance(100);
            benchmark::DoNotOptimize(g_session->Run());
            missiles += battle::MissilesInFlight();
        }
        state.PauseTiming();
        searches += g_routePool->finder().searches() - searchesBefore;
        ticks += kTicks;
        g_session->Shutdown();
        state.ResumeTiming();
    }
    g_session->SetHost(nullptr);
    state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    state.counters["searches_per_tick"] = ticks ? double(searches) / double(ticks) : 0.0;
    state.counters["missiles_per_tick"] = ticks ? double(missiles) / double(ticks) : 0.0;
}

}  // namespace

BENCHMARK_CAPTURE(Battle, large, "large")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Battle, small, "small")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Battle, large_noranged, "large-noranged")->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(Battle, march, "march")->Unit(benchmark::kMillisecond)->Iterations(3);
