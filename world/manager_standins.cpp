#include "world/manager_standins.h"
#include "world/map/terrain_map.h"
#include "world/map/terrain_editor.h"
#include "world/map/map_search.h"

#include "world/core/object_pool.h"
#include "world/players/player_stats.h"
#include "sys/byte_io.h"

#include <string>

#include "world/houses/house_pool.h"
#include "world/houses/plan_pool.h"
#include "world/houses/store_pool.h"
#include "world/houses/transport_job_pool.h"

namespace standin {

std::vector<std::string>* g_log = nullptr;
std::function<void(const std::string&)> g_onCall;
Records g_records;

namespace {

std::string Args(std::initializer_list<uint32_t> values)
{
    std::string s;
    for (uint32_t v : values) {
        s += s.empty() ? " " : ",";
        s += std::to_string(v);
    }
    return s;
}

void Call(const char* name, std::initializer_list<uint32_t> values = {})
{
    if (g_log) Log(name + Args(values));
}

HouseRec* House(uint16_t id) { return id < g_records.houses.size() ? &g_records.houses[id] : nullptr; }

}  // namespace

void Log(const std::string& line)
{
    if (g_log) g_log->push_back(line);
    if (g_onCall) g_onCall(line);
}

void ResetRecords() { g_records = Records(); }

void CreateProjectilePool() {}
void FreeLaterManagers() {}

namespace {

struct LaterForm {
    uint32_t capacity;
    uint32_t recordSize;
    size_t prefix;  // counters saved before the pool
};

LaterForm FormOf(LaterManager which)
{
    switch (which) {
    case LaterManager::kProjectiles: return {200, 34, 0};
    }
    return {1, 1, 0};
}

bool FirstByteUsed(const uint8_t* record) { return record[0] != 255; }
void FirstByteClear(uint8_t* record) { record[0] = 255; }

}  // namespace

void SaveLaterManager(LaterManager which, ByteWriter& out)
{
    const LaterForm form = FormOf(which);
    out.Zeros(form.prefix);
    ObjectPool pool;
    pool.Init(form.capacity, form.recordSize, FirstByteUsed, FirstByteClear);
    pool.Save(out);
}

bool SkipLaterManager(LaterManager which, ByteReader& in)
{
    const LaterForm form = FormOf(which);
    ObjectPool pool;
    pool.Init(form.capacity, form.recordSize, FirstByteUsed, FirstByteClear);
    return in.Skip(form.prefix) && pool.Load(in);
}

void ProjectilesTick() { Call("ProjectilePool::Tick"); }
void GroupsTick() { Call("GroupPool::Tick"); }
// The house pool is real; these two stay so that the logged tick shows where it runs.
void HousesTickSounds()
{
    Call("HousePool::TickSounds");
    if (g_housePool) g_housePool->TickSounds();
}
void HousesTick()
{
    Call("HousePool::Tick");
    if (g_housePool) g_housePool->Tick();
}
void UnitsTickJobs() { Call("UnitPool::TickJobs"); }
uint8_t CheckMissionEnd()
{
    Call("GameSession::CheckMissionEnd");
    return g_records.missionEnd;
}

void AiTick(uint8_t player) { Call("Ai::Tick", {player}); }
void AiArmyTick(uint8_t player) { Call("AiArmy::Tick", {player}); }
void AiOnAttacked(uint8_t player, uint16_t group, uint8_t x, uint8_t y)
{
    Call("Ai::OnAttacked", {player, group, x, y});
}
void AiOnGroupGone(uint8_t player, uint16_t group) { Call("Ai::OnGroupGone", {player, group}); }
void AiBuilderOnHouseEvent(uint8_t player, uint8_t kind, uint8_t x, uint8_t y, bool made,
                           uint16_t plan)
{
    Call("AiBuilder::OnHouseEvent", {player, kind, x, y, made ? 1u : 0u, plan});
}
void AiArmyOnOrderRaised(uint8_t player, uint8_t ware, uint8_t amount)
{
    Call("AiArmy::OnOrderRaised", {player, ware, amount});
}

PlayerCounts CountsOf(uint8_t player)
{
    PlayerCounts c;
    const PlayerStatsRecord* r = g_playerStats ? g_playerStats->Get(player) : nullptr;
    if (!r) return c;
    c.houses = r->housesTotal;
    c.sites = r->sitesTotal;
    c.units = r->unitsTotal;
    c.soldiers = g_playerStats->SoldierCount(player);
    return c;  // wares come with the storehouses
}

bool NetStart() { return true; }
void NetStop() {}
bool NetIsHost() { return g_records.netHost; }
void LockstepStep() { Call("Lockstep::Step"); }
bool TakeChatText(std::string&) { return false; }

bool BarracksCanEquip(uint16_t house, uint8_t) { return House(house) && House(house)->canEquip; }
bool BarracksEquip(uint16_t house, uint8_t soldierType)
{
    Call("Barracks::Equip", {house, soldierType});
    return true;
}
void TrainFirstEligible(uint8_t player, uint8_t unitType)
{
    Call("HousePool::TrainFirstEligible", {player, unitType});
}
bool SchoolIsTraining(uint16_t house) { return House(house) && House(house)->training; }
void SchoolCancelTraining(uint16_t house) { Call("School::CancelTraining", {house}); }
void SchoolEnqueue(uint16_t house, uint8_t unitType) { Call("School::Enqueue", {house, unitType}); }
void SchoolRemoveEntry(uint16_t house, uint8_t place) { Call("School::RemoveEntry", {house, place}); }
bool HouseCanBuy(uint16_t house, uint8_t) { return House(house) && House(house)->canBuy; }
void HouseBuyUnit(uint16_t house, uint8_t unitType) { Call("House::BuyUnit", {house, unitType}); }

void GroupOrder(const char* order, uint16_t group) { Call(order, {group}); }
void GroupJoinWith(uint16_t group, uint16_t other) { Call("Group::JoinWith", {group, other}); }
void GroupWalk(uint16_t group, uint8_t x, uint8_t y, uint8_t facing)
{
    Call("Group::Walk", {group, x, y, facing});
}
void GroupAttackPosition(uint16_t group, uint8_t x, uint8_t y)
{
    Call("Group::AttackPosition", {group, x, y});
}

void PlayerStatsUnitAdded(uint8_t owner, uint8_t type)
{
    Call("PlayerStats::UnitAdded", {owner, type});
    if (g_playerStats) g_playerStats->UnitAdded(owner, type);
}
void PlayerStatsUnitRemoved(uint8_t owner, uint8_t type)
{
    Call("PlayerStats::UnitRemoved", {owner, type});
    if (g_playerStats) g_playerStats->UnitRemoved(owner, type);
}
void RevealAroundUnit(uint16_t unit)
{
    Call("TerrainEditor::RevealAroundUnit", {unit});
    if (g_terrainEditor) g_terrainEditor->RevealAroundUnit(unit);
}
void HouseWorkerLost(uint16_t house) { Call("House::WorkerLost", {house}); }
bool SpiralFreeTile(uint8_t owner, uint8_t x, uint8_t y, uint8_t& outX, uint8_t& outY)
{
    if (g_records.spiralFree || !g_terrainMap || !g_terrainMap->Tiles()) {
        outX = g_records.spiralX;
        outY = g_records.spiralY;
        return g_records.spiralFree;
    }
    uint8_t spots[2 * MapSearch::kMaxSpiralResults] = {};
    if (MapSearch::Spiral(MapSearch::kFreeTile, x, y, owner, spots) == 0) return false;
    outX = spots[0];
    outY = spots[1];
    return true;
}
namespace {
bool Listed(const std::vector<uint16_t>& list, uint16_t id)
{
    for (uint16_t v : list) {
        if (v == id) return true;
    }
    return false;
}
}  // namespace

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
void UnitsReleaseBuilders(uint16_t house) { Call("UnitPool::ReleaseBuilders", {house}); }
void UnitsAbortDeliveriesTo(uint16_t house) { Call("UnitPool::AbortDeliveriesTo", {house}); }
void UnitsAbortWalkToHouse(uint16_t house) { Call("UnitPool::AbortWalkToHouse", {house}); }
void GroupsCancelAttackHouse(uint16_t house) { Call("Group::CancelAttackHouse", {house}); }
void AiOnHouseBuilt(uint8_t player, uint16_t house) { Call("Ai::OnHouseBuilt", {player, house}); }
void AiArmyDropHouseOrders(uint8_t player, uint16_t house) { Call("AiArmy::DropHouseOrders", {player, house}); }
void AiBuilderRestartSite(uint8_t player, uint16_t house) { Call("AiBuilder::RestartSite", {player, house}); }
bool HouseNeedsBuilder(uint16_t house) { return Listed(g_records.needBuilder, house); }
bool HouseCanProduce(uint16_t house) { return Listed(g_records.canProduce, house); }
void HouseProduce(uint16_t house) { Call("House::Produce", {house}); }
void HouseProductionTick(uint16_t house) { Call("House::ProductionTick", {house}); }
bool HouseSendHungryOut(uint16_t house)
{
    Call("House::SendHungryOut", {house});
    return Listed(g_records.hungryLeave, house);
}
void InnSendAwayHungry(uint16_t house) { Call("Inn::SendAwayHungry", {house}); }
void OpenDemolishPage(uint16_t house) { Call("ControlPanel::OpenDemolishPage", {house}); }

}  // namespace standin
