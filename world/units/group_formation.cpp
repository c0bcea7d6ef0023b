#include "world/units/group_formation.h"

#include "world/core/distance.h"
#include "world/units/group.h"
#include "world/units/unit_helpers.h"
#include "world/units/unit_pool.h"

using namespace unit_helpers;

const FormationTable::Row FormationTable::kRows[8] = {
    {1, 0, 0, 1},     // north
    {1, 1, -1, 1},    // north-east
    {0, 1, -1, 0},    // east
    {-1, 1, -1, -1},  // south-east
    {-1, 0, 0, -1},   // south
    {-1, -1, 1, -1},  // south-west
    {0, -1, 1, 0},    // west
    {1, -1, 1, 1},    // north-west
};

namespace {

Unit* MemberUnit(uint16_t id) { return g_unitPool ? g_unitPool->GetUsed(id) : nullptr; }

// A member on its slot turns towards the group's facing; 1 when it needs no more time. One
// still walking has yet to arrive and turn: counting it as settled would leave it facing the
// way it came for good.
bool SettleOnSlot(Unit& u, uint8_t facing)
{
    if (u.wantedFacing != kNoFacing || u.stepLeft != 0) return false;
    if (u.facing == facing) return true;
    if (u.action != kActionWalk) u.TurnTowards(facing);
    return false;
}

}  // namespace

// Signed, so that a slot past a map edge is recognised as off the map instead of wrapping.
void Group::FormationOrigin(int& x, int& y) const
{
    const FormationTable::Row& r = FormationTable::ForFacing(facing);
    const int half = columns / 2;
    x = int(posX) - r.columnX * half;
    y = int(posY) - r.columnY * half;
}

int Group::PlaceFormation()
{
    int all = 1;
    int originX, originY;
    FormationOrigin(originX, originY);
    const FormationTable::Row& r = FormationTable::ForFacing(facing);
    const int cols = SafeColumns();
    int k = 0;
    for (uint16_t m : members) {
        if (m == kNoUnit) continue;
        const int column = k % cols, row = k / cols;
        ++k;
        Unit* u = MemberUnit(m);
        if (!u || u->action >= kActionStormRun) continue;
        const int sx = originX + r.columnX * column + r.rowX * row;
        const int sy = originY + r.columnY * column + r.rowY * row;
        const Tile* slot = TileAt(sx, sy);
        if (!slot) continue;
        if (u->x == sx && u->y == sy) {
            if (!SettleOnSlot(*u, facing)) all = 0;
        } else if (slot->IsWalkable()) {
            if (u->action == kActionWalk) {
                all = 0;
            } else if (u->WalkTo(uint8_t(sx), uint8_t(sy), 1, 0)) {
                all = 0;
            }
        }
    }
    return all;
}

int Group::TurnFormation()
{
    if (wantedFacing == kNoFacing || !PlaceFormation()) return 0;
    // The same step a unit takes towards its wanted facing.
    Unit turning{};
    turning.facing = facing;
    turning.wantedFacing = wantedFacing;
    turning.TurnStep();
    facing = turning.facing;
    wantedFacing = turning.wantedFacing;
    return 1;
}

int Group::FindMemberNear(uint8_t& x, uint8_t& y) const
{
    bool found = false;
    bool fightingSeen = false;
    uint32_t best = 0;
    uint8_t bestX = x, bestY = y;
    for (uint16_t m : members) {
        const Unit* u = MemberUnit(m);
        if (!u) continue;
        const uint32_t score = NearDistance(int(u->x) - int(x), int(u->y) - int(y));
        if (score >= 15) continue;
        const bool fighting = u->action == kActionFight;
        if (fightingSeen && !fighting) continue;
        // The first fighting member replaces whatever non-fighting one was best so far.
        const bool firstFighter = fighting && !fightingSeen;
        if (!firstFighter && found && score >= best) continue;
        fightingSeen = fightingSeen || fighting;
        found = true;
        best = score;
        bestX = u->x;
        bestY = u->y;
    }
    if (found) {
        x = bestX;
        y = bestY;
    }
    return found ? 1 : 0;
}
