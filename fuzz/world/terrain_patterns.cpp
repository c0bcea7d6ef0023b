// pattern.dat read over the table the session start loaded; the mission then builds and ticks on it.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_session.h"
#include "world/map/terrain_patterns.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunMissionOnTable(fuzz::TableRead::kBeforeScript, [&] { TerrainPatterns::ReadBytes(data, size); });
    return 0;
}
