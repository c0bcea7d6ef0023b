// unit.dat read over the table a started mission loaded, then the mission ticked on it.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/support/fuzz_session.h"
#include "world/units/unit_types.h"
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
    if (!fuzz::StartMission(1)) return 0;
    UnitTypes::ReadBytes(data, size);
    fuzz::RunTicks(30);
    return 0;
}
