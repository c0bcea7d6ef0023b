// Frame costs at the largest mode, 1280 x 1024: presenting (the palette
// conversion the SDL display does on every frame, and the headless copy), a
// pass of sprites over the whole screen, and a plain memcpy of as many bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "platform/display/headless_display.h"
#include "platform/display/palette_convert.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_surface.h"

namespace {

constexpr int kWidth = 1280;
constexpr int kHeight = 1024;
constexpr int64_t kFrameBytes = int64_t{kWidth} * kHeight;

std::vector<uint8_t> Frame()
{
    std::vector<uint8_t> frame(static_cast<size_t>(kFrameBytes));
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 31 + (i >> 11));
    return frame;
}

void BM_MemcpyFrameBytes(benchmark::State& state)
{
    const std::vector<uint8_t> source = Frame();
    std::vector<uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_MemcpyFrameBytes);

// The same bytes widened to ARGB, as a memcpy of the converted frame's size.
void BM_MemcpyArgbFrameBytes(benchmark::State& state)
{
    std::vector<uint32_t> source(static_cast<size_t>(kFrameBytes), 0xFF102030u), target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size() * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_MemcpyArgbFrameBytes);

void BM_PresentConvertThroughPalette(benchmark::State& state)
{
    const std::vector<uint8_t> source = Frame();
    std::vector<uint32_t> target(static_cast<size_t>(kFrameBytes));
    uint32_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | (uint32_t(i) * 0x010203u);
    for (auto _ : state) {
        platform::ConvertIndexedRows(source.data(), kWidth, kWidth, kHeight, table, target.data(), kWidth * 4);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_PresentConvertThroughPalette);

void BM_PresentHeadless(benchmark::State& state)
{
    platform::HeadlessDisplay display;
    display.SetMode(kWidth, kHeight);
    for (auto _ : state) {
        display.Present();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
}
BENCHMARK(BM_PresentHeadless);

// 40 x 40 sprites, a quarter of their pixels transparent, tiled over the
// whole screen with a half-tile shift so that the edges clip.
void SpritePass(benchmark::State& state, bool remap)
{
    std::vector<uint8_t> pixels(static_cast<size_t>(kFrameBytes));
    SYS_SURFACE surface;
    surface.width = kWidth;
    surface.height = kHeight;
    surface.pitch = kWidth;
    surface.bits = pixels.data();
    std::vector<uint8_t> image(40 * 40);
    for (size_t i = 0; i < image.size(); ++i) image[i] = (i % 4 == 0) ? 0 : static_cast<uint8_t>(1 + i % 200);
    SYS_BITMAP sprite;
    sprite.Create(40, 40, image.data());
    uint8_t table[256];
    for (int i = 0; i < 256; ++i) table[i] = static_cast<uint8_t>(255 - i);
    for (auto _ : state) {
        for (int y = -20; y < kHeight; y += 40)
            for (int x = -20; x < kWidth; x += 40) sprite.DrawRemapped(surface, x, y, remap ? table : nullptr);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * kFrameBytes);
    sprite.Free();
}

void BM_SpriteBlitPass(benchmark::State& state) { SpritePass(state, false); }
BENCHMARK(BM_SpriteBlitPass);

void BM_SpriteBlitPassRemapped(benchmark::State& state) { SpritePass(state, true); }
BENCHMARK(BM_SpriteBlitPassRemapped);

}  // namespace
