#pragma once
// The keywords of the mission script language, by id. The table keeps the game's order, in
// which ids 1 and 2 stand swapped; words not in it have the id of "end".

#include <cstdint>

namespace mission {

enum Keyword : uint16_t {
    kSetHumanPlayer = 0,
    kSetMaxPlayer = 1,
    kSetCurrPlayer = 2,
    kSetAiPlayer = 3,
    kSetMapColor = 4,
    kSetNewRemap = 5,
    kSetTactic = 6,
    kSetStock = 7,
    kSetHouse = 8,
    kSetHouseDamage = 9,
    kSetField = 10,
    kSetWinefield = 11,
    kSetStreet = 12,
    kSetUnit = 13,
    kSetUnitByStock = 14,
    kSetGroup = 15,
    kSetGroupFood = 16,
    kSendGroup = 17,
    kAttackPosition = 18,
    kReleaseAllHouses = 19,
    kReleaseHouse = 20,
    kBlockHouse = 21,
    kSetMap = 22,
    kClearUp = 23,
    kCenterScreen = 24,
    kAddWare = 25,
    kAddWareToSecond = 26,
    kAddWareToAll = 27,
    kAddWeapon = 28,
    kSetAiStartPosition = 29,
    kSetAiDefense = 30,
    kSetAiNoBuild = 31,
    kSetAiCharacter = 32,
    kTownDefense = 33,
    kRecruts = 34,
    kConstructors = 35,
    kWorkerFactor = 36,
    kAttackFactor = 37,
    kTroupParam = 38,
    kRecrutCount = 39,
    kMaxSoldier = 40,
    kSetAiAttack = 41,
    kTarget = 42,
    kType = 43,
    kTotalAmount = 44,
    kTroupAmount = 45,
    kRemove = 46,
    kMisc = 47,
    kRange = 48,
    kCounter = 49,
    kPosition = 50,
    kTakeAll = 51,
    kCopyAiAttack = 52,
    kAddAttackMainPos = 53,
    kAddAttackSubPos = 54,
    kEnablePlayer = 55,
    kAddGoal = 56,
    kAddLostGoal = 57,
    kSetMultiplayer = 58,
    kDistributeMultiplayerPositions = 59,
    kSetAlliance = 60,
    kMediumWares = 61,
    kManyWares = 62,
    kValidPlayer = 63,
    kIf = 64,
    kEndif = 65,
    kEnd = 66,
};

struct KeywordEntry {
    uint16_t id;
    const char* name;
};

// In table order, closed by the "end" record.
extern const KeywordEntry kKeywords[kEnd + 1];

// Case-sensitive match of the whole word; kEnd for anything not in the table.
uint16_t LookupKeyword(const char* word);
// The name of an id, "end" past the table.
const char* KeywordName(uint16_t id);

}  // namespace mission
