// A soldier group set down in formation by the mission script.

#include "world/mission/mission_loader.h"

#include "world/core/game_random.h"
#include "world/map/map_cursor.h"
#include "world/map/terrain_map.h"
#include "world/units/group_formation.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

namespace {

constexpr uint8_t kFirstSoldier = 14;
constexpr uint8_t kLastSoldier = 29;
constexpr uint16_t kFoodSpread = 150;
constexpr uint8_t kFoodBase = 104;

bool FreeWalkable(int32_t x, int32_t y)
{
    if (!g_terrainMap->InMap(x, y)) return false;
    const Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
    return t->IsWalkable() && t->unit == kNoUnit;
}

// The first free neighbour of the cursor in direction order; false when there is none.
bool FreeNeighbour(const MapCursor& cursor, uint8_t& outX, uint8_t& outY)
{
    for (uint8_t d = 0; d < 8; ++d) {
        MapCursor n = cursor;
        if (!n.Step(d) || !FreeWalkable(n.x, n.y)) continue;
        outX = n.x;
        outY = n.y;
        return true;
    }
    return false;
}

// Searches from the cursor, moving it on while no neighbour is free. The walk swings between
// two edge tiles once it reaches a corner, so it stops after one move per tile of the map.
bool SearchFrom(MapCursor& cursor, uint8_t& outX, uint8_t& outY)
{
    const uint32_t limit = g_terrainMap->Width() * g_terrainMap->Height();
    for (uint32_t moves = 0; moves <= limit; ++moves) {
        if (FreeNeighbour(cursor, outX, outY)) return true;
        uint8_t d = 0;
        while (d < 8 && !cursor.Step(d)) ++d;
        if (d == 8) return false;
    }
    return false;
}

void Equip(Unit& u, uint8_t food, uint8_t facing)
{
    u.food = food;
    u.facing = facing;
}

// The member joins the leader's group and gives up the group it was made with.
void JoinLeader(Group& leaderGroup, uint16_t leaderGroupId, uint16_t member)
{
    Unit* u = g_unitPool->GetUsed(member);
    const uint16_t own = u ? u->GroupId() : kNoGroup;
    if (own == leaderGroupId) return;
    Group* ownGroup = g_groupPool->GetUsed(own);
    // A soldier made while the pool was full already stands in another group.
    if (ownGroup && ownGroup->memberCount > 1) return;
    if (leaderGroup.AddMember(member)) g_groupPool->Delete(own);
}

}  // namespace

uint16_t MissionLoader::PlaceGroup(int32_t type, int32_t x, int32_t y, int32_t facing, int32_t columns,
                                   int32_t count)
{
    const uint8_t face = facing < 0 || facing >= 8 ? 0 : uint8_t(facing);
    if (!g_gameRandom || !g_unitPool || !g_groupPool || !g_terrainMap || !g_terrainMap->Tiles()) return kNone;
    const uint8_t food = uint8_t(g_gameRandom->Below(kFoodSpread) + kFoodBase);
    if (!CurrentIsPlayer() || type < kFirstSoldier || type > kLastSoldier) return kNone;
    // Columns of 0 or less would divide by zero below.
    const int32_t c = columns < 1 ? 1 : columns;
    const FormationTable::Row& step = FormationTable::ForFacing(face);
    const int32_t lx = x - (c / 2) * step.columnX;
    const int32_t ly = y - (c / 2) * step.columnY;
    if (!FreeWalkable(lx, ly)) return kNone;

    const uint8_t owner = uint8_t(currentPlayer);
    const uint16_t leader = g_unitPool->Create(uint8_t(type), owner, uint8_t(lx), uint8_t(ly));
    Unit* lu = g_unitPool->GetUsed(leader);
    if (!lu) return kNone;
    const uint16_t groupId = lu->GroupId();
    Group* group = g_groupPool->GetUsed(groupId);
    // With the group pool full the soldier joined another group: this one is not made.
    if (!group || group->memberCount != 1) {
        g_unitPool->Remove(leader);
        return kNone;
    }
    Equip(*lu, food, face);

    MapCursor cursor(g_terrainMap->Width(), g_terrainMap->Height(), uint8_t(lx), uint8_t(ly));
    for (int32_t i = 1; i < count; ++i) {
        const int32_t wx = lx + (i % c) * step.columnX + (i / c) * step.rowX;
        const int32_t wy = ly + (i % c) * step.columnY + (i / c) * step.rowY;
        uint8_t px = 0, py = 0;
        if (g_terrainMap->InMap(wx, wy)) cursor.Set(uint8_t(wx), uint8_t(wy));
        if (FreeWalkable(wx, wy)) {
            px = uint8_t(wx);
            py = uint8_t(wy);
        } else if (!SearchFrom(cursor, px, py)) {
            break;
        }
        const uint16_t member = g_unitPool->Create(uint8_t(type), owner, px, py);
        Unit* mu = g_unitPool->GetUsed(member);
        if (!mu) break;
        Equip(*mu, food, face);
        JoinLeader(*group, groupId, member);
    }
    group->SetFacingAndColumns(face, uint16_t(c > 0xFFFF ? 0xFFFF : c));
    group->Halt();
    return groupId;
}
