// Groups in battle: melee members are sent towards the opponents of their fighting comrades,
// ranged members pick targets in front of the leader, and storming rows run forward one
// after another.

#include "world/units/group.h"

#include <algorithm>
#include <cstdlib>

#include "world/core/distance.h"
#include "world/core/game_random.h"
#include "world/map/map_search.h"
#include "world/units/projectile_pool.h"
#include "world/units/route_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

// Battles gather fewer tiles and targets than the 80 members a group can hold, so both loops check
// these bounds before writing to their stack arrays.
constexpr int kMaxOpponentTiles = 50;
constexpr int kMaxVolleyTargets = 20;
constexpr uint8_t kStormAnimation = 2;
// StormStep counts this down to 0 before it releases a row on the following call, so with 2 the
// rows start three turns apart.
constexpr uint16_t kStormCountdown = 2;

// The battle code hands over member slots without filtering them, so each caller has to test the
// result for null.
Unit* MemberUnit(uint16_t id) { return g_unitPool ? g_unitPool->GetUsed(id) : nullptr; }

int Chebyshev(const Unit& a, const Unit& b) { return std::max(std::abs(int(a.x) - int(b.x)), std::abs(int(a.y) - int(b.y))); }

uint16_t Draw(uint16_t n) { return g_gameRandom ? g_gameRandom->Below(n) : 0; }

}  // namespace

// Returns 0 only when no member is fighting an existing opponent, which is how Update learns that
// the battle is over. It returns 1 even if nobody could be sent this turn.
int Group::MeleeBattle()
{
    uint8_t tileX[kMaxOpponentTiles], tileY[kMaxOpponentTiles];
    int count = 0;
    for (uint16_t m : members) {
        const Unit* u = MemberUnit(m);
        if (!u || u->action != kActionFight || count >= kMaxOpponentTiles) continue;
        const Unit* opp = MemberUnit(u->U16At(UnitField::kOpponent));
        if (!opp) continue;
        tileX[count] = opp->x;
        tileY[count] = opp->y;
        ++count;
    }
    if (count == 0) return 0;
    // Every member sent counts against the turn's share, whether or not a route was found.
    const int share = std::max(1, memberCount / 3);
    int sent = 0;
    for (uint16_t m : members) {
        if (sent >= share) break;
        Unit* u = MemberUnit(m);
        // A member between two tiles is left alone until its step ends. Walking members are
        // skipped too, so the route they hold is not overwritten below. None of them uses up the
        // share.
        if (!u || u->action >= kActionStormRun || u->action == kActionWalk || u->stepLeft != 0) continue;
        ++sent;
        int best = 0;
        uint32_t bestScore = 0;
        for (int i = 0; i < count; ++i) {
            const uint32_t score = NearDistance(int(tileX[i]) - int(u->x), int(tileY[i]) - int(u->y));
            // The first tile is taken unconditionally, and later ones must be strictly nearer, so
            // a tie keeps the earlier tile.
            if (i > 0 && score >= bestScore) continue;
            best = i;
            bestScore = score;
        }
        const uint8_t tx = tileX[best], ty = tileY[best];
        // The search limit grows with the distance: an opponent 3 tiles across and 5 down gives 2
        // * 5 = 10.
        const uint32_t limit = 2u * uint32_t(std::max(std::abs(int(tx) - int(u->x)), std::abs(int(ty) - int(u->y))));
        const uint16_t routeId = g_routePool ? g_routePool->New() : kNoRoute;
        Route* route = g_routePool ? g_routePool->Get(routeId) : nullptr;
        if (!route || !route->Find(u->x, u->y, tx, ty, kRouteGroundNoUnits, 0, limit)) {
            if (route) g_routePool->Free(routeId);
            u->SetIdle();
            continue;
        }
        u->action = kActionWalk;
        // The walk fields are filled after the reset, so nothing it resets can undo them.
        u->ResetAction();
        u->SetU8At(UnitField::kWalkDestX, tx);
        u->SetU8At(UnitField::kWalkDestY, ty);
        u->SetU16At(UnitField::kWalkRoute, routeId);
        u->SetU8At(UnitField::kWalkState, 0);
    }
    return 1;
}

// Returns 1 if a member fights or has a hostile unit in range, even when no missile could be
// launched. Without a leader or any unit in the searched shape it returns 0 before looking at the
// members.
int Group::Volley()
{
    const Unit* lead = MemberUnit(leader);
    if (!lead) return 0;
    uint16_t targets[kMaxVolleyTargets];
    // The search starts at the leader but follows the group's facing, which is why AttackUnitStep
    // changes facing before it calls this.
    const uint16_t count = MapSearch::UnitsInShape(lead->x, lead->y, facing & 7, targets, kMaxVolleyTargets, owner);
    if (count == 0) return 0;
    uint16_t shots[kMaxVolleyTargets] = {};
    bool struck[kMaxVolleyTargets] = {};
    int engaged = 0;
    for (uint16_t m : members) {
        Unit* u = MemberUnit(m);
        if (!u) continue;
        if (u->action == kActionFight) {
            engaged = 1;
            continue;
        }
        if (u->action >= kActionStormRun) continue;
        // Fire is spread: a target nobody has picked yet wins over one already picked. With two
        // targets in range the first member takes the first, the second member the other, and the
        // third goes back to the first.
        int pick = -1, firstInRange = -1;
        for (int i = 0; i < count; ++i) {
            if (struck[i]) continue;
            const Unit* t = MemberUnit(targets[i]);
            if (!t || !t->IsHostileTo(owner)) {
                struck[i] = true;
                continue;
            }
            const int d = Chebyshev(*u, *t);
            if (d < 3 || d > 11) continue;
            engaged = 1;
            if (shots[i] == 0) {
                pick = i;
                break;
            }
            if (firstInRange < 0) firstInRange = i;
        }
        if (pick < 0) pick = firstInRange;
        // The volley waits for the next turn once a member has nothing in range.
        if (pick < 0) break;
        const Unit* target = MemberUnit(targets[pick]);
        // A trial missile only tells the direction; the real one leaves in the fight.
        uint16_t trial = g_projectilePool
                                   ? g_projectilePool->Launch(u->x, u->y, target->x, target->y, u->type, u->owner, u->facing)
                                   : ProjectilePool::kNone;
        if (trial == ProjectilePool::kNone) continue;
        // The direction must be read before the trial missile is released. The pool exists here,
        // since a missing one yields kNone above.
        const uint8_t direction = g_projectilePool->Get(trial)->direction;
        u->FreeRoute();
        u->action = kActionFight;
        u->SetU16At(UnitField::kOpponent, targets[pick]);
        u->SetU16At(UnitField::kDelay, Draw(20));
        u->frame = 0;
        u->animMode = 1;
        u->animExtra = 255;
        u->wantedFacing = direction;
        g_projectilePool->ReleaseId(trial);
        ++shots[pick];
    }
    return engaged;
}

void Group::StormRow()
{
    const uint16_t row = StormRowIndex();
    SetStorm(row, kStormCountdown);
    const uint16_t cols = SafeColumns();
    for (int i = 0; i < kGroupMaxMembers; ++i) {
        // Rows follow slot numbers, empty slots included: with 5 columns, row 2 is slots 10 to 14.
        if (i / cols != row) continue;
        const uint16_t id = members[i];
        Unit* u = MemberUnit(id);
        if (!u || u->action >= kActionStormRun) continue;
        u->FreeRoute();
        u->action = kActionStormRun;
        u->SetU32At(UnitField::kStormFast, 0);
        u->SetU16At(UnitField::kStormTilesLeft, uint16_t(7 + Draw(6)));
        u->wantedFacing = kNoFacing;
        u->animMode = 0;
        u->animExtra = 255;
        const UnitType* t = UnitTypes::Get(u->type);
        u->frame = Draw(t ? t->Anim(kStormAnimation, 0).frameCount : 0);
        // A member in the middle of a step finishes it first; only one standing on its tile starts
        // a new step here.
        if (u->stepLeft != 0) continue;
        const Tile* here = TileAt(u->x, u->y);
        if (!here || !DiagonalAllowed(*here, u->facing)) continue;
        if (g_unitPool->StepToNeighbour(id, u->facing)) {
            u->AdvanceStep();
        } else {
            u->SetIdle();
        }
    }
}

int Group::StormStep()
{
    const uint16_t row = StormRowIndex();
    const uint16_t countdown = StormCountdown();
    if (countdown > 0) {
        SetStorm(row, uint16_t(countdown - 1));
        return 0;
    }
    // With 12 members in 5 columns, 12 / 5 = 2, so rows 0, 1 and 2 run and the storm ends once row
    // 2 has had its countdown. Zero columns end it before the division.
    if (columns == 0 || memberCount / columns <= row) return 1;
    // The row must be advanced before StormRow, which reads it from the order state and restarts
    // the countdown.
    SetStorm(uint16_t(row + 1), countdown);
    StormRow();
    return 0;
}
