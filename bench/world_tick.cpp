// Ticks per second of the session loop on the empty world, one step per pass.

#include "world/session/game_session.h"
#include "platform/os/clock.h"

#include <benchmark/benchmark.h>

static void BM_EmptyWorldTicks(benchmark::State& state)
{
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    NullHost host;
    g_session->SetHost(&host);
    g_session->Start(kModeSingle, 0);
    for (auto _ : state) {
        clock.Advance(100);
        benchmark::DoNotOptimize(g_session->Run());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    g_session->Shutdown();
    g_session->SetHost(nullptr);
}
BENCHMARK(BM_EmptyWorldTicks);
