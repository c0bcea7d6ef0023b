// Whole-map passes that run every tick or every search on the largest map.
#include <benchmark/benchmark.h>

#include "world/map/terrain_map.h"

namespace {

// The map is built on the first call and shared by the benchmarks below, so tile state one of them
// leaves behind is what the next starts from. The step of 97 marks 676 of the 65536 tiles.
TerrainMap& LargestMap()
{
    static TerrainMap map;
    if (!map.Tiles()) {
        map.Create(256, 256, 0);
        for (int i = 0; i < 256 * 256; i += 97) map.TileAt(uint32_t(i))->redraw = 1;
    }
    return map;
}

void BM_ClearAndSpreadRedraw(benchmark::State& state)
{
    TerrainMap& map = LargestMap();
    for (auto _ : state) {
        map.SpreadRedraw();
        map.ClearRedraw();
        // Set again after the clear, so that the next pass's spread starts from a marked tile.
        map.TileAt(40000)->redraw = 4;
        benchmark::DoNotOptimize(map.Tiles());
    }
}
BENCHMARK(BM_ClearAndSpreadRedraw);

void BM_ClearMarks(benchmark::State& state)
{
    TerrainMap& map = LargestMap();
    for (auto _ : state) {
        map.ClearMarks();
        benchmark::DoNotOptimize(map.Tiles());
    }
}
BENCHMARK(BM_ClearMarks);

void BM_RecomputeAll(benchmark::State& state)
{
    TerrainMap& map = LargestMap();
    for (auto _ : state) map.RecomputeAll();
}
BENCHMARK(BM_RecomputeAll);

}  // namespace
