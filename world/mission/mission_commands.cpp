// What each mission keyword does. Keywords that set session, statistics or computer player
// fields, the map itself and single units act here; those that build houses, roads, fields,
// groups, wares, reveal circles or move the view are passed to the stand-ins until their
// managers take them.

#include "world/mission/mission_loader.h"

#include "world/session/game_session.h"
#include "world/manager_standins.h"
#include "world/mission/mission_keywords.h"
#include "world/players/player_stats.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"

#include <string>

using namespace mission;

namespace {

constexpr int kMaxDefencePosts = 20;
constexpr uint16_t kMinPostRadius = 12;
constexpr size_t kAttackSlots = 10;
constexpr size_t kMainPositions = 15;
constexpr size_t kSubPositions = 10;
constexpr uint8_t kGoalTypes = 9;
constexpr uint8_t kTacticOn = 1;
constexpr int32_t kFirstScriptAnimal = 24;
constexpr int32_t kAnimalShift = 6;
constexpr int32_t kLastPlacedOnFree = 28;

// Reads n arguments and hands the keyword to the stand-ins with the current player.
void Pass(MissionLoader& m, const char* name, int n)
{
    std::string line = name;
    line += " [" + std::to_string(m.currentPlayer) + "]";
    for (int i = 0; i < n; ++i) line += (i ? "," : " ") + std::to_string(m.Arg());
    if (m.CurrentIsPlayer()) standin::Log(line);
}

PlayerBlock* Current(MissionLoader& m)
{
    return m.CurrentIsPlayer() ? &g_session->player(uint8_t(m.currentPlayer)) : nullptr;
}

void SetCurrentPlayer(MissionLoader& m, int32_t v)
{
    if (!m.multiplayer) {
        m.currentPlayer = uint16_t(v);
        return;
    }
    m.currentPlayer = MissionLoader::kNoPlayer;
    for (uint16_t i = 0; i < 6; ++i) {
        if (m.positions[i] == uint8_t(v)) {
            m.currentPlayer = i;
            return;
        }
    }
}

void SetAiPlayer(MissionLoader& m)
{
    PlayerBlock* b = Current(m);
    if (!b) return;
    const uint8_t p = uint8_t(m.currentPlayer);
    b->present = 1;
    b->computer = 1;
    if (!g_session->ai[p]) g_session->ai[p] = Ai::InitForMission(p);
    if (g_terrainMap && g_terrainMap->Tiles()) g_terrainMap->RevealAll(p);
}

void SetAiCharacter(MissionLoader& m)
{
    char word[TextScanner::kWordMax];
    if (!m.Word(word, sizeof word)) return;
    Ai* ai = m.CurrentAi();
    AiParameters scratch{};
    AiParameters& p = ai ? ai->header.params : scratch;
    switch (MissionLoader::LookupKeyword(word)) {
    case kTownDefense: p.townDefense = uint8_t(m.Arg()); break;
    case kRecruts: p.recruits = uint16_t(m.Arg()); break;
    case kConstructors: p.constructors = uint16_t(m.Arg()); break;
    case kWorkerFactor: p.workerFactor = uint16_t(m.Arg()); break;
    case kAttackFactor: p.attackFactor = uint8_t(m.Arg()); break;
    case kRecrutCount: p.recruitCount = uint32_t(m.Arg()); break;
    case kMaxSoldier: p.maxSoldier = uint16_t(m.Arg()); break;
    case kTroupParam: {
        const int32_t type = m.Arg();
        const int32_t size = m.Arg();
        const int32_t columns = m.Arg();
        if (type >= 0 && type < 4) {
            p.troopSize[type] = uint8_t(size);
            p.troopColumns[type] = uint8_t(columns);
        }
        break;
    }
    default: break;
    }
}

void SetAiAttack(MissionLoader& m)
{
    char word[TextScanner::kWordMax];
    if (!m.Word(word, sizeof word)) return;
    AiAttack& a = m.attack;
    switch (MissionLoader::LookupKeyword(word)) {
    case kTarget: a.target = uint8_t(m.Arg()); break;
    case kType: a.type = uint8_t(m.Arg()); break;
    case kTotalAmount: a.total = uint32_t(m.Arg()); break;
    case kRange: a.range = uint16_t(m.Arg()); break;
    case kCounter: a.counter = uint32_t(m.Arg()); break;
    case kTakeAll: a.takeAll = 1; break;
    case kTroupAmount: {
        const int32_t type = m.Arg();
        const int32_t count = m.Arg();
        if (type >= 0 && type < 4) a.troops[type] = uint8_t(count);
        break;
    }
    case kPosition:
        if (a.target == 3) {
            a.x = uint8_t(m.Arg());
            a.y = uint8_t(m.Arg());
        }
        break;
    default: break;  // REMOVE and MISC do nothing
    }
}

void SetAiStartPosition(MissionLoader& m)
{
    const int32_t x = m.Arg(), y = m.Arg();
    Ai* ai = m.CurrentAi();
    PlayerBlock* b = Current(m);
    if (!ai || !b || !b->computer) return;
    b->startX = uint8_t(x);
    b->startY = uint8_t(y);
    ai->builder.startX = uint8_t(x);
    ai->builder.startY = uint8_t(y);
    ai->builder.job.startX = uint8_t(x);
    ai->builder.job.startY = uint8_t(y);
    const int32_t area[4] = {int32_t(uint8_t(x)) - 1, int32_t(uint8_t(y)) - 1, int32_t(uint8_t(x)) + 1,
                             int32_t(uint8_t(y)) + 1};
    for (int i = 0; i < 4; ++i) ai->army.area[i] = area[i];
}

void SetAiDefense(MissionLoader& m)
{
    int32_t v[6];
    for (int32_t& a : v) a = m.Arg();
    Ai* ai = m.CurrentAi();
    if (!ai || ai->army.postCount >= kMaxDefencePosts) return;
    AiDefencePost& post = ai->army.posts[ai->army.postCount++];
    post.x = uint8_t(v[0]);
    post.y = uint8_t(v[1]);
    post.facing = uint8_t(v[2]) >= 8 ? 0 : uint8_t(v[2]);
    post.groupType = uint8_t(v[3]) >= 4 ? 0 : uint8_t(v[3]);
    post.radius = uint16_t(v[4]) < kMinPostRadius ? kMinPostRadius : uint16_t(v[4]);
    post.attackFlag = uint32_t(v[5]);
    ai->army.scriptPosts = 1;
}

void AttackSlots(MissionLoader& m, uint16_t id)
{
    Ai* ai = m.CurrentAi();
    if (id == kCopyAiAttack) {
        const uint32_t slot = uint32_t(m.Arg());
        if (ai && slot < kAttackSlots) ai->army.attacks[slot] = m.attack;
        return;
    }
    const uint32_t n = uint32_t(m.Arg());
    uint32_t sub = 0;
    if (id == kAddAttackSubPos) sub = uint32_t(m.Arg());
    const uint8_t x = uint8_t(m.Arg()), y = uint8_t(m.Arg());
    if (!ai || n >= kMainPositions || sub >= kSubPositions) return;
    uint8_t* pos = id == kAddAttackMainPos ? ai->army.mainPos[n] : ai->army.subPos[n][sub];
    pos[0] = x;
    pos[1] = y;
}

void AddGoal(MissionLoader& m, bool lost)
{
    Goal g{};
    const int32_t type = m.Arg();
    g.victory = uint32_t(m.Arg());
    g.textId = uint16_t(m.Arg());
    g.lost = lost ? 1 : 0;
    g.owner = uint8_t(m.currentPlayer);
    bool valid = type >= 0 && type < kGoalTypes;
    g.type = uint8_t(type);
    switch (type) {
    case 1:
        g.params[0] = 0;
        g.params[1] = 255;
        break;
    case 2: {
        const uint32_t tick = uint32_t(m.Arg());
        for (int i = 0; i < 4; ++i) g.params[i] = uint8_t(tick >> (8 * i));
        break;
    }
    case 3: case 4: case 6: case 7: case 8: {
        const int32_t p = m.Arg();
        // A goal about a player outside the table could never be tested.
        valid = valid && p >= 0 && p < kMaxPlayers;
        g.params[0] = uint8_t(p);
        break;
    }
    default: break;
    }
    PlayerBlock* b = Current(m);
    if (b && valid) b->AddGoal(g);
}

void ClearUp(MissionLoader& m)
{
    const int32_t first = m.Arg();
    if (first == 255) {
        if (m.CurrentIsPlayer() && g_terrainMap && g_terrainMap->Tiles())
            g_terrainMap->RevealAll(uint8_t(m.currentPlayer));
        return;
    }
    const int32_t y = m.Arg(), r = m.Arg();
    if (m.CurrentIsPlayer())
        standin::Log("CLEAR_UP [" + std::to_string(m.currentPlayer) + "] " + std::to_string(first) + "," +
                     std::to_string(y) + "," + std::to_string(r));
}

void SetUnit(MissionLoader& m)
{
    int32_t type = m.Arg();
    const int32_t x = m.Arg(), y = m.Arg();
    // Script numbers from 24 on name the animals, which the unit table keeps from 30.
    if (type >= kFirstScriptAnimal) type += kAnimalShift;
    if (!m.CurrentIsPlayer() || !g_unitPool || !g_terrainMap || type < 0 || type >= kUnitTypeCount) return;
    if (!g_terrainMap->InMap(x, y)) return;
    const Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
    if (type <= kLastPlacedOnFree && (!t->IsWalkable() || t->unit != kNoUnit)) return;
    g_unitPool->Create(uint8_t(type), uint8_t(m.currentPlayer), uint8_t(x), uint8_t(y));
}

void SetMap(MissionLoader& m)
{
    char path[TextScanner::kPathMax];
    if (!m.Path(path, sizeof path)) return;
    g_session->LoadMissionMap(path);
}

void ReleaseOrBlock(MissionLoader& m, uint16_t id)
{
    const int32_t type = id == kReleaseAllHouses ? 0 : m.Arg();
    if (!m.CurrentIsPlayer() || !g_playerStats) return;
    const uint8_t p = uint8_t(m.currentPlayer);
    if (id == kReleaseAllHouses) g_playerStats->ReleaseAll(p);
    else if (type >= 0 && type < kHouseTypeCount && id == kReleaseHouse) g_playerStats->ReleaseHouse(p, uint8_t(type));
    else if (type >= 0 && type < kHouseTypeCount) g_playerStats->BlockHouse(p, uint8_t(type));
}

void PlayerFlags(MissionLoader& m, uint16_t id)
{
    GameSessionHeader& h = g_session->image.header;
    switch (id) {
    case kSetHumanPlayer: {
        const int32_t p = m.Arg();
        if (!m.multiplayer && p >= 0 && p < kMaxPlayers) g_session->SetLocalPlayer(uint8_t(p));
        break;
    }
    case kSetMaxPlayer: {
        const int32_t n = m.Arg();
        g_session->SetPlayerCount(uint8_t(n < 0 ? 0 : n > kMaxPlayers ? kMaxPlayers : n));
        break;
    }
    case kEnablePlayer: {
        const int32_t p = m.Arg();
        if (!m.multiplayer && p >= 0 && p < kMaxPlayers) g_session->player(uint8_t(p)).present = 1;
        break;
    }
    case kSetMapColor: {
        const int32_t c = m.Arg();
        if (m.CurrentIsPlayer()) h.mapColour[m.currentPlayer] = uint8_t(c);
        break;
    }
    case kSetNewRemap: {
        uint8_t row[8];
        for (uint8_t& v : row) v = uint8_t(m.Arg());
        if (m.CurrentIsPlayer())
            for (int i = 0; i < 8; ++i) h.remap[m.currentPlayer][i] = row[i];
        break;
    }
    case kSetAlliance: {
        const int32_t other = m.Arg(), v = m.Arg();
        PlayerBlock* b = Current(m);
        if (b && other >= 0 && other < kMaxPlayers) b->allied[other] = uint32_t(v);
        break;
    }
    default: break;
    }
}

}  // namespace

void MissionLoader::Execute(uint16_t id)
{
    switch (id) {
    case kSetHumanPlayer: case kSetMaxPlayer: case kEnablePlayer: case kSetMapColor:
    case kSetNewRemap: case kSetAlliance:
        PlayerFlags(*this, id);
        break;
    case kSetCurrPlayer: SetCurrentPlayer(*this, Arg()); break;
    case kSetAiPlayer: SetAiPlayer(*this); break;
    case kSetTactic: g_session->image.header.tacticMission = kTacticOn; break;
    case kSetStock: Pass(*this, "SET_STOCK", 2); break;
    case kSetHouse: Pass(*this, "SET_HOUSE", 3); break;
    case kSetHouseDamage: Pass(*this, "SET_HOUSE_DAMAGE", 1); break;
    case kSetField: Pass(*this, "SET_FIELD", 2); break;
    case kSetWinefield: Pass(*this, "SET_WINEFIELD", 2); break;
    case kSetStreet: Pass(*this, "SET_STREET", 2); break;
    case kSetUnit: SetUnit(*this); break;
    case kSetUnitByStock: Pass(*this, "SET_UNIT_BY_STOCK", 1); break;
    case kSetGroup: Pass(*this, "SET_GROUP", 6); break;
    case kSetGroupFood: Pass(*this, "SET_GROUP_FOOD", 0); break;
    case kSendGroup: Pass(*this, "SEND_GROUP", 3); break;
    case kAttackPosition: Pass(*this, "ATTACK_POSITION", 2); break;
    case kReleaseAllHouses: case kReleaseHouse: case kBlockHouse: ReleaseOrBlock(*this, id); break;
    case kSetMap: SetMap(*this); break;
    case kClearUp: ClearUp(*this); break;
    case kCenterScreen: Pass(*this, "CENTER_SCREEN", 2); break;
    case kAddWare: Pass(*this, "ADD_WARE", 2); break;
    case kAddWareToSecond: Pass(*this, "ADD_WARE_TO_SECOND", 2); break;
    case kAddWareToAll: Pass(*this, "ADD_WARE_TO_ALL", 2); break;
    case kAddWeapon: Pass(*this, "ADD_WEAPON", 2); break;
    case kSetAiStartPosition: SetAiStartPosition(*this); break;
    case kSetAiDefense: SetAiDefense(*this); break;
    case kSetAiNoBuild:
        if (Ai* ai = CurrentAi()) ai->SetNoBuild();
        break;
    case kSetAiCharacter: SetAiCharacter(*this); break;
    case kSetAiAttack: SetAiAttack(*this); break;
    case kCopyAiAttack: case kAddAttackMainPos: case kAddAttackSubPos: AttackSlots(*this, id); break;
    case kAddGoal: AddGoal(*this, false); break;
    case kAddLostGoal: AddGoal(*this, true); break;
    case kSetMultiplayer: multiplayer = 1; break;
    case kDistributeMultiplayerPositions: Pass(*this, "DISTRIBUTE_MULTIPLAYER_POSITIONS", 0); break;
    case kMediumWares: Condition(waresOption != 0); break;
    case kManyWares: Condition(waresOption >= 2); break;
    case kValidPlayer: Condition(currentPlayer < g_session->playerCount()); break;
    default: break;  // sub-keywords alone, "end" and unknown words
    }
}
