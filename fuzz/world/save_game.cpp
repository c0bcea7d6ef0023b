// A save game loaded as the load page loads it; an accepted one is ticked, saved again and
// loaded again, and must give the same world.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fuzz_session.h"
#include "world/session/game_session.h"
#include "world/world.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    if (!g_session->LoadBytes(bytes)) return 0;
    fuzz::RunTicks(20);
    const uint64_t before = World::Hash();
    const std::vector<uint8_t> again = g_session->SaveBytes();
    if (!g_session->LoadBytes(again) || World::Hash() != before) {
        std::fprintf(stderr, "a saved game did not load back to the same world\n");
        std::abort();
    }
    return 0;
}
