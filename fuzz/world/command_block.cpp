// A lockstep command block (u16 count, then commands) as a network peer sends it, loaded into
// the main list of a running mission and executed by the world's ticks.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "fuzz/support/fuzz_session.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"

namespace {

// The mission as it stood after its start; every input begins from it.
std::vector<uint8_t> g_start;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    g_start = fuzz::StartedMissionBytes();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!g_session->LoadBytes(g_start)) std::abort();
    g_commandQueue->LoadPacket(data, size);
    fuzz::RunTicks(10);
    return 0;
}
