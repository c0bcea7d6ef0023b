/*
 * Checks FloodFill on guarded surfaces: a grid is drawn, filled from a seed inside a window, and
 * compared with expected rows or with Reachable, a plain search that finds the true connected
 * area. The two agree exactly while the fill needs few segments. Once its stack overflows it
 * paints only part of the area, which is then pinned by a count and a hash. GuardsIntact shows
 * whether a write left the surface.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "sys/sys_surface.h"
#include "tests/sys/guarded_surface.h"

namespace {

using Rows = std::vector<std::string>;

// Paints the rows onto the surface: '#' colour 1, '.' the background, digits as such.
void Draw(GuardedSurface& g, const Rows& rows)
{
    // The rows are not checked against the surface, so callers must pass a grid that fits it.
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t x = 0; x < rows[y].size(); ++x) {
            const char c = rows[y][x];
            g.At(int(x), int(y)) = c == '#' ? 1 : c == '.' ? GuardedSurface::kBackground : uint8_t(c - '0');
        }
}

// All four edges belong to the window, so {0, 0, 5, 5} is six columns wide, and one with left >
// right is empty.
struct Window {
    int left, top, right, bottom;
};

// The 4-connected area of the seed's colour inside the window (inclusive).
std::vector<std::vector<bool>> Reachable(GuardedSurface& g, int w, int h, int x, int y, Window win)
{
    std::vector<std::vector<bool>> seen(size_t(h), std::vector<bool>(size_t(w), false));
    // The seed's colour is read from the surface, so this has to run before the fill paints over
    // it.
    const uint8_t old = g.At(x, y);
    std::queue<std::pair<int, int>> open;
    open.push({x, y});
    seen[size_t(y)][size_t(x)] = true;
    while (!open.empty()) {
        auto [px, py] = open.front();
        open.pop();
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (const auto& s : steps) {
            const int nx = px + s[0], ny = py + s[1];
            // Comes before the lookups, because it keeps nx and ny inside the grid. That holds
            // only if the window lies within the surface.
            if (nx < win.left || nx > win.right || ny < win.top || ny > win.bottom) continue;
            if (seen[size_t(ny)][size_t(nx)] || g.At(nx, ny) != old) continue;
            // Marked when queued, not when taken out, so a cell enters the queue only once.
            seen[size_t(ny)][size_t(nx)] = true;
            open.push({nx, ny});
        }
    }
    return seen;
}

TEST(FloodFill, FillsAWholeRingAndNothingInsideOrOutside)
{
    GuardedSurface g(9, 7);
    Draw(g, {
                ".........",
                ".#######.",
                ".#.....#.",
                ".#.###.#.",
                ".#.....#.",
                ".#######.",
                ".........",
            });
    // The seed lies between the outer wall and the inner bar. The fill has to go round the bar on
    // both sides, while the same background outside the wall stays unpainted.
    EXPECT_EQ(g.surface.FloodFill(3, 2, 0, 0, 8, 6, 2), 1);
    EXPECT_EQ(g.Rows(), (Rows{
                            ".........",
                            ".1111111.",
                            ".1222221.",
                            ".1211121.",
                            ".1222221.",
                            ".1111111.",
                            ".........",
                        }));
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(FloodFill, StaysInsideAnInclusiveWindow)
{
    GuardedSurface g(8, 6);
    Draw(g, {
                "........",
                ".######.",
                ".#....#.",
                ".#....#.",
                ".######.",
                "........",
            });
    // Columns 1..5 and rows 1..4 of the ring: column 5 and row 4 are painted, 6 is not.
    EXPECT_EQ(g.surface.FloodFill(2, 1, 1, 1, 5, 4, 3), 1);
    // With column 6 outside the window, the bottom row can be reached only down column 1.
    EXPECT_EQ(g.Rows(), (Rows{
                            "........",
                            ".333331.",
                            ".3....1.",
                            ".3....1.",
                            ".333331.",
                            "........",
                        }));
}

TEST(FloodFill, RefusesASeedThatCannotStartAFill)
{
    struct Case {
        const char* name;
        int x, y;
        Window window;
        uint8_t colour;
    };
    // The surface is 6 x 6 and all colour 1. The seeds at 40 and -1 lie inside their windows but
    // off the surface, so checking the window alone would not catch them.
    const Case cases[] = {
        {"seed already has the colour", 1, 1, {0, 0, 5, 5}, 1},
        {"seed left of the window", 0, 1, {1, 0, 5, 5}, 2},
        {"seed below the window", 1, 5, {0, 0, 5, 4}, 2},
        {"seed off the surface", 40, 2, {0, 0, 60, 60}, 2},
        {"seed at a negative position", -1, 2, {-5, -5, 5, 5}, 2},
        {"empty window", 2, 2, {3, 3, 2, 2}, 2},
    };
    for (const Case& c : cases) {
        GuardedSurface g(6, 6);
        g.Fill(1);
        EXPECT_EQ(g.surface.FloodFill(c.x, c.y, c.window.left, c.window.top, c.window.right, c.window.bottom,
                                      c.colour),
                  0)
            << c.name;
        // A refusal must leave each pixel as it was, besides returning 0.
        EXPECT_EQ(g.Rows(), Rows(6, "111111")) << c.name;
        EXPECT_TRUE(g.GuardsIntact()) << c.name;
    }
}

TEST(FloodFill, AWindowBeyondTheSurfaceNeverWritesOutsideIt)
{
    GuardedSurface g(5, 4);
    g.Fill(1);
    // The window is cut down to the surface, so all 20 pixels are painted and nothing around them.
    EXPECT_EQ(g.surface.FloodFill(2, 2, -100, -100, 1000, 1000, 4), 1);
    EXPECT_EQ(g.Rows(), Rows(4, "44444"));
    EXPECT_TRUE(g.GuardsIntact());
}

// On areas that need few segments the fill paints exactly the connected area.
TEST(FloodFill, PaintsExactlyTheConnectedAreaOfRandomGrids)
{
    // A fixed seed gives the same grids on each run, so a failing round can be repeated.
    std::mt19937 rng(17);
    for (int round = 0; round < 200; ++round) {
        const int w = 4 + int(rng() % 20), h = 4 + int(rng() % 20);
        GuardedSurface g(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) g.At(x, y) = uint8_t(rng() % 3 == 0 ? 1 : 0);
        const int sx = int(rng() % unsigned(w)), sy = int(rng() % unsigned(h));
        // Each side moves in by 0 to 2. At width 4 that can give left 2 and right 1, an empty
        // window, which the next check skips along with seeds outside.
        Window win{int(rng() % 3), int(rng() % 3), w - 1 - int(rng() % 3), h - 1 - int(rng() % 3)};
        if (sx < win.left || sx > win.right || sy < win.top || sy > win.bottom) continue;
        // Worked out before the fill, which replaces the colour that Reachable follows.
        const auto expected = Reachable(g, w, h, sx, sy, win);
        // The grids hold only 0 and 1, so a 9 can only come from the fill.
        ASSERT_EQ(g.surface.FloodFill(sx, sy, win.left, win.top, win.right, win.bottom, 9), 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                ASSERT_EQ(g.At(x, y) == 9, expected[size_t(y)][size_t(x)]) << "round " << round << " at " << x << "," << y;
        ASSERT_TRUE(g.GuardsIntact());
    }
}

// A field of pillars splits every row into many spans, far more than the stack holds:
// the pushes beyond it are dropped and the fill stops part way, the same on every
// machine. The counts are those of the fill as the world uses it.
TEST(FloodFill, AMazeThatOverflowsTheStackIsFilledOnlyPartly)
{
    constexpr int kSize = 255;
    GuardedSurface g(kSize, kSize);
    // Pillars stand where both coordinates are odd. Even rows are clear, while each odd row falls
    // into 128 spans of a single pixel.
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) g.At(x, y) = (x % 2 == 1 && y % 2 == 1) ? 1 : 0;
    const auto reachable = Reachable(g, kSize, kSize, 0, 0, {0, 0, kSize - 1, kSize - 1});
    size_t area = 0;
    for (const auto& row : reachable)
        for (bool r : row) area += r;

    EXPECT_EQ(g.surface.FloodFill(0, 0, 0, 0, kSize - 1, kSize - 1, 5), 1);
    size_t painted = 0;
    uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            const bool p = g.At(x, y) == 5;
            painted += p;
            if (p) {
                // Stopping early may leave pixels out, but must not paint one outside the area.
                EXPECT_TRUE(reachable[size_t(y)][size_t(x)]) << x << "," << y;
                // Mixes in the position of each painted pixel in reading order, so the same count
                // in another shape gives a different hash.
                hash = (hash ^ uint64_t(y * kSize + x)) * 1099511628211ull;
            }
        }
    // 65025 pixels less 16129 pillars leave 48896, of which the fill reaches 6383, about an
    // eighth.
    EXPECT_EQ(area, size_t(kSize * kSize - 127 * 127));
    EXPECT_LT(painted, area);
    EXPECT_EQ(painted, 6383u);
    EXPECT_EQ(hash, 4464105504683691790ull);
    EXPECT_TRUE(g.GuardsIntact());
}

}  // namespace
