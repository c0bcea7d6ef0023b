/*
 * Finds building sites and road routes for a computer player and asks for them through pushed plan
 * commands. StepJob picks the work for the job's state: RunJob sets the search rectangle, lets
 * Search collect candidates and pushes the nearest one that still passes. Roads come from a flood
 * over the map in PlanRoad, which TraceRoad walks back from the target. Site search and road
 * search share the tiles' search marks, so one must be done with them before the other starts, and
 * TraceRoad relies on the marks PlanRoad has just written.
 */
#include "world/players/ai_planner.h"

#include <algorithm>

#include "world/houses/house_types.h"
#include "world/houses/plan.h"
#include "world/houses/plan_pool.h"
#include "world/map/area_list.h"
#include "world/map/map_search.h"
#include "world/players/ai_builder.h"
#include "world/players/ai_world.h"
#include "world/units/unit_pool.h"

namespace AiPlanner {
namespace {

using ai_world::Distance;
using ai_world::TileAt;

constexpr uint8_t kPlanCommand = 29;
constexpr uint8_t kBuilderType = 9;
constexpr int kSearchHalf = 12;  // the 25 x 25 square around the start
// The squares are 25 tiles wide but move by 18, so neighbours overlap by 7 and a house cut off by
// one edge can still fit in the next square.
constexpr int kAttemptShift = 18;
constexpr uint32_t kMaxFrontier = 800;
constexpr uint32_t kNearHouses = 4;
// Tested with less-than, so 20 is the greatest distance that counts, whereas kLinkRadius is itself
// included.
constexpr uint32_t kNearLimit = 21;
constexpr uint32_t kLinkRadius = 10;
constexpr uint32_t kLinkHouses = 5;

// Attempt k shifts the search square by 18 times entry k; entry 0 is never read.
constexpr int8_t kSearchOffsets[76][2] = {
    {-1, 0}, {1, 0}, {0, -1}, {0, 1}, {-1, -1}, {1, -1}, {-1, 1}, {1, 1}, {-2, 0}, {2, 0}, {0, -2}, {0, 2},
    {-2, -1}, {2, -1}, {-2, 1}, {2, 1}, {-1, -2}, {1, -2}, {-1, 2}, {1, 2}, {-2, -2}, {2, -2}, {-2, 2}, {2, 2},
    {-3, 0}, {3, 0}, {0, -3}, {0, 3}, {-3, -1}, {-3, 1}, {3, -1}, {3, 1}, {-1, -3}, {1, -3}, {-1, 3}, {1, 3},
    {-3, -2}, {-3, 2}, {3, -2}, {3, 2}, {-2, -3}, {2, -3}, {2, 3}, {-2, 3}, {-3, -3}, {3, -3}, {-3, 3}, {3, 3},
    {-4, 0}, {4, 0}, {-4, 1}, {4, 1}, {-4, -1}, {4, -1}, {0, -4}, {0, 4}, {1, -4}, {1, 4}, {-1, 4}, {-1, -4},
    {2, -4}, {2, 4}, {-2, -4}, {-2, 4}, {3, -4}, {3, 4}, {-3, 4}, {-3, -4}, {-4, -2}, {4, -2}, {-4, 2}, {4, 2},
    {-4, -3}, {4, -3}, {-4, 3}, {4, 3},
};

bool InMap(int x, int y) { return g_terrainMap && g_terrainMap->InMap(x, y); }

const Unit* UnitOn(const Tile& t)
{
    return t.unit != kNoUnit && g_unitPool ? g_unitPool->GetUsed(t.unit) : nullptr;
}

bool WorkingBuilderOn(const Tile& t)
{
    const Unit* u = UnitOn(t);
    return u && u->type == kBuilderType && u->action == kActionWorkOutside;
}

// Narrower than WorkingBuilderOn: the builder must also be in phase 4. TraceRoad uses it to leave
// out a tile that is already being worked on.
bool BuilderOnPlanWork(const Tile& t)
{
    const Unit* u = UnitOn(t);
    return u && u->type == kBuilderType && u->action == kActionWorkOutside && u->phase == 4;
}

bool TerrainIn(const Tile& t, int low, int high) { return t.terrain >= low && t.terrain <= high; }

// Only this player's plans and overlays stand in the way here; those of others pass this test.
bool FreeOfPlayer(const Tile& t, uint8_t player) { return t.PlanKind(player) == 0 && t.overlayOwner != player; }

// The first test of the site search, by house type.
bool TileFits(uint8_t type, uint8_t player, int x, int y)
{
    const Tile* t = TileAt(x, y);
    // Tiles off the map fail, so a box that hangs over the map edge is turned down by TestRow
    // without a check of its own.
    if (!t) return false;
    switch (type) {
    case 3:
        return TerrainIn(*t, 152, 155) && FreeOfPlayer(*t, player) && !WorkingBuilderOn(*t) &&
               (t->passability & Passability::kFieldGround);
    case 4:
    case 5: {
        const bool ground = type == 4 ? TerrainIn(*t, 166, 170) : TerrainIn(*t, 171, 175);
        const bool ownRoad = t->HasRoad() && t->overlayOwner == player;
        // Only the player's own road rules the tile out here; another player's road passes this
        // test.
        return ground && (t->flags & 0x13) == 0 && t->IsWalkable() && !ownRoad && t->PlanKind(player) == 0 &&
               t->OverlayKind() == 0;
    }
    default:
        // For types without map areas, a mark here means the tile lies in a resource area, stamped
        // by StampAreas just before the search.
        return t->searchMark == 0 && FreeOfPlayer(*t, player) && t->OverlayKind() == 0 && !WorkingBuilderOn(*t) &&
               (t->passability & Passability::kFieldGround);
    }
}

// The second test: at least one tile of a candidate's first row passes it.
bool FirstRowFits(uint8_t type, int x, int y)
{
    switch (type) {
    case 3: {
        const Tile* t = TileAt(x, y);
        return t && TerrainIn(*t, 152, 155);
    }
    case 4:
    case 5: {
        // Looks one row above the box, so the house ends up directly below ground of the second
        // range while standing on the range TileFits asks for.
        const Tile* above = TileAt(x, y - 1);
        return above && (type == 4 ? TerrainIn(*above, 148, 151) : TerrainIn(*above, 144, 147));
    }
    default:
        return true;
    }
}

// Writes mark 1 on the tiles of the map areas, which keeps ordinary houses off them. The marks
// must be cleared first, because TileFits takes any other leftover mark for an area as well.
void StampAreas()
{
    AreaList* areas = g_terrainMap->Areas();
    if (!areas) return;
    for (uint32_t i = 0; i <= areas->Pool().highestUsed() && i < areas->Pool().capacity(); ++i) {
        const MapArea* a = areas->Get(i);
        if (!a || a->type == MapArea::kFree) continue;
        for (int32_t y = a->top; y < a->bottom; ++y)
            for (int32_t x = a->left; x < a->right; ++x) ai_world::WriteMark(x, y, 1);
    }
}

// Area kind of the types that build in map areas.
uint8_t AreaKindOf(uint8_t type)
{
    switch (type) {
    case 3: return AreaType::kOre3;
    case 4: return AreaType::kOre2;
    case 5: return AreaType::kOre1;
    // SearchRect asks only for types that use areas, so this branch serves type 14.
    default: return AreaType::kStone;
    }
}

// 0 a rectangle, 2 nothing left of it on the map, 3 no map area.
int SearchRect(const AiJob& job, SYS_RECT& r)
{
    const uint8_t type = job.houseType;
    if (AiJob::UsesAreas(type)) {
        AreaList* areas = g_terrainMap->Areas();
        const uint16_t index = areas ? areas->NthNearest(job.startX, job.startY, AreaKindOf(type), job.areaIndex)
                                     : AreaList::kNone;
        const MapArea* a = index != AreaList::kNone ? areas->Get(index) : nullptr;
        if (!a) return 3;
        r = SYS_RECT::FromEdges(a->left, a->top, a->right, a->bottom);
        // The rectangle grows sideways and downward but not upward: an area from 10, 30 to 20, 40
        // becomes 9, 30 to 21, 44.
        if (type == 4 || type == 5) r = SYS_RECT::FromEdges(r.left - 1, r.top, r.right + 1, r.bottom + 4);
        if (type == 14) r = SYS_RECT::FromEdges(r.left - 3, r.top, r.right + 3, r.bottom + 5);
    } else {
        int dx = 0, dy = 0;
        // Attempt 0 stays on the start tile. With the start at 60, 60, attempt 1 reads entry 1,
        // moves the centre to 78, 60 and searches x 66 to 90 and y 48 to 72.
        if (job.attempts > 0 && job.attempts <= AiJob::kMaxAttempts) {
            dx = kAttemptShift * kSearchOffsets[job.attempts][0];
            dy = kAttemptShift * kSearchOffsets[job.attempts][1];
        }
        const int x = job.startX + dx, y = job.startY + dy;
        // The extra 1 is there because right and bottom are exclusive.
        r = SYS_RECT::FromEdges(x - kSearchHalf, y - kSearchHalf, x + kSearchHalf + 1, y + kSearchHalf + 1);
    }
    // A shifted square can lie wholly off the map; code 2 makes StepJob go on to the next attempt
    // instead of ending the job.
    if (!g_terrainMap->ClipRect(&r) || r.left >= r.right || r.top >= r.bottom) return 2;
    return 0;
}

// StepRoads starts its road on the tile below the plan point, so that tile must have a road
// already or be able to take one.
bool EntranceFits(uint8_t player, uint8_t x, uint8_t y)
{
    const Tile* below = TileAt(x, y + 1);
    if (!below) return false;
    return below->HasRoad() || g_planPool->CanPlace(player, PlanKind::kRoad, x, uint8_t(y + 1), 0);
}

// Road pieces some house types get in front at once: x range and rows below the plan point.
void PlanFrontRoads(const AiJob& job)
{
    int from = 0, to = -1, rows = 1;
    // With the plan point at x 50, type 8 asks for x 48 to 53 in one row, and types 11 and 27 for
    // 49 to 51 in two rows. Tiles that cannot take a road are skipped.
    switch (job.houseType) {
    case 8: from = -2, to = 3; break;
    case 11:
    case 27: from = -1, to = 1, rows = 2; break;
    case 28: from = -3, to = 2; break;
    default: return;
    }
    for (int row = 1; row <= rows; ++row) {
        for (int dx = from; dx <= to; ++dx) {
            const int x = job.siteX + dx, y = job.siteY + row;
            if (!InMap(x, y) || !g_planPool->CanPlace(job.player, PlanKind::kRoad, uint8_t(x), uint8_t(y), 0)) continue;
            ai_world::Push(job.player, kPlanCommand, uint32_t(x), uint32_t(y), PlanKind::kRoad, 0);
        }
    }
}

struct Ranked {
    uint16_t house;
    uint32_t distance;
};

// The n nearest in ascending distance; a later one never displaces an equal earlier one.
void Retain(std::vector<Ranked>& best, Ranked entry, size_t n)
{
    // The upper bound lands behind equal distances. With n 4 and 3, 5, 5, 9 kept, a new 5 goes in
    // fourth and pushes out the 9, while a new 9 would land at index 4 and be dropped.
    auto at = std::upper_bound(best.begin(), best.end(), entry.distance,
                               [](uint32_t d, const Ranked& r) { return d < r.distance; });
    if (size_t(at - best.begin()) >= n) return;
    best.insert(at, entry);
    if (best.size() > n) best.pop_back();
}

}  // namespace

int StepJob(AiJob& job)
{
    ++job.stepCount;
    switch (job.state) {
    case AiJobState::kSearching: {
        const int result = RunJob(job);
        // No site in this rectangle leads to the next one on a later step, while a missing map
        // area gives the job up at once.
        if (result == 2) return job.NextAttempt() ? 0 : 5;
        if (result == 3) return 5;
        return result;
    }
    case AiJobState::kPlanAccepted:
    case AiJobState::kWaitingForRoad:
        return job.StepRoads();
    case AiJobState::kFields: {
        // Types other than 8 and 28 need no fields, so they start out as planned.
        int planned = 1;
        if (job.houseType == 8) planned = job.PlanFields(1);
        if (job.houseType == 28) planned = job.PlanFields(2);
        if (!planned) {
            // A house of these types without room for a single field is taken back before another
            // site is tried.
            job.Undo();
            if (!job.NextAttempt()) return 5;
            job.state = AiJobState::kSearching;
            return 0;
        }
        job.state = AiJobState::kWaitingForHouse;
        // The house may have been finished while the job was still at its road.
        if (const House* h = g_housePool ? g_housePool->GetUsed(job.house) : nullptr; h && h->IsFinished()) {
            job.state = AiJobState::kFinished;
        }
        return 0;
    }
    case AiJobState::kFinished: return 1;
    case AiJobState::kFailed: return 5;
    // A pushed plan and an unfinished house move on only through the AiBuilder hooks, so nothing
    // is done for them here.
    default: return 0;
    }
}

int RunJob(AiJob& job)
{
    if (!g_terrainMap || !g_planPool) return 2;
    SYS_RECT r;
    if (int result = SearchRect(job, r)) return result;
    // Search reads the rectangle from the job, so it has to be stored before the call.
    job.rect[0] = r.left;
    job.rect[1] = r.top;
    job.rect[2] = r.right;
    job.rect[3] = r.bottom;
    std::vector<Site> sites = Search(job);
    while (!sites.empty()) {
        size_t best = 0;
        uint32_t bestDistance = UINT32_MAX;
        for (size_t i = 0; i < sites.size(); ++i) {
            const uint32_t d = Distance(job.startX, job.startY, sites[i].x, sites[i].y);
            // On equal distance the earlier candidate wins, and Search lists the rows nearest the
            // middle of the rectangle first.
            if (d < bestDistance) bestDistance = d, best = i;
        }
        const Site s = sites[best];
        // A candidate that fails either test is erased and the next nearest tried, so the loop
        // ends after at most one pass per candidate.
        if (g_planPool->CanPlace(job.player, PlanKind::kHouse, s.x, s.y, job.houseType) && EntranceFits(job.player, s.x, s.y)) {
            if (!ai_world::Push(job.player, kPlanCommand, s.x, s.y, PlanKind::kHouse, job.houseType)) return 6;
            job.siteX = s.x;
            job.siteY = s.y;
            // OnPlanResult ignores answers in any other state, so the answer to the push must
            // arrive after this line.
            job.state = AiJobState::kPlanPushed;
            PlanFrontRoads(job);
            return 0;
        }
        sites.erase(sites.begin() + std::ptrdiff_t(best));
    }
    return 2;
}

// A depth of 0 passes. Search relies on that for houses one row deep, whose only row it has tested
// already.
bool TestRow(uint8_t type, uint8_t player, int x, int y, int width, int depth)
{
    for (int row = 0; row < depth; ++row)
        for (int i = 0; i < width; ++i)
            if (!TileFits(type, player, x + i, y + row)) return false;
    return true;
}

std::vector<Site> Search(const AiJob& job)
{
    std::vector<Site> out;
    const HouseType* t = HouseTypes::Get(job.houseType);
    if (!t || !g_terrainMap) return out;
    const uint8_t type = job.houseType, player = job.player;
    if (!AiJob::UsesAreas(type)) {
        // Marks left by an earlier road search would read as blocked tiles, so they go before the
        // areas are stamped.
        g_terrainMap->ClearMarks();
        StampAreas();
    }
    // A type without a box size is searched as a single tile.
    const int width = t->boxWidth ? t->boxWidth : 1, depth = t->boxHeight ? t->boxHeight : 1;
    const int left = job.rect[0], top = job.rect[1], right = job.rect[2], bottom = job.rect[3];
    const int middle = top + (bottom - top) / 2;
    // Leads from the box's top left tile to the plan point. With boxLeft 4 and entranceX 1, dx is
    // 2, so a box starting at x 40 has its plan point at x 42.
    const int dx = 5 - t->boxLeft + t->entranceX, dy = 5 - t->boxTop + t->entranceY;
    // Rows from the middle outward, alternating up and down.
    for (int k = 0; k < 2 * (bottom - top) + 1 && int(out.size()) < kMaxCandidates; ++k) {
        // For rows 48 to 72 the middle is 60 and the order is 60, 61, 59, 62, 58 and so on. The
        // loop runs further than needed, and rows outside the rectangle are skipped.
        const int y = middle + (k % 2 ? (k + 1) / 2 : -(k / 2));
        if (y < top || y >= bottom) continue;
        for (int x = left; x < right && int(out.size()) < kMaxCandidates;) {
            if (!TileFits(type, player, x, y)) {
                ++x;
                continue;
            }
            int end = x;
            while (end < right && TileFits(type, player, end, y)) ++end;
            // Tiles x to end - 1 have all passed, so any box that fits in this run has a good
            // first row. The rectangle limits only that row; the rows below may reach past its
            // bottom.
            for (int s = x; s + width <= end && int(out.size()) < kMaxCandidates; ++s) {
                bool second = false;
                for (int i = 0; i < width && !second; ++i) second = FirstRowFits(type, s + i, y);
                // One fitting tile in the first row is enough for the second test. The first row
                // itself is known to be good, so the box test starts one row down.
                if (!second || !TestRow(type, player, s, y + 1, width, depth - 1)) continue;
                const int px = s + dx, py = y + dy;
                // InMap comes first so that the casts to uint8_t cannot turn a position off the
                // map into one on it.
                if (!InMap(px, py) || !MapSearch::CanPlaceHouse(uint8_t(px), uint8_t(py), type, player, nullptr)) continue;
                out.push_back({uint8_t(px), uint8_t(py)});
                // Together with the loop's own step this moves past the whole box: width 4 found
                // at 40 continues at 44, so candidates from one run do not overlap.
                s += width - 1;
            }
            x = end;
        }
    }
    return out;
}

uint16_t ConnectToNearHouses(uint8_t player, uint8_t x, uint8_t y)
{
    std::vector<Ranked> near;
    ai_world::ForEachHouse([&](House& h) {
        if (h.owner != player) return;
        uint8_t ex, ey;
        h.GetEntrance(&ex, &ey);
        const uint32_t d = Distance(x, y, ex, ey);
        // A distance of 0 leaves out a house whose entrance is the starting tile itself.
        if (d > 0 && d < kNearLimit) Retain(near, {h.id, d}, kNearHouses);
    });
    if (near.empty()) return kNoHouseNear;
    for (const Ranked& r : near) {
        uint8_t ex, ey;
        g_housePool->GetUsed(r.house)->GetEntrance(&ex, &ey);
        const uint16_t pieces = PlanRoad(player, x, y, ex, ey);
        // A result of 0 pieces also counts as success: that house is already joined, and farther
        // ones are not tried.
        if (pieces != kNoRoad) return pieces;
    }
    return kNoRoad;
}

uint16_t PlanRoad(uint8_t player, uint8_t x, uint8_t y, uint8_t targetX, uint8_t targetY)
{
    if (!g_terrainMap || !InMap(x, y)) return kNoRoad;
    // Limits the detour. At distance 10 the last level is 25, and since level 2 is the first step,
    // a route may be up to 24 steps long.
    const int lastLevel = 2 * (3 + int(Distance(x, y, targetX, targetY))) - 1;
    g_terrainMap->ClearMarks();
    // Later marks start at 3, so 1 belongs to the starting tile alone and tells TraceRoad where to
    // stop.
    ai_world::WriteMark(x, y, 1);
    std::vector<std::pair<uint8_t, uint8_t>> frontier{{x, y}}, next;
    static constexpr int kSteps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    for (int level = 2; level <= lastLevel && !frontier.empty(); ++level) {
        next.clear();
        for (auto [fx, fy] : frontier) {
            for (const auto& step : kSteps) {
                const int nx = fx + step[0], ny = fy + step[1];
                if (!InMap(nx, ny)) continue;
                Tile* t = g_terrainMap->Tile(uint8_t(nx), uint8_t(ny));
                if (t->searchMark != 0) continue;
                // Marked as blocked before the tests, so a tile that fails is not looked at again;
                // one that passes gets its real mark below.
                ai_world::WriteMark(nx, ny, 0xFFFF);
                const uint8_t plan = t->PlanKind(player);
                if (t->OverlayKind() != 0) continue;
                if (!t->HasRoad() && !(t->passability & Passability::kBuildingNoRoad)) continue;
                if (plan != 0 && plan != PlanKind::kRoad) continue;
                // Existing road gets the lower of the level's two marks: at level 5 it is 9 and
                // other ground 10. Level 6 begins at 11, so each reached tile has a lower
                // neighbour one level back, and the walk back prefers road among tiles of the same
                // level.
                ai_world::WriteMark(nx, ny, uint16_t(t->HasRoad() ? 2 * level - 1 : 2 * level));
                // Once 800 tiles are waiting, further ones keep their mark but are not searched
                // from.
                if (next.size() < kMaxFrontier) next.push_back({uint8_t(nx), uint8_t(ny)});
                if (nx == targetX && ny == targetY) return TraceRoad(player, targetX, targetY);
            }
        }
        std::swap(frontier, next);
    }
    return kNoRoad;
}

uint16_t TraceRoad(uint8_t player, uint8_t x, uint8_t y)
{
    static constexpr int kSteps[4][2] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
    uint16_t pushed = 0;
    int cx = x, cy = y;
    for (;;) {
        Tile* t = g_terrainMap->Tile(uint8_t(cx), uint8_t(cy));
        // Only tiles that need a road are pushed and counted. Counting the others would leave
        // StepRoads waiting for answers that do not come.
        if (!t->HasRoad() && t->PlanKind(player) != PlanKind::kRoad && !BuilderOnPlanWork(*t)) {
            if (!ai_world::Push(player, kPlanCommand, uint32_t(cx), uint32_t(cy), PlanKind::kRoad, 0)) return kNoRoad;
            ++pushed;
        }
        // Checked after the push, so the starting tile gets its road piece too.
        if (t->searchMark == 1) return pushed;
        // Only strictly lower marks: the walk cannot circle.
        int bestX = -1, bestY = -1;
        uint16_t best = t->searchMark;
        for (const auto& step : kSteps) {
            const int nx = cx + step[0], ny = cy + step[1];
            if (!InMap(nx, ny)) continue;
            const uint16_t m = g_terrainMap->Tile(uint8_t(nx), uint8_t(ny))->searchMark;
            // Mark 0 was not reached by the flood and 0xFFFF is blocked, so neither can be part of
            // the way.
            if (m != 0 && m != 0xFFFF && m < best) best = m, bestX = nx, bestY = ny;
        }
        if (bestX < 0) return kNoRoad;
        cx = bestX;
        cy = bestY;
    }
}

void LinkNextHouse(AiBuilder& builder)
{
    if (!g_housePool) return;
    // Each call looks at one house id. An unused id or another player's house costs the turn and
    // only moves the cursor on.
    const House* h = g_housePool->GetUsed(builder.houseCursor);
    if (h && h->owner == builder.player) {
        uint8_t ex, ey;
        h->GetEntrance(&ex, &ey);
        std::vector<Ranked> near;
        const uint16_t self = h->id;
        ai_world::ForEachHouse([&](House& other) {
            if (other.owner != builder.player || other.id == self) return;
            // Measured to the other house's own position, not to its entrance as in
            // ConnectToNearHouses; the road itself still goes to the entrance.
            const uint32_t d = Distance(ex, ey, other.x, other.y);
            if (d <= kLinkRadius) Retain(near, {other.id, d}, kLinkHouses);
        });
        for (const Ranked& r : near) {
            uint8_t ox, oy;
            g_housePool->GetUsed(r.house)->GetEntrance(&ox, &oy);
            const uint16_t pieces = PlanRoad(builder.player, ex, ey, ox, oy);
            // Zero pieces means the two are already joined, so the next nearest is tried. The
            // first road that needs new pieces ends the round.
            if (pieces != 0 && pieces != kNoRoad) break;
        }
    }
    const uint32_t highest = g_housePool->pool().highestUsed();
    // With 40 as the highest used id, the cursor goes from 40 back to 0, and also starts over if
    // the pool has shrunk below it.
    builder.houseCursor = uint16_t(builder.houseCursor >= highest ? 0 : builder.houseCursor + 1);
}

}  // namespace AiPlanner
