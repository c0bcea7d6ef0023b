// houses.dat read over the table a started mission loaded, then the mission ticked on it.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_session.h"
#include "world/houses/house_types.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunMissionOnTable(fuzz::TableRead::kAfterMission, [&] { HouseTypes::ReadBytes(data, size); });
    return 0;
}
