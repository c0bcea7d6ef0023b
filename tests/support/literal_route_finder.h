/*
 * Searches a tile map breadth first and writes the way it finds into a route. Find spreads rings
 * of marks from the start, each ring one lower than the ring before, until it meets the goal;
 * Trace then follows the highest marks from the goal back to the start and turns those steps round
 * into runs. The marks live in the caller's tiles and carry the result from one to the other: 0 is
 * unvisited, 0xFFFF blocked and 0xFFFE the start.
 */
#pragma once
// The route search written as plainly as it reads: every mark of the map cleared
// before each search, tiles addressed by coordinates. It is the reference that
// the fast finder must match byte for byte, and the baseline of the benchmarks.

#include <cstdint>
#include <vector>

#include "world/units/route.h"
#include "world/map/tile.h"

class LiteralRouteFinder {
public:
    LiteralRouteFinder(Tile* tiles, int width, int height) : tiles_(tiles), w_(width), h_(height) {}

    int Find(Route& route, int fromX, int fromY, int toX, int toY, int mode, uint32_t checkGoal,
             uint32_t limit)
    {
        // Being there already counts as found, and the route is left as it was.
        if (fromX == toX && fromY == toY) return 1;
        if (checkGoal != 0) {
            const Tile& g = At(toX, toY);
            const bool walkable = (g.passability & 1) != 0;
            // Only mode 0 asks for a road here; the other modes ask for a walkable goal, and a
            // unit standing on it is no bar.
            if (mode == 0 ? !(walkable && (g.decal & 1)) : !walkable) return 0;
        }
        // Only the low 16 bits count, so 0x10000 is a limit of 0 and finds nothing.
        limit &= 0xFFFF;
        if (limit == 0) return 0;
        // Keeps the ring marks below the two reserved values.
        if (limit > 0xFFFD) limit = 0xFFFD;
        for (int i = 0; i < w_ * h_; ++i) tiles_[i].searchMark = 0;

        // Packed as x + 256 * y, so x must stay below 256: (3, 2) is 515, and 515 % 256 and 515 /
        // 256 give 3 and 2 back.
        std::vector<int> frontier{fromX + 256 * fromY};
        At(fromX, fromY).searchMark = 0xFFFE;
        uint32_t level = limit;
        for (;;) {
            std::vector<int> next;
            for (int packed : frontier) {
                const int x = packed % 256;
                const int y = packed / 256;
                const uint8_t p = At(x, y).passability;
                const struct { int dx, dy; bool ok; } around[8] = {
                    {0, -1, y > 0},
                    {-1, -1, y > 0 && x > 0 && (p & 0x80)},
                    {1, -1, y > 0 && x < w_ - 1 && (p & 0x10)},
                    {0, 1, y < h_ - 1},
                    {-1, 1, y < h_ - 1 && x > 0 && (p & 0x40)},
                    {1, 1, y < h_ - 1 && x < w_ - 1 && (p & 0x20)},
                    {-1, 0, x > 0},
                    {1, 0, x < w_ - 1},
                };
                for (const auto& n : around) {
                    if (!n.ok) continue;
                    const int nx = x + n.dx;
                    const int ny = y + n.dy;
                    Tile& t = At(nx, ny);
                    if (t.searchMark != 0) continue;
                    // The goal is met before Passes is asked, so a route can end on a tile that
                    // the mode would not let it cross.
                    if (nx == toX && ny == toY) {
                        t.searchMark = static_cast<uint16_t>(level);
                        return Trace(route, toX, toY);
                    }
                    if (Passes(t, mode)) {
                        next.push_back(nx + 256 * ny);
                        t.searchMark = static_cast<uint16_t>(level);
                    } else {
                        t.searchMark = 0xFFFF;
                    }
                }
            }
            if (next.empty()) return 0;
            frontier.swap(next);
            --level;
            // A mark of 0 would read as unvisited. A limit of 3 marks rings 3, 2 and 1, so the
            // goal may be at most 3 steps away.
            if (level == 0) return 0;
        }
    }

private:
    Tile& At(int x, int y) { return tiles_[y * w_ + x]; }

    static bool Passes(const Tile& t, int mode)
    {
        const bool walkable = (t.passability & 1) != 0;
        const bool road = (t.decal & 1) != 0;
        const bool empty = t.unit == 0xFFFF;
        switch (mode) {
        case 0: return walkable && road;
        case 1: return walkable;
        case 2: return walkable && road && empty;
        case 3: return walkable && empty;
        default: return false;
        }
    }

    int Trace(Route& route, int x, int y)
    {
        // Directions 0, 2, 4, 6, 1, 3, 5, 7 with the diagonal bit each needs.
        static const struct { int dx, dy, dir, bit; } order[8] = {
            {0, -1, 0, 0}, {1, 0, 2, 0}, {0, 1, 4, 0}, {-1, 0, 6, 0},
            {1, -1, 1, 0x10}, {1, 1, 3, 0x20}, {-1, 1, 5, 0x40}, {-1, -1, 7, 0x80},
        };
        std::vector<int> dirs;
        std::vector<int> counts;
        for (;;) {
            const uint8_t p = At(x, y).passability;
            int best = -1;
            int bestMark = 0;
            for (int i = 0; i < 8; ++i) {
                // The bit is read from the tile the trace steps back from, whereas Find read it
                // from the tile it spread from.
                if (order[i].bit != 0 && !(p & order[i].bit)) continue;
                const int nx = x + order[i].dx;
                const int ny = y + order[i].dy;
                if (nx < 0 || ny < 0 || nx >= w_ || ny >= h_) continue;
                const int mark = At(nx, ny).searchMark;
                // Strictly greater, so the earlier entry wins among equal marks and straight steps
                // come before diagonal ones.
                if (mark != 0xFFFF && mark > bestMark) {
                    bestMark = mark;
                    best = i;
                }
            }
            if (best < 0) return 0;
            x += order[best].dx;
            y += order[best].dy;
            // A tile once taken can no longer be chosen.
            At(x, y).searchMark = 0;
            // A run must fit a byte: 300 steps one way become two runs, of 255 and 45.
            if (!dirs.empty() && dirs.back() == order[best].dir && counts.back() < 255) {
                ++counts.back();
            } else {
                // A route that needs a 121st run fails here, before anything is written to it.
                if (dirs.size() == 120) return 0;
                dirs.push_back(order[best].dir);
                counts.push_back(1);
            }
            if (bestMark == 0xFFFE) break;
        }
        const int n = static_cast<int>(dirs.size());
        for (int i = 0; i < n; ++i) {
            // The steps were traced from the goal, so their order is reversed and each direction
            // turned half round: 6, west, becomes (6 + 4) % 8 = 2, east.
            route.dir[i] = static_cast<uint8_t>((dirs[n - 1 - i] + 4) % 8);
            route.run[i] = static_cast<uint8_t>(counts[n - 1 - i]);
        }
        route.runCount = static_cast<uint16_t>(n);
        return 1;
    }

    Tile* tiles_;
    int w_;
    int h_;
};
