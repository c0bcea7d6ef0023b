// mapelem.dat read over the table the session start loaded; the mission then builds and ticks on it.
#include <cstddef>
#include <cstdint>

#include "fuzz/support/fuzz_session.h"
#include "world/map/map_element_table.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::EnterDataSet();
    fuzz::StartQuietSession();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::RunMissionOnTable(fuzz::TableRead::kBeforeScript, [&] { MapElementTable::ReadBytes(data, size); });
    return 0;
}
