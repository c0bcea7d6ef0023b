// Drawing a game frame at 1280 x 1024, each beside a memcpy of the 8-bit frame: a full
// terrain redraw, a dense world pass (a town filling the view, 400 units), and the whole
// frame (both, then the present through the palette). With HM_BENCH_DATA naming a data
// folder the real sprites are drawn; without it the blits find no pictures.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "game/resources/display_tables.h"
#include "game/view/terrain_view.h"
#include "game/view/world_renderer.h"
#include "platform/display/palette_convert.h"
#include "platform/os/path.h"
#include "sys/sys_file.h"
#include "sys/sys_surface.h"
#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/map/map_element_table.h"
#include "world/map/terrain_map.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"
#include "world/world.h"

namespace {

// Times the stages of drawing one frame on a shared Scene, with plain copies of the 8-bit and ARGB
// frames as yardsticks. The Scene constructor loads the world, patterns the map, fills the view
// with a town and sets up the renderers. Terrain and world are drawn into pixels through screen,
// and the present turns pixels into argb through table. The scene persists between benchmarks, so
// each starts from the pixels left before it.
constexpr int kWidth = 1280, kHeight = 1024, kViewX = 200, kViewY = 12, kTilesWide = 27, kTilesHigh = 25;
// Top-left map tile of the view. The town is laid out from the same tile, so a view moved away
// from it would no longer be dense.
constexpr int32_t kOrigin = 20;

struct Scene {
    Scene()
    {
        // The relative file names below resolve against the working directory, so it is changed
        // first.
        if (const char* dir = std::getenv("HM_BENCH_DATA")) std::filesystem::current_path(dir);
        os::ClearPathCache();
        World::Load(nullptr);
        {
            SYS_FILE houses("data\\defines\\houses.dat");
            HouseTypes::Read(houses);
            SYS_FILE elements("data\\defines\\mapelem.dat");
            MapElementTable::Read(elements);
        }
        tables.Init(1, {});
        for (uint32_t y = 0; y < g_terrainMap->Height(); ++y)
            for (uint32_t x = 0; x < g_terrainMap->Width(); ++x) {
                Tile* t = g_terrainMap->Tile(uint8_t(x), uint8_t(y));
                t->revealed = 1;
                // The formulas vary neighbouring tiles within fixed ranges: light 12 to 20, height
                // 0 to 16, terrain 0 to 15. Tile (2, 3) gets light 12 + 23 % 9 = 17.
                t->light = uint8_t(12 + (x * 7 + y * 3) % 9);
                t->height = uint8_t((x * 5 + y * 11) % 17);
                t->terrain = uint8_t((x + y) % 16);
                t->SetVariant(uint8_t((x ^ y) & 3));
            }
        // A town: houses every few tiles, trees between them, 400 people walking.
        for (int y = 0; y < kTilesHigh + 5; y += 4)
            for (int x = 0; x < kTilesWide; x += 5)
                g_housePool->Alloc(uint8_t(kOrigin + x + 1), uint8_t(kOrigin + y + 2), uint8_t((x + y) % 29), 0);
        // Takes every third tile of a row, shifted from row to row: x 0, 3, 6 at y 0, then 1, 4, 7
        // at y 1.
        for (int y = 0; y < kTilesHigh + 5; ++y)
            for (int x = 0; x < kTilesWide; ++x)
                if ((x + 2 * y) % 3 == 0) g_terrainMap->Tile(uint8_t(kOrigin + x), uint8_t(kOrigin + y))->element = uint8_t(100 + (x % 5));
        // Fills rows of 27 from the origin: unit 60 goes to column 6, row 2, which is tile (26,
        // 22). The 400 units take 14 full rows and 22 tiles of the next.
        for (int i = 0; i < 400; ++i)
            g_unitPool->Create(uint8_t(i % 14), 0, uint8_t(kOrigin + i % kTilesWide), uint8_t(kOrigin + (i / kTilesWide) % kTilesHigh));
        for (uint32_t i = 0; i < g_housePool->pool().capacity(); ++i)
            if (House* h = g_housePool->GetUsed(uint16_t(i))) h->state = 3;
        uint8_t* atlases[4];
        for (int i = 0; i < 4; ++i) atlases[i] = tables.MutableAtlas(i);
        // The atlas and shade pointers come from tables, so tables.Init has to run before this.
        view.Init(kViewX, kViewY, kTilesWide, kTilesHigh, atlases, tables.Shade());
        renderer.Init(kViewX, kViewY, kTilesWide, kTilesHigh);
        const uint8_t* rows[8];
        const uint8_t* derived[8][2];
        for (int p = 0; p < 8; ++p) rows[p] = tables.PlayerRow(p), derived[p][0] = tables.Derived(p, 0), derived[p][1] = tables.Derived(p, 1);
        renderer.SetPlayerTables(rows, derived);
        screen.width = kWidth;
        screen.height = kHeight;
        screen.pitch = kWidth;
        // screen borrows the storage of pixels, so pixels must not be resized afterwards.
        screen.bits = pixels.data();
        // Entry 2 is 0xFF020406. At 255 the product 0x010100FD spills into the top byte, where the
        // OR with 0xFF absorbs it, so alpha stays 0xFF.
        for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | uint32_t(i * 0x010203);
    }
    // Undoes the set-up in reverse order: renderer, view, tables, then the world.
    ~Scene()
    {
        renderer.Free();
        view.Free();
        tables.Free();
        World::Destroy();
    }
    void RedrawTerrain()
    {
        // Requested anew on each call, because the origin never moves and every pass has to paint
        // the whole view.
        view.RequestFullRedraw();
        uint8_t counter = 0;
        view.Update(&screen, kOrigin, kOrigin, &counter);
    }
    void DrawWorld() { renderer.Draw(&screen, kOrigin, kOrigin, FrameState{}); }

    DisplayTables tables;
    TerrainView view;
    WorldRenderer renderer;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight, 3);
    std::vector<uint32_t> argb = std::vector<uint32_t>(size_t(kWidth) * kHeight);
    uint32_t table[256];
    SYS_SURFACE screen;
};

// The library may call a benchmark function several times to settle its iteration count; the local
// static keeps the costly set-up to one run, outside the timed loops.
Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_MemcpyFrame8Bit(benchmark::State& state)
{
    std::vector<uint8_t> a(size_t(kWidth) * kHeight, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame8Bit);

void BM_MemcpyFrameArgb(benchmark::State& state)
{
    std::vector<uint32_t> a(size_t(kWidth) * kHeight, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size() * 4);
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrameArgb);

// The present: the 8-bit frame through the palette into the ARGB frame.
void BM_Present(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        // The last argument is the ARGB row length in bytes, 1280 * 4 = 5120.
        platform::ConvertIndexedRows(s.pixels.data(), kWidth, kWidth, kHeight, s.table,
                                     reinterpret_cast<uint8_t*>(s.argb.data()), kWidth * 4);
        benchmark::DoNotOptimize(s.argb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Present);

void BM_TerrainFullRedraw(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.RedrawTerrain();
}
BENCHMARK(BM_TerrainFullRedraw);

void BM_DenseWorldPass(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) s.DrawWorld();
}
BENCHMARK(BM_DenseWorldPass);

void BM_WholeFrame(benchmark::State& state)
{
    Scene& s = TheScene();
    for (auto _ : state) {
        // The order matters: the world goes over the terrain, and the conversion reads the pixels
        // both have written.
        s.RedrawTerrain();
        s.DrawWorld();
        platform::ConvertIndexedRows(s.pixels.data(), kWidth, kWidth, kHeight, s.table,
                                     reinterpret_cast<uint8_t*>(s.argb.data()), kWidth * 4);
        benchmark::DoNotOptimize(s.argb.data());
    }
}
BENCHMARK(BM_WholeFrame);

}  // namespace
