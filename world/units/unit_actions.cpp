// What units do in a tick by their action: idle units grow hungry, look for enemies or work;
// soldiers fight, shoot, attack houses and storm; animals wander.

#include "world/players/ai.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit_pool.h"

#include "world/core/game_random.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/plan_pool.h"
#include "world/map/terrain_patterns.h"
#include "world/units/group_pool.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_types.h"

using namespace unit_helpers;

namespace {

constexpr uint16_t kTextSoldiersHungry = 296;
constexpr uint8_t kSoldierMessageKind = 2;
constexpr uint8_t kSpeechBattle = 12;
constexpr uint8_t kAttackAnimation = 1;
constexpr uint8_t kMeleeSoundFrame = 4;

// Repeats act as weights: 33 fills five of the 51 places. The order matters too, because blows at
// houses draw from the first 40 entries only, which leaves out the eleven single sounds at the
// end.
constexpr uint8_t kHitSoundTable[51] = {33, 33, 33, 33, 33, 38, 38, 38, 38, 38, 42, 42, 42, 42, 39, 39, 39,
                                        40, 40, 40, 40, 56, 56, 41, 41, 50, 50, 50, 51, 51, 51, 53, 53, 52,
                                        52, 37, 37, 37, 46, 46, 34, 35, 36, 43, 44, 45, 47, 48, 49, 54, 55};
// Indexed by facing, these give the tiles beside a target; kSideRight is kSideLeft with both signs
// turned.
constexpr int8_t kSideLeft[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};
constexpr int8_t kSideRight[8][2] = {{1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}, {0, -1}, {1, -1}};

// A sound of -1 means silence on launch.
struct RangedSounds {
    uint8_t type;
    uint8_t soundFrame;
    int soundAtFrame;
    int soundOnLaunch;
    int houseLaunchSound;
};
constexpr RangedSounds kRanged[5] = {
    {17, 14, 57, 61, 61}, {18, 19, 60, 59, 59}, {25, 0, 72, -1, 59}, {28, 1, 76, 74, 74}, {29, 21, 75, 73, 73},
};

// Doubles as the test for a ranged type: callers take the shooting branch when it is not null.
const RangedSounds* RangedOf(uint8_t type)
{
    for (const RangedSounds& r : kRanged) {
        if (r.type == type) return &r;
    }
    return nullptr;
}

// Callers take the frame counter modulo this count, so it must not be 0. It depends on the facing,
// so a turn can change the cycle's length.
uint16_t AttackFrames(const Unit& u)
{
    const UnitType* t = UnitTypes::Get(u.type);
    const uint16_t n = t ? t->Anim(kAttackAnimation, u.facing).frameCount : 0;
    // An attack without frames is a one-frame cycle.
    return n == 0 ? 1 : n;
}

// The group id lies in the kind data, which has this meaning for soldiers only.
bool LeadsGroup(const Unit& u, uint16_t id)
{
    const Group* g = g_groupPool ? g_groupPool->GetUsed(u.GroupId()) : nullptr;
    return g && g->leader == id;
}

// The kind passed is 1 for an attack on a house, 2 for a melee blow at a non-soldier and 0 for
// other attacks on units.
void Notify(uint8_t attacked, const Unit& attacker, uint8_t kind)
{
    if (g_session) g_session->NotifyPlayer(attacked, attacker.GroupId(), attacker.x, attacker.y, kind);
}

// Without a generator the draw is 0, so a test such as Draw(100) < chance then succeeds for any
// chance above 0.
uint16_t Draw(uint16_t n) { return g_gameRandom ? g_gameRandom->Below(n) : 0; }

void KillWithCounters(Unit& victim, uint8_t killerOwner)
{
    // A unit already dying must not be counted or killed a second time.
    if (victim.action == kActionDying) return;
    if (victim.owner == LocalPlayer()) CountResult(kOwnUnitsLost);
    if (killerOwner == LocalPlayer()) CountResult(kEnemyUnitsKilled);
    victim.Die();
}

}  // namespace

// ---- idle ----------------------------------------------------------------------------------

void UnitPool::UpdateIdle(uint16_t id)
{
    Unit& u = *Get(id);
    const uint16_t counter = u.U16At(UnitField::kIdleCounter);
    // Hunger is looked at on every fourth count only, which also spaces out the attempts to go and
    // eat.
    if (counter % 4 == 0 && u.food < 40) {
        if (u.food == 0) {
            if (u.owner == LocalPlayer()) CountResult(kOwnUnitsLost);
            u.Die();
            return;
        }
        if (u.IsSoldier()) {
            if (u.thought == kNoThought) {
                u.SetTimedState(kThoughtHungry, 500);
                // With the test for food below 40 above, the message needs food from 36 to 39. The
                // thought just set holds back a repeat until it has run out.
                if (u.owner == LocalPlayer() && LeadsGroup(u, id) && u.U32At(UnitField::kFoodOrdered) == 0 &&
                    u.food > 35 && g_session) {
                    g_session->ShowMessage(u.owner, kTextSoldiersHungry, kSoldierMessageKind, u.x, u.y);
                }
            }
        } else if (u.GoEat()) {
            // The idle counter must not be written after this: its bytes at offset 34 also hold a
            // walk's destination or a door's house.
            return;
        }
    }
    // Counts 0 to 13 only wait, so the searches below run at 14 and not in each tick.
    if (counter <= 13) {
        u.SetU16At(UnitField::kIdleCounter, uint16_t(counter + 1));
        return;
    }
    if (u.type == UnitKind::kBuilder) {
        IdleBuilder(id, u);
        return;
    }
    if (u.IsSoldier()) {
        // Ranged soldiers are left out: their fight needs a distance of at least 3 tiles, so an
        // adjacent enemy is no target for them.
        if (u.GroupTypeOf() != 2) {
            const uint16_t enemy = u.FindAdjacentEnemy();
            if (enemy != kNoUnit && u.StartFight(enemy)) return;
        }
        // Starting again at 1 brings the next look for enemies 14 ticks later.
        u.SetU16At(UnitField::kIdleCounter, 1);
        return;
    }
    // Everyone else counts on to 121, then looks bored for a while and starts over.
    if (counter <= 120) {
        u.SetU16At(UnitField::kIdleCounter, uint16_t(counter + 1));
        return;
    }
    if (u.thought == kNoThought) u.SetTimedState(kThoughtBored, 40);
    u.SetU16At(UnitField::kIdleCounter, 0);
}

void UnitPool::IdleBuilder(uint16_t id, Unit& u)
{
    // Plans come before work sites: a builder looks for a site only when no plan was found or the
    // nearest one could not be reached.
    const uint16_t planId = g_planPool ? g_planPool->Nearest(u.owner, u.x, u.y) : kNoPlan;
    if (Plan* plan = g_planPool ? g_planPool->GetUsed(planId) : nullptr) {
        const uint8_t px = plan->x, py = plan->y, kind = plan->kind, owner = plan->player;
        if (u.WalkTo(px, py, 1, 0)) {
            // The plan is claimed only once a walk has begun, so a failed search leaves it
            // unmarked. The target lies in the kind data, which starting a walk does not reset.
            u.SetU16At(UnitField::kWorkTarget, planId);
            plan->flags |= Plan::kTaken;
            u.phase = 3;
            u.SetTimedState(kThoughtGoingToWork, 60);
            return;
        }
        // A plan no builder can reach would send every idle builder over the map again and
        // again: it is let go, whoever owns it.
        if (Ai* ai = kind == PlanKind::kHouse ? ComputerPlayerAi(owner) : nullptr) ai->builder.RestartJob(kNoHouse, planId);
        // Released last, because the computer player's builder is told of the plan by this id. The
        // search for a site then still runs in the same tick.
        g_planPool->Release(planId);
    }
    const uint16_t site = g_housePool ? g_housePool->NearestWorkSite(u.owner, u.x, u.y) : kNoHouse;
    if (site != kNoHouse) {
        StartSiteWork(id, site);
        return;
    }
    // With nothing to do, the builder searches again 14 ticks later.
    u.SetU16At(UnitField::kIdleCounter, 1);
}

// ---- fights --------------------------------------------------------------------------------

void UnitPool::UpdateFight(uint16_t id)
{
    Unit& u = *Get(id);
    const uint16_t delay = u.U16At(UnitField::kDelay);
    if (delay > 0) {
        u.SetU16At(UnitField::kDelay, uint16_t(delay - 1));
        // Met once in a pause, when the counter drops from 3 to 2. A melee pause reaches it only
        // if 3 was drawn.
        if (delay - 1 == 2 && LeadsGroup(u, id)) {
            // The draw is part of the game whether or not the speech can be heard.
            if (Draw(3) == 0) Speech(u.type, kSpeechBattle, u.x, u.y);
        }
        return;
    }
    const uint16_t frames = AttackFrames(u);
    const uint16_t f = uint16_t(u.frame % frames);
    // Advanced before the shot, because RangedShot steps the counter back when the unit still has
    // to turn.
    ++u.frame;
    const UnitType* t = UnitTypes::Get(u.type);
    const uint8_t hitFrame = t ? t->hitFrame : 0;
    if (const RangedSounds* r = RangedOf(u.type)) {
        // When both frames coincide, the sound played on launch stands alone.
        if (f == r->soundFrame && f != hitFrame) PlaySoundAt(uint8_t(r->soundAtFrame), u.x, u.y);
        if (f == hitFrame) {
            Unit* opp = GetUsed(u.U16At(UnitField::kOpponent));
            const int dx = opp ? std::abs(int(opp->x) - int(u.x)) : 0;
            const int dy = opp ? std::abs(int(opp->y) - int(u.y)) : 0;
            // The larger of the two axes counts, so 3 across and 7 down is a distance of 7. Shots
            // are allowed from 3 to 11 tiles inclusive.
            const int distance = std::max(dx, dy);
            if (!opp || !opp->IsHostileTo(u.owner) || distance < 3 || distance > 11) {
                u.SetIdle();
                return;
            }
            RangedShot(id, u, opp->x, opp->y, false, opp->owner);
            // The shot can make the unit idle; the pause below must not be written into another
            // action's data.
            if (u.action != kActionFight) return;
        }
        if (f == frames - 1) {
            u.frame = 0;
            // Shooters pause for 5 to 14 ticks, melee fighters for 0 to 3.
            u.SetU16At(UnitField::kDelay, uint16_t(5 + Draw(10)));
        }
        return;
    }
    if (u.GroupTypeOf() < 0) return;
    if (f == kMeleeSoundFrame) {
        PlaySoundAt(kHitSoundTable[Draw(51)], u.x, u.y);
        return;
    }
    if (f == hitFrame) {
        MeleeBlow(id, u);
        if (u.action != kActionFight) return;
    }
    if (f == frames - 1) {
        u.frame = 0;
        u.SetU16At(UnitField::kDelay, Draw(4));
    }
}

void UnitPool::MeleeBlow(uint16_t id, Unit& u)
{
    Unit* opp = GetUsed(u.U16At(UnitField::kOpponent));
    // The opponent is known only by its id, so it is looked up anew at each blow and may be gone
    // by now.
    if (!opp || !opp->IsHostileTo(u.owner)) {
        u.SetIdle();
        return;
    }
    uint8_t ax, ay;
    const Tile* ahead = NeighbourTile(u.x, u.y, u.facing, &ax, &ay);
    if (!ahead || ahead->IsHouseTile()) {
        u.SetIdle();
        return;
    }
    Notify(opp->owner, u, opp->IsSoldier() ? 0 : 2);
    const UnitType* t = UnitTypes::Get(u.type);
    const UnitType* ot = UnitTypes::Get(opp->type);
    uint32_t attack = t ? t->attack : 0;
    if (t && opp->GroupTypeOf() == 3) attack += t->attackVsMounted;
    // Indexed by how far the opponent's facing is turned from the attacker's. Equal facings, a
    // blow from behind, give 5; opposite ones give 1.
    static constexpr uint32_t kSideFactor[8] = {5, 4, 3, 2, 1, 1, 1, 1};
    attack *= kSideFactor[(opp->facing - u.facing + 8) & 7];
    // A defence of 0 in the data would divide by zero: it counts as 1.
    const uint32_t defence = ot && ot->defence > 0 ? ot->defence : 1;
    // With attack 30, a mounted bonus of 20 and defence 4, a blow from the front gives 50 / 4 =
    // 12, so 12 draws in 100 hit. From behind it is 250 / 4 = 62. A chance of 100 or more cannot
    // miss.
    const uint32_t chance = attack / defence;
    if (Draw(100) < chance) {
        // At 1 hit point or less the blow kills; the counter never wraps.
        if (opp->hitPoints <= 1) {
            opp->hitPoints = 0;
            KillWithCounters(*opp, u.owner);
        } else {
            --opp->hitPoints;
        }
    }
    // Tested after the blow, so an opponent that has left the tile ahead can still be hit once
    // before the attacker gives up.
    if (opp->x != ax || opp->y != ay) u.SetIdle();
    (void)id;
}

void UnitPool::RangedShot(uint16_t id, Unit& u, uint8_t tx, uint8_t ty, bool atHouse, uint8_t targetOwner)
{
    // The missile is launched first because its record tells which direction the shot needs. If
    // the unit faces elsewhere, the missile is taken back and the unit turns instead.
    uint16_t missile = g_projectilePool ? g_projectilePool->Launch(u.x, u.y, tx, ty, u.type, u.owner, u.facing)
                                        : ProjectilePool::kNone;
    if (missile == ProjectilePool::kNone) {
        u.SetIdle();
        return;
    }
    const uint8_t direction = g_projectilePool->Get(missile)->direction;
    if (direction != u.facing) {
        g_projectilePool->ReleaseId(missile);
        // Undoes the caller's advance so that the hit frame comes round again: a counter moved
        // from 14 to 15 returns to 14, and the next tick tries the shot once more after the turn.
        --u.frame;
        u.wantedFacing = direction;
        u.TurnStep();
        return;
    }
    // This type also shoots at the tiles on both sides of the target: facing 0 at (20, 10) adds
    // (19, 10) and (21, 10). Their launch results are ignored, so a full pool costs only the side
    // shots.
    if (u.type == 28 && g_terrainMap) {
        for (const auto* side : {&kSideLeft[u.facing & 7], &kSideRight[u.facing & 7]}) {
            const int sx = tx + (*side)[0], sy = ty + (*side)[1];
            // The tests on the wide values must hold as well, since a coordinate of 256 would
            // narrow to 0 and pass for a tile inside the map.
            if (sx >= 0 && sy >= 0 && g_terrainMap->InInner(uint8_t(sx), uint8_t(sy)) && sx < 256 && sy < 256) {
                g_projectilePool->Launch(u.x, u.y, uint8_t(sx), uint8_t(sy), u.type, u.owner, u.facing);
            }
        }
    }
    // Reached only when a missile is really on its way, so turning gives no alarm.
    Notify(targetOwner, u, atHouse ? 1 : 0);
    const RangedSounds* r = RangedOf(u.type);
    const int sound = r ? (atHouse ? r->houseLaunchSound : r->soundOnLaunch) : -1;
    if (sound >= 0) PlaySoundAt(uint8_t(sound), u.x, u.y);
    (void)id;
}

void UnitPool::UpdateAttackHouse(uint16_t id)
{
    Unit& u = *Get(id);
    const uint16_t houseId = u.U16At(UnitField::kTargetHouse);
    House* h = g_housePool ? g_housePool->GetUsed(houseId) : nullptr;
    // The house may have been destroyed by others since the last tick.
    if (!h) {
        u.SetIdle();
        return;
    }
    const uint16_t frames = AttackFrames(u);
    const uint16_t f = uint16_t(u.frame % frames);
    const UnitType* t = UnitTypes::Get(u.type);
    const uint8_t hitFrame = t ? t->hitFrame : 0;
    if (RangedOf(u.type)) {
        const uint16_t delay = u.U16At(UnitField::kDelay);
        if (delay > 0) {
            u.SetU16At(UnitField::kDelay, uint16_t(delay - 1));
            return;
        }
        // As in a fight, the counter moves before the shot so that RangedShot can take it back.
        ++u.frame;
        // House types have no aim offset: the shot aims at the anchor.
        if (f == hitFrame) RangedShot(id, u, h->x, h->y, true, h->owner);
        return;
    }
    if (u.GroupTypeOf() < 0) return;
    ++u.frame;
    if (f == kMeleeSoundFrame) PlaySoundAt(kHitSoundTable[Draw(40)], u.x, u.y);
    if (f != hitFrame) return;
    // Kept now because the record is not to be read after Destroy, while the counters still need
    // the owner.
    const uint8_t houseOwner = h->owner;
    // A true result leaves the house standing and warns its owner; otherwise it is destroyed just
    // below.
    if (h->Damage(2)) {
        Notify(houseOwner, u, 1);
        return;
    }
    g_housePool->Destroy(houseId);
    if (u.owner == LocalPlayer()) CountResult(kEnemyHousesDestroyed);
    if (houseOwner == LocalPlayer()) CountResult(kOwnHousesLost);
}

void UnitPool::UpdateStormRun(uint16_t id)
{
    Unit& u = *Get(id);
    const uint16_t left = u.U16At(UnitField::kStormTilesLeft);
    if (left == 0) {
        u.SetIdle();
        return;
    }
    const uint16_t enemy = u.FindAdjacentEnemy();
    // An adjacent enemy ends the storm at once, before another tile is taken.
    if (enemy != kNoUnit && u.StartFight(enemy)) return;
    const Tile* here = TileAt(u.x, u.y);
    const Tile* ahead = NeighbourTile(u.x, u.y, u.facing);
    // The null tests come first, as the later ones read both tiles. Anything in the way ends the
    // run; there is no search for a way round.
    if (!here || !ahead || !ahead->IsWalkable() || ahead->unit != kNoUnit || !DiagonalAllowed(*here, u.facing)) {
        u.SetIdle();
        return;
    }
    u.animExtra = 255;
    // Only the last tile is taken without the fast flag: with 3 left the unit runs two tiles fast
    // and one slow, and goes idle on the call after.
    if (left == 1) {
        u.SetU32At(UnitField::kStormFast, 0);
        u.animMode = 0;
    } else {
        u.SetU32At(UnitField::kStormFast, 1);
        u.animMode = 2;
    }
    // The first part of the step is made in the same tick as the change of tile.
    if (StepToNeighbour(id, u.facing)) u.AdvanceStep();
    // Counted down even when the step was refused, so the run is sure to end.
    u.SetU16At(UnitField::kStormTilesLeft, uint16_t(left - 1));
}

void UnitPool::UpdateNone(uint16_t) {}

// ---- animals -------------------------------------------------------------------------------

void UnitPool::UpdateAnimal(uint16_t id)
{
    Unit& u = *Get(id);
    const UnitType* type = UnitTypes::Get(u.type);
    const uint8_t kind = type ? type->animalKind : 0;
    // A missing type counts as kind 0 and does nothing.
    if (kind < 1 || kind > 3 || !HaveMap()) return;
    const Tile* here = TileAt(u.x, u.y);
    if (!here) return;
    bool candidate[8] = {};
    int count = 0;
    for (uint8_t d = 0; d < 8; ++d) {
        const Tile* t = NeighbourTile(u.x, u.y, d);
        if (!t || t->unit != kNoUnit) continue;
        const uint8_t cls = TerrainPatterns::ClassOf(t->terrain);
        bool ok;
        // Kind 1 keeps to terrain class 5 and skips the walkable and diagonal tests that bind the
        // other kinds. Kind 2 accepts classes 0, 2 and 3, kind 3 only class 1.
        if (kind == 1) {
            ok = cls == 5;
        } else {
            ok = t->IsWalkable() && DiagonalAllowed(*here, d) &&
                 (kind == 2 ? (cls == 0 || cls == 2 || cls == 3) : cls == 1);
        }
        candidate[d] = ok;
        count += ok ? 1 : 0;
    }
    if (count == 0) {
        // Kind 1 waits for a free tile, while the others are removed when shut in. The record must
        // not be used after Delete, hence the return.
        if (kind != 1) Delete(id);
        return;
    }
    int fallback = -1;
    int chosen = -1;
    // Tries directions outwards from the facing with an even chance for each: from 6 the order is
    // 6, 6, 7, 5, 0, 4, 1, 3, 2, 2. Straight ahead comes up twice, so when free it is taken three
    // times in four.
    for (int k = 0; k <= 4 && chosen < 0; ++k) {
        for (int sign : {1, -1}) {
            const uint8_t d = uint8_t((u.facing + sign * k + 8) & 7);
            if (!candidate[d]) continue;
            if (fallback < 0) fallback = d;
            if (Draw(2) != 0) {
                chosen = d;
                break;
            }
        }
    }
    // All eight directions were tried and at least one is open, so fallback is set here; it is the
    // first open one in that order.
    if (chosen < 0) chosen = fallback;
    // The animal steps only once it faces the chosen way. A wider turn moves one direction per
    // tick, and the next tick chooses afresh.
    if (u.TurnTowards(uint8_t(chosen)) && StepToNeighbour(id, uint8_t(chosen))) u.AdvanceStep();
}
