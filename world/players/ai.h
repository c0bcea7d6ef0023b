#pragma once
// A computer player's record and its four parts, with their saved form. The behaviour of
// the parts runs elsewhere; this is what is made for a mission, saved and loaded.

#include <cstddef>
#include <cstdint>
#include <memory>

class ByteReader;
class ByteWriter;

#pragma pack(push, 1)
struct AiParameters {
    uint16_t townInterval;
    uint16_t trainingInterval;
    uint16_t armyInterval;
    uint16_t siteLimit;
    uint16_t unread;  // kept as the files have it; see Ai::Save for its high byte
    uint16_t housesPer27;
    uint16_t housesPer17;
    uint16_t housesPer11;
    uint16_t constructors;
    uint16_t workerFactor;
    uint16_t recruits;
    uint32_t recruitCount;
    uint8_t townDefense;
    uint8_t troopSize[4];
    uint8_t troopColumns[4];
    uint16_t attackFactor;
    uint16_t maxSoldier;
};

struct AiJob {
    uint8_t attempts;
    uint8_t houseType;
    uint32_t state;  // a state byte and three zero bytes read as one word; 255 = no job
    uint8_t areaIndex;
    uint8_t player;
    uint8_t stepCount;
    int32_t rect[4];
    uint8_t siteX, siteY;
    uint8_t startX, startY;
    uint16_t roadsPlanned;
    uint16_t roadsAccepted;
    uint16_t house;
    uint16_t plan;
    uint8_t tail;  // completes the record's 38 bytes
};

struct AiBuilder {
    uint8_t player;
    uint8_t startX, startY;
    uint8_t cycle;
    AiJob job;
    uint16_t failed[29];
    uint32_t waitFlag;
    uint16_t houseCursor;

    void Init(uint8_t p);
};

struct AiSupply {
    uint8_t player;
};

struct AiTrainer {
    uint8_t player;
    uint8_t pending;  // 255 = none
    uint32_t ai;      // placeholder for the owner
};

struct AiArmyGroup {
    uint16_t group;
    uint8_t x, y;
    uint8_t state;
    uint16_t radius;
    uint32_t attackFlag;
    uint16_t strengthSent;
    uint16_t alarm;
    uint8_t seen;
    uint8_t unread;
};

struct AiAlarm {
    uint16_t attacker;
    uint16_t attackerCount;
    uint8_t x, y;
    uint16_t strengthSent;
    uint8_t repeats;
};

struct AiDefencePost {
    uint8_t x, y, facing, groupType;
    uint16_t radius;
    uint32_t attackFlag;
};

struct AiAttack {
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
    uint8_t player;
    uint16_t wanted[11];
    uint16_t ordered[11];
    int32_t area[4];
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
};

// The record itself as the game lays it out: parts are pointers there, held beside it here.
struct AiHeader {
    uint8_t player;
    AiParameters params;
    uint8_t buildOrder;
    uint32_t jobPasses;
    uint16_t townCountdown;
    uint16_t trainerCountdown;
    uint16_t armyCountdown;
    uint32_t build;  // 1 = the player builds houses
    uint32_t builder, supply, trainer, army;
};
#pragma pack(pop)

static_assert(sizeof(AiParameters) == 39);
static_assert(offsetof(AiParameters, constructors) == 16);
static_assert(offsetof(AiParameters, recruitCount) == 22);
static_assert(offsetof(AiParameters, townDefense) == 26);
static_assert(offsetof(AiParameters, troopSize) == 27);
static_assert(offsetof(AiParameters, troopColumns) == 31);
static_assert(offsetof(AiParameters, attackFactor) == 35);
static_assert(offsetof(AiParameters, maxSoldier) == 37);
static_assert(sizeof(AiJob) == 38);
static_assert(sizeof(AiBuilder) == 106);
static_assert(sizeof(AiSupply) == 1);
static_assert(sizeof(AiTrainer) == 6);
static_assert(sizeof(AiArmyGroup) == 17);
static_assert(sizeof(AiAlarm) == 9);
static_assert(sizeof(AiDefencePost) == 10);
static_assert(sizeof(AiAttack) == 19);
static_assert(sizeof(AiArmy) == 1396);
static_assert(offsetof(AiArmy, area) == 45);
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
static_assert(sizeof(AiHeader) == 71);

class Ai {
public:
    static constexpr size_t kSavedSize = sizeof(AiBuilder) + sizeof(AiSupply) + sizeof(AiTrainer) +
                                         sizeof(AiArmy) + 1 + sizeof(AiParameters) + 1 + 4 + 3 * 2;
    static const AiParameters kDefaultParameters;

    // The record of a computer player made by the mission script: default parameters, the
    // player builds, fresh parts.
    static std::unique_ptr<Ai> InitForMission(uint8_t player);
    // Reads one saved record; null on a short read or a player number past the table.
    static std::unique_ptr<Ai> LoadFromSave(ByteReader& in);

    void Save(ByteWriter& out) const;

    AiHeader header{};
    AiBuilder builder{};
    AiSupply supply{};
    AiTrainer trainer{};
    AiArmy army{};

    bool builds() const { return header.build != 0; }
    void SetNoBuild() { header.build = 0; }
};
static_assert(Ai::kSavedSize == 1560);
