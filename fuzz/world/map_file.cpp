// A map file read as the mission loader reads it, then the world built on it ticked.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_session.h"
#include "world/session/game_session.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = fuzz::WriteScratchFile(data, size, "input.map");
    g_session->LoadMissionMap(path.c_str());
    fuzz::RunTicks(50);
    return 0;
}
