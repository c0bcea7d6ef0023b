#include "world/players/player_stats.h"

#include "sys/byte_io.h"

#include <cstring>

PlayerStats* g_playerStats = nullptr;

namespace {

constexpr uint8_t N = PlayerStats::kNoPrerequisite;
constexpr uint8_t kFirstSoldier = 14;
constexpr uint8_t kLastCountedSoldier = 28;

}  // namespace

const uint8_t PlayerStats::kHousePrerequisite[kHouseTypeCount] = {
    9, N, N, N, N, N, 27, 22, 0, 14, N, 11, N, 11, 27,
    N, 8, N, 15, 0, 25, 0, 8, 1, 16, 16, N, 13, 0,
};

const uint8_t PlayerStats::kUnitPrerequisite[kUnitTypeCount][3] = {
    {11, N, N},  {9, N, N},   {3, 4, 5},  {16, 12, N}, {8, 28, N},  {0, 19, 20}, {7, 22, N},
    {24, 25, N}, {N, N, N},   {11, N, N}, {14, N, N},  {2, 10, N},  {1, 15, N},  {21, 17, N},
    {19, N, N},  {19, 20, N}, {2, 10, N}, {19, 20, N}, {2, 10, N},  {19, 20, N}, {2, 10, N},
    {19, 20, 12}, {2, 10, 12}, {2, 10, 12}, {N, N, N}, {N, N, N},  {N, N, N},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
    {0, 0, 0},   {0, 0, 0},   {0, 0, 0},  {0, 0, 0},   {0, 0, 0},   {0, 0, 0},
};

PlayerStats::PlayerStats(uint8_t count) : count_(count), records_(new PlayerStatsRecord[count])
{
    Clear();
}

void PlayerStats::Clear()
{
    if (records_) std::memset(records_.get(), 0, sizeof(PlayerStatsRecord) * count_);
}

void PlayerStats::Free()
{
    records_.reset();
    count_ = 0;
}

PlayerStatsRecord* PlayerStats::Get(uint8_t player)
{
    return player < count_ ? &records_[player] : nullptr;
}

const PlayerStatsRecord* PlayerStats::Get(uint8_t player) const
{
    return player < count_ ? &records_[player] : nullptr;
}

void PlayerStats::HouseBuilt(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r || houseType >= kHouseTypeCount) return;
    ++r->houses[houseType];
    ++r->housesTotal;
    UnlockHouses(player, houseType);
    UnlockUnits(player);
}

void PlayerStats::HouseRemoved(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r || houseType >= kHouseTypeCount) return;
    --r->houses[houseType];
    --r->housesTotal;
}

void PlayerStats::SiteStarted(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r || houseType >= kHouseTypeCount) return;
    ++r->sitesTotal;
    ++r->sites[houseType];
}

void PlayerStats::SiteRemoved(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r || houseType >= kHouseTypeCount) return;
    --r->sitesTotal;
    --r->sites[houseType];
}

void PlayerStats::UnitAdded(uint8_t player, uint8_t unitType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r || unitType >= kUnitTypeCount) return;
    ++r->units[unitType];
    ++r->unitsTotal;
}

void PlayerStats::UnitRemoved(uint8_t player, uint8_t unitType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r || unitType >= kUnitTypeCount) return;
    --r->units[unitType];
    --r->unitsTotal;
}

void PlayerStats::UnlockHouses(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (!r) return;
    for (int h = 0; h < kHouseTypeCount; ++h) {
        if (!r->houseBlocked[h] && kHousePrerequisite[h] == houseType) r->houseReleased[h] = 1;
    }
}

void PlayerStats::UnlockUnits(uint8_t player)
{
    PlayerStatsRecord* r = Get(player);
    if (!r) return;
    for (int u = 0; u < kUnitTypeCount; ++u) {
        if (r->unitReleased[u]) continue;
        for (uint8_t house : kUnitPrerequisite[u]) {
            if (house != kNoPrerequisite && r->houses[house] > 0) {
                r->unitReleased[u] = 1;
                break;
            }
        }
    }
}

uint16_t PlayerStats::SoldierCount(uint8_t player) const
{
    const PlayerStatsRecord* r = Get(player);
    if (!r) return 0;
    uint16_t sum = 0;
    for (int u = kFirstSoldier; u <= kLastCountedSoldier; ++u) sum = uint16_t(sum + r->units[u]);
    return sum;
}

void PlayerStats::ReleaseHouse(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (r && houseType < kHouseTypeCount) r->houseReleased[houseType] = 1;
}

void PlayerStats::BlockHouse(uint8_t player, uint8_t houseType)
{
    PlayerStatsRecord* r = Get(player);
    if (r && houseType < kHouseTypeCount) r->houseBlocked[houseType] = 1;
}

void PlayerStats::ReleaseAll(uint8_t player)
{
    PlayerStatsRecord* r = Get(player);
    if (!r) return;
    std::memset(r->houseReleased, 1, sizeof r->houseReleased);
    std::memset(r->unitReleased, 1, sizeof r->unitReleased);
}

void PlayerStats::Save(ByteWriter& out) const
{
    out.U8(count_);
    for (uint8_t p = 0; p < count_; ++p) out.Record(records_[p]);
}

bool PlayerStats::Load(ByteReader& in)
{
    const uint8_t count = in.U8();
    if (!in.ok() || count != kMaxPlayers) return false;
    std::unique_ptr<PlayerStatsRecord[]> records(new PlayerStatsRecord[count]);
    for (uint8_t p = 0; p < count; ++p) {
        if (!in.Record(records[p])) return false;
    }
    records_ = std::move(records);
    count_ = count;
    return true;
}
