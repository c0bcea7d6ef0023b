// Route searches per second: the finder that clears only the marks it wrote
// against the literal one that clears the whole map before every search.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "tests/support/literal_route_finder.h"
#include "world/units/route_finder.h"

namespace {

// Builds a synthetic tile map and 64 start and target pairs, then times two route finders on them.
// Fast and Literal each make their own map and pairs before the timed loop, and fixed seeds make
// these identical for both. Fast passes a new RouteGrid to every search, with the marks kept in
// BenchMap, while Literal hands over the tile pointer once, at construction.
struct BenchMap {
    int size;
    std::vector<Tile> tiles;
    SearchMarks marks;

    RouteGrid Grid()
    {
        return {tiles.data(), static_cast<uint32_t>(size), static_cast<uint32_t>(size), &marks};
    }
};

// Open ground with scattered blocked tiles, a walled last row and column, and a
// closed pocket in one corner that no search can enter.
BenchMap MakeMap(int size)
{
    BenchMap m{size, std::vector<Tile>(static_cast<size_t>(size) * size), {}};
    std::mt19937 rng(7);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            Tile& t = m.tiles[y * size + x];
            std::memset(&t, 0, sizeof t);
            t.unit = 0xFFFF;
            t.house = 0xFFFF;
            t.element = 255;
            const bool edge = x == size - 1 || y == size - 1;
            const bool wall = x == 3 || y == 3;
            const bool pocket = x < 3 && y < 3;
            // Skipped tiles keep passability 0 from the memset. The wall is the L of x == 3 or y
            // == 3 that ends at (3, 3) and shuts in the 3 x 3 pocket at the origin.
            if (edge || (wall && x <= 3 && y <= 3)) continue;
            // Pocket tiles are spared the random blocking, so (1, 1), the target of the
            // unreachable queries, is itself open and only the wall keeps a search out.
            if (!pocket && rng() % 100 < 12) continue;
            t.passability = 0xF1;
        }
    }
    return m;
}

enum Query { kReachable, kUnreachable, kShort };

struct Pair {
    uint8_t fx, fy, tx, ty;
};

std::vector<Pair> Queries(int size, Query q)
{
    std::mt19937 rng(11);
    std::vector<Pair> out;
    const int inner = size - 1;
    for (int i = 0; i < 64; ++i) {
        Pair p{};
        // Starts lie beyond the pocket wall and short of the walled last row and column: for size
        // 96, inner is 95 and the range is 4 to 94.
        p.fx = uint8_t(4 + rng() % (inner - 4));
        p.fy = uint8_t(4 + rng() % (inner - 4));
        if (q == kReachable) {
            p.tx = uint8_t(4 + rng() % (inner - 4));
            p.ty = uint8_t(4 + rng() % (inner - 4));
        } else if (q == kUnreachable) {
            p.tx = 1;  // inside the walled pocket
            p.ty = 1;
        } else {
            // The target is 0 to 6 tiles right and down of the start. The sum is an int until
            // clamped, so at size 256 a start of 254 plus 6 gives 260, then 254, with no uint8_t
            // wrap.
            p.tx = uint8_t(std::min<int>(inner - 1, p.fx + int(rng() % 7)));
            p.ty = uint8_t(std::min<int>(inner - 1, p.fy + int(rng() % 7)));
        }
        out.push_back(p);
    }
    return out;
}

void Fast(benchmark::State& state, int size, Query q)
{
    BenchMap m = MakeMap(size);
    const std::vector<Pair> queries = Queries(size, q);
    // One finder and one set of marks serve the whole loop, so each search meets what the last one
    // left.
    RouteFinder finder;
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = queries[i++ % queries.size()];
        Route r{};
        r.runCount = 1;
        benchmark::DoNotOptimize(
            finder.Find(m.Grid(), r, p.fx, p.fy, p.tx, p.ty, kRouteAnyGround, 1, 65533));
    }
    state.counters["searches_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void Literal(benchmark::State& state, int size, Query q)
{
    BenchMap m = MakeMap(size);
    const std::vector<Pair> queries = Queries(size, q);
    LiteralRouteFinder finder(m.tiles.data(), size, size);
    size_t i = 0;
    for (auto _ : state) {
        const Pair& p = queries[i++ % queries.size()];
        Route r{};
        r.runCount = 1;
        benchmark::DoNotOptimize(finder.Find(r, p.fx, p.fy, p.tx, p.ty, kRouteAnyGround, 1, 65533));
    }
    state.counters["searches_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(Literal, reachable_96, 96, kReachable);
BENCHMARK_CAPTURE(Fast, reachable_96, 96, kReachable);
BENCHMARK_CAPTURE(Literal, unreachable_96, 96, kUnreachable);
BENCHMARK_CAPTURE(Fast, unreachable_96, 96, kUnreachable);
BENCHMARK_CAPTURE(Literal, short_96, 96, kShort);
BENCHMARK_CAPTURE(Fast, short_96, 96, kShort);
// 256 is the largest side whose coordinates, 0 to 255, fit the uint8_t fields of Pair.
BENCHMARK_CAPTURE(Literal, reachable_256, 256, kReachable);
BENCHMARK_CAPTURE(Fast, reachable_256, 256, kReachable);
BENCHMARK_CAPTURE(Literal, unreachable_256, 256, kUnreachable);
BENCHMARK_CAPTURE(Fast, unreachable_256, 256, kUnreachable);
BENCHMARK_CAPTURE(Literal, short_256, 256, kShort);
BENCHMARK_CAPTURE(Fast, short_256, 256, kShort);
