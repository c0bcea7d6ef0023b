// Video files through FFmpeg: what opens, what is refused, and frames decoded in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/audio/wav_data.h"
#include "platform/video/video_file.h"
#include "platform/video/video_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Tests fill this by position, as in {codec, 64, 16, 15, 5, true}, so the order of the fields is
// part of its use.
struct Clip {
    video::VideoCodec codec = video::VideoCodec::Zmbv;
    int width = 64;
    int height = 16;
    int fps = 15;
    uint32_t frames = 5;
    bool audio = false;
};

// Frame n is filled with colour n + 1; the palette maps i to (i, 2i, 255 - i).
std::string Write(const TempDir& dir, const std::string& name, const Clip& c, std::string* why = nullptr)
{
    // Returns the path of the finished clip, or an empty string when the writer cannot be opened,
    // with the reason in `why` if the caller gave one.
    const std::string path = dir.File(name);
    video::WriterOptions options;
    options.codec = c.codec;
    options.width = c.width;
    options.height = c.height;
    options.framesPerSecond = c.fps;
    // In order: present, rate, channels, bits per sample, as the reading test checks them.
    if (c.audio) options.audio = {true, 11025, 2, 8};
    std::string error;
    auto writer = video::VideoWriter::Open(path, options, &error);
    if (!writer) {
        if (why) *why = error;
        return "";
    }
    // One byte per 8-bit sample, two channels, for the length of the picture: 11025 * 2 * 5 / 15 =
    // 7350 bytes for five frames at 15 per second.
    if (c.audio) writer->SetAudio(std::vector<uint8_t>(11025 * 2 * c.frames / c.fps, 200));
    video::Palette palette{};
    // The middle channel wraps above index 127: entry 130 gets 260 - 256 = 4.
    for (int i = 0; i < 256; ++i) palette[i] = {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)};
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.height);
    for (uint32_t n = 0; n < c.frames; ++n) {
        std::fill(pixels.begin(), pixels.end(), uint8_t(n + 1));
        pixels[0] = 250;  // a mark at the top left: the picture is top down
        EXPECT_TRUE(writer->AddFrame(pixels.data(), palette, &error)) << error;
    }
    // The file is complete only after Finish(), so it comes before the path is handed to a reader.
    EXPECT_TRUE(writer->Finish(&error)) << error;
    return path;
}

TEST(VideoFile, ReadsPalettisedFramesInOrderAndSkipsForward)
{
    TempDir dir;
    // Both codecs go through the same checks, and the second pass writes over the first clip.
    for (video::VideoCodec codec : {video::VideoCodec::Zmbv, video::VideoCodec::RawPal8}) {
        const std::string path = Write(dir, "clip.avi", {codec, 64, 16, 15, 5, true});
        std::string why;
        auto file = video::VideoFile::Open(path, &why);
        ASSERT_TRUE(file) << why;
        const video::VideoInfo& info = file->Info();
        EXPECT_EQ(info.width, 64);
        EXPECT_EQ(info.height, 16);
        EXPECT_EQ(info.frameCount, 5u);
        EXPECT_DOUBLE_EQ(info.framesPerSecond, 15.0);
        EXPECT_TRUE(info.palettised);
        EXPECT_TRUE(info.audio.present);
        EXPECT_EQ(info.audio.rate, 11025);
        EXPECT_EQ(info.audio.channels, 2);
        EXPECT_EQ(info.audio.bits, 8);

        video::Palette palette;
        ASSERT_TRUE(file->ReadPalette(palette, &why)) << why;
        EXPECT_EQ(palette[7].g, 14);
        EXPECT_EQ(palette[7].b, 248);
        std::vector<uint8_t> frame(64 * 16);
        // The step from 1 to 3 passes over a frame. With a codec that stores differences, such as
        // ZMBV, frame 3 comes out right only if the changes of frame 2 were applied too.
        for (uint32_t f : {0u, 1u, 3u}) {
            ASSERT_TRUE(file->ReadFrame(f, frame.data(), &why)) << why;
            EXPECT_EQ(frame[0], 250);
            EXPECT_EQ(frame[1], f + 1);
            // The last pixel as well as the second must match, so a frame that was filled only in
            // part fails.
            EXPECT_EQ(frame.back(), f + 1);
        }
        ASSERT_TRUE(file->ReadFrame(2, frame.data(), &why)) << why;  // back: from the start again
        EXPECT_EQ(frame[1], 3);
        // Valid frames are 0 to 4, so 5 is the first one past the end; a refusal must also give a
        // reason.
        EXPECT_FALSE(file->ReadFrame(5, frame.data(), &why));
        EXPECT_FALSE(why.empty());

        std::vector<uint8_t> pcm;
        ASSERT_TRUE(file->ReadAudio(pcm, &why)) << why;
        EXPECT_EQ(pcm.size(), 11025u * 2 * 5 / 15);
        EXPECT_EQ(pcm[10], 200);
    }
}

// Rewrites the video stream header's rate (frames per second = rate / scale, scale 1).
void SetStreamRate(const std::string& path, uint32_t rate)
{
    std::string bytes = ReadFileBytes(path);
    // Finds the first stream header. The clip patched here has no audio, so that header is the
    // video one.
    const size_t strh = bytes.find("strh");
    ASSERT_NE(strh, std::string::npos);
    auto put = [&](size_t at, uint32_t v) {
        // AVI fields are little-endian: 5000 is 0x1388 and is stored as the bytes 88 13 00 00.
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(v >> (8 * i));
    };
    // The 8 skips the chunk's tag and size; within the header the scale lies at offset 20 and the
    // rate at 24. The scale must be 1 for the rate to mean whole frames per second.
    put(strh + 8 + 20, 1);
    put(strh + 8 + 24, rate);
    WriteFileBytes(path, bytes);
}

TEST(VideoFile, RefusesWhatIsNoVideoOrOutOfBounds)
{
    TempDir dir;
    std::vector<int16_t> pcm(100, 0);
    std::vector<uint8_t> wav = audio::MakeWav(11025, 1, 16, pcm.data(), pcm.size() * 2);
    // A valid sound file under a video name: the container opens, and the refusal has to come from
    // the missing video stream.
    WriteFileBytes(dir.path() / "sound.avi", std::string(wav.begin(), wav.end()));
    WriteFileBytes(dir.path() / "junk.avi", std::string(3000, 'x'));
    // The writer accepts this width, so the limit being tested is the reader's.
    const std::string too_wide = Write(dir, "wide.avi", {video::VideoCodec::RawPal8, 4104, 2, 15, 1, false});
    const std::string too_fast = Write(dir, "fast.avi", {video::VideoCodec::RawPal8, 16, 2, 15, 2, false});
    SetStreamRate(too_fast, 5000);
    struct Case {
        std::string path;
        const char* reason;
    };
    const Case cases[] = {
        {dir.File("missing.avi"), "cannot open"},
        {dir.File("junk.avi"), "cannot open"},
        {dir.File("sound.avi"), "no video stream"},
        {too_wide, "frame size out of bounds"},
        {too_fast, "frame rate out of bounds"},
        // A header claiming a 721536-pixel row: refused before the decoder sizes its buffers.
        {std::string(HM_SOURCE_DIR) + "/tests/platform/fixtures/wide_zmbv.avi", "frame size out of bounds"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(video::VideoFile::Open(c.path, &why), nullptr) << c.path;
        // Only the start is compared, which leaves room for details after the reason.
        EXPECT_TRUE(why.starts_with(c.reason)) << c.path << ": " << why;
    }
}

TEST(VideoFile, OtherPixelFormatsMapOntoTheCube)
{
    TempDir dir;
    const std::string path = Write(dir, "rgb.avi", {video::VideoCodec::Msvideo1, 64, 16, 15, 2, false});
    std::string why;
    auto file = video::VideoFile::Open(path, &why);
    ASSERT_TRUE(file) << why;
    EXPECT_FALSE(file->Info().palettised);
    video::Palette palette;
    ASSERT_TRUE(file->ReadPalette(palette, &why));
    const video::Palette cube = video::CubePalette();
    // ReadPalette must give the cube here and not the clip's palette, whose entry 252 has 252 as
    // red.
    EXPECT_EQ(palette[252].r, 255);
    EXPECT_EQ(palette[0].r, 0);
    std::vector<uint8_t> frame(64 * 16);
    // Frame 1 is filled with colour 2. The pixel looked at, 20, is clear of the mark at pixel 0
    // and of its 4x4 block, the unit this codec compresses.
    ASSERT_TRUE(file->ReadFrame(1, frame.data(), &why)) << why;
    // Colour 2 is (2, 4, 253): the cube's darkest red and green with its brightest blue.
    const video::Rgb& got = cube[frame[20]];
    EXPECT_EQ(got.r, 0);
    EXPECT_EQ(got.g, 0);
    EXPECT_EQ(got.b, 255);
}

// Anything that varies between runs, such as a time or a random id in the container, would make
// the two files differ.
TEST(VideoWriter, WritesTheSameBytesEveryTime)
{
    TempDir dir;
    const std::string a = Write(dir, "a.avi", {video::VideoCodec::Zmbv, 64, 16, 15, 4, true});
    const std::string b = Write(dir, "b.avi", {video::VideoCodec::Zmbv, 64, 16, 15, 4, true});
    EXPECT_EQ(ReadFileBytes(a), ReadFileBytes(b));
}

}  // namespace
