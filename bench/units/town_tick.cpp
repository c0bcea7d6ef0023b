// Ticks per second of the busy generated towns: the eight-player frontier town and the same
// town with the unit pool filled to 2000. Measured after a 500-tick warm-up (hunger starts much
// later): the whole session step, and the unit pool's tick alone. The data folder is
// HEARTHMOOR_DATA, else the data the build generated for its tests.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/running_session.h"
#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "world/session/game_session.h"
#include "world/units/unit_pool.h"

namespace {

constexpr uint32_t kWarmUp = 500;

// A town loaded and warmed up for the length of one benchmark.
// A town loaded and warmed up for the length of one benchmark.
class LoadedTown : public RunningSession {
public:
    explicit LoadedTown(const char* save)
    {
        ok_ = ok_ && g_session->Start(kModeLoaded, 0) && g_session->LoadFromFile(save);
        for (uint32_t i = 0; ok_ && i < kWarmUp; ++i) Step();
    }
};

void SessionSteps(benchmark::State& state, const char* save)
{
    LoadedTown town(save);
    if (!town.ok()) {
        state.SkipWithError("town save missing: run hmdata DIR --towns or set HEARTHMOOR_DATA");
        return;
    }
    for (auto _ : state) town.Step();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["units"] = double(g_unitPool->pool().count());
}

void UnitTicks(benchmark::State& state, const char* save)
{
    LoadedTown town(save);
    if (!town.ok()) {
        state.SkipWithError("town save missing: run hmdata DIR --towns or set HEARTHMOOR_DATA");
        return;
    }
    for (auto _ : state) g_unitPool->Tick();
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["units"] = double(g_unitPool->pool().count());
}

}  // namespace

// A fixed number of steps keeps the measured ticks (500 to 4500) clear of hunger.
BENCHMARK_CAPTURE(SessionSteps, game101, "data\\save\\game101.sav")->Unit(benchmark::kMicrosecond)->Iterations(4000);
BENCHMARK_CAPTURE(SessionSteps, game102, "data\\save\\game102.sav")->Unit(benchmark::kMicrosecond)->Iterations(4000);
BENCHMARK_CAPTURE(UnitTicks, game101, "data\\save\\game101.sav")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(UnitTicks, game102, "data\\save\\game102.sav")->Unit(benchmark::kMicrosecond);
