// What each mission keyword does: every command calls the world's ordinary operation, so a
// script builds the world that play would build. Groups in formation: mission_group.cpp.

#include "world/mission/mission_loader.h"

#include "world/session/game_session.h"
#include "world/mission/mission_keywords.h"
#include "world/players/player_stats.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/store_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_editor.h"
#include "world/session/lan_slot_table.h"

#include <string>

using namespace mission;

namespace {

constexpr int kMaxDefencePosts = 20;
// A smaller script radius is raised to this: 5 becomes 12, while 20 stays 20.
constexpr uint16_t kMinPostRadius = 12;
constexpr size_t kAttackSlots = 10;
constexpr size_t kMainPositions = 15;
constexpr size_t kSubPositions = 10;
constexpr uint8_t kGoalTypes = 9;
constexpr uint8_t kTacticOn = 1;
constexpr int32_t kFirstScriptAnimal = 24;
constexpr int32_t kAnimalShift = 6;
constexpr int32_t kLastPlacedOnFree = 28;
// These two must stay equal to Overlay::kField and Overlay::kWineField, since LayOverlay receives
// them as the overlay kind.
constexpr uint8_t kFieldOverlay = 1;
constexpr uint8_t kWineFieldOverlay = 2;
constexpr uint8_t kWineFieldSheet = 0;
constexpr uint8_t kWineFieldGround = 55;
constexpr uint8_t kWholeMap = 255;
constexpr uint8_t kGroupFood = 250;
constexpr uint8_t kSlots = 6;

// Null while no valid player is selected. Callers read their arguments first and only then give
// up, so a skipped command still uses up its numbers.
PlayerBlock* Current(MissionLoader& m)
{
    return m.CurrentIsPlayer() ? &g_session->player(uint8_t(m.currentPlayer)) : nullptr;
}

// In single player the script number is the player index itself. In multiplayer it is a start
// position, looked up in the table DistributePositions fills: with positions 2, 0, 1 in the first
// three slots, number 2 selects player 0. A position nobody holds selects no player, and commands
// that need one then do nothing.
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
    // An AI that already exists is kept, so repeating the command does not discard what earlier
    // commands stored in it.
    if (!g_session->ai[p]) g_session->ai[p] = Ai::InitForMission(p);
    // The reveal needs tiles, so it takes effect here only when the map was loaded before this
    // command.
    if (g_terrainMap && g_terrainMap->Tiles()) g_terrainMap->RevealAll(p);
}

void SetAiCharacter(MissionLoader& m)
{
    char word[TextScanner::kWordMax];
    if (!m.Word(word, sizeof word)) return;
    Ai* ai = m.CurrentAi();
    // Without an AI the values land in this throwaway copy, so the arguments are read in either
    // case and the script stays in step.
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
        // The arrays have a place for each of four troop types; another type is dropped, but only
        // after all three numbers are read.
        if (type >= 0 && type < 4) {
            p.troopSize[type] = uint8_t(size);
            p.troopColumns[type] = uint8_t(columns);
        }
        break;
    }
    default: break;
    }
}

// Fills in one field of the attack template held by the loader. The AI sees nothing until
// AttackSlots copies the template into a slot, and fields not named again keep their values for
// the next copy.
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
        // The target has to be set before the position, because the two coordinates are read only
        // when the target is already 3.
        if (a.target == 3) {
            a.x = uint8_t(m.Arg());
            a.y = uint8_t(m.Arg());
        }
        break;
    default: break;  // REMOVE and MISC do nothing
    }
}

// Works only after SetAiPlayer has made the player a computer one. The same start is written to
// the player block, the builder and the builder's job, which each keep their own copy.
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
    // A square of one tile around the start, as left, top, right, bottom: 40, 50 gives 39, 49, 41,
    // 51. The sums are signed, so a start at 0 gives -1 and not 255.
    const int32_t area[4] = {int32_t(uint8_t(x)) - 1, int32_t(uint8_t(y)) - 1, int32_t(uint8_t(x)) + 1,
                             int32_t(uint8_t(y)) + 1};
    for (int i = 0; i < 4; ++i) ai->army.area[i] = area[i];
}

void SetAiDefense(MissionLoader& m)
{
    int32_t v[6];
    for (int32_t& a : v) a = m.Arg();
    Ai* ai = m.CurrentAi();
    // A full list ignores further posts; this test keeps the index in the next line inside the
    // array.
    if (!ai || ai->army.postCount >= kMaxDefencePosts) return;
    AiDefencePost& post = ai->army.posts[ai->army.postCount++];
    post.x = uint8_t(v[0]);
    post.y = uint8_t(v[1]);
    // The limits are tested on the narrowed value that is stored: -1 becomes 255 and therefore
    // facing 0. The group type below is handled the same way.
    post.facing = uint8_t(v[2]) >= 8 ? 0 : uint8_t(v[2]);
    post.groupType = uint8_t(v[3]) >= 4 ? 0 : uint8_t(v[3]);
    post.radius = uint16_t(v[4]) < kMinPostRadius ? kMinPostRadius : uint16_t(v[4]);
    post.attackFlag = uint32_t(v[5]);
    ai->army.scriptPosts = 1;
}

// Serves three commands: copying the attack template into a numbered slot, and setting a main
// position or one of its sub-positions.
void AttackSlots(MissionLoader& m, uint16_t id)
{
    Ai* ai = m.CurrentAi();
    if (id == kCopyAiAttack) {
        const uint32_t slot = uint32_t(m.Arg());
        // A negative slot turns into a huge unsigned number, so this one comparison refuses both
        // ends of the range. The slot receives a copy, so later template changes do not reach it.
        if (ai && slot < kAttackSlots) ai->army.attacks[slot] = m.attack;
        return;
    }
    const uint32_t n = uint32_t(m.Arg());
    // Stays 0 for a main position, which lets both commands share the range test below.
    uint32_t sub = 0;
    if (id == kAddAttackSubPos) sub = uint32_t(m.Arg());
    const uint8_t x = uint8_t(m.Arg()), y = uint8_t(m.Arg());
    if (!ai || n >= kMainPositions || sub >= kSubPositions) return;
    uint8_t* pos = id == kAddAttackMainPos ? ai->army.mainPos[n] : ai->army.subPos[n][sub];
    pos[0] = x;
    pos[1] = y;
}

// Reads type, victory, text id and then whatever the type adds, and hands the goal to the current
// player's block. A lost goal differs only in its flag.
void AddGoal(MissionLoader& m, bool lost)
{
    Goal g{};
    const int32_t type = m.Arg();
    g.victory = uint32_t(m.Arg());
    g.textId = uint16_t(m.Arg());
    g.lost = lost ? 1 : 0;
    g.owner = uint8_t(m.currentPlayer);
    // Tested on the full number, because narrowing first would turn type 256 into type 0.
    bool valid = type >= 0 && type < kGoalTypes;
    g.type = uint8_t(type);
    switch (type) {
    case 0: {
        // A counter goal names its counter and threshold; without them it would be met at once.
        const int32_t counter = m.Arg(), threshold = m.Arg();
        valid = valid && counter >= 0 && counter <= Goal::kLastCounter;
        g.params[0] = uint8_t(counter);
        g.params[1] = uint8_t(threshold);
        break;
    }
    case 1:
        g.params[0] = 0;
        g.params[1] = 255;
        break;
    case 2: g.SetTick(uint32_t(m.Arg())); break;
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
    // The goal is refused only here, after its arguments are read, so a bad goal does not shift
    // the commands after it.
    if (b && valid) b->AddGoal(g);
}

bool MapReady() { return g_terrainMap && g_terrainMap->Tiles(); }

// Tiles named by a script are checked against the map before any tile is touched.
bool InMap(int32_t x, int32_t y) { return MapReady() && g_terrainMap->InMap(x, y); }

void ClearUp(MissionLoader& m)
{
    const int32_t first = m.Arg();
    // A first number of 255 stands alone and reveals everything; otherwise it is the x of a circle
    // and two more numbers follow.
    if (first == kWholeMap) {
        if (m.CurrentIsPlayer() && MapReady()) g_terrainMap->RevealAll(uint8_t(m.currentPlayer));
        return;
    }
    const int32_t y = m.Arg(), r = m.Arg();
    if (m.CurrentIsPlayer() && InMap(first, y) && g_terrainEditor)
        g_terrainEditor->RevealCircle(uint8_t(first), uint8_t(y), r, uint8_t(m.currentPlayer));
}

void LayRoad(MissionLoader& m, int32_t x, int32_t y)
{
    // The signed test has to come before the narrowing: -1 would become column 255. Road pieces
    // that stick out past the map edge are simply left out.
    if (InMap(x, y) && g_terrainEditor) g_terrainEditor->LayRoad(uint8_t(x), uint8_t(y), uint8_t(m.currentPlayer));
}

// A finished house of the type when it fits with its plan point below the anchor; it becomes
// the last house.
void PlaceFinishedHouse(MissionLoader& m, int32_t type, int32_t x, int32_t y)
{
    // The type is checked against the table size before the lookup, since it comes straight from
    // the script.
    const HouseType* t = type >= 0 && type < kHouseTypeCount ? HouseTypes::Get(uint32_t(type)) : nullptr;
    if (!t || !g_housePool || !InMap(x, y)) return;
    const uint8_t p = uint8_t(m.currentPlayer);
    const uint8_t px = uint8_t(x + t->entranceX), py = uint8_t(y + t->entranceY);
    // The fit test takes the plan point, while PlaceHouse takes the anchor. With entrance offsets
    // 0 and 1, a house at 20, 30 is tested at 20, 31 and placed at 20, 30.
    if (!MapSearch::CanPlaceHouse(px, py, uint8_t(type), p, nullptr)) return;
    const uint16_t id = g_housePool->PlaceHouse(uint8_t(x), uint8_t(y), uint8_t(type), p);
    if (id != kNoHouse) m.lastHouse = id;
}

void SetStock(MissionLoader& m)
{
    const int32_t x = m.Arg(), y = m.Arg();
    PlayerBlock* b = Current(m);
    if (!b) return;
    // Four road tiles lead to the storehouse: for 20, 30 they are 18, 31 then 19, 31 then 20, 31
    // and 19, 30.
    LayRoad(m, x - 2, y + 1);
    LayRoad(m, x - 1, y + 1);
    LayRoad(m, x, y + 1);
    LayRoad(m, x - 1, y);
    // A computer player gets its start from SetAiStartPosition, so the storehouse must not
    // overwrite it. For other players the start is set even if the house does not fit.
    if (!b->computer) {
        b->startX = uint8_t(x);
        b->startY = uint8_t(y);
    }
    PlaceFinishedHouse(m, HouseKind::kStorehouse, x, y);
}

void SetHouse(MissionLoader& m)
{
    const int32_t type = m.Arg(), x = m.Arg(), y = m.Arg();
    if (m.CurrentIsPlayer()) PlaceFinishedHouse(m, type, x, y);
}

// Damages the house placed last. Damage returns nonzero while the house stands; at zero it is
// destroyed here.
void SetHouseDamage(MissionLoader& m)
{
    const int32_t d = m.Arg();
    House* h = g_housePool ? g_housePool->GetUsed(m.lastHouse) : nullptr;
    if (!h || d <= 0) return;
    // Capped before narrowing, since 65536 would otherwise become 0 damage.
    if (h->Damage(uint16_t(d > 0xFFFF ? 0xFFFF : d))) return;
    g_housePool->Destroy(m.lastHouse);
    // The id is forgotten so that a later damage command cannot reach another house that has taken
    // over the freed slot.
    m.lastHouse = MissionLoader::kNone;
}

void SetField(MissionLoader& m, bool wine)
{
    const int32_t x = m.Arg(), y = m.Arg();
    if (!m.CurrentIsPlayer() || !InMap(x, y) || !g_terrainEditor) return;
    if (wine) {
        // InMap has already shown that the map and its tiles exist. Only a wine field changes the
        // ground here; a plain field goes onto the terrain already there.
        g_terrainMap->SetTerrain(uint8_t(x), uint8_t(y), kWineFieldSheet, kWineFieldGround);
        g_terrainMap->Tile(uint8_t(x), uint8_t(y))->SetVariant(0);
    }
    g_terrainEditor->LayOverlay(uint8_t(m.currentPlayer), wine ? kWineFieldOverlay : kFieldOverlay, uint8_t(x),
                                uint8_t(y));
}

void SetStreet(MissionLoader& m)
{
    const int32_t x = m.Arg(), y = m.Arg();
    if (m.CurrentIsPlayer()) LayRoad(m, x, y);
}

void SetUnitByStock(MissionLoader& m)
{
    const int32_t type = m.Arg();
    // The number is used as the unit table index directly, without the animal shift that SetUnit
    // applies.
    if (m.CurrentIsPlayer() && g_unitPool && type >= 0 && type < kUnitTypeCount)
        g_unitPool->CreateAtStore(uint8_t(type), uint8_t(m.currentPlayer));
}

void AddWare(MissionLoader& m, uint16_t id)
{
    const int32_t ware = m.Arg(), n = m.Arg();
    // A count of zero or less has to stop here, because -1 passed on as unsigned would be over
    // four billion wares.
    if (!g_storePool || ware < 0 || ware >= kWareCount || n <= 0) return;
    if (id == kAddWareToAll) {
        // Ignores the current player and gives the full amount to each player marked present so
        // far, so players must be enabled before this command.
        for (uint8_t p = 0; p < kMaxPlayers; ++p)
            if (g_session->player(p).present) g_storePool->AddWareToNth(p, uint8_t(ware), uint32_t(n), 1);
        return;
    }
    if (m.CurrentIsPlayer())
        g_storePool->AddWareToNth(uint8_t(m.currentPlayer), uint8_t(ware), uint32_t(n), id == kAddWareToSecond ? 2 : 1);
}

// Weapons go into the player's first barracks that stands finished: a site has no stock.
void AddWeapon(MissionLoader& m)
{
    const int32_t ware = m.Arg(), n = m.Arg();
    if (!m.CurrentIsPlayer() || !g_housePool || ware < kFirstWeapon || ware > kLastWeapon) return;
    const ObjectPool& pool = g_housePool->pool();
    // The highest used index is itself a valid slot, hence the <=, and the capacity test keeps an
    // empty or full pool in bounds. Free slots in between come back as null and are skipped.
    for (uint32_t i = 0; i <= pool.highestUsed() && i < pool.capacity(); ++i) {
        House* h = g_housePool->GetUsed(uint16_t(i));
        if (!h || h->type != HouseKind::kBarracks || h->owner != m.currentPlayer || !h->IsFinished()) continue;
        // The barracks keeps one byte per weapon in its type area, in ware order: kFirstWeapon + 2
        // is the third byte.
        const size_t at = House::kTypeAreaStart + size_t(ware - kFirstWeapon);
        h->SetU8At(at, uint8_t(h->U8At(at) + n));
        return;
    }
}

void CenterScreen(MissionLoader& m)
{
    const int32_t x = m.Arg(), y = m.Arg();
    // Only the local player's own command moves the view, so the local player must have been
    // chosen earlier in the script.
    if (!m.CurrentIsPlayer() || m.currentPlayer != g_session->localPlayer()) return;
    WorldHost& host = g_session->host();
    const MapView view = host.MinimapView();
    // Turns the centre into a corner: a view 40 wide centred on x 100 moves to x 80.
    host.MoveMinimapView(x - view.width / 2, y - view.height / 2);
}

void SetGroup(MissionLoader& m)
{
    int32_t v[6];
    for (int32_t& a : v) a = m.Arg();
    const uint16_t group = m.PlaceGroup(v[0], v[1], v[2], v[3], v[4], v[5]);
    // A group that could not be placed leaves lastGroup unchanged, and the commands that follow
    // refer to the earlier one.
    if (group != MissionLoader::kNone) m.lastGroup = group;
}

// The last group, while it is still used.
Group* LastGroup(MissionLoader& m) { return g_groupPool ? g_groupPool->GetUsed(m.lastGroup) : nullptr; }

void SetGroupFood(MissionLoader& m)
{
    Group* g = LastGroup(m);
    if (!g || !g_unitPool) return;
    // Member entries that name no used unit are skipped, so a partly filled group is fine.
    for (uint16_t member : g->members)
        if (Unit* u = g_unitPool->GetUsed(member)) u->food = kGroupFood;
}

void SendGroup(MissionLoader& m)
{
    const int32_t x = m.Arg(), y = m.Arg(), facing = m.Arg();
    if (!LastGroup(m)) return;
    // As with the walk command, a facing that names no direction keeps the current one.
    const uint8_t f = facing >= 0 && facing < 8 ? uint8_t(facing) : kKeepFacing;
    LastGroup(m)->Walk(uint8_t(x), uint8_t(y), f);
}

void AttackPosition(MissionLoader& m)
{
    const int32_t x = m.Arg(), y = m.Arg();
    if (Group* g = LastGroup(m)) g->AttackPosition(uint8_t(x), uint8_t(y));
}

// Slot i of the lobby is player i. The table's positions are only compared with the script's
// player numbers, never used as indexes.
void DistributePositions(MissionLoader& m)
{
    const LanSlotTable& table = g_lanSlotTable;
    for (uint8_t i = 0; i < kSlots; ++i) {
        const LanSlot& slot = table.slots[i];
        // With the start option on, slot 1 with start position 4 answers to script player 4; with
        // it off, it answers to player 1. Unused slots get 255.
        m.positions[i] = slot.used ? (m.startPositionOption ? slot.startPosition : i) : 255;
    }
    for (uint8_t i = 0; i < kSlots; ++i) {
        if (!table.slots[i].used) continue;
        g_session->player(i).present = 1;
        if (table.slots[i].playerId == g_localTransportPlayer) g_session->SetLocalPlayer(i);
    }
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
    // Compared after the shift, so script types 0 to 23 need a walkable tile without a unit, while
    // animals, now 30 and up, are exempt.
    if (type <= kLastPlacedOnFree && (!t->IsWalkable() || t->unit != kNoUnit)) return;
    g_unitPool->Create(uint8_t(type), uint8_t(m.currentPlayer), uint8_t(x), uint8_t(y));
}

void SetMap(MissionLoader& m)
{
    char path[TextScanner::kPathMax];
    // Without a path the old world stays, and so do its last ids.
    if (!m.Path(path, sizeof path)) return;
    // The ids of the last house and group belong to the old world.
    m.lastHouse = MissionLoader::kNone;
    m.lastGroup = MissionLoader::kNone;
    g_session->LoadMissionMap(path);
}

void ReleaseOrBlock(MissionLoader& m, uint16_t id)
{
    // Releasing all houses takes no argument, so none may be read for it.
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
        // In multiplayer the lobby slots decide who is local and present, so this command and
        // kEnablePlayer read their number and ignore it.
        if (!m.multiplayer && p >= 0 && p < kMaxPlayers) g_session->SetLocalPlayer(uint8_t(p));
        break;
    }
    case kSetMaxPlayer: {
        const int32_t n = m.Arg();
        // Clamped before narrowing: -1 gives 0 rather than 255, and large counts stop at
        // kMaxPlayers.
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
        // All eight values are read before the player is tested, so a skipped row leaves no
        // numbers behind.
        for (uint8_t& v : row) v = uint8_t(m.Arg());
        if (m.CurrentIsPlayer())
            for (int i = 0; i < 8; ++i) h.remap[m.currentPlayer][i] = row[i];
        break;
    }
    case kSetAlliance: {
        const int32_t other = m.Arg(), v = m.Arg();
        PlayerBlock* b = Current(m);
        // Sets one direction only; the other player's view of the alliance needs its own command.
        if (b && other >= 0 && other < kMaxPlayers) b->allied[other] = uint32_t(v);
        break;
    }
    default: break;
    }
}

}  // namespace

// Runs one keyword, reading its arguments as it goes. Commands build on state left by earlier
// ones: the current player, the last house, the last group and the attack template.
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
    case kSetStock: SetStock(*this); break;
    case kSetHouse: SetHouse(*this); break;
    case kSetHouseDamage: SetHouseDamage(*this); break;
    case kSetField: SetField(*this, false); break;
    case kSetWinefield: SetField(*this, true); break;
    case kSetStreet: SetStreet(*this); break;
    case kSetUnit: SetUnit(*this); break;
    case kSetUnitByStock: SetUnitByStock(*this); break;
    case kSetGroup: SetGroup(*this); break;
    case kSetGroupFood: SetGroupFood(*this); break;
    case kSendGroup: SendGroup(*this); break;
    case kAttackPosition: AttackPosition(*this); break;
    case kReleaseAllHouses: case kReleaseHouse: case kBlockHouse: ReleaseOrBlock(*this, id); break;
    case kSetMap: SetMap(*this); break;
    case kClearUp: ClearUp(*this); break;
    case kCenterScreen: CenterScreen(*this); break;
    case kAddWare: case kAddWareToSecond: case kAddWareToAll: AddWare(*this, id); break;
    case kAddWeapon: AddWeapon(*this); break;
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
    // Changes how later commands work: from here SetCurrentPlayer looks numbers up as start
    // positions, so this belongs before the first player selection.
    case kSetMultiplayer: multiplayer = 1; break;
    case kDistributeMultiplayerPositions: DistributePositions(*this); break;
    // The two ware conditions overlap: option 1 meets only this one, while option 2 meets this one
    // and the next.
    case kMediumWares: Condition(waresOption != 0); break;
    case kManyWares: Condition(waresOption >= 2); break;
    // Players count from 0, so with a count of 4 player 3 passes and player 4 does not.
    case kValidPlayer: Condition(currentPlayer < g_session->playerCount()); break;
    default: break;  // sub-keywords alone, "end" and unknown words
    }
}
