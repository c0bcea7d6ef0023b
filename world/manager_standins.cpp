/*
 * Forwards house ticks and building statistics to the real managers and logs a line before each.
 * While g_log is set, Call builds the line and Log appends it, then runs g_onCall; without g_log,
 * Call does neither. A missing manager skips only the forwarding, not the logging.
 */
#include "world/manager_standins.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_editor.h"

#include "world/players/player_stats.h"

#include <string>

#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/houses/transport_job_pool.h"

namespace standin {

std::vector<std::string>* g_log = nullptr;
std::function<void(const std::string&)> g_onCall;

namespace {

std::string Args(std::initializer_list<uint32_t> values)
{
    std::string s;
    for (uint32_t v : values) {
        // The first value gets a space and later ones a comma, so 2 and 7 turn a name into "name
        // 2,7".
        s += s.empty() ? " " : ",";
        s += std::to_string(v);
    }
    return s;
}

void Call(const char* name, std::initializer_list<uint32_t> values = {})
{
    if (g_log) Log(name + Args(values));
}

}  // namespace

void Log(const std::string& line)
{
    // The line is stored before the callback runs, so the callback finds it already in the log.
    if (g_log) g_log->push_back(line);
    if (g_onCall) g_onCall(line);
}

// The house pool is real; these two stay so that the logged tick shows where it runs.
void HousesTickSounds()
{
    Call("HousePool::TickSounds");
    if (g_housePool) g_housePool->TickSounds();
}
void HousesTick()
{
    // Logging first lets a g_onCall handler act before the houses tick.
    Call("HousePool::Tick");
    if (g_housePool) g_housePool->Tick();
}

void PlayerStatsHouseBuilt(uint8_t owner, uint8_t type)
{
    Call("PlayerStats::HouseBuilt", {owner, type});
    if (g_playerStats) g_playerStats->HouseBuilt(owner, type);
}
void PlayerStatsHouseRemoved(uint8_t owner, uint8_t type)
{
    Call("PlayerStats::HouseRemoved", {owner, type});
    if (g_playerStats) g_playerStats->HouseRemoved(owner, type);
}
void PlayerStatsSiteStarted(uint8_t owner, uint8_t type)
{
    Call("PlayerStats::SiteStarted", {owner, type});
    if (g_playerStats) g_playerStats->SiteStarted(owner, type);
}
void PlayerStatsSiteRemoved(uint8_t owner, uint8_t type)
{
    Call("PlayerStats::SiteRemoved", {owner, type});
    if (g_playerStats) g_playerStats->SiteRemoved(owner, type);
}

}  // namespace standin
