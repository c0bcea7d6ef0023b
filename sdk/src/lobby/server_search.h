#pragma once
// What the lobby client keeps between the results of a server search: the
// fastest server so far and how many probes have reported. It lasts across
// searches and is touched only on the network poll thread.

#include <cstdint>
#include <string>
#include <vector>

struct CServerSearch {
    static constexpr uint32_t kNoTimeYet = 30000;
    static constexpr size_t kMaxListChars = 255;

    uint32_t bestAddress = 0;
    uint32_t lowestMs = kNoTimeYet;
    uint32_t resultCount = 0;

    // A probe's time; the first of equal times stays best, and failures
    // (all ones) never win.
    void Record(uint32_t address, uint32_t ms);
    void Reset();
};

// The non-empty hosts of a ';'-separated list, of which only the first
// 255 characters count.
std::vector<std::string> SplitServerList(const std::string& list);
