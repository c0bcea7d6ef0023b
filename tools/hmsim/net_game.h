#pragma once
// hmsim's network mode: one machine of a local-network game on a scaled clock. The host waits
// for its players, fills the slot table in join order and starts them all with lobby message 5;
// each machine then runs the same game in lockstep and prints its world hash at a turn tick.

#include "tools/hmsim/command_file.h"
#include "tools/hmsim/headless_host.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct NetOptions {
    bool enabled = false;
    bool given = false;  // some network option was given
    bool host = false;
    std::string address;
    uint16_t port = 0;
    uint32_t players = 2;
    uint32_t lobbyMission = 0;
    uint32_t wares = 1;
    uint32_t startPositions = 0;
    uint32_t speed = 10;
    uint32_t leaveAt = 0;
    uint32_t vanishAt = 0;
    uint32_t stallLimit = 3;
    bool stats = false;
    std::string faults;
};

// Takes one network argument at argv[i] (advancing i over its values); false when argv[i] is
// not one, with `error` set when it is one but malformed.
bool ParseNetArgument(int argc, char** argv, int& i, NetOptions& o, std::string& error);

struct NetRun {
    uint32_t ticks = 0;
    const std::vector<ScriptedCommand>* script = nullptr;
    std::function<void()> printStats;  // --stats
    bool saveAt = false;
    uint32_t saveTick = 0;
    std::string saveFile;
};

// Runs the whole network game; returns the process's exit code (0, 2 failure, 3 stall limit,
// 4 out of step).
int RunNetworkGame(const NetOptions& o, const NetRun& run, HeadlessHost& host);
