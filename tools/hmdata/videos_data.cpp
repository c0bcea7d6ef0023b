// The videos under "data\gfx\video": ZMBV pictures whose top rows show each frame's number
// as a bar code, and a tone as long as the video.
#include <string>
#include <vector>

#include "platform/video/video_writer.h"
#include "tools/hmdata/data_out.h"
#include "tools/hmdata/media_content.h"

namespace {

// The pattern below the bars uses colours 2..253, so 1 and 254 belong to the bars alone and can be
// told from the picture.
constexpr uint8_t kBarOn = 254;
constexpr uint8_t kBarOff = 1;

video::Palette VideoPalette()
{
    // Entries 0 and 255 stay zero; DrawFrame uses neither.
    video::Palette p{};
    for (int i = 1; i < 255; ++i)
        p[i] = {static_cast<uint8_t>(i), static_cast<uint8_t>((i * 3) & 0xFF), static_cast<uint8_t>(255 - i)};
    return p;
}

// Writes every pixel, so one buffer can serve all frames. Bit 0 of n is the leftmost block: n = 5
// lights blocks 0 and 2. The width must be at least kBarBlocks, or block is 0 and the division by
// it fails.
void DrawFrame(const media::VideoFile& v, uint32_t n, std::vector<uint8_t>& pixels)
{
    const int block = v.width / media::kBarBlocks;
    for (int y = 0; y < v.height; ++y) {
        for (int x = 0; x < v.width; ++x) {
            uint8_t colour;
            if (y < media::kBarRows)
                colour = (n >> (x / block)) & 1 ? kBarOn : kBarOff;
            else
                colour = static_cast<uint8_t>(2 + (x / 8 + y / 8 + n * 3) % 252);
            pixels[static_cast<size_t>(y) * v.width + x] = colour;
        }
    }
}

// Builds a triangle wave near 330 Hz, with the same value in every channel. At a rate of 22050 the
// period is 66 samples: phase 0 gives -8000, phase 33 gives 8000, then it falls again. The rate
// must be at least 660, or period / 2 is zero and the division fails.
std::vector<uint8_t> Tone(const media::AudioFormat& a)
{
    std::vector<uint8_t> pcm;
    const uint32_t period = static_cast<uint32_t>(a.rate) / 330;
    for (uint32_t i = 0; i < a.frames; ++i) {
        const int32_t phase = static_cast<int32_t>(i % period);
        const int32_t v = (phase < static_cast<int32_t>(period / 2) ? phase : static_cast<int32_t>(period) - phase) *
                              16000 / static_cast<int32_t>(period / 2) - 8000;
        for (int c = 0; c < a.channels; ++c) {
            if (a.bits == 8) {
                // Eight-bit samples are unsigned around 128: -8000 becomes 96 and 8000 becomes
                // 159.
                pcm.push_back(static_cast<uint8_t>((v >> 8) + 128));
            } else {
                // Sixteen-bit samples go low byte first.
                pcm.push_back(static_cast<uint8_t>(v & 0xFF));
                pcm.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
            }
        }
    }
    return pcm;
}

bool WriteVideo(const DataOut& out, const media::VideoFile& v)
{
    const std::string game_path = v.path();
    if (!out.MakeFolder("data\\gfx\\video")) return false;
    video::WriterOptions options;
    options.width = v.width;
    options.height = v.height;
    options.framesPerSecond = media::kFramesPerSecond;
    options.audio = {true, v.audio.rate, v.audio.channels, v.audio.bits};
    std::string why;
    auto writer = video::VideoWriter::Open(out.PathOf(game_path).string(), options, &why);
    if (!writer) return DataOut::Fail(game_path, why);
    writer->SetAudio(Tone(v.audio));
    const video::Palette palette = VideoPalette();
    std::vector<uint8_t> pixels(static_cast<size_t>(v.width) * v.height);
    for (uint32_t n = 0; n < v.frames; ++n) {
        DrawFrame(v, n, pixels);
        if (!writer->AddFrame(pixels.data(), palette, &why)) return DataOut::Fail(game_path, why);
    }
    if (!writer->Finish(&why)) return DataOut::Fail(game_path, why);
    return true;
}

}  // namespace

// Stops at the first video that fails; the later ones are not tried.
bool WriteVideos(const DataOut& out)
{
    for (const media::VideoFile& v : media::Videos())
        if (!WriteVideo(out, v)) return false;
    return true;
}
