// The missions of the generated data set, one catalogue row per file, written as the game's
// scrambled scripts, and the "hmdata mission pack|unpack" tool that turns a plain script into a
// mission file and back.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/shell/sprite_host.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/world_content.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/map/map_search.h"
#include "world/map/terrain_map.h"
#include "world/mission/mission_loader.h"
#include "world/players/player_stats.h"
#include "world/session/game_session.h"
#include "world/units/unit.h"

namespace {

// What a row of the catalogue sets up.
enum class Kind : uint8_t {
    kFirstTown,    // the main page's guided first town
    kWorkingTown,  // hold out with a working town
    kTwoStores,    // two storehouses against a building computer player
    kAlly,         // an ally, a building computer player and a garrison
    kBattle,       // two armies, no towns
    kRaid,         // a raid on an undefended town
    kFreePlay,     // free play against computer player 3
    kDrill,        // the interface drill: an own town, soldiers and a small enemy post
    kCampaign,     // a town against 1..5 computer players
    kNetwork,      // up to six towns on distributed start positions
    kEightTowns,   // eight computer players against each other, the local one too
};

struct MissionRow {
    int number;  // single player: the mission number; network: the map number
    bool network;
    const char* map;
    Kind kind;
    int computers;
};

const char* const kValley = "data\\maps\\valley.map";
const char* const kRiverlands = "data\\maps\\riverlands.map";
const char* const kHighlands = "data\\maps\\highlands.map";
const char* const kMarches = "data\\maps\\marches.map";
const char* const kGeneratedMaps[] = {kValley, kRiverlands, kHighlands};

// One row per mission file; the rows that share a kind differ in map and opponents.
std::vector<MissionRow> Catalogue()
{
    std::vector<MissionRow> rows = {
        {0, false, kValley, Kind::kFirstTown, 0},      {1, false, kValley, Kind::kWorkingTown, 0},
        {2, false, kRiverlands, Kind::kTwoStores, 1},  {3, false, kHighlands, Kind::kAlly, 2},
        {4, false, kValley, Kind::kBattle, 0},         {5, false, kRiverlands, Kind::kRaid, 0},
        {6, false, kValley, Kind::kDrill, 0},          {109, false, kHighlands, Kind::kFreePlay, 1},
        {50, false, kMarches, Kind::kEightTowns, 8},
    };
    for (int n = 7; n <= 20; ++n)
        rows.push_back({n, false, kGeneratedMaps[n % 3], Kind::kCampaign, 1 + (n - 7) * 5 / 14});
    for (int n = 51; n <= 56; ++n) rows.push_back({n, false, kGeneratedMaps[n % 3], Kind::kCampaign, n - 50 > 5 ? 5 : n - 50});
    for (int n = 101; n <= 114; ++n)
        if (n != 109) rows.push_back({n, false, kGeneratedMaps[n % 3], Kind::kCampaign, 1 + (n - 101) * 5 / 14});
    for (int n = 0; n <= 5; ++n) rows.push_back({n, true, n % 2 ? kRiverlands : kHighlands, Kind::kNetwork, 0});
    return rows;
}

std::string Num(std::initializer_list<int> args)
{
    std::string s;
    for (int a : args) s += " " + std::to_string(a);
    return s;
}

// Writes a script while running every line of it on a planning world with the game's own
// loader, so each place is chosen with the world's tests and every command takes effect.
class Planner {
public:
    explicit Planner(uint32_t mission) : mission_(mission) {}

    bool Start()
    {
        g_session->SetHost(&host_);
        return g_session->Start(kModeSingle, mission_);
    }
    void Stop()
    {
        g_session->Shutdown();
        g_session->SetHost(nullptr);
    }

    void Comment(const std::string& text) { text_ += "; " + text + "\r\n"; }
    // Text that is written but not run on the planning world (conditions of a network map).
    void Write(const std::string& line) { text_ += line + "\r\n"; }
    // Written and run at once, as the given player.
    void Do(uint8_t player, const std::string& line)
    {
        if (player != scriptPlayer_) Player(player);
        text_ += line + "\r\n";
        Run("!SET_CURR_PLAYER " + std::to_string(player) + " " + line);
    }
    // The current player of the script from here on.
    void Player(uint8_t player)
    {
        text_ += "!SET_CURR_PLAYER " + std::to_string(player) + "\r\n";
        scriptPlayer_ = player;
    }
    void Header(const std::string& line)
    {
        text_ += line + "\r\n";
        Run(line);
    }
    const std::string& text() const { return text_; }

    int HouseCount(uint8_t player, uint8_t type) const
    {
        const PlayerStatsRecord* r = g_playerStats ? g_playerStats->Get(player) : nullptr;
        return r ? r->houses[type] : 0;
    }

    // A finished house of the type near (cx, cy); SET_STOCK for a storehouse. Each try is
    // written: a failed SET_STOCK still lays its roads, in the game as here.
    bool House(uint8_t player, uint8_t type, int cx, int cy, const std::string& after = "")
    {
        const HouseType* t = HouseTypes::Get(type);
        if (!t) return false;
        for (int r = 0; r < 24; ++r) {
            for (int dy = -r; dy <= r; ++dy) {
                for (int dx = -r; dx <= r; ++dx) {
                    if (std::abs(dx) != r && std::abs(dy) != r) continue;
                    const int x = cx + dx, y = cy + dy;
                    if (!Fits(player, type, *t, x, y)) continue;
                    const int before = HouseCount(player, type);
                    const std::string cmd = type == HouseKind::kStorehouse ? "!SET_STOCK" + Num({x, y})
                                                                           : "!SET_HOUSE" + Num({type, x, y});
                    Do(player, cmd + after);
                    if (HouseCount(player, type) > before) {
                        lastX = x;
                        lastY = y;
                        return true;
                    }
                }
            }
        }
        return false;
    }

    // Field tiles (or wine fields) on open ground around (cx, cy).
    void Fields(uint8_t player, int cx, int cy, int count, bool wine)
    {
        for (int r = 2; r < 10 && count > 0; ++r)
            for (int dy = -r; dy <= r && count > 0; ++dy)
                for (int dx = -r; dx <= r && count > 0; ++dx) {
                    if (std::abs(dx) != r && std::abs(dy) != r) continue;
                    const int x = cx + dx, y = cy + dy;
                    if (!OpenGround(x, y)) continue;
                    Do(player, std::string(wine ? "!SET_WINEFIELD" : "!SET_FIELD") + Num({x, y}));
                    --count;
                }
    }

    // Streets along a row beside (cx, cy), on open ground only.
    void Street(uint8_t player, int cx, int cy, int length)
    {
        for (int i = 0; i < length; ++i)
            if (OpenGround(cx + i, cy)) Do(player, "!SET_STREET" + Num({cx + i, cy}));
    }

    // A walkable tile without a unit near (cx, cy) whose square of radius r is walkable too.
    bool OpenSpot(int cx, int cy, int r, int& outX, int& outY) const
    {
        for (int ring = 0; ring < 64; ++ring)
            for (int y = cy - ring; y <= cy + ring; ++y)
                for (int x = cx - ring; x <= cx + ring; ++x) {
                    if (std::abs(x - cx) != ring && std::abs(y - cy) != ring) continue;
                    bool open = true;
                    for (int j = y - r; open && j <= y + r; ++j)
                        for (int i = x - r; open && i <= x + r; ++i) open = Walkable(i, j);
                    if (!open) continue;
                    outX = x;
                    outY = y;
                    return true;
                }
        return false;
    }

    int width() const { return g_terrainMap ? int(g_terrainMap->Width()) : 0; }
    int height() const { return g_terrainMap ? int(g_terrainMap->Height()) : 0; }

    int lastX = 0, lastY = 0;

private:
    static bool Walkable(int x, int y)
    {
        if (!g_terrainMap || !g_terrainMap->InMap(x, y) || x < 2 || y < 2) return false;
        const Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
        return t->IsWalkable() && t->unit == kNoUnit && !t->IsHouseTile();
    }
    static bool OpenGround(int x, int y)
    {
        if (!Walkable(x, y)) return false;
        const Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
        return t->OverlayKind() == 0 && !t->HasRoad() && (t->passability & Passability::kFieldGround);
    }
    static bool Fits(uint8_t player, uint8_t type, const HouseType& t, int x, int y)
    {
        if (!g_terrainMap || !g_terrainMap->InMap(x, y) || !g_terrainMap->InMap(x + t.entranceX, y + t.entranceY))
            return false;
        return MapSearch::CanPlaceHouse(uint8_t(x + t.entranceX), uint8_t(y + t.entranceY), type, player, nullptr);
    }
    void Run(const std::string& line)
    {
        std::vector<uint8_t> bytes(line.begin(), line.end());
        MissionLoader::Scramble(bytes);
        g_missionLoader->Reset();
        g_missionLoader->InterpretBytes(bytes);
        g_missionLoader->Reset();
    }

    uint32_t mission_;
    uint8_t scriptPlayer_ = 0;
    // The same sprite data as every headless run, so the planning world is the game's world.
    SpriteHost host_;
    std::string text_;
};

struct TownPlan {
    std::vector<uint8_t> houses;  // besides the storehouse
    int serfs = 4;
    int builders = 2;
    int fields = 0;
    bool workers = false;
    int soldiers = 0;  // a melee group beside the town
};

constexpr uint8_t kMilitia = 14, kArcher = 17, kPikeman = 19;
constexpr uint8_t kWell = 0, kWoodcutter = 9;

void AddWares(Planner& p, uint8_t player, bool rich)
{
    using namespace content::ware;
    for (auto [ware, n] : {std::pair<int, int>{kLogs, 30}, {kStone, 30}, {kTimber, 40}, {kFish, 20}, {kBread, 20},
                           {kWater, 20}})
        p.Do(player, "!ADD_WARE" + Num({ware, rich ? n * 2 : n}));
}

// A town around (cx, cy): its storehouse, wares, houses, streets, fields and people.
bool Town(Planner& p, uint8_t player, int cx, int cy, const TownPlan& plan)
{
    // Sites are tested on revealed ground; computer players see the whole map.
    if (!g_session->player(player).computer) p.Do(player, "!CLEAR_UP" + Num({cx, cy, 16}));
    if (!p.House(player, HouseKind::kStorehouse, cx, cy)) return false;
    const int sx = p.lastX, sy = p.lastY;
    AddWares(p, player, false);
    p.Street(player, sx - 4, sy + 3, 9);
    for (uint8_t type : plan.houses) {
        p.House(player, type, sx, sy);
        if (type == 8 && plan.fields) p.Fields(player, p.lastX, p.lastY, plan.fields, false);
        if (plan.workers) {
            const uint8_t worker = content::kHouses[type].worker;
            if (worker != content::unit::kNone) p.Do(player, "!SET_UNIT_BY_STOCK" + Num({worker}));
        }
    }
    for (int i = 0; i < plan.serfs; ++i) p.Do(player, "!SET_UNIT_BY_STOCK" + Num({content::unit::kSerf}));
    for (int i = 0; i < plan.builders; ++i) p.Do(player, "!SET_UNIT_BY_STOCK" + Num({content::unit::kBuilder}));
    if (plan.soldiers) {
        int gx = sx, gy = sy;
        if (p.OpenSpot(sx, sy + 6, 1, gx, gy)) p.Do(player, "!SET_GROUP" + Num({kMilitia, gx, gy, 4, 3, plan.soldiers}));
    }
    return true;
}

// Where player i's town goes: spread over the map, the first near the west.
void TownCentre(const Planner& p, int i, int count, int& x, int& y)
{
    const int w = p.width(), h = p.height();
    const int cols = count <= 2 ? count : 3;
    const int col = i % (cols ? cols : 1), row = i / (cols ? cols : 1);
    const int rows = (count + cols - 1) / (cols ? cols : 1);
    x = w * (2 * col + 1) / (2 * cols);
    y = h * (2 * row + 1) / (2 * (rows ? rows : 1));
    p.OpenSpot(x, y, 3, x, y);
}

void HumanStart(Planner& p, int players, const char* map)
{
    p.Header("!SET_MAX_PLAYER" + Num({players}));
    p.Header("!SET_HUMAN_PLAYER 0");
    p.Header("!ENABLE_PLAYER 0");
    p.Header(std::string("!SET_MAP ") + map);
    p.Do(0, "!SET_MAP_COLOR 40");
}

void ComputerStart(Planner& p, uint8_t player, int x, int y, bool builds)
{
    p.Do(player, "!SET_AI_PLAYER");
    p.Do(player, "!SET_MAP_COLOR" + Num({60 + 8 * player}));
    p.Do(player, "!SET_AI_START_POSITION" + Num({x, y}));
    if (!builds) p.Do(player, "!SET_AI_NO_BUILD");
    p.Do(player, "!SET_ALLIANCE 0 0");
}

bool FirstTown(Planner& p)
{
    HumanStart(p, 1, kValley);
    int x, y;
    TownCentre(p, 0, 1, x, y);
    TownPlan plan;
    plan.builders = 3;
    if (!Town(p, 0, x, y, plan)) return false;
    p.Do(0, "!CENTER_SCREEN" + Num({x, y}));
    p.Comment("the goals come one by one");
    p.Do(0, "!ADD_GOAL 1 1 0");
    p.Do(0, "!ADD_LOST_GOAL 3 0 521 0");
    return true;
}

bool WorkingTown(Planner& p)
{
    HumanStart(p, 1, kValley);
    int x, y;
    TownCentre(p, 0, 1, x, y);
    TownPlan plan;
    plan.houses = {9, 14, 8, 0};
    plan.fields = 6;
    plan.workers = true;
    plan.soldiers = 6;
    if (!Town(p, 0, x, y, plan)) return false;
    p.Do(0, "!CENTER_SCREEN" + Num({x, y}));
    // Met at the end test of tick 35920, the victory is seen at the next one: the game ends
    // at 36020.
    p.Do(0, "!ADD_GOAL 2 1 520 35920");
    p.Do(0, "!ADD_LOST_GOAL 3 0 521 0");
    return true;
}

void AiCharacter(Planner& p, uint8_t player)
{
    for (const char* line : {"TOWN_DEFENSE 6", "RECRUTS 3", "CONSTRUCTORS 4", "WORKER_FACTOR 8", "ATTACK_FACTOR 5",
                             "TROUP_PARAM 0 9 3", "RECRUT_COUNT 12", "MAX_SOLDIER 40"})
        p.Do(player, std::string("!SET_AI_CHARACTER ") + line);
}

bool TwoStores(Planner& p)
{
    HumanStart(p, 3, kRiverlands);
    int x, y, cx, cy;
    TownCentre(p, 0, 2, x, y);
    TownCentre(p, 1, 2, cx, cy);
    TownPlan plan;
    plan.houses = {9, 14};
    plan.soldiers = 6;
    if (!Town(p, 0, x, y, plan)) return false;
    p.House(0, HouseKind::kStorehouse, x + 8, y);
    p.Do(0, "!ADD_WARE_TO_SECOND" + Num({content::ware::kTimber, 25}));
    p.Comment("more wares for richer games, the most only with many wares");
    p.Write("!IF MEDIUM_WARES");
    p.Write("!ADD_WARE" + Num({content::ware::kCoal, 15}));
    p.Write("  !IF MANY_WARES");
    p.Write("  !ADD_WARE" + Num({content::ware::kIron, 15}));
    p.Write("  !ENDIF");
    p.Write("!ENDIF");
    ComputerStart(p, 2, cx, cy, true);
    AiCharacter(p, 2);
    TownPlan ai;
    ai.houses = {9, 14, 21};
    ai.soldiers = 6;
    if (!Town(p, 2, cx, cy, ai)) return false;
    p.Do(2, "!SET_AI_DEFENSE" + Num({cx + 3, cy + 4, 4, 0, 10, 1}));
    p.Do(2, "!SET_AI_DEFENSE" + Num({cx - 3, cy + 4, 4, 1, 20, 0}));
    for (const char* line : {"TYPE 1", "COUNTER 9000", "TARGET 1", "TOTAL_AMOUNT 12", "TROUP_AMOUNT 0 6"})
        p.Do(2, std::string("!SET_AI_ATTACK ") + line);
    p.Do(2, "!COPY_AI_ATTACK 0");
    p.Do(0, "!CENTER_SCREEN" + Num({x, y}));
    p.Do(0, "!ADD_GOAL 0 1 522 21 1");
    p.Do(0, "!ADD_GOAL 6 1 523 2");
    p.Do(0, "!ADD_LOST_GOAL 3 0 521 0");
    return true;
}

bool Ally(Planner& p)
{
    HumanStart(p, 6, kHighlands);
    int pos[4][2];
    for (int i = 0; i < 4; ++i) TownCentre(p, i, 4, pos[i][0], pos[i][1]);
    TownPlan plan;
    plan.houses = {21, 28};
    plan.soldiers = 6;
    if (!Town(p, 0, pos[0][0], pos[0][1], plan)) return false;
    p.Fields(0, p.lastX, p.lastY, 4, true);
    p.Do(0, "!SET_UNIT_BY_STOCK" + Num({content::unit::kVintner}));
    p.Do(0, "!ADD_WEAPON" + Num({content::ware::kSword, 10}));
    p.House(0, 9, pos[0][0], pos[0][1], " !SET_HOUSE_DAMAGE 40");
    p.Header("!ENABLE_PLAYER 4");
    p.Do(0, "!SET_ALLIANCE 4 1");
    p.Do(4, "!SET_ALLIANCE 0 1");
    TownPlan ally;
    if (!Town(p, 4, pos[1][0], pos[1][1], ally)) return false;
    ComputerStart(p, 2, pos[2][0], pos[2][1], true);
    TownPlan builder;
    builder.houses = {9, 14, 13};
    builder.soldiers = 6;
    if (!Town(p, 2, pos[2][0], pos[2][1], builder)) return false;
    p.Do(2, "!ADD_ATTACK_MAIN_POS" + Num({0, pos[0][0], pos[0][1]}));
    p.Do(2, "!ADD_ATTACK_SUB_POS" + Num({0, 0, pos[0][0] + 2, pos[0][1] + 2}));
    ComputerStart(p, 5, pos[3][0], pos[3][1], false);
    p.Do(5, "!SET_AI_CHARACTER TOWN_DEFENSE 100");
    TownPlan garrison;
    garrison.soldiers = 9;
    if (!Town(p, 5, pos[3][0], pos[3][1], garrison)) return false;
    p.Do(0, "!ADD_WARE_TO_ALL" + Num({content::ware::kGrain, 10}));
    p.Do(0, "!CENTER_SCREEN" + Num({pos[0][0], pos[0][1]}));
    p.Do(0, "!ADD_GOAL 8 1 524 2");
    p.Do(0, "!ADD_GOAL 7 1 525 5");
    p.Do(0, "!ADD_LOST_GOAL 3 0 521 0");
    return true;
}

// One army of a melee, a pole and a ranged group, each attacking the matching enemy group.
void Army(Planner& p, uint8_t player, int x, int y, int strength, int facing, const int (*targets)[2])
{
    const uint8_t types[3] = {kMilitia, kPikeman, kArcher};
    for (int g = 0; g < 3; ++g) {
        int gx = x, gy = y + 4 * (g - 1);
        p.OpenSpot(gx, gy, 1, gx, gy);
        std::string line = "!SET_GROUP" + Num({types[g], gx, gy, facing, 3, 3 * strength}) + " !SET_GROUP_FOOD";
        if (targets) line += " !ATTACK_POSITION" + Num({targets[g][0], targets[g][1]});
        p.Do(player, line);
    }
}

bool Battle(Planner& p)
{
    HumanStart(p, 2, kValley);
    p.Header("!ENABLE_PLAYER 1");
    p.Do(0, "!CLEAR_UP 255");
    const int w = p.width(), h = p.height();
    int own[3][2];
    for (int g = 0; g < 3; ++g) {
        own[g][0] = w / 2 - 5;
        own[g][1] = h / 2 + 4 * (g - 1);
        p.OpenSpot(own[g][0], own[g][1], 1, own[g][0], own[g][1]);
    }
    Army(p, 1, w / 2 + 5, h / 2, 1, 6, own);
    // Player 0 holds its ground and meets the attack: its bowmen face the way the enemy comes.
    Army(p, 0, w / 2 - 5, h / 2, 2, 2, nullptr);
    p.Do(0, "!CENTER_SCREEN" + Num({w / 2, h / 2}));
    p.Do(0, "!ADD_GOAL 4 1 526 1");
    p.Do(0, "!ADD_LOST_GOAL 4 0 527 0");
    return true;
}

bool Raid(Planner& p)
{
    HumanStart(p, 2, kRiverlands);
    p.Header("!ENABLE_PLAYER 1");
    int x, y, ex, ey;
    TownCentre(p, 0, 2, x, y);
    TownCentre(p, 1, 2, ex, ey);
    p.Do(0, "!CLEAR_UP 255");
    TownPlan town;
    town.houses = {13, 27};
    if (!Town(p, 1, ex, ey, town)) return false;
    int targets[3][2] = {{ex, ey}, {ex, ey}, {ex, ey}};
    int n = 0;
    for (uint16_t i = 0; i < HousePool::kCapacity && n < 3; ++i)
        if (const ::House* hs = g_housePool->GetUsed(i); hs && hs->owner == 1) {
            targets[n][0] = hs->x;
            targets[n][1] = hs->y;
            ++n;
        }
    Army(p, 0, x, y, 2, 2, targets);
    p.Do(0, "!CENTER_SCREEN" + Num({x, y}));
    p.Do(0, "!ADD_GOAL 8 1 528 1");
    p.Do(0, "!ADD_LOST_GOAL 4 0 527 0");
    return true;
}

// A town to click on: a storehouse with timber and stone, a street, serfs, builders and a
// house type to place; 6 militia in 3 columns; 8 tiles east a hostile player's 3 militia and
// a small house. Everything is revealed and no goal can end the game.
bool InterfaceDrill(Planner& p)
{
    HumanStart(p, 2, kValley);
    p.Header("!ENABLE_PLAYER 1");
    p.Do(0, "!CLEAR_UP 255");
    p.Do(1, "!CLEAR_UP 255");
    int x, y;
    TownCentre(p, 0, 2, x, y);
    TownPlan plan;
    plan.soldiers = 6;
    if (!Town(p, 0, x, y, plan)) return false;
    p.Do(0, "!RELEASE_HOUSE" + Num({kWoodcutter}));
    const int ex = x + 8;
    if (!p.House(1, kWell, ex, y)) return false;
    int gx = ex, gy = y;
    if (!p.OpenSpot(ex, y + 6, 1, gx, gy)) return false;
    p.Do(1, "!SET_GROUP" + Num({kMilitia, gx, gy, 6, 3, 3}));
    p.Do(0, "!CENTER_SCREEN" + Num({x + 4, y}));
    p.Do(0, "!ADD_GOAL 5 1 0");
    p.Do(0, "!ADD_LOST_GOAL 3 0 521 0");
    return true;
}

// The human's town against computer players 1..n, with goals that cycle by mission number.
bool CampaignTown(Planner& p, const MissionRow& row)
{
    const int count = row.kind == Kind::kFreePlay ? 2 : row.computers + 1;
    HumanStart(p, row.kind == Kind::kFreePlay ? 4 : count, row.map);
    int x, y;
    TownCentre(p, 0, count, x, y);
    TownPlan own;
    own.houses = {9, 14, 8, 0};
    own.fields = 4;
    own.workers = true;
    own.soldiers = 6;
    if (!Town(p, 0, x, y, own)) return false;
    for (int i = 1; i < count; ++i) {
        const uint8_t player = row.kind == Kind::kFreePlay ? 3 : uint8_t(i);
        int cx, cy;
        TownCentre(p, i, count, cx, cy);
        ComputerStart(p, player, cx, cy, true);
        TownPlan ai;
        ai.houses = {9, 14};
        ai.soldiers = 6;
        Town(p, player, cx, cy, ai);
    }
    p.Do(0, "!CENTER_SCREEN" + Num({x, y}));
    if (row.kind == Kind::kFreePlay) {
        p.Do(0, "!ADD_GOAL 5 1 0");
    } else {
        switch (row.number % 3) {
        case 0:
            for (int i = 1; i < count; ++i) p.Do(0, "!ADD_GOAL 6 1 523" + Num({i}));
            break;
        case 1: p.Do(0, "!ADD_GOAL 0 1 529 22 2"); break;
        default: p.Do(0, "!ADD_GOAL 2 1 520" + Num({30000 + 3000 * row.computers})); break;
        }
    }
    p.Do(0, "!ADD_LOST_GOAL 3 0 521 0");
    return true;
}

// Eight computer players, each with a town, a school, a barracks, two groups and a repeated
// attack; a goal that is never met keeps the game running.
bool EightTowns(Planner& p, const MissionRow& row)
{
    p.Header("!SET_MAX_PLAYER 8");
    p.Header("!SET_HUMAN_PLAYER 0");
    p.Header(std::string("!SET_MAP ") + row.map);
    for (uint8_t i = 0; i < 8; ++i) {
        int x, y;
        TownCentre(p, i, 8, x, y);
        ComputerStart(p, i, x, y, true);
        p.Do(i, "!SET_AI_CHARACTER RECRUT_COUNT 3000");
        TownPlan town;
        town.houses = {HouseKind::kSchool, HouseKind::kBarracks};
        town.serfs = 8;
        town.builders = 4;
        town.soldiers = 6;
        if (!Town(p, i, x, y, town)) return false;
        using namespace content::ware;
        p.Do(i, "!ADD_WARE" + Num({kGold, 20}));
        for (int weapon : {kSword, kBow}) p.Do(i, "!ADD_WEAPON" + Num({weapon, 6}));
        int gx = x, gy = y;
        if (p.OpenSpot(x + 6, y + 6, 1, gx, gy)) p.Do(i, "!SET_GROUP" + Num({kArcher, gx, gy, 4, 3, 6}));
        for (const char* line : {"TYPE 2", "COUNTER 6000", "TARGET 2", "TOTAL_AMOUNT 12"})
            p.Do(i, std::string("!SET_AI_ATTACK ") + line);
        p.Do(i, "!COPY_AI_ATTACK 0");
        if (i == 0) p.Do(0, "!CENTER_SCREEN" + Num({x, y}));
    }
    p.Do(0, "!ADD_GOAL 5 1 0");
    return true;
}

// Six towns, each under its start position; a position nobody chose builds nothing.
bool NetworkMap(Planner& p, const MissionRow& row)
{
    p.Header("!SET_MAX_PLAYER 6");
    p.Header(std::string("!SET_MAP ") + row.map);
    p.Write("!SET_MULTIPLAYER");
    p.Write("!DISTRIBUTE_MULTIPLAYER_POSITIONS");
    for (uint8_t i = 0; i < 6; ++i) {
        int x, y;
        TownCentre(p, i, 6, x, y);
        p.Player(i);
        p.Write("!IF VALID_PLAYER");
        p.Do(i, "!SET_MAP_COLOR" + Num({40 + 8 * i}));
        TownPlan plan;
        plan.houses = {9, 14};
        plan.soldiers = 6;
        if (!Town(p, i, x, y, plan)) return false;
        p.Do(i, "!CENTER_SCREEN" + Num({x, y}));
        p.Write("!ENDIF");
    }
    return true;
}

bool Plan(Planner& p, const MissionRow& row)
{
    p.Comment(std::string("generated ") + (row.network ? "network map " : "mission ") + std::to_string(row.number));
    switch (row.kind) {
    case Kind::kFirstTown: return FirstTown(p);
    case Kind::kWorkingTown: return WorkingTown(p);
    case Kind::kTwoStores: return TwoStores(p);
    case Kind::kAlly: return Ally(p);
    case Kind::kBattle: return Battle(p);
    case Kind::kRaid: return Raid(p);
    case Kind::kDrill: return InterfaceDrill(p);
    case Kind::kFreePlay:
    case Kind::kCampaign: return CampaignTown(p, row);
    case Kind::kNetwork: return NetworkMap(p, row);
    case Kind::kEightTowns: return EightTowns(p, row);
    }
    return false;
}

std::vector<uint8_t> Scrambled(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    MissionLoader::Scramble(bytes);
    return bytes;
}

// The planning world reads the data set just written, from inside the output folder.
class InFolder {
public:
    explicit InFolder(const std::filesystem::path& dir) : home_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    ~InFolder() { std::filesystem::current_path(home_); }

private:
    std::filesystem::path home_;
};

}  // namespace

bool WriteMissions(const DataOut& out)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
    {
        InFolder inside(out.root());
        for (const MissionRow& row : Catalogue()) {
            const std::string name = row.network ? MissionLoader::NetworkFile(uint32_t(row.number))
                                                 : MissionLoader::SinglePlayerFile(uint32_t(row.number));
            Planner planner(uint32_t(row.network ? 0 : row.number));
            if (!planner.Start()) return DataOut::Fail(name, "the planning world did not start");
            const bool planned = Plan(planner, row);
            const std::string text = planner.text();
            planner.Stop();
            if (!planned) return DataOut::Fail(name, "a town does not fit on its map");
            files.emplace_back(name, Scrambled(text));
        }
    }
    for (const auto& [name, bytes] : files)
        if (!out.WriteBytes(name, bytes)) return false;
    return true;
}

// hmdata mission pack IN.txt OUT.dat | hmdata mission unpack IN.dat OUT.txt
int RunMissionTool(int argc, char** argv)
{
    if (argc != 5 || (std::strcmp(argv[2], "pack") != 0 && std::strcmp(argv[2], "unpack") != 0)) {
        std::fprintf(stderr, "usage: hmdata mission pack IN.txt OUT.dat\n"
                             "       hmdata mission unpack IN.dat OUT.txt\n");
        return 2;
    }
    std::ifstream in(argv[3], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "hmdata: cannot read %s\n", argv[3]);
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Scrambling is its own inverse; the two words say which way the user means.
    MissionLoader::Scramble(bytes);
    std::ofstream outFile(argv[4], std::ios::binary | std::ios::trunc);
    outFile.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    outFile.close();
    if (!outFile) {
        std::fprintf(stderr, "hmdata: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
