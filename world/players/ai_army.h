/*
 * Fixes the packed layout of one army's state and declares the operations on it. Everything sits
 * in flat arrays inside the record, without pointers, and Tick is handed the owner's parameters on
 * each call. Group and alarm records are free at 0xFFFF, not at zero, so filling the struct with
 * zeros does not empty it. The assertions at the end hold sizes and offsets in place.
 */
#pragma once
// The army of a computer player: weapons ordered and soldiers equipped, groups fed, merged,
// widened, posted and sent against attackers, and the mission's attacks launched.

#include <cstddef>
#include <cstdint>
#include <vector>

struct AiParameters;

namespace AiArmyState {
constexpr uint8_t kIdle = 0;
constexpr uint8_t kPosted = 1;
constexpr uint8_t kAttacking = 2;
constexpr uint8_t kAnswering = 3;
}  // namespace AiArmyState

#pragma pack(push, 1)
// With one-byte packing attackFlag starts at byte 7, so code for platforms that need alignment
// must not reach it through a plain uint32_t pointer.
struct AiArmyGroup {
    uint16_t group;  // 0xFFFF free
    uint8_t x, y;
    uint8_t state;
    uint16_t radius;
    uint32_t attackFlag;
    uint16_t strengthSent;
    uint16_t alarm;
    uint8_t seen;
    uint8_t unread;

    bool InUse() const { return group != 0xFFFF; }
};

struct AiAlarm {
    uint16_t attacker;  // 0xFFFF free
    uint16_t attackerCount;
    uint8_t x, y;
    uint16_t strengthSent;
    uint8_t repeats;

    bool InUse() const { return attacker != 0xFFFF; }
    // Stops at the top of the 16-bit field: 65000 plus 1000 stores 65535, where a plain addition
    // would wrap to 464.
    void AddStrength(uint32_t n) { strengthSent = uint16_t(strengthSent + n > 0xFFFF ? 0xFFFF : strengthSent + n); }
    // Stops at zero: taking 80 from 50 leaves 0, where a plain subtraction would wrap to 65506.
    void TakeStrength(uint32_t n) { strengthSent = uint16_t(strengthSent < n ? 0 : strengthSent - n); }
};

struct AiDefencePost {
    uint8_t x, y, facing, groupType;
    uint16_t radius;
    uint32_t attackFlag;
};

struct AiAttack {
    // A zeroed slot reads as an attack of type 0, so emptying one means writing 255 here.
    uint8_t type;  // 255 empty
    uint32_t counter;
    uint8_t x, y;
    uint8_t troops[4];
    uint32_t total;
    uint8_t target;
    uint16_t range;
    uint8_t takeAll;
};

struct AiArmy {
    // The array lengths below are written out as numbers, so a change to one of these limits needs
    // the same change there.
    static constexpr int kRecords = 30;
    static constexpr int kAlarms = 10;
    static constexpr int kPosts = 20;
    static constexpr int kWeapons = 11;
    static constexpr uint8_t kFirstWeapon = 16;

    uint8_t player;
    uint16_t wanted[11];
    uint16_t ordered[11];
    // With both edges inside the area, left 10 and right 12 cover three columns, so loops over it
    // run up to and including right and bottom.
    int32_t area[4];  // left, top, right, bottom: inclusive tile edges
    uint16_t phase;
    uint16_t recruitsCounted;
    uint32_t ai;  // placeholder for the owner
    AiArmyGroup groups[30];
    AiAlarm alarms[10];
    AiDefencePost posts[20];
    uint32_t scriptPosts;
    uint8_t postCount;
    AiAttack attacks[10];
    uint8_t mainPos[15][2];
    uint8_t subPos[15][10][2];
    uint16_t equipCursor;

    void Init(uint8_t p);
    void Reset();
    // One army step; the parameters are the owning computer player's.
    void Tick(const AiParameters& params);

    // Hooks of the script, the commands, the houses and the session.
    void SetArea(uint8_t x, uint8_t y);
    void AddDefencePost(uint8_t x, uint8_t y, uint8_t facing, uint8_t groupType, uint16_t radius, uint32_t attackFlag);
    void ExtendArea(uint8_t x, uint8_t y);
    void OnWorkshopLost(uint16_t house);
    void OnOrderRaised(uint8_t ware, uint32_t n);
    void RaiseAlarm(uint16_t attacker, uint8_t x, uint8_t y);
    void ClearAlarmsOfGroup(uint16_t attacker);

    // The phases' operations.
    void SyncGroups();
    void ManageGroups(const AiParameters& params);
    void PostDefenders(const AiParameters& params);
    // Being const, it leaves posts and postCount alone; the caller has to store the result.
    std::vector<AiDefencePost> ComputeDefencePosts(uint32_t n) const;
    void LaunchAttacks();
    void EquipSoldiers(const AiParameters& params);
    void FeedGroups();
    void MergeGroups(const AiParameters& params);
    void OrderWeaponsRound();
    int OrderWeapons(uint8_t ware, uint32_t amount);
    void WidenGroups(const AiParameters& params);
    void AddInitialWants();
    // The target player of an attack, or -1.
    int ChooseEnemy() const;
    bool FindTargetPosition(const AiAttack& slot, uint8_t enemy, uint8_t& x, uint8_t& y) const;

private:
    AiArmyGroup* RecordOf(uint16_t group);
    void GiveBack(AiArmyGroup& r);
    void ClearStaleAlarms();
    void AnswerAlarm(int alarm, const AiParameters& params);
};
#pragma pack(pop)

static_assert(sizeof(AiArmyGroup) == 17);
static_assert(sizeof(AiAlarm) == 9);
static_assert(sizeof(AiDefencePost) == 10);
static_assert(sizeof(AiAttack) == 19);
static_assert(sizeof(AiArmy) == 1396);
// Any change of size moves what follows: a twelfth entry in wanted alone would push area from byte
// 45 to 47, and the build would stop here.
static_assert(offsetof(AiArmy, area) == 45);
static_assert(offsetof(AiArmy, phase) == 61);
static_assert(offsetof(AiArmy, ai) == 65);
static_assert(offsetof(AiArmy, groups) == 69);
static_assert(offsetof(AiArmy, alarms) == 579);
static_assert(offsetof(AiArmy, posts) == 669);
static_assert(offsetof(AiArmy, scriptPosts) == 869);
static_assert(offsetof(AiArmy, postCount) == 873);
static_assert(offsetof(AiArmy, attacks) == 874);
static_assert(offsetof(AiArmy, mainPos) == 1064);
static_assert(offsetof(AiArmy, subPos) == 1094);
static_assert(offsetof(AiArmy, equipCursor) == 1394);
