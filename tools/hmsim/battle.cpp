/*
 * Builds one of four fixed battles on a 128-tile-wide map and then gives the groups their orders.
 * SetUp turns the named plan into soldiers on the map; after that Direct looks at the groups
 * without an order and pushes commands for them, moving nothing itself. All world state is read
 * from the global pools, and the plan is looked up again by name on each call. DeathWatch needs
 * its two calls in order around one tick, because After compares the world with the lists Before
 * left behind.
 */
#include "tools/hmsim/battle.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "world/core/distance.h"
#include "world/map/terrain_map.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/units/group_formation.h"
#include "world/units/group_pool.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit_pool.h"

namespace battle {

namespace {

constexpr const char* kMap = "data\\maps\\battlefield.map";
constexpr uint32_t kDirectorPeriod = 20;
constexpr int kFront = 45;  // tiles between the two armies
constexpr uint8_t kFacingEast = 2;
constexpr uint8_t kFacingWest = 6;

constexpr uint8_t kCommandWalk = 7;
constexpr uint8_t kCommandAttackPosition = 8;
constexpr uint8_t kCommandStorm = 10;

// Two equal entries make a uniform group; {14, 15} puts type 14 on the even places and 15 on the
// odd ones.
struct GroupPlan {
    uint8_t types[2];  // members alternate between the two
};

// A side has members times groups soldiers: 24 * 4 = 96 in small, 40 * 10 = 400 in large. With
// enemy false player 1 gets no army and Direct makes the groups march instead of fight.
struct Plan {
    const char* name;
    int members;
    uint16_t columns;
    std::vector<GroupPlan> groups;
    bool enemy;
};

// Built on the first call and constant from then on, so the pointers Find hands out stay good
// until the program ends.
const std::vector<Plan>& Plans()
{
    static const std::vector<Plan> plans = {
        {"small", 24, 6, {{{14, 15}}, {{19, 19}}, {{17, 17}}, {{21, 21}}}, true},
        {"large", 40, 8,
         {{{15, 15}}, {{15, 15}}, {{16, 16}}, {{16, 16}}, {{19, 19}}, {{20, 20}}, {{17, 17}}, {{18, 18}}, {{21, 21}},
          {{22, 22}}},
         true},
        {"large-noranged", 40, 8,
         {{{15, 15}}, {{15, 15}}, {{16, 16}}, {{16, 16}}, {{19, 19}}, {{20, 20}}, {{21, 21}}, {{22, 22}}},
         true},
        {"march", 40, 8,
         {{{15, 15}}, {{15, 15}}, {{16, 16}}, {{16, 16}}, {{19, 19}}, {{20, 20}}, {{17, 17}}, {{18, 18}}, {{21, 21}},
          {{22, 22}}},
         false},
    };
    return plans;
}

const Plan* Find(const std::string& name)
{
    for (const Plan& p : Plans()) {
        if (name == p.name) return &p;
    }
    return nullptr;
}

bool FreeTile(int x, int y)
{
    // InMap has to come first: x and y may be negative here, and the narrowing to uint8_t would
    // turn -1 into 255 and test another tile.
    if (!g_terrainMap->InMap(x, y) || !g_terrainMap->InInner(uint8_t(x), uint8_t(y))) return false;
    const Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
    return t->IsWalkable() && t->unit == Tile::kNone && !t->IsHouseTile();
}

// The wanted tile, or the first free one in the rings around it.
bool NearestFree(int& x, int& y)
{
    // Ring r holds the tiles whose larger offset is exactly r, so r = 0 is the wanted tile and the
    // search reaches 7 tiles out. When nothing is free, x and y keep their values.
    for (int r = 0; r < 8; ++r) {
        for (int dy = -r; dy <= r; ++dy) {
            for (int dx = -r; dx <= r; ++dx) {
                if (std::max(std::abs(dx), std::abs(dy)) != r || !FreeTile(x + dx, y + dy)) continue;
                x += dx;
                y += dy;
                return true;
            }
        }
    }
    return false;
}

// A group of the plan with its leader's place at (x, y): each soldier is made on its slot and
// joins the first one's group; the group then takes its facing and columns and halts.
void MakeGroup(const Plan& plan, const GroupPlan& g, uint8_t owner, int x, int y, uint8_t facing)
{
    const FormationTable::Row& r = FormationTable::ForFacing(facing);
    const int cols = plan.columns;
    // Member k stands in column k % cols and row k / cols. Moving the origin back by half the
    // columns brings the middle of the first row to (x, y): with 8 columns that is member 4.
    const int originX = x - r.columnX * (cols / 2), originY = y - r.columnY * (cols / 2);
    uint16_t first = kNoUnit;
    for (int k = 0; k < plan.members; ++k) {
        int sx = originX + r.columnX * (k % cols) + r.rowX * (k / cols);
        int sy = originY + r.columnY * (k % cols) + r.rowY * (k / cols);
        // A soldier without a free tile nearby, or without a slot in the pool, is left out, so a
        // group can be smaller than planned.
        if (!NearestFree(sx, sy)) continue;
        const uint16_t id = g_unitPool->Create(g.types[k % 2], owner, uint8_t(sx), uint8_t(sy));
        if (id == kNoUnit) continue;
        g_unitPool->Get(id)->facing = facing;
        if (first == kNoUnit) {
            first = id;
            continue;
        }
        // The first soldier's group is looked up anew for each member and takes in the newcomer's
        // group; a group is never joined to itself.
        Group* own = g_groupPool->GetUsed(g_unitPool->Get(first)->GroupId());
        Group* other = g_groupPool->GetUsed(g_unitPool->Get(id)->GroupId());
        if (own && other && own != other) own->Join(*other);
    }
    Group* group = first == kNoUnit ? nullptr : g_groupPool->GetUsed(g_unitPool->Get(first)->GroupId());
    if (!group) return;
    group->SetFacingAndColumns(facing, plan.columns);
    group->Halt();
}

void MakeArmy(const Plan& plan, uint8_t owner, int frontX, uint8_t facing)
{
    const int span = plan.columns + 2;
    const int count = int(plan.groups.size());
    // Centres the row of groups on the map's middle. With a height of 128, small has a span of 6 +
    // 2 = 8 and four groups, so top is 64 - 16 + 4 = 52 and the groups stand at 52, 60, 68 and 76.
    const int top = int(g_terrainMap->Height()) / 2 - (count * span) / 2 + span / 2;
    for (int i = 0; i < count; ++i) MakeGroup(plan, plan.groups[size_t(i)], owner, frontX, top + i * span, facing);
}

// A dying soldier still has its slot but counts as fallen everywhere in this file.
bool Living(const Unit& u) { return u.IsSoldier() && u.action != kActionDying; }

// The nearest of the eight directions from (dx, dy); 0 is north (y falling).
uint8_t DirectionOf(int dx, int dy)
{
    // A straight direction is taken when the smaller offset is under two fifths of the larger,
    // else a diagonal. (10, 3) gives 15 < 20 and so east, 2; (10, 4) gives 20 < 20, which fails,
    // and so south-east, 3.
    const int ax = std::abs(dx), ay = std::abs(dy);
    if (ax * 5 < ay * 2) return dy < 0 ? 0 : 4;
    if (ay * 5 < ax * 2) return dx > 0 ? 2 : 6;
    if (dx > 0) return dy < 0 ? 1 : 3;
    return dy < 0 ? 7 : 5;
}

// The enemy soldier nearest (x, y), lowest id on equal distances.
const Unit* NearestEnemy(uint8_t owner, uint8_t x, uint8_t y)
{
    const Unit* best = nullptr;
    uint32_t bestDistance = 0;
    const ObjectPool& units = g_unitPool->pool();
    // highestUsed is itself an index to visit, hence <=; the capacity test keeps the loop inside
    // the pool.
    for (uint32_t i = 0; i <= units.highestUsed() && i < units.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (!u || !Living(*u) || u->owner == owner || u->owner > 1) continue;
        const uint32_t d = NearDistance(int(u->x) - int(x), int(u->y) - int(y));
        if (best && d >= bestDistance) continue;
        best = u;
        bestDistance = d;
    }
    return best;
}

void Push(uint8_t player, uint8_t code, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0)
{
    if (g_commandQueue) g_commandQueue->Push(player, code, a, b, c, d);
}

// Beyond 9 tiles the group walks along the line to the target until about 7 remain: for offsets
// (20, 10) d is 20, and the leader is sent 20 * 13 / 20 = 13 and 10 * 13 / 20 = 6 tiles on.
// Nearer, it only turns, by a walk to the leader's own tile with the new direction. If it already
// faces the target nothing is pushed.
void DirectRanged(const Group& g, const Unit& lead, const Unit& target)
{
    const int dx = int(target.x) - int(lead.x), dy = int(target.y) - int(lead.y);
    const int d = std::max(std::abs(dx), std::abs(dy));
    const uint8_t toward = DirectionOf(dx, dy);
    if (d > 9) {
        const int wx = int(lead.x) + dx * (d - 7) / d, wy = int(lead.y) + dy * (d - 7) / d;
        Push(g.owner, kCommandWalk, g.index, uint32_t(wx), uint32_t(wy), toward);
    } else if (toward != g.facing) {
        Push(g.owner, kCommandWalk, g.index, lead.x, lead.y, toward);
    }
}

void DirectFight(const Group& g, const Unit& lead, const Unit& target)
{
    const int dx = int(target.x) - int(lead.x), dy = int(target.y) - int(lead.y);
    const int d = std::max(std::abs(dx), std::abs(dy));
    const bool ahead = DirectionOf(dx, dy) == g.facing;
    // Only player 0's melee groups storm, and only at a target ahead of them and 5 to 9 tiles
    // away. This command takes the leader's unit id, the others the group's index.
    if (g.groupType == kGroupMelee && g.owner == 0 && ahead && d >= 5 && d <= 9) {
        Push(g.owner, kCommandStorm, g.leader);
        return;
    }
    Push(g.owner, kCommandAttackPosition, g.index, target.x, target.y);
}

// Without an enemy the groups walk from one side of the field to the other.
void DirectMarch(const Group& g, const Unit& lead)
{
    // On a width of 128 a leader in the west half is sent to x = 108 and one in the east half to x
    // = 20, along its own row. The next order comes once the group is idle again.
    const int toX = lead.x < int(g_terrainMap->Width()) / 2 ? int(g_terrainMap->Width()) - 20 : 20;
    Push(g.owner, kCommandWalk, g.index, uint32_t(toX), lead.y, lead.x < toX ? kFacingEast : kFacingWest);
}

}  // namespace

bool Known(const std::string& name) { return Find(name) != nullptr; }

int Count::Winner() const
{
    // Both sides at zero give -1 as well, so a battle in which the last soldiers fall together has
    // no winner.
    if (soldiers[0] == 0 && soldiers[1] > 0) return 1;
    if (soldiers[1] == 0 && soldiers[0] > 0) return 0;
    return -1;
}

bool SetUp(const std::string& name, std::string& error)
{
    const Plan* plan = Find(name);
    if (!plan) {
        error = "unknown battle: " + name;
        return false;
    }
    g_session->LoadMissionMap(kMap);
    // Whether the map was loaded is read from the world itself: a terrain map of the expected
    // width and both pools must be there.
    if (!g_terrainMap || g_terrainMap->Width() != 128 || !g_unitPool || !g_groupPool) {
        error = std::string("cannot load ") + kMap;
        return false;
    }
    g_session->SetPlayerCount(2);
    g_session->SetLocalPlayer(0);
    for (uint8_t p = 0; p < 2; ++p) {
        PlayerBlock& b = g_session->player(p);
        b.present = 1;
        b.computer = 0;
        for (uint8_t other = 0; other < kMaxPlayers; ++other) b.allied[other] = 0;
        g_terrainMap->RevealAll(p);
    }
    // The battle ends by itself; a goal never met keeps the mission end test from ending it.
    Goal never{};
    never.type = 5;
    never.victory = 1;
    g_session->player(0).AddGoal(never);
    // For a width of 128 the fronts stand at 64 - 22 = 42 and 42 + 45 = 87.
    const int west = int(g_terrainMap->Width()) / 2 - kFront / 2;
    MakeArmy(*plan, 0, west, kFacingEast);
    if (plan->enemy) MakeArmy(*plan, 1, west + kFront, kFacingWest);
    return true;
}

void Direct(const std::string& name, uint32_t comingTick)
{
    const Plan* plan = Find(name);
    if (!plan || comingTick % kDirectorPeriod != 0 || !g_groupPool || !g_unitPool || !g_terrainMap) return;
    const ObjectPool& groups = g_groupPool->pool();
    for (uint32_t i = 0; i <= groups.highestUsed() && i < groups.capacity(); ++i) {
        const Group* g = g_groupPool->GetUsed(uint16_t(i));
        // A group with a running or a posted order is left alone, so the director never replaces
        // an order still under way.
        if (!g || g->owner > 1 || g->runningOrder != kNoOrder || g->postedOrder != kNoOrder) continue;
        const Unit* lead = g_unitPool->GetUsed(g->leader);
        if (!lead) continue;
        if (!plan->enemy) {
            DirectMarch(*g, *lead);
            continue;
        }
        const Unit* target = NearestEnemy(g->owner, lead->x, lead->y);
        if (!target) continue;
        if (g->groupType == kGroupRanged) {
            DirectRanged(*g, *lead, *target);
        } else {
            DirectFight(*g, *lead, *target);
        }
    }
}

Count CountSoldiers()
{
    Count c;
    if (!g_unitPool) return c;
    const ObjectPool& units = g_unitPool->pool();
    for (uint32_t i = 0; i <= units.highestUsed() && i < units.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (u && Living(*u) && u->owner < 2) ++c.soldiers[u->owner];
    }
    return c;
}

void DeathWatch::Before()
{
    // Both lists belong to one tick only, while the two counters add up over the whole run.
    living_.clear();
    landing_.clear();
    if (!g_unitPool || !g_projectilePool) return;
    const ObjectPool& units = g_unitPool->pool();
    for (uint32_t i = 0; i <= units.highestUsed() && i < units.capacity(); ++i) {
        const Unit* u = g_unitPool->GetUsed(uint16_t(i));
        if (u && Living(*u)) living_.push_back(uint16_t(i));
    }
    // Projectiles are looked at over the full capacity, with the used test made per slot. A target
    // at x = 3, y = 2 is stored as 3 + 512 = 515, the form After builds for a soldier's tile.
    for (uint32_t i = 0; i < g_projectilePool->pool().capacity(); ++i) {
        const Projectile* p = g_projectilePool->Get(uint16_t(i));
        if (p->IsUsed() && p->Arrived()) landing_.push_back(uint16_t(p->targetX | (p->targetY << 8)));
    }
}

void DeathWatch::After()
{
    if (!g_unitPool) return;
    for (uint16_t id : living_) {
        const Unit* u = g_unitPool->GetUsed(id);
        if (u && Living(*u)) continue;
        // A soldier removed in the same tick is gone from its slot; its tile is not known
        // then, and it counts as fallen to a blow.
        const uint16_t tile = u ? uint16_t(u->x | (u->y << 8)) : 0xFFFF;
        // The tile alone decides: a soldier that fell where a missile landed counts for the
        // missiles, whatever struck it.
        if (std::find(landing_.begin(), landing_.end(), tile) != landing_.end()) {
            ++byMissiles;
        } else {
            ++byBlows;
        }
    }
}

uint32_t MissilesInFlight()
{
    if (!g_projectilePool) return 0;
    uint32_t n = 0;
    for (uint32_t i = 0; i < g_projectilePool->pool().capacity(); ++i) {
        if (g_projectilePool->Get(uint16_t(i))->IsUsed()) ++n;
    }
    return n;
}

}  // namespace battle
