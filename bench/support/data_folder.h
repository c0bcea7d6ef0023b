#pragma once
// Where the benchmarks find the generated data: HEARTHMOOR_DATA, else the build's testdata.

#include <cstdlib>
#include <string>

inline std::string DataFolder()
{
    const char* env = std::getenv("HEARTHMOOR_DATA");
    return env && *env ? env : std::string(HM_BINARY_DIR) + "/testdata";
}
