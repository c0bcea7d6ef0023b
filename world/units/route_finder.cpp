/*
 * Finds a shortest way in steps over the tile grid by a breadth-first wave and a trace back. Find
 * checks the request, clears the search marks and marks the start; Wave then spreads ring by ring,
 * writing a level that falls by one per ring, until it touches the goal. TraceBack climbs from the
 * goal to ever higher marks, so kMarkStart has to exceed any level, and hands the steps to
 * RouteRuns. The marks in the grid's tiles carry the result from Wave to TraceBack.
 */
#include "world/units/route_finder.h"

#include <utility>

namespace {

// The column sits in the low byte and the row in the high byte: (3, 2) packs to 515. Both have to
// stay below 256.
constexpr uint16_t Pack(uint32_t x, uint32_t y) { return static_cast<uint16_t>(x + 256 * y); }

template <int Mode>
inline bool Enterable(const Tile& tile)
{
    const uint8_t p = tile.passability;
    if (!(p & Passability::kWalkable)) return false;
    if constexpr (Mode == kRouteRoadsOnly || Mode == kRouteRoadsNoUnits) {
        if (!tile.HasRoad()) return false;
    }
    if constexpr (Mode == kRouteRoadsNoUnits || Mode == kRouteGroundNoUnits) {
        if (tile.unit != 0xFFFF) return false;
    }
    return true;
}

// Directions of the trace: north, east, south, west, then the diagonals.
struct TraceStep {
    int dx;
    int dy;
    uint8_t direction;
    uint8_t needBit;  // 0 for straight steps
};
// Straight steps come first, and TraceBack replaces its choice only for a higher mark, so on equal
// marks a straight step beats a diagonal.
constexpr TraceStep kTraceOrder[8] = {
    {0, -1, 0, 0},
    {1, 0, 2, 0},
    {0, 1, 4, 0},
    {-1, 0, 6, 0},
    {1, -1, 1, Passability::kNorthEast},
    {1, 1, 3, Passability::kSouthEast},
    {-1, 1, 5, Passability::kSouthWest},
    {-1, -1, 7, Passability::kNorthWest},
};

}  // namespace

int RouteFinder::Find(const RouteGrid& grid, Route& route, uint8_t fromX, uint8_t fromY,
                      uint8_t toX, uint8_t toY, uint8_t mode, uint32_t checkGoal, uint32_t limit)
{
    ++searches_;
    // Success with the route left untouched, as there is no step to write.
    if (fromX == toX && fromY == toY) return 1;
    if (fromX >= grid.width || fromY >= grid.height || toX >= grid.width || toY >= grid.height) {
        return 0;
    }
    const Tile& goalTile = grid.tiles[toY * grid.width + toX];
    // Without this check a goal that cannot be entered is still reachable, because Wave accepts
    // the goal tile before testing whether it is enterable.
    if (checkGoal != 0) {
        const bool passes = mode == kRouteRoadsOnly ? goalTile.IsWalkable() && goalTile.HasRoad()
                                                    : goalTile.IsWalkable();
        if (!passes) return 0;
    }
    // Only the low 16 bits count, so 65536 becomes 0 and finds nothing.
    limit &= 0xFFFF;
    if (limit == 0) return 0;
    if (limit > kMaxLimit) limit = kMaxLimit;

    const size_t tiles = static_cast<size_t>(grid.width) * grid.height;
    // The buffers only grow. One entry per tile is enough, because a tile is marked when queued
    // and is not queued again in that search.
    if (current_.size() < tiles) {
        current_.resize(tiles);
        next_.resize(tiles);
    }
    grid.marks->Clear(grid.tiles, grid.width, grid.height);
    grid.marks->Write(&grid.tiles[fromY * grid.width + fromX], fromX, fromY, kMarkStart);
    current_[0] = Pack(fromX, fromY);
    currentCount_ = 1;

    const uint16_t goal = Pack(toX, toY);
    bool found = false;
    switch (mode) {
    case kRouteRoadsOnly: found = Wave<kRouteRoadsOnly>(grid, goal, static_cast<uint16_t>(limit)); break;
    case kRouteAnyGround: found = Wave<kRouteAnyGround>(grid, goal, static_cast<uint16_t>(limit)); break;
    case kRouteRoadsNoUnits: found = Wave<kRouteRoadsNoUnits>(grid, goal, static_cast<uint16_t>(limit)); break;
    case kRouteGroundNoUnits: found = Wave<kRouteGroundNoUnits>(grid, goal, static_cast<uint16_t>(limit)); break;
    // An unknown mode enters no tile, so it can succeed only when the goal is a direct neighbour
    // of the start.
    default: found = Wave<-1>(grid, goal, static_cast<uint16_t>(limit)); break;
    }
    if (!found) return 0;
    return TraceBack(grid, route, toX, toY);
}

// The level is also the remaining reach: with limit 10 the tiles one step away get 10, those two
// steps away 9, and the ring marked 1 is the last. A diagonal counts as one step.
template <int Mode>
bool RouteFinder::Wave(const RouteGrid& grid, uint16_t goal, uint16_t level)
{
    Tile* const tiles = grid.tiles;
    SearchMarks& marks = *grid.marks;
    const uint32_t width = grid.width;
    const uint32_t lastX = grid.width - 1;
    const uint32_t lastY = grid.height - 1;
    const Tile* const goalTile = tiles + (goal >> 8) * width + (goal & 0xFF);
    uint16_t* cur = current_.data();
    uint16_t* nxt = next_.data();
    size_t curCount = currentCount_;

    for (;;) {
        size_t nextCount = 0;
        // True when the goal was reached.
        auto visit = [&](Tile* t, uint32_t x, uint32_t y) {
            // The first ring to reach a tile wins, which gives each tile its shortest distance.
            if (t->searchMark != 0) return false;
            if (t == goalTile) {
                marks.Write(t, x, y, level);
                return true;
            }
            if constexpr (Mode >= 0) {
                if (Enterable<Mode>(*t)) {
                    nxt[nextCount++] = Pack(x, y);
                    marks.Write(t, x, y, level);
                    return false;
                }
            }
            // Marked as well, so that other neighbours do not test the tile again.
            marks.Write(t, x, y, kMarkRefused);
            return false;
        };
        for (size_t i = 0; i < curCount; ++i) {
            const uint32_t x = cur[i] & 0xFF;
            const uint32_t y = cur[i] >> 8;
            Tile* const c = tiles + y * width + x;
            const uint8_t p = c->passability;
            if (y > 0) {
                Tile* const n = c - width;
                if (visit(n, x, y - 1)) return true;
                // A diagonal step needs the matching passability bit of the tile being left, not
                // of the one entered.
                if (x > 0 && (p & Passability::kNorthWest) && visit(n - 1, x - 1, y - 1)) return true;
                if (x < lastX && (p & Passability::kNorthEast) && visit(n + 1, x + 1, y - 1)) return true;
            }
            if (y < lastY) {
                Tile* const s = c + width;
                if (visit(s, x, y + 1)) return true;
                if (x > 0 && (p & Passability::kSouthWest) && visit(s - 1, x - 1, y + 1)) return true;
                if (x < lastX && (p & Passability::kSouthEast) && visit(s + 1, x + 1, y + 1)) return true;
            }
            if (x > 0 && visit(c - 1, x - 1, y)) return true;
            if (x < lastX && visit(c + 1, x + 1, y)) return true;
        }
        if (nextCount == 0) return false;
        // Swaps only the local pointers; the member vectors keep their places.
        std::swap(cur, nxt);
        curCount = nextCount;
        --level;
        if (level == 0) return false;
    }
}

int RouteFinder::TraceBack(const RouteGrid& grid, Route& route, uint32_t goalX, uint32_t goalY)
{
    RouteRuns runs;
    uint32_t x = goalX;
    uint32_t y = goalY;
    for (;;) {
        const uint8_t p = grid.tiles[y * grid.width + x].passability;
        int best = -1;
        uint16_t bestMark = 0;
        for (int i = 0; i < 8; ++i) {
            const TraceStep& s = kTraceOrder[i];
            if (s.needBit != 0 && !(p & s.needBit)) continue;
            const int nx = static_cast<int>(x) + s.dx;
            const int ny = static_cast<int>(y) + s.dy;
            if (nx < 0 || ny < 0 || nx >= static_cast<int>(grid.width) ||
                ny >= static_cast<int>(grid.height)) {
                continue;
            }
            const uint16_t mark = grid.tiles[ny * grid.width + nx].searchMark;
            // Unvisited tiles hold 0 and can never beat bestMark. With limit 10 and a goal three
            // steps away, the trace goes from 8 to 9, 10 and then the start.
            if (mark != kMarkRefused && mark > bestMark) {
                bestMark = mark;
                best = i;
            }
        }
        if (best < 0) return 0;
        const TraceStep& s = kTraceOrder[best];
        x = static_cast<uint32_t>(static_cast<int>(x) + s.dx);
        y = static_cast<uint32_t>(static_cast<int>(y) + s.dy);
        // Zeroing the mark keeps the trace from stepping on the same tile twice, so the loop has
        // to end.
        grid.marks->Write(&grid.tiles[y * grid.width + x], x, y, 0);
        // Too many runs for a route fails the search; the route is written only after the whole
        // trace, so it keeps its old contents.
        if (!runs.Add(s.direction)) return 0;
        if (bestMark == kMarkStart) break;
    }
    runs.WriteReversed(route);
    return 1;
}
