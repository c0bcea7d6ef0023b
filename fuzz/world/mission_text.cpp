// A mission script in plain text, scrambled as the data generator writes it, so the fuzzer
// mutates keywords and numbers rather than scrambled bytes.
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
    std::vector<uint8_t> bytes(data, data + size);
    MissionLoader::Scramble(bytes);
    g_session->Start(kModeSingle, 1);
    if (g_missionLoader->InterpretBytes(std::move(bytes))) fuzz::RunTicks(20);
    return 0;
}
