// Ticks per second of generated missions through the session loop, one step per pass, with
// the units of the mission beside the rate. Runs in a data folder: the working directory, or
// the one HEARTHMOOR_DATA names (a tree's generated testdata, say).

#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"
#include "world/units/unit_pool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

namespace {

// Mission 1 (a working town) ends at tick 36020 and mission 4 (two armies) runs on; each
// benchmark run starts its mission afresh and stays below that end.
constexpr uint32_t kTicksPerRun = 30000;

uint32_t UnitCount()
{
    uint32_t n = 0;
    for (uint16_t i = 0; i < UnitPool::kCapacity; ++i) n += g_unitPool && g_unitPool->GetUsed(i) ? 1 : 0;
    return n;
}

bool StartMission(uint32_t mission)
{
    if (!g_session->Start(kModeSingle, mission)) return false;
    return g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(mission).c_str());
}

void MissionTicks(benchmark::State& state)
{
    const uint32_t mission = uint32_t(state.range(0));
    const std::filesystem::path home = std::filesystem::current_path();
    if (const char* dir = std::getenv("HEARTHMOOR_DATA")) std::filesystem::current_path(dir);
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    SpriteHost host;
    g_session->SetHost(&host);
    if (!StartMission(mission)) {
        state.SkipWithError("mission file missing: run in a generated data folder");
    } else {
        state.counters["units"] = double(UnitCount());
        uint32_t ticks = 0;
        for (auto _ : state) {
            if (g_session->tick() >= kTicksPerRun) {
                state.PauseTiming();
                StartMission(mission);
                state.ResumeTiming();
            }
            clock.Advance(100);
            benchmark::DoNotOptimize(g_session->Run());
            ++ticks;
        }
        state.counters["ticks_per_s"] = benchmark::Counter(double(ticks), benchmark::Counter::kIsRate);
    }
    g_session->Shutdown();
    g_session->SetHost(nullptr);
    std::filesystem::current_path(home);
}

}  // namespace

BENCHMARK(MissionTicks)->Arg(1)->Arg(4);
