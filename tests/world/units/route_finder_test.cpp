/*
 * Checks the route finder on small maps drawn as text, on maps built to strain its limits, and
 * against a literal finder on random maps. The text becomes a TestMap, which keeps the tiles
 * together with the search marks the finder maintains between searches. Search runs one query and
 * turns the route into a string such as "S1,SE1", which the tests compare. Further tests exercise
 * RouteRuns, which collects steps from the goal back to the start, and Route, which hands them out
 * one at a time.
 */
#include "world/units/route_finder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/literal_route_finder.h"

namespace {

// Tiles by character: '.' walkable with every diagonal bit, 'o' walkable without
// diagonal bits, '1'..'4' walkable with only the north-east, south-east,
// south-west or north-west bit, '=' road, 'u' walkable with a unit, '#' blocked.
Tile TileOf(char c)
{
    Tile t;
    std::memset(&t, 0, sizeof t);
    t.element = 255;
    t.unit = 0xFFFF;
    t.house = 0xFFFF;
    // Bit 0 makes a tile walkable and bits 4 to 7 open north-east, south-east, south-west and
    // north-west, so '2' is 0x01 plus 0x20. '#' reaches the default and keeps the zero from
    // memset.
    switch (c) {
    case '.': t.passability = 0xF1; break;
    case 'o': t.passability = 0x01; break;
    case '1': t.passability = 0x11; break;
    case '2': t.passability = 0x21; break;
    case '3': t.passability = 0x41; break;
    case '4': t.passability = 0x81; break;
    case '=': t.passability = 0xF1; t.decal = 1; break;
    case 'u': t.passability = 0xF1; t.unit = 7; break;
    default: break;
    }
    return t;
}

// Tiles and marks belong together: a search leaves marks in the tiles, and the SearchMarks object
// tells the next one what to clear. Grid hands out pointers into this object, so it must outlive
// the search and its tiles must not be resized meanwhile.
struct TestMap {
    int width = 0;
    int height = 0;
    std::vector<Tile> tiles;
    SearchMarks marks;

    RouteGrid Grid()
    {
        return {tiles.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height), &marks};
    }
    Tile& At(int x, int y) { return tiles[y * width + x]; }
};

// The first row sets the width, so there must be at least one row and the others must be as long.
TestMap MapOf(const std::vector<std::string>& rows)
{
    TestMap m;
    m.height = static_cast<int>(rows.size());
    m.width = static_cast<int>(rows[0].size());
    for (const std::string& row : rows) {
        for (char c : row) m.tiles.push_back(TileOf(c));
    }
    return m;
}

TestMap Filled(int width, int height, char c)
{
    return MapOf(std::vector<std::string>(height, std::string(width, c)));
}

// An empty route as the finder expects it: runCount is 1, yet direction 0xFF says there is no
// step. Clearing the whole struct first also settles any padding, which the memcmp in the random
// test relies on.
Route FreshRoute()
{
    Route r;
    std::memset(&r, 0, sizeof r);
    std::memset(r.dir, 0xFF, sizeof r.dir);
    r.runCount = 1;
    return r;
}

std::string RunsOf(const Route& r)
{
    static const char* const names[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    std::string out;
    // A fresh route has runCount 1 but no step, so 0xFF must end the loop as well; otherwise an
    // empty route would print as a run.
    for (int i = 0; i < r.runCount && r.dir[i] != 0xFF; ++i) {
        if (!out.empty()) out += ",";
        out += names[r.dir[i] & 7] + std::to_string(r.run[i]);
    }
    return out;
}

// Returns "none" for a failed search and an empty string for a route without steps, so the two
// stay apart. The finder is new on each call, but the marks in m carry over between calls on the
// same map.
std::string Search(TestMap& m, int fx, int fy, int tx, int ty, int mode, uint32_t checkGoal,
                   uint32_t limit)
{
    RouteFinder finder;
    Route r = FreshRoute();
    if (!finder.Find(m.Grid(), r, uint8_t(fx), uint8_t(fy), uint8_t(tx), uint8_t(ty),
                     uint8_t(mode), checkGoal, limit)) {
        return "none";
    }
    return RunsOf(r);
}

struct Case {
    const char* name;
    std::vector<std::string> rows;
    int fx, fy, tx, ty;
    int mode;
    uint32_t checkGoal;
    uint32_t limit;
    const char* expected;
};

// As the cases show, mode 0 enters road, 1 walkable ground, 2 road without a unit and 3 walkable
// ground without a unit. The limit counts steps, a diagonal being one. In the walled case the
// route runs from (0,0) by (0,1), (1,2) and (2,1) to (2,0), hence S1,SE1,NE1,N1.
const Case kCases[] = {
    {"start equals goal", {"..."}, 1, 0, 1, 0, 1, 1, 65533, ""},
    {"straight east", {"....."}, 0, 0, 4, 0, 1, 1, 65533, "E4"},
    {"goal exactly at the limit", {"......"}, 0, 0, 5, 0, 1, 1, 5, "E5"},
    {"goal one past the limit", {"......"}, 0, 0, 5, 0, 1, 1, 4, "none"},
    {"limit counts only the low 16 bits", {"...."}, 0, 0, 3, 0, 1, 1, 0x10000 + 3, "E3"},
    {"a zero limit finds nothing", {"...."}, 0, 0, 3, 0, 1, 1, 0, "none"},
    {"diagonal taken on open ground", {"...", "...", "..."}, 0, 0, 2, 2, 1, 1, 65533, "SE2"},
    {"wall walked round", {".#.", ".#.", "..."}, 0, 0, 2, 0, 1, 1, 65533, "S1,SE1,NE1,N1"},
    {"unreachable goal", {".#.", ".#.", ".#."}, 0, 0, 2, 0, 1, 1, 65533, "none"},
    // Ties: the trace prefers north, east, south, west, so the route ends going south.
    {"tie goes east then south", {"oo", "oo"}, 0, 0, 1, 1, 1, 1, 65533, "E1,S1"},
    // The wave leaves the start diagonally, but the trace walks back from a goal
    // without a north-west bit and so must go round.
    {"trace needs the goal's own bits", {".o", "oo"}, 0, 0, 1, 1, 1, 1, 65533, "S1,E1"},
    {"wave needs the start's own bits: NE", {"##.", "#1#", "###"}, 1, 1, 2, 0, 1, 1, 65533, "NE1"},
    {"NE bit does not open SE", {"###", "#1#", "##."}, 1, 1, 2, 2, 1, 1, 65533, "none"},
    {"wave needs the start's own bits: SE", {"###", "#2#", "##."}, 1, 1, 2, 2, 1, 1, 65533, "SE1"},
    {"wave needs the start's own bits: SW", {"###", "#3#", ".##"}, 1, 1, 0, 2, 1, 1, 65533, "SW1"},
    {"wave needs the start's own bits: NW", {".##", "#4#", "###"}, 1, 1, 0, 0, 1, 1, 65533, "NW1"},
    {"NW bit does not open NE", {"##.", "#4#", "###"}, 1, 1, 2, 0, 1, 1, 65533, "none"},
    {"roads only stays on the road", {"=.=", "===", "..."}, 0, 0, 2, 0, 0, 1, 65533, "SE1,NE1"},
    {"roads only refuses a goal off the road", {"==."}, 0, 0, 2, 0, 0, 1, 65533, "none"},
    {"goal off the road reached without the goal check", {"==."}, 0, 0, 2, 0, 0, 0, 65533, "E2"},
    {"blocked goal reached without the goal check", {"..#"}, 0, 0, 2, 0, 1, 0, 65533, "E2"},
    {"blocked goal refused with the goal check", {"..#"}, 0, 0, 2, 0, 1, 1, 65533, "none"},
    {"units do not block in mode 1", {".u."}, 0, 0, 2, 0, 1, 1, 65533, "E2"},
    {"units block in mode 3", {".u."}, 0, 0, 2, 0, 3, 1, 65533, "none"},
    {"mode 3 goes round a unit", {".u.", "..."}, 0, 0, 2, 0, 3, 1, 65533, "SE1,NE1"},
    {"a unit on the goal does not matter", {"..u"}, 0, 0, 2, 0, 3, 1, 65533, "E2"},
    {"mode 2 needs road and no unit", {"=u=", "==="}, 0, 0, 2, 0, 2, 1, 65533, "SE1,NE1"},
    {"mode 2 refuses plain ground", {"=.=", "..."}, 0, 0, 2, 0, 2, 1, 65533, "none"},
    {"unknown mode enters nothing", {"..."}, 0, 0, 2, 0, 9, 0, 65533, "none"},
};

TEST(RouteFinder, FindsTheSpecifiedRuns)
{
    for (const Case& c : kCases) {
        // A new map for each case, so marks left by one search cannot affect the next.
        TestMap m = MapOf(c.rows);
        EXPECT_EQ(Search(m, c.fx, c.fy, c.tx, c.ty, c.mode, c.checkGoal, c.limit), +c.expected)
            << c.name;
    }
}

TEST(RouteFinder, StartEqualsGoalLeavesTheFreshRouteEmpty)
{
    TestMap m = Filled(3, 3, '.');
    RouteFinder finder;
    Route r = FreshRoute();
    ASSERT_EQ(finder.Find(m.Grid(), r, 1, 1, 1, 1, 1, 1, 65533), 1);
    EXPECT_EQ(+r.runCount, 1);
    // Success with runCount still 1, so a walker must recognise the end by 0xFF and not by the
    // count.
    EXPECT_EQ(r.PeekDirection(1), 0xFF);
    EXPECT_EQ(r.PopDirection(), 0xFF);
}

TEST(RouteFinder, LongestStraightRunFitsOneRun)
{
    // 255 steps is the longest straight line on a row of 256 tiles and also the most a single run
    // can hold.
    TestMap m = Filled(256, 1, '.');
    EXPECT_EQ(Search(m, 0, 0, 255, 0, 1, 1, 65533), "E255");
    EXPECT_EQ(Search(m, 255, 0, 0, 0, 1, 1, 65533), "W255");
}

// A staircase without diagonal bits turns at every step, one run per step.
TEST(RouteFinder, RouteHoldsAtMost120Runs)
{
    for (int steps : {120, 121}) {
        TestMap m = Filled(70, 70, '#');
        int x = 0, y = 0;
        m.At(x, y) = TileOf('o');
        for (int i = 0; i < steps; ++i) {
            (i % 2 == 0 ? x : y) += 1;
            m.At(x, y) = TileOf('o');
        }
        RouteFinder finder;
        Route r = FreshRoute();
        const int found = finder.Find(m.Grid(), r, 0, 0, uint8_t(x), uint8_t(y), 1, 1, 65533);
        if (steps == 120) {
            ASSERT_EQ(found, 1);
            EXPECT_EQ(+r.runCount, 120);
            EXPECT_EQ(r.dir[0], 2);
            EXPECT_EQ(r.dir[119], 4);
        } else {
            EXPECT_EQ(found, 0);
            EXPECT_EQ(+r.runCount, 1) << "a failed trace leaves the route as it was";
        }
    }
}

// An H-shaped tree whose 4096 leaves all lie 252 steps from its middle: one
// level of the wave holds far more tiles than the 2000 that were once enough.
TestMap HTreeMap()
{
    TestMap m = Filled(256, 256, '#');
    struct Node { int x, y, h; };
    // Six sizes of H, with h from 64 down to 2, give 4 to the power 6 = 4096 tips. A tip is 2 *
    // (64 + 32 + 16 + 8 + 4 + 2) = 252 steps away, and coordinates stay between 1 and 253.
    std::vector<Node> todo{{127, 127, 64}};
    while (!todo.empty()) {
        Node n = todo.back();
        todo.pop_back();
        for (int x = n.x - n.h; x <= n.x + n.h; ++x) m.At(x, n.y) = TileOf('o');
        for (int sx : {-n.h, n.h}) {
            for (int y = n.y - n.h; y <= n.y + n.h; ++y) m.At(n.x + sx, y) = TileOf('o');
            if (n.h > 2) {
                for (int sy : {-n.h, n.h}) todo.push_back({n.x + sx, n.y + sy, n.h / 2});
            }
        }
    }
    return m;
}

// A plain flood in the four straight directions, independent of the finder under test, that
// returns the size of the largest set of tiles first reached at the same distance. Ignoring
// diagonals is right here because the tree is built of 'o' tiles.
int WidestLevel(TestMap& m, int sx, int sy)
{
    std::vector<int> dist(m.tiles.size(), -1);
    std::vector<int> level{sy * m.width + sx};
    dist[level[0]] = 0;
    size_t widest = 0;
    while (!level.empty()) {
        std::vector<int> next;
        for (int i : level) {
            const int x = i % m.width, y = i / m.width;
            const int d[4][2] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
            for (const auto& s : d) {
                const int nx = x + s[0], ny = y + s[1];
                if (nx < 0 || ny < 0 || nx >= m.width || ny >= m.height) continue;
                const int j = ny * m.width + nx;
                if (dist[j] >= 0 || !(m.tiles[j].passability & 1)) continue;
                dist[j] = dist[i] + 1;
                next.push_back(j);
            }
        }
        widest = std::max(widest, next.size());
        level.swap(next);
    }
    return static_cast<int>(widest);
}

TEST(RouteFinder, WideFrontiersNeverOverflow)
{
    TestMap m = HTreeMap();
    ASSERT_GT(WidestLevel(m, 127, 127), 2000) << "the map must be adversarial";
    // A goal nobody can reach floods the whole tree.
    m.At(0, 255) = TileOf('#');
    // The goal check is off, so a blocked goal would still count if the wave touched it. The tree
    // ends at row and column 253, so the wave has to run dry instead.
    EXPECT_EQ(Search(m, 127, 127, 0, 255, 1, 0, 65533), "none");
    // A leaf: the way out along the tree's arms, one run per arm.
    const std::string leaf = Search(m, 127, 127, 1, 1, 1, 1, 65533);
    // The arms add up to 126 each way, from 127 to 1. The same map is searched again, so the marks
    // of the flood must not disturb this route.
    EXPECT_EQ(leaf, "W64,N64,W32,N32,W16,N16,W8,N8,W4,N4,W2,N2");
}

TEST(RouteRuns, ClosesARunAt255Steps)
{
    RouteRuns runs;
    // Direction 6 is west as seen walking back from the goal; on the way out it becomes 2, east.
    // The 300 steps fill one run of 255 and leave 45 for a second.
    for (int i = 0; i < 300; ++i) ASSERT_EQ(runs.Add(6), 1);
    Route r = FreshRoute();
    runs.WriteReversed(r);
    // Recorded walking back, so the short run comes first on the way out.
    EXPECT_EQ(RunsOf(r), "E45,E255");
    EXPECT_EQ(+r.runCount, 2);
}

TEST(RouteRuns, Refuses121stRun)
{
    RouteRuns runs;
    // Alternating directions open a new run with each call. The last one added is 1, so another 1
    // extends it while 0 would need run 121.
    for (int i = 0; i < 120; ++i) ASSERT_EQ(runs.Add(uint8_t(i % 2)), 1);
    EXPECT_EQ(runs.Add(1), 1) << "extending the last run needs no new one";
    EXPECT_EQ(runs.Add(0), 0);
}

TEST(Route, PopAndPeekWalkTheRuns)
{
    Route r = FreshRoute();
    r.dir[0] = 2;
    r.run[0] = 2;
    r.dir[1] = 4;
    r.run[1] = 1;
    r.runCount = 2;
    // Peek counts steps from 1 and consumes nothing, and 0 reads the same step as 1. After a Pop
    // the numbering starts from the next step, so the southward step moves from 3 to 2. Past the
    // end both keep returning 0xFF.
    EXPECT_EQ(r.PeekDirection(0), 2);
    EXPECT_EQ(r.PeekDirection(1), 2);
    EXPECT_EQ(r.PeekDirection(2), 2);
    EXPECT_EQ(r.PeekDirection(3), 4);
    EXPECT_EQ(r.PeekDirection(4), 0xFF);
    EXPECT_EQ(r.PopDirection(), 2);
    EXPECT_EQ(r.PeekDirection(2), 4);
    EXPECT_EQ(r.PopDirection(), 2);
    EXPECT_EQ(r.PeekDirection(1), 4);
    EXPECT_EQ(r.PopDirection(), 4);
    EXPECT_EQ(r.PeekDirection(1), 0xFF);
    EXPECT_EQ(r.PopDirection(), 0xFF);
    EXPECT_EQ(r.PopDirection(), 0xFF);
}

TEST(Route, DamagedCountsNeverReadPastTheRuns)
{
    Route r = FreshRoute();
    std::memset(r.dir, 1, sizeof r.dir);
    std::memset(r.run, 1, sizeof r.run);
    // The count claims far more than the 120 runs a route holds. Reading must therefore stop after
    // slot 119, and a cursor of 40000 must yield 0xFF without touching the arrays.
    r.runCount = 5000;
    r.cursor = 119;
    EXPECT_EQ(r.PopDirection(), 1);
    EXPECT_EQ(r.PeekDirection(5), 0xFF);
    EXPECT_EQ(r.PopDirection(), 0xFF);
    r.cursor = 40000;
    EXPECT_EQ(r.PeekDirection(0), 0xFF);
    EXPECT_EQ(r.PopDirection(), 0xFF);
}

// Random maps and queries: the finder that clears only what it wrote must leave
// every tile byte and every route exactly as the literal full-clear finder does.
TEST(RouteFinder, DirtyRectangleMatchesFullClear)
{
    // A fixed seed, so a failing map and query number can be reproduced.
    std::mt19937 rng(20261218);
    for (int map = 0; map < 60; ++map) {
        const int w = 2 + static_cast<int>(rng() % 60);
        const int h = 2 + static_cast<int>(rng() % 60);
        const int density = static_cast<int>(rng() % 60);
        TestMap fast = Filled(w, h, '.');
        for (Tile& t : fast.tiles) {
            t.passability = static_cast<uint8_t>(rng() & 0xF0);
            // density is the percentage of blocked tiles, from 0 to 59.
            if (static_cast<int>(rng() % 100) >= density) t.passability |= 1;
            t.decal = static_cast<uint8_t>(rng() % 3 == 0);
            t.unit = rng() % 8 == 0 ? 3 : 0xFFFF;
            t.searchMark = static_cast<uint16_t>(rng());  // stale marks from a load
        }
        // The random marks were not written by a search, so the finder has to be told that the
        // whole map needs clearing before its first wave.
        fast.marks.MarkAllDirty();
        // Copied after the marks are filled in, so both finders start from identical bytes.
        std::vector<Tile> literalTiles = fast.tiles;
        LiteralRouteFinder literal(literalTiles.data(), w, h);
        RouteFinder finder;
        // The finder, its marks and both tile sets live through 50 queries, so what one search
        // fails to clear can surface in a later one.
        for (int q = 0; q < 50; ++q) {
            const int fx = rng() % w, fy = rng() % h, tx = rng() % w, ty = rng() % h;
            const int mode = rng() % 4;
            const uint32_t check = rng() % 2;
            // One query in three gets a limit below 40, so that searches also break off partway
            // and leave marks behind.
            const uint32_t limit = rng() % 3 == 0 ? rng() % 40 : 65533;
            Route a = FreshRoute(), b = FreshRoute();
            const int fa = finder.Find(fast.Grid(), a, uint8_t(fx), uint8_t(fy), uint8_t(tx),
                                       uint8_t(ty), uint8_t(mode), check, limit);
            const int fb = literal.Find(b, fx, fy, tx, ty, mode, check, limit);
            ASSERT_EQ(fa, fb) << "map " << map << " query " << q;
            ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "map " << map << " query " << q;
            // The comparison covers whole tiles, so the search marks must match as well as the
            // routes.
            ASSERT_EQ(std::memcmp(fast.tiles.data(), literalTiles.data(),
                                  fast.tiles.size() * sizeof(Tile)), 0)
                << "map " << map << " query " << q;
            // Units move between searches; that must not matter to the marks.
            const size_t i = rng() % fast.tiles.size();
            // The chained assignment draws once and gives both copies the same value, so they stay
            // comparable.
            fast.tiles[i].unit = literalTiles[i].unit = rng() % 2 ? 0xFFFF : 5;
        }
    }
}

}  // namespace
