// What a group does with its orders: the turn's state machine, walking in formation along a
// copy of one route, attacking a tile, a unit or a house, splitting, feeding and turning.

#include "world/units/group.h"

#include <algorithm>
#include <cstdlib>

#include "world/core/distance.h"
#include "world/houses/house_pool.h"
#include "world/houses/transport_job_pool.h"
#include "world/units/group_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"

using namespace unit_helpers;

namespace {

constexpr uint32_t kWalkLimit = 65533;
constexpr uint8_t kSpeechStorm = 11;
constexpr uint8_t kHungry = 200;
constexpr int kMaxAttackPositions = 20;

Unit* MemberUnit(uint16_t id) { return g_unitPool ? g_unitPool->GetUsed(id) : nullptr; }

int Chebyshev(const Unit& a, int x, int y) { return std::max(std::abs(int(a.x) - x), std::abs(int(a.y) - y)); }

// Walk facings past the eight directions keep the facing rather than index the table.
uint8_t WalkFacingOf(uint32_t value)
{
    const uint8_t f = uint8_t(value);
    return f <= 7 ? f : kKeepFacing;
}

bool Allied(uint8_t player, uint8_t other)
{
    // Player numbers outside the table count as not allied, as does everyone while there is no
    // session. Only the first player's own list is consulted.
    if (player >= kMaxPlayers || other >= kMaxPlayers || !g_session) return false;
    return g_session->player(player).allied[other] != 0;
}

}  // namespace

// ---- posting -------------------------------------------------------------------------------

void Group::AddColumn()
{
    // Counting from a change still waiting lets several calls within one turn add up: from 5
    // columns, two calls post 6 and then 7. The member count is the ceiling.
    const uint32_t n = postedOrder == kOrderSetColumns ? param1 : columns;
    if (n < memberCount) PostOrder(kOrderSetColumns, n + 1, 0, 0);
}

void Group::RemoveColumn()
{
    const uint32_t n = postedOrder == kOrderSetColumns ? param1 : columns;
    // Stopping at 0 keeps the unsigned count from wrapping. Update passes the posted value through
    // ClampColumns before using it.
    PostOrder(kOrderSetColumns, n > 0 ? n - 1 : 0, 0, 0);
}

void Group::CancelAttackHouse(uint16_t houseId)
{
    // The running order has to be tested first, because the bits Target reads hold a destination
    // during a walk and a row number during a storm.
    if (runningOrder == kOrderAttackHouse && Target() == houseId) Halt();
}

void Group::ClearOrders()
{
    runningOrder = kNoOrder;
    // A zero state also makes the next turn without orders place the formation again.
    orderState = 0;
    postedOrder = kNoOrder;
}

// ---- the turn ------------------------------------------------------------------------------

void Group::Update()
{
    // A running battle or storm goes on until it reports nothing left to do.
    if (runningOrder == kOrderBattle) {
        const int engaged = groupType == kGroupRanged ? Volley() : MeleeBattle();
        // An engaged melee group ends its turn here, so a posted order waits. A ranged group
        // carries on and can take a new order in the middle of a battle.
        if (engaged && groupType != kGroupRanged) return;
        if (!engaged) {
            runningOrder = kNoOrder;
            // The halt replaces whatever was posted and is carried out further down in this same
            // turn.
            postedOrder = kOrderHalt;
        }
    } else if (runningOrder == kOrderStorm) {
        if (groupType != kGroupRanged && !StormStep()) return;
        postedOrder = kOrderHalt;
    }
    // A pending turn goes ahead of the remaining orders, one facing step at a time, and the posted
    // order stays for a later turn. While the members are not yet in place TurnFormation returns 0
    // and the orders below proceed.
    if (postedOrder != kOrderWalk && postedOrder != kOrderHalt && postedOrder != kOrderStorm &&
        wantedFacing != kNoFacing && TurnFormation()) {
        PlaceFormation();
        return;
    }
    if (postedOrder == kNoOrder) {
        switch (runningOrder) {
        case kOrderWalk: {
            const Unit* lead = MemberUnit(leader);
            // The leader alone decides when the walk is over; the other members may still be on
            // their way.
            if (!lead || lead->action != kActionIdle) return;
            // The requested facing applies only if the leader reached the destination. If it
            // stopped elsewhere, the formation is anchored to that tile and keeps its facing.
            if (lead->x == posX && lead->y == posY) {
                if (WalkFacing() <= 7) facing = WalkFacing();
            } else {
                posX = lead->x;
                posY = lead->y;
            }
            ClearOrders();
            return;
        }
        case kOrderAttackUnit: AttackUnitStep(); return;
        case kOrderAttackHouse: AttackHouseStep(); return;
        case kNoOrder:
            // Placed once per turn until it reports the formation settled.
            if (orderState == 0) orderState = uint32_t(PlaceFormation());
            if (groupType == kGroupRanged && Volley()) postedOrder = kOrderBattle;
            return;
        default: return;
        }
    }
    switch (postedOrder) {
    case kOrderWalk: {
        const uint8_t x = uint8_t(param1), y = uint8_t(param2);
        // Destination and facing share one word: x 10, y 20 and facing 3 give 10 + 20 * 256 + 3 *
        // 65536 = 201738. WalkFacing reads the third byte back on arrival.
        orderState = x | (uint32_t(y) << 8) | (uint32_t(WalkFacingOf(param3)) << 16);
        if (!WalkTo(x, y)) {
            ClearOrders();
            return;
        }
        runningOrder = kOrderWalk;
        postedOrder = kNoOrder;
        return;
    }
    case kOrderAttackPosition: {
        const uint8_t x = uint8_t(param1), y = uint8_t(param2);
        // AimAt rewrites postedOrder to a walk, a unit attack or a house attack depending on what
        // is on the tile, so the code below has to read it again.
        if (!g_terrainMap || !g_terrainMap->InMap(x, y) || !AimAt(x, y)) {
            ClearOrders();
            return;
        }
        if (postedOrder == kOrderAttackUnit) AttackUnitStep();
        // A ranged group gets its first house step on the next turn, through the running order.
        if (postedOrder == kOrderAttackHouse && groupType != kGroupRanged) AttackHouseStep();
        runningOrder = postedOrder;
        postedOrder = kNoOrder;
        return;
    }
    case kOrderHalt:
        if (runningOrder == kOrderWalk) {
            // A walking leader may face another way than the group did at the start, so the halted
            // formation takes over the leader's facing.
            if (const Unit* lead = MemberUnit(leader)) facing = lead->facing;
        }
        // Stopping comes first: it moves the formation's anchor to the leader's tile and ends the
        // walks, and PlaceFormation does not redirect members that are still walking.
        StopMembers();
        PlaceFormation();
        break;
    case kOrderTurnRight:
    case kOrderTurnLeft:
        // Adding 7 and masking is one step back around the eight directions: a left turn from 0
        // gives 7, and a right turn from 7 gives 0.
        facing = uint8_t((facing + (postedOrder == kOrderTurnRight ? 1 : 7)) & 7);
        StopMembers();
        PlaceFormation();
        break;
    case kOrderSetColumns:
        columns = uint16_t(param1);
        // The column count must be final before the formation is placed, because both the origin
        // and each member's slot are computed from it.
        ClampColumns();
        ChooseLeader();
        PlaceFormation();
        break;
    case kOrderSplit: SplitNow(); break;
    case kOrderStorm:
        // Other group types drop the order and end up with no order at all.
        if (groupType != kGroupMelee) break;
        // StormRow takes its row from the order state, so row 0 has to be stored before the call.
        SetStorm(0, 0);
        StormRow();
        if (const Unit* lead = MemberUnit(leader)) Speech(lead->type, kSpeechStorm, lead->x, lead->y);
        runningOrder = kOrderStorm;
        postedOrder = kNoOrder;
        // Leaving the function here keeps the storm's row and countdown, which ClearOrders would
        // wipe.
        return;
    case kOrderFeed: FeedNow(); break;
    default: break;  // 2, 3, 8, 11 and codes no post makes
    }
    ClearOrders();
}

// ---- walking and stopping ------------------------------------------------------------------

namespace {

// Members a group order may take over: ranged soldiers also leave a fight or storm.
bool Available(const Group& g, const Unit& u)
{
    return u.action < (g.groupType == kGroupRanged ? kActionWorkOutside : kActionStormRun);
}

}  // namespace

// Only the leader's route is searched, and each member walks on its own copy. Every failure return
// comes before the first member is touched, so a refused walk leaves the group as it was.
int Group::WalkTo(uint8_t x, uint8_t y)
{
    if (!g_routePool || !HaveMap() || !g_terrainMap->InInner(x, y)) return 0;
    const Unit* lead = MemberUnit(leader);
    if (!lead) return 0;
    const uint16_t routeId = g_routePool->New();
    Route* route = g_routePool->Get(routeId);
    if (!route) return 0;
    if (!route->Find(lead->x, lead->y, x, y, kRouteAnyGround, 1, kWalkLimit)) {
        g_routePool->Free(routeId);
        return 0;
    }
    const int leadX = lead->x, leadY = lead->y;
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        if (!u || !Available(*this, *u)) continue;
        // The old route must be given back before the action data is zeroed, since the route's id
        // is stored there.
        u->FreeRoute();
        u->action = kActionWalk;
        for (uint8_t& b : u->actionData) b = 0;
        u->ResetAction();
        const uint16_t ownId = g_routePool->New();
        Route* own = g_routePool->Get(ownId);
        // If the pool runs out partway, the remaining members stand idle while the others walk,
        // and the order still counts as taken.
        if (!own) {
            u->SetIdle();
            continue;
        }
        *own = *route;
        // Each member keeps its offset from the leader: with the leader at (40, 40) and the target
        // at (60, 50), a member at (38, 41) heads for (58, 51). The sums stay signed so that a
        // place beyond the edge is recognised before it is narrowed to a byte.
        int dx = int(u->x) - leadX + x, dy = int(u->y) - leadY + y;
        if (!g_terrainMap->InMap(dx, dy)) {
            dx = x;
            dy = y;
        }
        u->SetU8At(UnitField::kWalkDestX, uint8_t(dx));
        u->SetU8At(UnitField::kWalkDestY, uint8_t(dy));
        u->SetU16At(UnitField::kWalkRoute, ownId);
    }
    // The anchor moves to the destination at once; Update later compares the leader's tile with it
    // to tell whether the group arrived.
    posX = x;
    posY = y;
    // The members hold copies, so the shared original can go back to the pool.
    g_routePool->Free(routeId);
    wantedFacing = kNoFacing;
    return 1;
}

void Group::StopMembers()
{
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        // Members busy with something the group may not interrupt carry on with it.
        if (!u || !Available(*this, *u)) continue;
        u->FreeRoute();
        u->SetIdle();
    }
    if (const Unit* lead = MemberUnit(leader)) {
        // The group is anchored where its leader stands; without a leader the old anchor stays.
        posX = lead->x;
        posY = lead->y;
    }
    wantedFacing = kNoFacing;
}

// ---- attacks -------------------------------------------------------------------------------

int Group::AimAt(uint8_t x, uint8_t y)
{
    Tile* t = TileAt(x, y);
    if (!t) return 0;
    uint16_t target;
    if (t->IsHouseTile()) {
        target = g_terrainMap->HouseAt(x, y);
        const House* h = g_housePool ? g_housePool->GetUsed(target) : nullptr;
        // Own and allied houses are refused. Update then clears the orders, so the group does not
        // walk there either.
        if (!h || h->owner == owner || Allied(owner, h->owner)) return 0;
        postedOrder = kOrderAttackHouse;
    } else {
        const Unit* u = t->unit == kNoUnit ? nullptr : MemberUnit(t->unit);
        if (!u) {
            // An empty tile turns the attack into a walk. The state is filled in here because
            // Update does not pass through its own walk case afterwards, and the present facing is
            // kept for the arrival.
            orderState = x | (uint32_t(y) << 8) | (uint32_t(WalkFacingOf(facing)) << 16);
            postedOrder = kOrderWalk;
            return WalkTo(x, y);
        }
        if (!u->IsHostileTo(owner)) return 0;
        target = t->unit;
        postedOrder = kOrderAttackUnit;
    }
    // The id fills the low 16 bits, where Target finds it on later turns.
    orderState = target;
    // Members have to be idle before the attack steps can send them, as those steps mostly pass
    // over anyone still walking.
    StopMembers();
    return 1;
}

namespace {

// The living member of the target's group nearest the leader; the target itself when its
// group has none.
const Unit* NearestMember(const Unit& target, const Unit& lead)
{
    // A target that belongs to no group is aimed at directly.
    const Group* g = g_groupPool ? g_groupPool->GetUsed(target.GroupId()) : nullptr;
    if (!g) return &target;
    const Unit* best = nullptr;
    uint32_t bestScore = 0;
    for (uint16_t m : g->members) {
        const Unit* u = MemberUnit(m);
        if (!u || u->action == kActionDying) continue;
        const uint32_t score = NearDistance(int(u->x) - int(lead.x), int(u->y) - int(lead.y));
        if (best && score >= bestScore) continue;
        best = u;
        bestScore = score;
    }
    return best ? best : &target;
}

}  // namespace

// Runs once per turn while the attack lasts. It ends the attack by posting a halt, which Update
// carries out on the next turn.
void Group::AttackUnitStep()
{
    const Unit* target = MemberUnit(Target());
    // A target whose slot was freed is gone: nothing is left to attack.
    if (!target) {
        postedOrder = kOrderHalt;
        return;
    }
    const Unit* aim = target;
    if (groupType != kGroupRanged) {
        // Hostility is tested again each turn, so a melee attack ends when the target's owner
        // stops being an enemy.
        if (!target->IsHostileTo(owner)) {
            postedOrder = kOrderHalt;
            return;
        }
    } else if (const Unit* lead = MemberUnit(leader)) {
        if (target->IsSoldier()) aim = NearestMember(*target, *lead);
        const int d = Chebyshev(*lead, aim->x, aim->y);
        if (d >= 3 && d <= 9) {
            const uint8_t kept = facing;
            // Volley searches along the group's facing, so the leader's facing is tried first. It
            // stays if the volley engages; otherwise the former facing returns and the formation
            // is not turned for nothing.
            facing = lead->facing;
            if (Volley()) {
                runningOrder = kOrderBattle;
            } else {
                facing = kept;
            }
        }
    }
    const uint8_t tx = aim->x, ty = aim->y;
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        // Only idle members are sent. One already walking finishes its way to the tile the target
        // stood on when it set out.
        if (u && u->action == kActionIdle) u->WalkTo(tx, ty, 1, 0);
    }
}

void Group::AttackHouseStep()
{
    const uint16_t houseId = Target();
    const House* h = g_housePool ? g_housePool->GetUsed(houseId) : nullptr;
    if (!h || !g_terrainMap) {
        postedOrder = kOrderHalt;
        return;
    }
    if (groupType == kGroupRanged) {
        uint8_t ex, ey;
        h->GetEntrance(&ex, &ey);
        for (uint16_t m : members) {
            Unit* u = MemberUnit(m);
            // Members already attacking the house are left alone, so their attack is not restarted
            // every turn.
            if (!u || u->action >= kActionStormRun || u->action == kActionAttackHouse) continue;
            const int d = Chebyshev(*u, ex, ey);
            if (d >= 3 && d <= 9) {
                // A walking member's route would be lost once its action changes.
                u->FreeRoute();
                u->StartShootHouse(houseId);
            } else if (u->action == kActionIdle) {
                u->WalkTo(ex, ey, 1, 0);
            }
        }
        return;
    }
    // Each position takes two bytes, x at 2 * i and y at 2 * i + 1, while the count returned is in
    // positions.
    uint8_t positions[2 * kMaxAttackPositions];
    const int count = h->AttackPositions(positions, kMaxAttackPositions);
    if (count == 0) return;
    bool taken[kMaxAttackPositions] = {};
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        if (!u || u->action != kActionIdle) continue;
        int standing = -1;
        for (int i = 0; i < count && standing < 0; ++i) {
            if (positions[2 * i] == u->x && positions[2 * i + 1] == u->y) standing = i;
        }
        // A member attacks only once it stands idle on one of the positions; until then each turn
        // sends it towards one.
        if (standing >= 0) {
            u->StartAttackHouse(houseId, g_terrainMap->HouseSideToward(u->x, u->y, h->x, h->y));
            continue;
        }
        // The first position is the fallback when none is free. The tile's unit rules out places
        // already occupied, and the taken marks rule out those given to comrades earlier in this
        // call.
        int chosen = 0;
        for (int i = 0; i < count; ++i) {
            const Tile* t = TileAt(positions[2 * i], positions[2 * i + 1]);
            if (!taken[i] && t && t->IsWalkable() && t->unit == kNoUnit) {
                chosen = i;
                break;
            }
        }
        u->WalkTo(positions[2 * chosen], positions[2 * chosen + 1], 1, 0);
        taken[chosen] = true;
    }
}

// ---- split and feed ------------------------------------------------------------------------

int Group::SplitNow()
{
    if (memberCount < 2 || !g_groupPool) return 0;
    const Unit* lead = MemberUnit(leader);
    // Without a leader the free type stands in, so the first member found supplies the type that
    // moves out.
    const uint8_t leaderType = lead ? lead->type : kFreeUnitType;
    uint16_t moving[kGroupMaxMembers];
    int count = 0;
    int otherType = -1;
    for (uint16_t m : members) {
        const Unit* u = MemberUnit(m);
        if (u && u->type != leaderType && otherType < 0) otherType = u->type;
    }
    // The movers are listed first because RemoveMember changes the array this loop reads.
    for (int i = 0; i < kGroupMaxMembers; ++i) {
        if (members[i] == kNoUnit) continue;
        const Unit* u = MemberUnit(members[i]);
        // In a mixed group, the first type differing from the leader's moves out as a whole, and
        // any third type stays. In a uniform group the upper slots move: with 9 members in slots 0
        // to 8, slots 4 to 8 leave.
        const bool moves = otherType < 0 ? i >= memberCount / 2 : (u && u->type == otherType);
        if (moves) moving[count++] = members[i];
    }
    uint16_t newId = kNoGroup;
    for (int i = 0; i < count; ++i) {
        if (newId == kNoGroup) {
            newId = g_groupPool->New(moving[i]);
            // This can only happen for the first mover, so nobody has left the old group yet.
            if (newId == kNoGroup) return 0;
        } else if (!g_groupPool->Get(newId)->AddMember(moving[i])) {
            break;
        }
        // A member leaves only after the new group has accepted it, so anyone refused remains
        // where it was.
        RemoveMember(moving[i]);
    }
    Group* split = g_groupPool->GetUsed(newId);
    if (!split) return 0;
    // The new group takes over the old width only if it can fill one row: with 5 columns, 4 movers
    // keep the width their group was created with and 5 movers get 5 columns.
    if (split->memberCount < columns) {
        split->StopMembers();
    } else {
        split->columns = columns;
        split->ChooseLeader();
        split->StopMembers();
    }
    // The old group may have lost its leader or become narrower than its columns, so both are
    // settled before StopMembers anchors it to the leader.
    ClampColumns();
    ChooseLeader();
    StopMembers();
    return 1;
}

void Group::FeedNow()
{
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        // Food of 200 still gets a delivery and 201 does not. The flag keeps a repeated order from
        // creating a second job for the same member.
        if (!u || u->action >= kActionStormRun || u->food > kHungry || u->U8At(UnitField::kFoodOrdered) != 0) continue;
        if (g_transportJobPool && g_transportJobPool->AddUnitSupply(m) != kNoJob) {
            // The flag is set only when a job was created, so a member left out can be served by a
            // later feed order.
            u->SetU8At(UnitField::kFoodOrdered, 1);
        }
    }
}
