#pragma once
// A computer player's record and its four parts, with their saved form, and the pass that
// runs its town, training and army parts on their own intervals.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "world/players/ai_army.h"
#include "world/players/ai_builder.h"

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

class Ai;

struct AiSupply {
    uint8_t player;

    // Up to n wares whose demand by the player's houses exceeds their supply, the largest
    // first; the rest of the list is 255.
    int FindShortages(uint8_t* out, int n) const;
};

struct AiTrainer {
    uint8_t player;
    uint8_t pending;  // 255 = none
    uint32_t ai;      // placeholder for the owner

    // 1 while a training is pending.
    int Tick(const Ai& owner);
    // The unit type the player's houses have waited for longest, or -1.
    int MostWantedUnit(const Ai& owner) const;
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
static_assert(sizeof(AiSupply) == 1);
static_assert(sizeof(AiTrainer) == 6);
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

    // One pass of the computer player (every tenth tick of a single-player game).
    void Tick();
    void OnAttacked(uint16_t attackerGroup, uint8_t x, uint8_t y);
    void OnGroupGone(uint16_t group);
    // A house of the player was placed or finished.
    void OnHouseBuilt(uint16_t house);
    // The first house type of the rules that the town part would start now, or -1.
    int ChooseHouse() const;

    static const uint8_t kBuildOrder[18];
    static const uint8_t kBasicSet[14];
    static const uint8_t kProducer[28];

private:
    void TownPart();
};

// The record of a computer player, or null for any other player (also without a session).
Ai* ComputerPlayerAi(uint8_t player);
static_assert(Ai::kSavedSize == 1560);
