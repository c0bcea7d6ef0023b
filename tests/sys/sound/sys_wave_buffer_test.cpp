// The wave buffer: WAV chunks found with their checks, and the buffer played
// once, looping, stopped, resumed and rewound on the silent mixer.
#include "sys/sound/sys_wave_buffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_scale.h"
#include "platform/audio/wav_data.h"
#include "platform/os/clock.h"
#include "tests/sys/sound/silent_audio_fixture.h"

namespace {

constexpr int kChannel = 3;

// 8000 Hz mono 16-bit, `ms` long.
std::vector<uint8_t> Tone(int ms, int rate = 8000, int channels = 1)
{
    // The frame count is cut to a whole number before the channels are multiplied in: 10 ms at
    // 11025 Hz is 110 frames, or 220 samples in stereo.
    std::vector<int16_t> pcm(static_cast<size_t>(rate) * ms / 1000 * channels, 1000);
    return audio::MakeWav(rate, channels, 16, pcm.data(), pcm.size() * 2);
}

std::vector<uint8_t> WithChunkBeforeData(std::vector<uint8_t> wav, const char* tag, uint32_t length)
{
    // The generated file holds "fmt " at 12 (24 bytes) and "data" at 36.
    std::vector<uint8_t> chunk = {static_cast<uint8_t>(tag[0]), static_cast<uint8_t>(tag[1]),
                                  static_cast<uint8_t>(tag[2]), static_cast<uint8_t>(tag[3]),
                                  static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
                                  static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
    // Chunks are padded to an even size, but the pad byte is not counted in their length: a length
    // of 3 takes 8 + 3 + 1 = 12 bytes. A parser that ignores the pad looks for the next tag one
    // byte too early.
    chunk.resize(8 + length + (length & 1), 'z');
    wav.insert(wav.begin() + 36, chunk.begin(), chunk.end());
    return wav;
}

TEST(WaveBuffer, FindsFormatAndDataAndRefusesWhatItCannotPlay)
{
    std::vector<uint8_t> stereo = Tone(10, 11025, 2);
    std::vector<uint8_t> odd = WithChunkBeforeData(stereo, "LIST", 3);
    std::vector<uint8_t> no_data = stereo;
    // Only the tag changes. The chunk's length still holds, so it is passed over as unknown and
    // the search ends without data.
    std::memcpy(no_data.data() + 36, "dat?", 4);
    std::vector<uint8_t> no_format = stereo;
    std::memcpy(no_format.data() + 12, "fmt?", 4);
    std::vector<uint8_t> data_past_end = stereo;
    // The data length at offset 40 is little-endian, so its low half becomes 65535 where 440 bytes
    // follow.
    data_past_end[40] = 0xFF;
    data_past_end[41] = 0xFF;
    std::vector<uint8_t> bits24 = stereo;
    // The format fields start at offset 20 with the format tag, and the bits per sample are at 34.
    // Tag 3, set below, is floating point; 1 is PCM.
    bits24[34] = 24;
    std::vector<uint8_t> float_tag = stereo;
    float_tag[20] = 3;

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
    } cases[] = {
        {"stereo", stereo, true},
        {"odd chunk before the data", odd, true},
        {"no data chunk", no_data, false},
        {"no format chunk", no_format, false},
        {"data past the end", data_past_end, false},
        {"24 bits", bits24, false},
        {"not PCM", float_tag, false},
        {"header only", std::vector<uint8_t>(stereo.begin(), stereo.begin() + 12), false},
        {"too short", std::vector<uint8_t>(stereo.begin(), stereo.begin() + 5), false},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> exact(c.bytes);
        exact.shrink_to_fit();
        SYS_WAVE_BUFFER buffer;
        // The result points into the caller's bytes and is no copy, so they must outlive its use.
        const uint8_t* data = buffer.ParseWav(exact.data(), exact.size());
        EXPECT_EQ(data != nullptr, c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(buffer.Format().formatTag, 1) << c.name;
        EXPECT_EQ(buffer.Format().channels, 2) << c.name;
        EXPECT_EQ(buffer.Format().samplesPerSecond, 11025u) << c.name;
        EXPECT_EQ(buffer.Format().blockAlign, 4) << c.name;
        // Two channels of two bytes make a 4-byte block, and 11025 * 4 = 44100.
        EXPECT_EQ(buffer.Format().averageBytesPerSecond, 44100u) << c.name;
        EXPECT_EQ(buffer.DataSize(), 110u * 4) << c.name;
        // The data is the last 440 bytes, also when another chunk was inserted before it.
        EXPECT_EQ(data, exact.data() + exact.size() - 110 * 4) << c.name;
    }
}

// Both scales are square laws cut toward zero. Attenuation is -0.4 * (100 - v) squared, so 1 gives
// -3920, and negative input is held at -4000. Balance is 0.4 * v squared with the sign of v: 99
// gives 3920, -50 gives -1000, and 1 gives 0.4, which becomes 0.
TEST(WaveBuffer, VolumeAndPanScales)
{
    struct Case {
        int in;
        int32_t attenuation, balance;
    } cases[] = {
        {100, 0, 4000}, {99, 0, 3920}, {50, -1000, 1000}, {0, -4000, 0}, {-50, -4000, -1000}, {-100, -4000, -4000},
        {1, -3920, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SYS_WAVE_BUFFER::Attenuation(c.in), c.attenuation) << c.in;
        EXPECT_EQ(SYS_WAVE_BUFFER::Balance(c.in), c.balance) << c.in;
    }
}

class SilentWave : public SilentAudioTest {
protected:
    void TearDown() override
    {
        // The buffer leaves its channel before the base class closes the audio layer.
        buffer_.Release();
        SilentAudioTest::TearDown();
    }
    // A stopped buffer stays on its channel in the paused state, where IsPlaying still reports
    // true, so both have to be asked.
    bool Playing() { return audio::IsPlaying(kChannel) && !audio::GetPaused(kChannel); }

    SYS_WAVE_BUFFER buffer_;
};

TEST_F(SilentWave, PlaysOnceOrLoopsStopsWhereItWasAndRewinds)
{
    const std::vector<uint8_t> wav = Tone(500);
    ASSERT_EQ(buffer_.LoadFromMemory(wav.data(), wav.size(), kChannel), 1);
    ASSERT_EQ(buffer_.Play(false), 1);
    Advance(400);
    EXPECT_TRUE(Playing());
    Advance(200);
    EXPECT_FALSE(Playing()) << "once: over after its length";

    ASSERT_EQ(buffer_.Play(true), 1);
    // 1600 ms are three passes of 500 and 100 ms of a fourth.
    Advance(1600);
    EXPECT_TRUE(Playing()) << "looping goes on past its length";
    // Stopped 200 ms into a pass, it keeps its place; played on once, 300 ms are left.
    Advance(100);
    ASSERT_EQ(buffer_.Stop(), 1);
    // Time that passes while stopped must not use up the sound: the channel stays occupied but
    // paused.
    Advance(2000);
    EXPECT_TRUE(audio::IsPlaying(kChannel));
    EXPECT_FALSE(Playing());
    ASSERT_EQ(buffer_.Play(false), 1);
    Advance(200);
    EXPECT_TRUE(Playing());
    Advance(200);
    EXPECT_FALSE(Playing());

    // Rewound near its end, it plays its whole length again.
    ASSERT_EQ(buffer_.Play(false), 1);
    Advance(400);
    // Without the rewind only 100 ms would be left, and the sound would be over at the next check.
    ASSERT_EQ(buffer_.Rewind(), 1);
    Advance(400);
    EXPECT_TRUE(Playing());
    Advance(200);
    EXPECT_FALSE(Playing());
}

TEST_F(SilentWave, FrequencyVolumeAndPanReachTheChannel)
{
    const std::vector<uint8_t> wav = Tone(1000);
    ASSERT_EQ(buffer_.Create(wav.data(), wav.size(), kChannel), 1);
    EXPECT_EQ(buffer_.SetVolume(50), 1);
    // Volume 50 is a level of -1000 on the attenuation scale, and the mixer's own conversion gives
    // the expected channel volume.
    EXPECT_EQ(audio::GetVolume(kChannel), audio::VolumeFromLevel(-1000));
    EXPECT_EQ(buffer_.SetPan(-100), 1);
    // Twice the rate: the one-second sound is over in half a second.
    ASSERT_EQ(buffer_.Play(false), 1);
    // The rate changes while the sound is already playing. 16000 against 8000 Hz ends it at 500
    // ms, between the checks at 450 and 550.
    EXPECT_EQ(buffer_.SetFrequency(16000), 1);
    Advance(450);
    EXPECT_TRUE(Playing());
    Advance(100);
    EXPECT_FALSE(Playing());
    EXPECT_EQ(buffer_.SetFrequency(0), 0);

    // TearDown releases the buffer a second time, so Release must accept a buffer that is already
    // gone. Until a new sound is loaded, the calls below report 0.
    buffer_.Release();
    EXPECT_FALSE(buffer_.HasBuffer());
    EXPECT_EQ(buffer_.Play(false), 0);
    EXPECT_EQ(buffer_.Stop(), 0);
    EXPECT_EQ(buffer_.SetVolume(100), 0);
}

} // namespace
