// A mission file as it lies on disk (scrambled), run as the menus start a mission; the world
// it built is then ticked.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_session.h"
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
    if (g_missionLoader->InterpretBytes(std::vector<uint8_t>(data, data + size))) fuzz::RunTicks(20);
    return 0;
}
