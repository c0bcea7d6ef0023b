// Ticks per second of the busiest world the game makes by itself: the eight computer players of
// mission 50 on the 256 x 256 marches, each growing its town and army. Measured over 1000 ticks
// from tick 0, from tick 10000 and up to tick 30000, on a virtual clock. The data folder is
// HEARTHMOOR_DATA, else the data the build generated for its tests.

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <benchmark/benchmark.h>

#include "bench/support/running_session.h"
#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "world/houses/house_pool.h"
#include "world/mission/mission_loader.h"
#include "world/players/player_stats.h"
#include "world/session/game_session.h"
#include "world/units/unit_pool.h"

namespace {

constexpr uint32_t kMission = 50;
constexpr int64_t kMeasured = 1000;

class EightTowns : public RunningSession {
public:
    EightTowns()
    {
        const std::string file = MissionLoader::SinglePlayerFile(kMission);
        ok_ = ok_ && g_session->Start(kModeSingle, kMission) && g_missionLoader->LoadFile(file.c_str());
    }
    void RunTo(uint32_t tick)
    {
        while (ok_ && g_session->tick() < tick) Step();
    }
};

void TicksFrom(benchmark::State& state)
{
    EightTowns world;
    if (!world.ok()) {
        state.SkipWithError("mission 50 missing: run hmdata or set HEARTHMOOR_DATA");
        return;
    }
    world.RunTo(uint32_t(state.range(0)));
    for (auto _ : state) world.Step();
    state.SetItemsProcessed(int64_t(state.iterations()));
    uint32_t soldiers = 0;
    for (uint8_t p = 0; p < kMaxPlayers; ++p) soldiers += g_playerStats->SoldierCount(p);
    state.counters["ticks_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["units"] = double(g_unitPool->pool().count());
    state.counters["houses"] = double(g_housePool->pool().count());
    state.counters["soldiers"] = double(soldiers);
}

}  // namespace

BENCHMARK(TicksFrom)->Arg(0)->Arg(10000)->Arg(30000 - kMeasured)->Iterations(kMeasured)->Unit(benchmark::kMicrosecond);
