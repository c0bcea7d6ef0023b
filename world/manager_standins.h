#pragma once
// Stand-ins for the managers that the tick, the world and the commands call but that do not
// exist yet. Each later manager replaces its own entries here (and its call sites) with the
// real operation. Until then they do nothing, answer "nothing there", and, when a log is set,
// append one line naming the call, which is how tests see the tick order and the commands.

#include <cstdint>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace standin {

extern std::vector<std::string>* g_log;
// Called with every logged line, so a test can act at a given point of the tick.
extern std::function<void(const std::string&)> g_onCall;
void Log(const std::string& line);

// Tick work of later managers.
void HousesTickSounds();
void HousesTick();

// What houses, plans, stores and transport jobs ask of player statistics, units, groups,
// house work and the interface.
void PlayerStatsHouseBuilt(uint8_t owner, uint8_t type);
void PlayerStatsHouseRemoved(uint8_t owner, uint8_t type);
void PlayerStatsSiteStarted(uint8_t owner, uint8_t type);
void PlayerStatsSiteRemoved(uint8_t owner, uint8_t type);

}  // namespace standin
