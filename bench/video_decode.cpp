// Frames per second decoded and copied to an 8-bit screen for the videos between missions:
// the data set's 640 x 200 ZMBV video, the same as raw palettised frames, and a 1280 x 1024
// ZMBV clip. A video needs 15 per second to play without skipping.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/video/video_file.h"
#include "platform/video/video_writer.h"

namespace {

// Writes a synthetic clip to the temporary folder, then times reading it back and copying its
// frames into a wider screen buffer. MakeClip produces the file before the timed loop, and
// DecodeAndCopy reopens it on each pass, so the cost of opening counts towards the result. The
// clip is deleted once the loop ends.
constexpr int kNeeded = 15;

std::string MakeClip(video::VideoCodec codec, int width, int height, uint32_t frames)
{
    // The name holds only width and codec, which keeps the three clips here apart; clips that
    // differ just in height would share a file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("hm-bench-" + std::to_string(width) + "-" + std::to_string(static_cast<int>(codec)) + ".avi"))
                                 .string();
    video::WriterOptions options;
    options.codec = codec;
    options.width = width;
    options.height = height;
    std::string why;
    auto writer = video::VideoWriter::Open(path, options, &why);
    if (!writer) return "";
    video::Palette palette{};
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(i * 3), uint8_t(255 - i)};
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * height);
    for (uint32_t n = 0; n < frames; ++n) {
        // Blocks of 8 x 8 pixels in values 2 to 253, moved on by 3 each frame, so every pixel
        // changes between neighbouring frames: x 16, y 8 in frame 2 holds 2 + (2 + 1 + 6) = 11.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                pixels[size_t(y) * width + x] = static_cast<uint8_t>(2 + (x / 8 + y / 8 + n * 3) % 252);
        writer->AddFrame(pixels.data(), palette, &why);
    }
    writer->Finish(&why);
    return path;
}

void DecodeAndCopy(benchmark::State& state, video::VideoCodec codec, int width, int height, uint32_t frames)
{
    const std::string path = MakeClip(codec, width, height, frames);
    std::vector<uint8_t> frame(static_cast<size_t>(width) * height);
    // The pitch is 1312 for both clip widths, 640 and 1280, so the rows have to be copied one by
    // one.
    const int pitch = std::max(width, 1280) + 32;
    std::vector<uint8_t> screen(static_cast<size_t>(pitch) * std::max(height, 1024));
    int64_t shown = 0;
    for (auto _ : state) {
        std::string why;
        auto file = video::VideoFile::Open(path, &why);
        if (!file) {
            state.SkipWithError(why.c_str());
            break;
        }
        for (uint32_t f = 0; f < frames; ++f) {
            if (!file->ReadFrame(f, frame.data(), &why)) break;
            for (int y = 0; y < height; ++y)
                std::memcpy(screen.data() + static_cast<size_t>(y) * pitch, frame.data() + static_cast<size_t>(y) * width, width);
            // Counts only frames that were read and copied; a failed read ends the pass early.
            ++shown;
        }
        benchmark::DoNotOptimize(screen.data());
    }
    state.counters["frames_per_s"] = benchmark::Counter(static_cast<double>(shown), benchmark::Counter::kIsRate);
    state.counters["needed_per_s"] = kNeeded;
    std::filesystem::remove(path);
}

// 45 frames are three seconds of video at 15 per second; the large clip has 15, one second.
void BM_Zmbv640x200(benchmark::State& state) { DecodeAndCopy(state, video::VideoCodec::Zmbv, 640, 200, 45); }
void BM_RawPal8640x200(benchmark::State& state) { DecodeAndCopy(state, video::VideoCodec::RawPal8, 640, 200, 45); }
void BM_Zmbv1280x1024(benchmark::State& state) { DecodeAndCopy(state, video::VideoCodec::Zmbv, 1280, 1024, 15); }

BENCHMARK(BM_Zmbv640x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawPal8640x200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Zmbv1280x1024)->Unit(benchmark::kMillisecond);

}  // namespace
