/*
 * Steers the groups, soldiers and weapon orders of one computer player. Each Tick performs one
 * step of an eight-step cycle and then works through the alarms. SyncGroups matches the group
 * records to the group pool and lets idle groups raise alarms, ManageGroups ranks those alarms,
 * and AnswerAlarm sends suitable groups. Posting, attacking, equipping, feeding, merging and
 * ordering weapons all act through commands given to Push, and later ticks read the outcome from
 * the running orders and unit actions. Records hold ids, not pointers, so a group is looked up
 * again before it is used.
 */
#include "world/players/ai_army.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "world/core/game_random.h"
#include "world/houses/house_types.h"
#include "world/houses/unit_houses.h"
#include "world/map/map_search.h"
#include "world/players/ai.h"
#include "world/players/ai_world.h"
#include "world/session/game_session.h"
#include "world/units/group_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_pool.h"

namespace {

using ai_world::Distance;
using ai_world::Push;

// Marks an empty group record or alarm. Looking it up with RecordOf therefore yields the first
// empty record.
constexpr uint16_t kFree = 0xFFFF;
constexpr uint8_t kNone = 255;
constexpr uint16_t kDefaultRadius = 30;
constexpr int kRankedAlarms = 5;
constexpr int kSentPerAlarm = 4;
constexpr uint8_t kStormSteps = 6;
constexpr int kPostGrowth = 6;
// Must match the number of candidates in the place switch of ComputeDefencePosts, whose default
// branch serves the seventh.
constexpr int kCandidatePlaces = 7;
constexpr int kTargetPlayers = 6;
constexpr uint8_t kBarracks = 21;

namespace Cmd {
constexpr uint8_t kJoin = 4;
constexpr uint8_t kWalk = 7;
constexpr uint8_t kAttackPosition = 8;
constexpr uint8_t kFeed = 9;
constexpr uint8_t kStorm = 10;
constexpr uint8_t kAddColumn = 13;
constexpr uint8_t kEquip = 15;
constexpr uint8_t kOrderOne = 22;
constexpr uint8_t kOrderTen = 23;
}  // namespace Cmd

namespace Order {
constexpr uint8_t kWalk = 0;
constexpr uint8_t kAttackPosition = 1;
constexpr uint8_t kAttackUnit = 2;
constexpr uint8_t kAttackHouse = 3;
constexpr uint8_t kBattle = 8;
constexpr uint8_t kNone = 13;
}  // namespace Order

// Defending group type (row) against attacking group type (column).
constexpr uint32_t kSuitability[4][4] = {{10, 50, 50, 5}, {1, 10, 50, 50}, {10, 10, 10, 2}, {50, 1, 50, 10}};

// Soldier types and how many of each to arm. AddInitialWants turns them into weapon counts, and
// amounts add up where soldiers share a weapon.
constexpr struct {
    uint8_t soldier;
    uint16_t amount;
} kInitialWants[] = {{17, 300}, {18, 300}, {15, 200}, {16, 400}, {19, 200}, {20, 400}, {21, 200}, {22, 800}};

// Soldier types tried per round-robin position, the last one taken when none can be equipped.
constexpr uint8_t kEquipTries[4][3] = {{16, 15, 14}, {20, 19, 0}, {18, 17, 0}, {22, 21, 0}};
// Valid entries per row of the table above. The trailing 0 in the shorter rows is filler and lies
// beyond the count.
constexpr int kEquipTryCount[4] = {3, 2, 2, 2};

// Gives the house type that makes a ware, or kNone when there is none, in which case OrderWeapons
// reports failure. The types returned here must stay the same set that IsWorkshop accepts.
uint8_t WorkshopOf(uint8_t ware)
{
    switch (ware) {
    case 16: case 18: return 20;
    case 17: case 19: return 10;
    case 20: case 22: case 24: return 19;
    case 21: case 23: case 25: return 2;
    default: return kNone;
    }
}

bool IsWorkshop(uint8_t type) { return type == 2 || type == 10 || type == 19 || type == 20; }

Group* GroupOf(uint16_t id) { return g_groupPool ? g_groupPool->GetUsed(id) : nullptr; }
Unit* UnitOf(uint16_t id) { return g_unitPool ? g_unitPool->GetUsed(id) : nullptr; }
Unit* LeaderOf(const Group& g) { return UnitOf(g.leader); }

// Visits the player's groups in rising id order, so callers that take the first match prefer the
// lowest id. Without a group pool the callback is not run.
template <typename Fn>
void ForEachGroupOf(uint8_t player, Fn fn)
{
    if (!g_groupPool) return;
    const ObjectPool& pool = g_groupPool->pool();
    for (uint32_t i = 0; i <= pool.highestUsed() && i < pool.capacity(); ++i) {
        Group* g = g_groupPool->GetUsed(uint16_t(i));
        if (g && g->owner == player) fn(uint16_t(i), *g);
    }
}

uint32_t GroupCountOf(uint8_t player)
{
    uint32_t n = 0;
    ForEachGroupOf(player, [&](uint16_t, Group&) { ++n; });
    return n;
}

// True when the walking leader is on the last run of the route and that run's value is below
// kStormSteps. With runCount 3, cursor 2 and run[2] = 5 it holds; with cursor 1 it does not.
bool NearRouteEnd(const Unit& leader)
{
    if (leader.action != kActionWalk || !g_routePool) return false;
    const Route* r = g_routePool->Get(leader.WalkRoute());
    // Bounding runCount here also bounds the cursor below, because the array is read just when
    // cursor + 1 equals runCount.
    if (!r || !r->IsUsed() || r->runCount == 0 || r->runCount > kRouteMaxRuns) return false;
    return r->cursor + 1u == r->runCount && r->run[r->cursor] < kStormSteps;
}

// The strength to send against an alarm, as a percentage of the attacker's size. A factor of 150
// against 8 attackers gives 12; fractions are dropped, so a product below 100 gives 0 and the
// alarm is not answered.
uint32_t Limit(const AiParameters& params, const AiAlarm& a) { return uint32_t(params.attackFactor) * a.attackerCount / 100; }

}  // namespace

// ---- record and hooks ------------------------------------------------------------------------

void AiArmy::Init(uint8_t p)
{
    std::memset(this, 0, sizeof *this);
    // Has to precede Reset, which keeps the player number and clears everything else.
    player = p;
    Reset();
}

void AiArmy::Reset()
{
    // Saved across the memset, which wipes the whole object including phase, wanted and ordered
    // weapons and the area.
    const uint8_t p = player;
    std::memset(this, 0, sizeof *this);
    player = p;
    // Zero is a valid group id, attack type and coordinate, so after the memset empty entries need
    // their own marks.
    for (AiArmyGroup& g : groups) g.group = kFree;
    for (AiAlarm& a : alarms) a.attacker = kFree;
    for (AiAttack& a : attacks) a.type = kNone;
    for (auto& pos : mainPos) pos[0] = pos[1] = kNone;
    for (auto& row : subPos)
        for (auto& pos : row) pos[0] = pos[1] = kNone;
}

// Starts the town area as the 3 by 3 square around a position. The edges are signed, since x = 0
// gives a left edge of -1; ComputeDefencePosts clips to the map later.
void AiArmy::SetArea(uint8_t x, uint8_t y)
{
    area[0] = int32_t(x) - 1;
    area[1] = int32_t(y) - 1;
    area[2] = int32_t(x) + 1;
    area[3] = int32_t(y) + 1;
}

// Adds a fixed post, ignored once the table is full. One such post switches PostDefenders from
// computed posts to this list for good, until Reset. Radii below 12 are raised to 12.
void AiArmy::AddDefencePost(uint8_t x, uint8_t y, uint8_t facing, uint8_t groupType, uint16_t radius,
                            uint32_t attackFlag)
{
    if (postCount >= kPosts) return;
    posts[postCount++] = {x, y, facing, groupType, uint16_t(radius < 12 ? 12 : radius), attackFlag};
    scriptPosts = 1;
}

void AiArmy::ExtendArea(uint8_t x, uint8_t y)
{
    // Copies: the packed fields must not bind to the references of min and max.
    const int32_t left = area[0], top = area[1], right = area[2], bottom = area[3];
    area[0] = x < left ? x : left;
    area[1] = y < top ? y : top;
    area[2] = x > right ? x : right;
    area[3] = y > bottom ? y : bottom;
}

// Takes the weapons a lost workshop still owed off the ordered count, so that OrderWeaponsRound
// sees the shortfall again. The house must still be in use in the pool when this is called, since
// its stock and counters are read here.
void AiArmy::OnWorkshopLost(uint16_t houseId)
{
    const House* h = g_housePool ? g_housePool->GetUsed(houseId) : nullptr;
    if (!h || !IsWorkshop(h->type) || h->state < HouseState::kWaitingForWorker) return;
    const HouseType* t = HouseTypes::Get(h->type);
    if (!t) return;
    for (int slot = 0; slot < 4; ++slot) {
        const uint8_t ware = t->outputs[slot];
        if (ware < kFirstWeapon || ware >= kFirstWeapon + kWeapons) continue;
        // Workshops keep their order counters at the start of the type area.
        const uint32_t gone = uint32_t(h->wares.outputStock[slot]) + h->typeArea[slot];
        // Both finished pieces in the house and open orders are lost. With 5 ordered, 2 in stock
        // and 4 open, the count stops at 0 instead of wrapping below it.
        const uint16_t n = ordered[ware - kFirstWeapon];
        ordered[ware - kFirstWeapon] = uint16_t(n < gone ? 0 : n - gone);
    }
}

// Books raised orders against the wanted weapons, stopping at 65535. OrderWeaponsRound does not
// book its own commands, so without this call the same shortfall would be ordered again.
void AiArmy::OnOrderRaised(uint8_t ware, uint32_t n)
{
    if (ware < kFirstWeapon || ware >= kFirstWeapon + kWeapons) return;
    const uint32_t o = ordered[ware - kFirstWeapon] + n;
    ordered[ware - kFirstWeapon] = uint16_t(o > 0xFFFF ? 0xFFFF : o);
}

// Records a hostile group, or refreshes the position and repeat count of an alarm it already has.
// The repeats drive the ranking in ManageGroups. When the table is full a new alarm is dropped.
void AiArmy::RaiseAlarm(uint16_t attacker, uint8_t x, uint8_t y)
{
    // Only a live group of another player: a free id would read as a free alarm.
    const Group* g = GroupOf(attacker);
    if (!g || g->owner == player) return;
    for (AiAlarm& a : alarms) {
        if (a.attacker != attacker) continue;
        if (a.repeats < 255) ++a.repeats;
        a.x = x;
        a.y = y;
        return;
    }
    for (AiAlarm& a : alarms) {
        if (a.InUse()) continue;
        // The attacker's size is taken at the first report; later reports leave it as it is, so
        // Limit stays based on this count.
        a = {attacker, g->memberCount, x, y, 0, 0};
        return;
    }
}

void AiArmy::ClearAlarmsOfGroup(uint16_t attacker)
{
    // The free mark would match every empty alarm.
    if (attacker == kFree) return;
    for (int i = 0; i < kAlarms; ++i) {
        if (alarms[i].attacker != attacker) continue;
        alarms[i].attacker = kFree;
        for (AiArmyGroup& r : groups) {
            // Records refer to alarms by index. Left in the answering state, a group would count
            // towards whichever attacker takes this slot next.
            if (r.InUse() && r.state == AiArmyState::kAnswering && r.alarm == i) r.state = AiArmyState::kIdle;
        }
    }
}

AiArmyGroup* AiArmy::RecordOf(uint16_t group)
{
    for (AiArmyGroup& r : groups) {
        if (r.group == group) return &r;
    }
    return nullptr;
}

// Takes a lost group's strength off the alarm it was answering, so that others can be sent
// instead. Call it before the record is freed or its state changes.
void AiArmy::GiveBack(AiArmyGroup& r)
{
    if (r.state == AiArmyState::kAnswering && r.alarm < kAlarms) alarms[r.alarm].TakeStrength(r.strengthSent);
}

// ---- the step --------------------------------------------------------------------------------

void AiArmy::Tick(const AiParameters& params)
{
    // Step taken from the phase before it is advanced, so the first call after Reset runs step 0.
    const int step = phase % 8;
    ++phase;
    switch (step) {
    case 0: SyncGroups(); break;
    case 1:
        // Posting comes before attacking because it copies each post's attackFlag to the group,
        // and LaunchAttacks leaves out groups whose flag is 0.
        PostDefenders(params);
        LaunchAttacks();
        break;
    case 2: EquipSoldiers(params); break;
    case 3:
        // The phase has already been advanced, hence the - 1. This limits the initial wants to the
        // first cycle, where step 3 comes up once; repeating them would add the amounts again.
        if (phase - 1 < 8) AddInitialWants();
        SyncGroups();
        break;
    case 4: FeedGroups(); break;
    case 5: MergeGroups(params); break;
    case 6:
        OrderWeaponsRound();
        SyncGroups();
        break;
    case 7: WidenGroups(params); break;
    }
    ManageGroups(params);
}

// Marks every record unseen, then walks the player's groups to mark, create or update records, and
// finally frees those whose group has gone.
void AiArmy::SyncGroups()
{
    for (AiArmyGroup& r : groups) r.seen = 0;
    ForEachGroupOf(player, [&](uint16_t id, Group& g) {
        const Unit* leader = LeaderOf(g);
        AiArmyGroup* r = RecordOf(id);
        if (!r) {
            r = RecordOf(kFree);
            // With no empty record the group goes untracked and gets another chance at the next
            // sync.
            if (!r) return;
            *r = {};
            r->group = id;
            r->state = AiArmyState::kIdle;
            r->x = leader ? leader->x : 0;
            r->y = leader ? leader->y : 0;
            r->radius = kDefaultRadius;
            r->attackFlag = 1;
            r->seen = 1;
            return;
        }
        r->seen = 1;
        switch (r->state) {
        case AiArmyState::kPosted:
            // A post lasts until the next sync, so PostDefenders can hand out the posts afresh in
            // each cycle. Radius and attackFlag stay on the record.
            r->state = AiArmyState::kIdle;
            break;
        case AiArmyState::kAttacking:
            // An attack counts as over once the group is out of battle and its leader neither
            // walks nor has an action between kActionAttackHouse and kActionFight.
            if (g.runningOrder != Order::kBattle && leader && leader->action != kActionWalk &&
                (leader->action < kActionAttackHouse || leader->action > kActionFight)) {
                r->state = AiArmyState::kIdle;
            }
            return;
        case AiArmyState::kAnswering:
            // Losses on the way lower the strength credited to the alarm. If 9 were sent and 6
            // remain, 3 are taken off, which can bring the alarm back below its limit.
            if (r->strengthSent > g.memberCount) {
                if (r->alarm < kAlarms) alarms[r->alarm].TakeStrength(r->strengthSent - g.memberCount);
                r->strengthSent = g.memberCount;
            }
            return;
        default:
            break;
        }
        // Idle groups serve as lookouts: a living hostile soldier found near the leader raises an
        // alarm for that soldier's group.
        if (r->state != AiArmyState::kIdle || !leader) return;
        if (g.runningOrder == Order::kBattle || g.runningOrder == Order::kAttackHouse) return;
        const Unit* foe = UnitOf(MapSearch::FirstHostileInShape(leader->x, leader->y, g.facing, player));
        if (foe && foe->IsSoldier() && foe->action != kActionDying) RaiseAlarm(foe->GroupId(), foe->x, foe->y);
    });
    for (AiArmyGroup& r : groups) {
        if (!r.InUse() || r.seen) continue;
        // Needs the record's state and alarm index, so it comes before the record is freed.
        GiveBack(r);
        r.group = kFree;
    }
}

void AiArmy::ClearStaleAlarms()
{
    // Groups vanish without a word to us and their ids come back for other groups.
    for (AiAlarm& a : alarms) {
        if (!a.InUse()) continue;
        const Group* g = GroupOf(a.attacker);
        if (!g || g->owner == player) ClearAlarmsOfGroup(a.attacker);
    }
}

// First settles the groups already answering, then drops stale alarms, then ranks the rest and
// sends help. This order lets a group released in the first part be sent out again in the same
// call.
void AiArmy::ManageGroups(const AiParameters& params)
{
    for (AiArmyGroup& r : groups) {
        if (!r.InUse()) continue;
        Group* g = GroupOf(r.group);
        // The id may have passed to another player's group since the last sync.
        if (!g || g->owner != player) {
            GiveBack(r);
            r.group = kFree;
            continue;
        }
        if (r.state != AiArmyState::kAnswering || r.alarm >= kAlarms) continue;
        AiAlarm& alarm = alarms[r.alarm];
        const Unit* leader = LeaderOf(*g);
        // An answering group without a running order has done what it was sent for. If the
        // attacker still has a member near, the alarm moves there and the group becomes available
        // again; otherwise the alarm is closed, which releases every group answering it.
        if (g->runningOrder == Order::kNone) {
            const Group* attacker = GroupOf(alarm.attacker);
            uint8_t x = leader ? leader->x : r.x, y = leader ? leader->y : r.y;
            if (attacker && attacker->FindMemberNear(x, y)) {
                alarm.x = x;
                alarm.y = y;
                alarm.TakeStrength(r.strengthSent);
                r.state = AiArmyState::kIdle;
            } else {
                ClearAlarmsOfGroup(alarm.attacker);
            }
        } else if (g->groupType == 0 && g->runningOrder == Order::kWalk && leader && NearRouteEnd(*leader)) {
            // Groups of type 0 storm over the last steps of their walk. This command takes the
            // leader's unit id, not the group id.
            Push(player, Cmd::kStorm, g->leader);
        }
    }
    ClearStaleAlarms();
    struct Need {
        int alarm;
        int32_t need;
    };
    std::vector<Need> ranked;
    for (int i = 0; i < kAlarms; ++i) {
        const AiAlarm& a = alarms[i];
        if (!a.InUse() || a.strengthSent >= Limit(params, a)) continue;
        // Often repeated alarms rank higher and strength already sent lowers them: 3 repeats with
        // 12 sent give 48. The signed type and the floor of 0 keep well-served alarms from
        // wrapping to a huge need.
        const int32_t need = std::max<int32_t>(0, int32_t(a.repeats) * 20 - int32_t(a.strengthSent));
        // Keeps the list sorted with the largest need first; equal needs stay in alarm order.
        // Cutting the last entry leaves the kRankedAlarms most pressing ones.
        auto at = std::upper_bound(ranked.begin(), ranked.end(), need,
                                   [](int32_t n, const Need& e) { return n > e.need; });
        ranked.insert(at, {i, need});
        if (ranked.size() > size_t(kRankedAlarms)) ranked.pop_back();
    }
    for (const Need& n : ranked) AnswerAlarm(n.alarm, params);
}

// Collects up to kSentPerAlarm groups with the lowest key, then sends them in that order until the
// alarm has more than its limit.
void AiArmy::AnswerAlarm(int index, const AiParameters& params)
{
    AiAlarm& alarm = alarms[index];
    const Group* attacker = GroupOf(alarm.attacker);
    if (!attacker) return;
    struct Candidate {
        int record;
        uint32_t key;
    };
    std::vector<Candidate> best;
    for (int i = 0; i < kRecords; ++i) {
        AiArmyGroup& r = groups[i];
        if (!r.InUse() || r.state == AiArmyState::kAnswering) continue;
        const Group* g = GroupOf(r.group);
        if (!g || g->runningOrder == Order::kBattle || g->runningOrder == Order::kWalk) continue;
        // Posted and attacking groups may be called away unless they are striking a unit or house.
        // They turn idle here even if the distance check below then rules them out.
        if (r.state == AiArmyState::kPosted || r.state == AiArmyState::kAttacking) {
            if (g->runningOrder == Order::kAttackUnit || g->runningOrder == Order::kAttackHouse) continue;
            r.state = AiArmyState::kIdle;
        }
        const Unit* leader = LeaderOf(*g);
        // The type check guards the index into the 4 by 4 table.
        if (!leader || g->groupType >= 4 || attacker->groupType >= 4) continue;
        const uint32_t d = Distance(leader->x, leader->y, alarm.x, alarm.y);
        // The radius comes from the group's post, so a post with a small radius keeps its
        // defenders close.
        if (d >= r.radius) continue;
        // Distance weighted by suitability, lower being better. Against type 1, a type 0 group at
        // distance 20 gets 20 * 100 / 50 = 40 and beats a type 1 group at distance 10, which gets
        // 100. The table must hold no zero.
        const uint32_t key = d * 100 / kSuitability[g->groupType][attacker->groupType];
        auto at = std::upper_bound(best.begin(), best.end(), key,
                                   [](uint32_t k, const Candidate& c) { return k < c.key; });
        best.insert(at, {i, key});
        if (best.size() > size_t(kSentPerAlarm)) best.pop_back();
    }
    const Unit* target = LeaderOf(*attacker);
    for (const Candidate& c : best) {
        // Tested before each group, so the last one may overshoot: with a limit of 12 and groups
        // of 9, two go and the total is 18.
        if (alarm.strengthSent > Limit(params, alarm)) break;
        AiArmyGroup& r = groups[c.record];
        const Group* g = GroupOf(r.group);
        // Type 2 groups attack the position of the attacker's leader as it is now, while the
        // others walk to where the alarm was reported.
        if (g->groupType == 2) {
            Push(player, Cmd::kAttackPosition, r.group, target ? target->x : alarm.x, target ? target->y : alarm.y);
        } else {
            Push(player, Cmd::kWalk, r.group, alarm.x, alarm.y, 255);
        }
        r.state = AiArmyState::kAnswering;
        r.alarm = uint16_t(index);
        // Remembered so that the same amount can be taken off the alarm later, even if the group
        // has changed size.
        r.strengthSent = g->memberCount;
        alarm.AddStrength(g->memberCount);
    }
}

// ---- defence posts ---------------------------------------------------------------------------

void AiArmy::PostDefenders(const AiParameters& params)
{
    const uint32_t groupCount = GroupCountOf(player);
    // Computed posts are a percentage of the player's groups: a townDefense of 40 with 7 groups
    // gives 2 posts.
    const uint32_t n = scriptPosts ? postCount : uint32_t(params.townDefense) * groupCount / 100;
    if (n == 0) return;
    uint32_t filled = 0;
    for (const AiDefencePost& post : ComputeDefencePosts(n)) {
        if (filled >= groupCount) break;
        for (AiArmyGroup& r : groups) {
            if (!r.InUse() || r.state != AiArmyState::kIdle) continue;
            const Group* g = GroupOf(r.group);
            if (!g) continue;
            // Undoes the radius of an earlier post, also for groups that end up without a new one.
            r.radius = kDefaultRadius;
            const uint8_t order = g->runningOrder;
            if (order == Order::kAttackPosition || order == Order::kAttackUnit || order == Order::kAttackHouse) continue;
            // Group type 4 in a post accepts any group.
            if (post.groupType != 4 && post.groupType != g->groupType) continue;
            Push(player, Cmd::kWalk, r.group, post.x, post.y, post.facing);
            // Takes the group out of the idle ones, so the next post looks for another.
            r.state = AiArmyState::kPosted;
            r.radius = post.radius;
            r.attackFlag = post.attackFlag;
            ++filled;
            break;
        }
    }
}

// Returns the scripted posts if there are any. Otherwise it finds the direction of each enemy's
// start and places posts on the edge of the widened town area facing it, giving fewer than n when
// too few places are walkable.
std::vector<AiDefencePost> AiArmy::ComputeDefencePosts(uint32_t n) const
{
    std::vector<AiDefencePost> out;
    if (scriptPosts) {
        for (uint32_t i = 0; i < n && i < postCount && i < uint32_t(kPosts); ++i) out.push_back(posts[i]);
        return out;
    }
    if (!g_session || !g_terrainMap) return out;
    const PlayerBlock& self = g_session->player(player);
    std::vector<int> sectors;
    for (uint8_t p = 0; p < kMaxPlayers; ++p) {
        const PlayerBlock& other = g_session->player(p);
        if (p == player || !other.present || self.allied[p] != 0) continue;
        const int dx = int(other.startX) - int(self.startX), dy = int(other.startY) - int(self.startY);
        int bearing;
        if (dy == 0) {
            bearing = dx >= 0 ? 90 : 270;
        } else {
            // Yields the angle in degrees with its sign turned, because y grows downwards on the
            // map.
            const double angle = std::atan2(double(dy), double(dx)) * 1000 / 3.1415926535 * 180 * (-0.001);
            // Turns it into a clockwise bearing with 0 at the top. An enemy 10 right and 10 down
            // has an angle of -45 and so a bearing of 135. The double modulo keeps the result
            // within 0 to 359.
            bearing = ((90 - int(angle)) % 360 + 360) % 360;
        }
        // Centres the eight sectors on their directions: bearings 338 to 22 fall into sector 0,
        // and 135 gives 157 / 45 = 3, the lower right.
        sectors.push_back(((bearing + 22) % 360) / 45);
    }
    SYS_RECT r = SYS_RECT::FromEdges(area[0] - kPostGrowth, area[1] - kPostGrowth, area[2] + kPostGrowth,
                                     area[3] + kPostGrowth);
    if (!g_terrainMap->ClipRect(&r)) return out;
    const int midX = r.left + std::abs(r.right - r.left) / 2, midY = r.top + std::abs(r.bottom - r.top) / 2;
    // Runs clockwise from the top middle, in the same order as the sectors, so a sector number is
    // directly an index here.
    const int points[8][2] = {{midX, r.top},    {r.right, r.top},   {r.right, midY}, {r.right, r.bottom},
                              {midX, r.bottom}, {r.left, r.bottom}, {r.left, midY},  {r.left, r.top}};
    // Wraps in both directions, since place asks for k - 2 and k + 2; -1 becomes 7.
    auto point = [&](int k) { return points[((k % 8) + 8) % 8]; };
    auto place = [&](int k, int candidate, int& x, int& y) {
        auto mid = [&](const int* a, const int* b) {
            x = (a[0] + b[0]) / 2;
            y = (a[1] + b[1]) / 2;
        };
        switch (candidate) {
        case 0: x = point(k)[0], y = point(k)[1]; break;
        case 1: x = point(k - 1)[0], y = point(k - 1)[1]; break;
        case 2: x = point(k + 1)[0], y = point(k + 1)[1]; break;
        case 3: mid(point(k), point(k - 1)); break;
        case 4: mid(point(k), point(k + 1)); break;
        case 5: mid(point(k + 1), point(k + 2)); break;
        default: mid(point(k - 1), point(k - 2)); break;
        }
    };
    // The outer loop runs over the candidates, so each enemy direction gets its best place before
    // any gets a second.
    for (int round = 0; round < kCandidatePlaces && out.size() < n; ++round) {
        for (int sector : sectors) {
            if (out.size() >= n) break;
            int x, y;
            place(sector, round, x, y);
            // The map check must come first, as the cast to uint8_t would fold an outside
            // coordinate back into the map.
            if (!g_terrainMap->InMap(x, y) || !g_terrainMap->Tile(uint8_t(x), uint8_t(y))->IsWalkable()) continue;
            out.push_back({uint8_t(x), uint8_t(y), uint8_t(sector), 4, kDefaultRadius, 1});
        }
    }
    return out;
}

// ---- attacks ---------------------------------------------------------------------------------

int AiArmy::ChooseEnemy() const
{
    if (!g_session) return -1;
    const PlayerBlock& self = g_session->player(player);
    int best = -1;
    uint32_t bestDistance = 0;
    for (uint8_t p = 0; p < kTargetPlayers; ++p) {
        const PlayerBlock& other = g_session->player(p);
        if (p == player || !other.present || self.allied[p] != 0) continue;
        const PlayerStatsRecord* s = ai_world::Stats(p);
        // Skips players with neither groups nor houses; missing statistics count as no houses.
        if (GroupCountOf(p) == 0 && (!s || s->housesTotal == 0)) continue;
        const uint32_t d = Distance(self.startX, self.startY, other.startX, other.startY);
        // On equal distance the lower player number is kept.
        if (best < 0 || d < bestDistance) best = p, bestDistance = d;
    }
    return best;
}

// Finds the enemy group leader (target 0), house (1) or either (2) nearest to this player's own
// start. Leaves x and y alone when it returns false. Needs a session, which LaunchAttacks has
// ensured through ChooseEnemy.
bool AiArmy::FindTargetPosition(const AiAttack& slot, uint8_t enemy, uint8_t& x, uint8_t& y) const
{
    const PlayerBlock& self = g_session->player(player);
    bool found = false;
    // Starting from the slot's range means that targets at that distance or beyond are not
    // considered.
    uint32_t best = slot.range;
    if (slot.target == 0 || slot.target == 2) {
        ForEachGroupOf(enemy, [&](uint16_t, Group& g) {
            const Unit* leader = LeaderOf(g);
            if (!leader) return;
            const uint32_t d = Distance(self.startX, self.startY, leader->x, leader->y);
            if (d < best) found = true, best = d, x = leader->x, y = leader->y;
        });
    }
    if (slot.target == 1 || slot.target == 2) {
        ai_world::ForEachHouse([&](House& h) {
            if (h.owner != enemy) return;
            const uint32_t d = Distance(self.startX, self.startY, h.x, h.y);
            if (d < best) found = true, best = d, x = h.x, y = h.y;
        });
    }
    return found;
}

void AiArmy::LaunchAttacks()
{
    const uint32_t tick = g_session ? g_session->tick() : 0;
    for (AiAttack& slot : attacks) {
        if (slot.type == kNone) continue;
        // Types 1 and 2 wait for their tick; the other types are tried on each pass.
        if ((slot.type == 1 || slot.type == 2) && tick < slot.counter) continue;
        auto available = [&](const AiArmyGroup& r, const Group*& g) {
            g = r.InUse() ? GroupOf(r.group) : nullptr;
            return g && r.attackFlag != 0 && r.state != AiArmyState::kAttacking && g->runningOrder != Order::kBattle;
        };
        uint32_t soldiers = 0;
        // Groups counted per type, capped at what the slot asks for. The sending loop below uses
        // the same numbers up as its quota.
        int counted[4] = {};
        for (const AiArmyGroup& r : groups) {
            const Group* g;
            if (!available(r, g)) continue;
            if (slot.takeAll) {
                soldiers += g->memberCount;
            } else if (g->groupType < 4 && counted[g->groupType] < slot.troops[g->groupType]) {
                ++counted[g->groupType];
                soldiers += g->memberCount;
            }
        }
        // Both conditions must hold unless takeAll is set: enough soldiers in total and enough
        // groups of each type. For a total of 20 and troops of 2, 0, 1, 0, two type 0 groups of 9
        // and a type 2 group of 6 make 24 and suffice.
        bool enough = soldiers >= slot.total;
        for (int t = 0; t < 4 && !slot.takeAll; ++t) enough = enough && counted[t] >= slot.troops[t];
        if (!enough) continue;
        const int enemy = ChooseEnemy();
        if (enemy < 0) continue;
        uint8_t x = slot.x, y = slot.y;
        if (slot.target != 3 && !FindTargetPosition(slot, uint8_t(enemy), x, y)) continue;
        int32_t remaining = int32_t(slot.total);
        for (AiArmyGroup& r : groups) {
            // Stops once the sent groups cover the total, so even takeAll may leave some behind.
            if (remaining <= 0) break;
            const Group* g;
            if (!available(r, g)) continue;
            if (!slot.takeAll) {
                if (g->groupType >= 4 || counted[g->groupType] == 0) continue;
                --counted[g->groupType];
            }
            Push(player, Cmd::kAttackPosition, r.group, x, y);
            remaining -= g->memberCount;
            // Also keeps the later slots of this pass from taking the same group.
            r.state = AiArmyState::kAttacking;
        }
        // Type 1 is used up by one attack; other types stay in the table.
        if (slot.type == 1) slot.type = kNone;
    }
}

// ---- soldiers and weapons --------------------------------------------------------------------

void AiArmy::EquipSoldiers(const AiParameters& params)
{
    const uint16_t barracks = ai_world::FinishedHouses(player, kBarracks);
    if (barracks == 0 || !g_playerStats || g_playerStats->SoldierCount(player) >= params.maxSoldier) return;
    recruitsCounted = 0;
    uint32_t seen = 0;
    ai_world::ForEachHouse([&](House& h) {
        // Stops looking closely once all finished barracks have been seen.
        if (seen >= barracks || h.owner != player || h.type != kBarracks || !h.IsFinished()) return;
        ++seen;
        recruitsCounted = uint16_t(recruitsCounted + Barracks(h).Recruits());
        // The cursor runs on across barracks and passes, so the four rows take turns instead of
        // one soldier type using up the recruits.
        equipCursor = uint16_t(equipCursor >= 3 ? 0 : equipCursor + 1);
        const int row = equipCursor;
        // The last valid entry is ordered even if the barracks can't equip it at the moment.
        uint8_t soldier = kEquipTries[row][kEquipTryCount[row] - 1];
        for (int i = 0; i < kEquipTryCount[row]; ++i) {
            if (Barracks(h).CanEquip(kEquipTries[row][i])) {
                soldier = kEquipTries[row][i];
                break;
            }
        }
        // A refused command steps the cursor back, so the same row is tried again next time.
        if (!Push(player, Cmd::kEquip, h.id, soldier)) equipCursor = uint16_t(equipCursor == 0 ? 3 : equipCursor - 1);
    });
}

void AiArmy::FeedGroups()
{
    ForEachGroupOf(player, [&](uint16_t, Group& g) {
        if (g.runningOrder == Order::kBattle) return;
        for (int i = 0; i < g.memberCount && i < kGroupMaxMembers; ++i) {
            const Unit* u = UnitOf(g.members[i]);
            if (!u || u->action >= kActionStormRun || u->food >= 40 || u->U8At(UnitField::kFoodOrdered)) continue;
            Push(player, Cmd::kFeed, g.members[i]);
            // One hungry member per group and pass; this leaves the callback, and the walk goes on
            // with the next group.
            return;
        }
    });
}

// Joins single soldiers to larger troops, at most one per group type and pass. The first walk
// picks a lone group of each type, the second finds it another group of that type with room below
// troopSize.
void AiArmy::MergeGroups(const AiParameters& params)
{
    if (GroupCountOf(player) < 2) return;
    uint16_t chosen[4] = {kFree, kFree, kFree, kFree};
    ForEachGroupOf(player, [&](uint16_t id, Group& g) {
        if (g.groupType < 4 && chosen[g.groupType] == kFree && g.runningOrder != Order::kBattle && g.memberCount <= 1) {
            chosen[g.groupType] = id;
        }
    });
    bool joined[4] = {};
    ForEachGroupOf(player, [&](uint16_t id, Group& g) {
        const uint8_t t = g.groupType;
        if (t >= 4 || chosen[t] == kFree || joined[t] || id == chosen[t]) return;
        if (g.memberCount >= params.troopSize[t]) return;
        Push(player, Cmd::kJoin, chosen[t], id);
        joined[t] = true;
    });
}

void AiArmy::WidenGroups(const AiParameters& params)
{
    ForEachGroupOf(player, [&](uint16_t id, Group& g) {
        if (g.groupType >= 4 || g.runningOrder == Order::kBattle || g.runningOrder == Order::kAttackHouse) return;
        const uint8_t wanted = params.troopColumns[g.groupType];
        // Waits until the members can fill the wanted width, then asks for one column per pass.
        if (g.columns < wanted && g.memberCount >= wanted) Push(player, Cmd::kAddColumn, id);
    });
}

void AiArmy::AddInitialWants()
{
    for (const auto& w : kInitialWants) {
        const uint8_t* weapons = Barracks::WeaponsOf(w.soldier);
        for (int i = 0; weapons && i < 4; ++i) {
            const uint8_t ware = weapons[i];
            if (ware < kFirstWeapon || ware >= kFirstWeapon + kWeapons - 1) continue;  // never ware 26
            const uint32_t n = wanted[ware - kFirstWeapon] + w.amount;
            wanted[ware - kFirstWeapon] = uint16_t(n > 0xFFFF ? 0xFFFF : n);
        }
    }
}

void AiArmy::OrderWeaponsRound()
{
    if (!g_gameRandom) return;
    // A failed order ends the round, so a random starting ware keeps the same weapons from being
    // left out each time.
    const uint32_t first = g_gameRandom->Below(kWeapons);
    for (uint32_t i = 0; i < uint32_t(kWeapons); ++i) {
        const uint32_t w = (first + i) % kWeapons;
        if (wanted[w] <= ordered[w]) continue;
        if (!OrderWeapons(uint8_t(kFirstWeapon + w), wanted[w] - ordered[w])) return;
    }
}

// Spreads an amount over the finished workshops that make the ware. Returns 0 when there is no
// workshop or a command was refused, which ends the caller's round.
int AiArmy::OrderWeapons(uint8_t ware, uint32_t amount)
{
    const uint8_t type = WorkshopOf(ware);
    if (type == kNone) return 0;
    const uint16_t workshops = ai_world::FinishedHouses(player, type);
    if (workshops == 0) return 0;
    // Share per workshop: 25 over 3 workshops gives 8 each, and the remainder still shows as a
    // shortfall in a later round.
    if (amount >= workshops) amount /= workshops;
    int ok = 1;
    ai_world::ForEachHouse([&](House& h) {
        if (!ok || h.owner != player || h.type != type || !h.IsFinished()) return;
        const HouseType* t = HouseTypes::Get(type);
        int slot = -1;
        for (int s = 0; t && s < 4; ++s) {
            if (t->outputs[s] == ware) slot = s;
        }
        if (slot < 0) return;
        // Large shares are met by one order of ten per pass, with the rest left to later rounds;
        // smaller ones go out as single orders.
        if (amount >= 10) {
            ok = Push(player, Cmd::kOrderTen, h.id, uint32_t(slot)) ? 1 : 0;
            return;
        }
        for (uint32_t i = 0; i < amount && ok; ++i) ok = Push(player, Cmd::kOrderOne, h.id, uint32_t(slot)) ? 1 : 0;
    });
    return ok;
}
