#pragma once
// Per-player counts of houses, sites and units, and which house and unit types each player
// may build or train. The house and unit code keeps the counts balanced; the flags grow as
// houses are finished, following two fixed prerequisite tables.

#include "world/session/player_block.h"

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteReader;
class ByteWriter;

#pragma pack(push, 1)
struct PlayerStatsRecord {
    uint16_t houses[kHouseTypeCount];
    uint16_t sites[kHouseTypeCount];
    uint16_t housesTotal;
    uint16_t sitesTotal;
    uint16_t units[kUnitTypeCount];
    uint16_t unitsTotal;
    uint8_t houseReleased[kHouseTypeCount];
    uint8_t unitReleased[kUnitTypeCount];
    uint8_t houseBlocked[kHouseTypeCount];
};
#pragma pack(pop)
static_assert(sizeof(PlayerStatsRecord) == 303);
static_assert(offsetof(PlayerStatsRecord, sites) == 58);
static_assert(offsetof(PlayerStatsRecord, housesTotal) == 116);
static_assert(offsetof(PlayerStatsRecord, sitesTotal) == 118);
static_assert(offsetof(PlayerStatsRecord, units) == 120);
static_assert(offsetof(PlayerStatsRecord, unitsTotal) == 202);
static_assert(offsetof(PlayerStatsRecord, houseReleased) == 204);
static_assert(offsetof(PlayerStatsRecord, unitReleased) == 233);
static_assert(offsetof(PlayerStatsRecord, houseBlocked) == 274);

class PlayerStats {
public:
    static constexpr uint8_t kNoPrerequisite = 255;
    // The house type whose completion releases each house type.
    static const uint8_t kHousePrerequisite[kHouseTypeCount];
    // Up to three house types per unit type, any of which releases it.
    static const uint8_t kUnitPrerequisite[kUnitTypeCount][3];

    explicit PlayerStats(uint8_t count = kMaxPlayers);

    void Clear();
    void Free();

    // Every operation below ignores a player at or past the count.
    void HouseBuilt(uint8_t player, uint8_t houseType);
    void HouseRemoved(uint8_t player, uint8_t houseType);
    void SiteStarted(uint8_t player, uint8_t houseType);
    void SiteRemoved(uint8_t player, uint8_t houseType);
    void UnitAdded(uint8_t player, uint8_t unitType);
    void UnitRemoved(uint8_t player, uint8_t unitType);
    void UnlockHouses(uint8_t player, uint8_t houseType);
    void UnlockUnits(uint8_t player);
    // Soldier types 14..28, summed in 16 bits as the game counts them.
    uint16_t SoldierCount(uint8_t player) const;

    // Script operations on the flags.
    void ReleaseHouse(uint8_t player, uint8_t houseType);
    void BlockHouse(uint8_t player, uint8_t houseType);
    void ReleaseAll(uint8_t player);

    // Null for a player at or past the count.
    PlayerStatsRecord* Get(uint8_t player);
    const PlayerStatsRecord* Get(uint8_t player) const;
    uint8_t count() const { return count_; }

    void Save(ByteWriter& out) const;
    // Only the saved form of 8 players is taken; anything else, or a short read, returns
    // false and keeps the table as it was.
    bool Load(ByteReader& in);

private:
    uint8_t count_ = 0;
    std::unique_ptr<PlayerStatsRecord[]> records_;
};

extern PlayerStats* g_playerStats;
