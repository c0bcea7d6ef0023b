// pattern.dat read over the table the session start loaded; the mission then builds and ticks on it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_session.h"
#include "world/map/terrain_patterns.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    g_session->Start(kModeSingle, 1);
    TerrainPatterns::ReadBytes(data, size);
    if (g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(1).c_str())) fuzz::RunTicks(30);
    return 0;
}
