// The audio layer on the silent mixer (virtual clock) and on SDL's dummy device.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/audio/audio_scale.h"
#include "platform/audio/mixer.h"
#include "platform/audio/wav_data.h"
#include "platform/os/clock.h"
#include "tests/support/temp_dir.h"

namespace {


// Builds a WAV file of one constant value, so it has a known length but no wave. Duration is
// frames / rate: 2205 frames at 22050 last 100 ms. The size handed to MakeWav is in bytes, two for
// each value.
std::vector<uint8_t> Tone16(int rate, int channels, int frames, int16_t value)
{
    std::vector<int16_t> pcm(static_cast<size_t>(frames) * channels, value);
    return audio::MakeWav(rate, channels, 16, pcm.data(), pcm.size() * 2);
}

// Runs the audio layer on a clock that moves only when a test calls Advance, so playing times can
// be checked exactly. There are 13 channels, numbered 0 to 12.
class SilentAudio : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Clock and backend are chosen before Init, which opens the layer with them.
        os::SetCurrentClock(&clock_);
        audio::SelectBackend(audio::Backend::Silent);
        ASSERT_TRUE(audio::Init(21050, 13, 1));
    }
    void TearDown() override
    {
        // The layer closes while the clock is still in place. The pointer is then cleared, because
        // clock_ dies with the fixture.
        audio::Close();
        os::SetCurrentClock(nullptr);
        audio::SelectBackend(audio::Backend::FromEnvironment);
    }
    // Starts just before the 32-bit wrap so that every test crosses it.
    os::VirtualClock clock_{0xFFFFFF00u, os::VirtualClock::Mode::Manual};
    // Moving the clock is not enough: the mixer has to catch up before a test asks IsPlaying, or
    // the answer may still describe the time before the step.
    void Advance(uint32_t ms)
    {
        clock_.Advance(ms);
        ASSERT_TRUE(audio::WaitForMixer(5000));
    }
};

TEST(WavData, ParsesPcmAndRefusesTheRest)
{
    std::vector<uint8_t> u8(10, 200);
    std::vector<uint8_t> stereo16 = Tone16(11025, 2, 7, 100);
    std::vector<uint8_t> cut = stereo16;
    // Of the 7 * 4 = 28 data bytes 22 remain, which is five whole frames and half of a sixth. The
    // parser must count 5 and drop the rest.
    cut.erase(cut.end() - 6, cut.end());  // the data chunk claims more than the file holds
    std::vector<uint8_t> float_tag = stereo16;
    // Offsets in the plain header: the format tag is at byte 20, the channel count at 22 and the
    // bits per sample at 34. Tag 3 means floating point, where 1 is PCM.
    float_tag[20] = 3;
    std::vector<uint8_t> bits24 = stereo16;
    bits24[34] = 24;
    std::vector<uint8_t> three_ch = stereo16;
    three_ch[22] = 3;
    // An odd-sized chunk before the format is skipped with its pad byte.
    std::vector<uint8_t> padded = audio::MakeWav(8000, 1, 8, u8.data(), u8.size());
    const uint8_t extra[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // Offset 12 is just behind the RIFF/WAVE header. The chunk says 3 bytes but takes 4, so a
    // parser that forgets the pad byte would look for the format one byte too early. The outer
    // RIFF size is left as it was.
    padded.insert(padded.begin() + 12, extra, extra + sizeof extra);
    std::vector<uint8_t> no_riff = stereo16;
    no_riff[0] = 'X';

    // For refused files the numbers are not compared, so those rows hold zeros. The last row ends
    // after the 12 header bytes and has no chunks at all.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool ok;
        int rate, channels, bits;
        uint32_t frames;
    } cases[] = {
        {"8-bit mono", audio::MakeWav(8000, 1, 8, u8.data(), u8.size()), true, 8000, 1, 8, 10},
        {"16-bit stereo", stereo16, true, 11025, 2, 16, 7},
        {"short data", cut, true, 11025, 2, 16, 5},
        {"padded chunk", padded, true, 8000, 1, 8, 10},
        {"float", float_tag, false, 0, 0, 0, 0},
        {"24-bit", bits24, false, 0, 0, 0, 0},
        {"three channels", three_ch, false, 0, 0, 0, 0},
        {"no RIFF", no_riff, false, 0, 0, 0, 0},
        {"header only", std::vector<uint8_t>(stereo16.begin(), stereo16.begin() + 12), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        audio::WavData wav;
        ASSERT_EQ(audio::ParseWav(c.bytes.data(), c.bytes.size(), &wav), c.ok) << c.name;
        if (!c.ok) continue;
        EXPECT_EQ(wav.rate, c.rate) << c.name;
        EXPECT_EQ(wav.channels, c.channels) << c.name;
        EXPECT_EQ(wav.bits, c.bits) << c.name;
        EXPECT_EQ(wav.frames, c.frames) << c.name;
    }
}

TEST(AudioScale, LevelsAndBalancesMapOntoTheMixerScales)
{
    // Levels are in hundredths of a decibel and volumes run from 0 to 255. Levels above 0 are held
    // at 255.
    EXPECT_EQ(audio::VolumeFromLevel(0), 255);
    EXPECT_EQ(audio::VolumeFromLevel(50), 255);
    EXPECT_EQ(audio::VolumeFromLevel(-2000), 26);  // -20 dB is a tenth
    // -40 dB is a hundredth: 2.55, which comes out as 3.
    EXPECT_EQ(audio::VolumeFromLevel(-4000), 3);
    EXPECT_EQ(audio::VolumeFromLevel(-10000), 0);
    // Balance -10000 to 10000 maps onto pan 0 to 255 with 128 as the centre. For small balances
    // only the direction is checked.
    EXPECT_EQ(audio::PanFromBalance(0), 128);
    EXPECT_EQ(audio::PanFromBalance(10000), 255);
    EXPECT_EQ(audio::PanFromBalance(-10000), 0);
    EXPECT_GT(audio::PanFromBalance(600), 128);
    EXPECT_LT(audio::PanFromBalance(-600), 128);
    int l = 0, r = 0;
    audio::PanGains(128, &l, &r);
    // Gains are out of 256. Pan 128 is not the exact middle of 0 to 255, so the two sides may
    // differ a little, but the centre must stay near full level.
    EXPECT_NEAR(l, r, 2);
    EXPECT_GE(l, 250);
    audio::PanGains(0, &l, &r);
    EXPECT_EQ(l, 256);
    EXPECT_EQ(r, 0);
    // This pan value leaves both sides at full gain, as wanted for stereo material.
    audio::PanGains(audio::kPanStereo, &l, &r);
    EXPECT_EQ(l, 256);
    EXPECT_EQ(r, 256);
}

// What a channel puts out, for a sample of constant value.
struct MixProbe {
    int16_t left = 0, right = 0;
};

// Plays a constant sample on a mixer of its own and pulls the output by calling Mix directly, so
// neither clock nor device takes part. The setup function may change the sample before the mixer
// takes ownership of it; after that only the returned pointer is used.
MixProbe MixConstant(int channel_volume, void (*setup)(audio::Sample&))
{
    audio::Mixer mixer;
    mixer.Start(22050, 13);
    auto s = std::make_unique<audio::Sample>();
    std::vector<int16_t> pcm(100, 16000);
    s->bytes.assign(reinterpret_cast<uint8_t*>(pcm.data()),
                    reinterpret_cast<uint8_t*>(pcm.data()) + pcm.size() * 2);
    // The frame count has to agree with the bytes copied above: 100 values, one channel.
    s->frames = 100;
    s->frequency = 22050;
    setup(*s);
    audio::Sample* sample = mixer.AddSample(std::move(s));
    mixer.SetVolume(4, channel_volume);
    mixer.PlaySample(4, sample);
    int16_t out[20] = {};
    mixer.Mix(out, 10);
    // Output is interleaved left and right, so entries 10 and 11 are the two sides of frame 5,
    // well inside the 100 frames of the sample.
    return {out[10], out[11]};
}

TEST(AudioMixer, VolumesAndPansReachTheOutput)
{
    MixProbe full = MixConstant(255, [](audio::Sample&) {});
    EXPECT_NEAR(full.left, 16000, 200);
    EXPECT_NEAR(full.right, 16000, 200);
    MixProbe muted = MixConstant(0, [](audio::Sample&) {});
    EXPECT_EQ(muted.left, 0);
    EXPECT_EQ(muted.right, 0);
    MixProbe half = MixConstant(128, [](audio::Sample&) {});
    // 16000 * 128 / 255 is about 8031, within the tolerance.
    EXPECT_NEAR(half.left, 8000, 200);
    // An effect at full level and no balance is loud and centred, not silent or hard left.
    MixProbe level = MixConstant(255, [](audio::Sample& s) {
        audio::SampleSetDefaultsLevel(nullptr, -1, 0, 0, -1);  // null is ignored
        s.volume = audio::VolumeFromLevel(0);
        s.pan = audio::PanFromBalance(0);
    });
    EXPECT_NEAR(level.left, 16000, 200);
    EXPECT_NEAR(level.right, 16000, 200);
    MixProbe right = MixConstant(255, [](audio::Sample& s) { s.pan = 255; });
    // Hard right must leave exactly nothing on the left, so this check has no tolerance.
    EXPECT_EQ(right.left, 0);
    EXPECT_NEAR(right.right, 16000, 200);
}

TEST_F(SilentAudio, SampleFromMemoryPlaysOnItsChannelAndEnds)
{
    std::vector<uint8_t> wav = Tone16(22050, 1, 2205, 1000);  // 100 ms
    audio::Sample* s = audio::SampleLoad(-1, wav.data(), audio::kModeFromMemory | audio::kModeLoopOff,
                                         static_cast<uint32_t>(wav.size()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(audio::PlaySound(3, s), 3);
    // The other channels have to stay idle, which also shows that IsPlaying looks at the channel
    // it is asked about.
    for (int ch = 0; ch < 13; ++ch) EXPECT_EQ(audio::IsPlaying(ch), ch == 3) << ch;
    Advance(60);
    EXPECT_TRUE(audio::IsPlaying(3));
    // 120 ms have now passed, more than the 100 ms of the sample.
    Advance(60);
    EXPECT_FALSE(audio::IsPlaying(3));

    // Twice the frequency ends in half the time.
    ASSERT_TRUE(audio::SampleSetDefaults(s, 44100, 200, 64, -1));
    EXPECT_EQ(audio::PlaySound(3, s), 3);
    // At 44100 the same 2205 frames last 50 ms, so the sample still plays at 40 and has ended at
    // 60.
    Advance(40);
    EXPECT_TRUE(audio::IsPlaying(3));
    Advance(20);
    EXPECT_FALSE(audio::IsPlaying(3));

    // Channel numbers end at 12. A refused channel gives -1, where success gives back the channel.
    EXPECT_EQ(audio::PlaySound(13, s), -1);
    EXPECT_EQ(audio::PlaySound(-1, s), -1);
    audio::SampleFree(s);
}

TEST_F(SilentAudio, StopAndFreeSilenceTheChannel)
{
    std::vector<uint8_t> wav = Tone16(22050, 2, 22050, 1000);  // 1 s
    audio::Sample* s = audio::SampleLoad(-1, wav.data(), 0x8001, static_cast<uint32_t>(wav.size()));
    ASSERT_NE(s, nullptr);
    // One sample plays on two channels at once, and stopping one must not touch the other.
    audio::PlaySound(0, s);
    audio::PlaySound(7, s);
    EXPECT_TRUE(audio::StopSound(7));
    EXPECT_FALSE(audio::IsPlaying(7));
    EXPECT_TRUE(audio::IsPlaying(0));
    audio::SampleFree(s);  // while still playing
    EXPECT_FALSE(audio::IsPlaying(0));
    // Lets the mixer run on after the free; it must no longer reach for the sample.
    Advance(10);
    audio::SampleFree(s);  // a second free is ignored
}

TEST_F(SilentAudio, ChannelVolumeStaysAcrossPlays)
{
    std::vector<uint8_t> wav = Tone16(22050, 1, 100, 1000);
    audio::Sample* s = audio::SampleLoad(-1, wav.data(), 0x8001, static_cast<uint32_t>(wav.size()));
    ASSERT_TRUE(audio::SetVolumeAbsolute(12, 0));
    ASSERT_TRUE(audio::SetVolumeAbsolute(5, 77));
    // A volume above the range is accepted and held at 255, as the check below shows.
    ASSERT_TRUE(audio::SetVolume(0, 300));
    // The default volume of the sample is set to 10, yet after the play channel 5 must still
    // report its own 77.
    audio::SampleSetDefaults(s, -1, 10, -1, -1);
    audio::PlaySound(5, s);
    EXPECT_EQ(audio::GetVolume(5), 77);
    EXPECT_EQ(audio::GetVolume(12), 0);
    EXPECT_EQ(audio::GetVolume(0), 255);
    // Channel 1 was never set and shows the starting volume.
    EXPECT_EQ(audio::GetVolume(1), 255);
    EXPECT_FALSE(audio::SetVolumeAbsolute(13, 10));
    EXPECT_TRUE(audio::SetPan(12, -1));
    EXPECT_FALSE(audio::SetPan(20, 0));
    audio::SampleFree(s);
}

TEST_F(SilentAudio, AllocatedSampleIsFilledThroughALock)
{
    // 441 stereo frames of 16 bits are 441 * 4 = 1764 bytes and last 10 ms at 44100.
    audio::Sample* s = audio::SampleAlloc(-2, 441, audio::kMode16Bits | audio::kModeStereo, 44100,
                                          255, 128, 1);
    ASSERT_NE(s, nullptr);
    // Offset plus length must stay within the 1764 bytes: one byte too long fails, and so does a
    // single byte that starts at the end.
    EXPECT_EQ(audio::SampleLock(s, 0, 441 * 4 + 1), nullptr);
    EXPECT_EQ(audio::SampleLock(s, 441 * 4, 1), nullptr);
    void* p = audio::SampleLock(s, 0, 441 * 4);
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x11, 441 * 4);
    EXPECT_TRUE(audio::SampleUnlock(s));
    EXPECT_TRUE(audio::SetVolume(0, 255));
    EXPECT_EQ(audio::PlaySound(0, s), 0);
    Advance(5);
    EXPECT_TRUE(audio::IsPlaying(0));
    // Together with the first step this makes 15 ms, past the end at 10 ms.
    Advance(10);
    EXPECT_FALSE(audio::IsPlaying(0));
    audio::SampleFree(s);
    EXPECT_EQ(audio::SampleAlloc(-2, 0, audio::kMode8Bits, 8000, 255, 128, 1), nullptr);
    // At two bytes a frame this size does not fit a signed 32-bit number, so it has to be refused
    // rather than wrap to a small buffer.
    EXPECT_EQ(audio::SampleAlloc(-2, 0x7FFFFFFF, audio::kMode16Bits, 8000, 255, 128, 1), nullptr);
}

// What the end callback saw. The fields are atomic because the callback writes them from another
// thread while the test reads them. The object has to be made on the test's own thread, since
// caller is taken at construction.
struct EndCount {
    std::atomic<int> calls{0};
    std::atomic<bool> off_thread{false};
    std::thread::id caller = std::this_thread::get_id();
};

bool CountEnd(audio::Stream*, void* user)
{
    auto* c = static_cast<EndCount*>(user);
    // Set before the count goes up, so a test that sees the new count also sees the thread result
    // of that call.
    c->off_thread = std::this_thread::get_id() != c->caller;
    ++c->calls;
    return true;
}

// Adds a 200 ms sound file on disk to the silent set-up, for tests that open streams by path.
class SilentStream : public SilentAudio {
protected:
    void SetUp() override
    {
        SilentAudio::SetUp();
        std::vector<uint8_t> wav = Tone16(22050, 1, 4410, 3000);  // 200 ms
        WriteFileBytes(dir_.path() / "Songs" / "Track.sng", std::string(wav.begin(), wav.end()));
        // A game path with backslashes and another case names the same file.
        path_ = dir_.path().string() + "\\songs\\TRACK.sng";
    }
    TempDir dir_;
    std::string path_;
};

TEST_F(SilentStream, EndCallbackRunsOnceOffTheCallingThread)
{
    audio::Stream* s = audio::StreamOpenFile(path_.c_str(), 0x29, 0);
    ASSERT_NE(s, nullptr);
    EndCount count;
    ASSERT_TRUE(audio::StreamSetEndCallback(s, CountEnd, &count));
    EXPECT_EQ(audio::StreamPlay(12, s), 12);
    Advance(100);
    EXPECT_TRUE(audio::IsPlaying(12));
    // At 100 ms the track is half done, so no end may be reported yet.
    EXPECT_EQ(count.calls, 0);
    Advance(200);
    EXPECT_FALSE(audio::IsPlaying(12));
    EXPECT_EQ(count.calls, 1);
    EXPECT_TRUE(count.off_thread);
    // A further 500 ms shows that the callback does not repeat once the stream has ended.
    Advance(500);
    EXPECT_EQ(count.calls, 1);

    // Played again after its end, it starts over and ends once more.
    EXPECT_EQ(audio::StreamPlay(12, s), 12);
    Advance(300);
    EXPECT_EQ(count.calls, 2);
    EXPECT_TRUE(audio::StreamClose(s));
}

TEST_F(SilentStream, StoppedOrClosedStreamsNeverReportAnEnd)
{
    EndCount count;
    audio::Stream* stopped = audio::StreamOpenFile(path_.c_str(), 0x29, 0);
    audio::StreamSetEndCallback(stopped, CountEnd, &count);
    audio::StreamPlay(12, stopped);
    Advance(50);
    audio::StopSound(12);
    // 450 ms in all, far past the natural end at 200 ms, so a late callback would be counted.
    Advance(400);
    EXPECT_EQ(count.calls, 0);
    audio::StreamClose(stopped);

    audio::Stream* closed = audio::StreamOpenFile(path_.c_str(), 0x29, 0);
    audio::StreamSetEndCallback(closed, CountEnd, &count);
    audio::StreamPlay(12, closed);
    // Closes at 150 ms, before the end. The close has to free the channel at once and drop the
    // pending callback, whose user pointer is a local of this test.
    Advance(150);
    EXPECT_TRUE(audio::StreamClose(closed));
    EXPECT_FALSE(audio::IsPlaying(12));
    Advance(400);
    EXPECT_EQ(count.calls, 0);
    // A handle that is already closed is refused, not closed twice.
    EXPECT_FALSE(audio::StreamClose(closed));
}

TEST_F(SilentStream, MissingOrUndecodableFilesGiveNoStream)
{
    EXPECT_EQ(audio::StreamOpenFile(dir_.File("none.sng").c_str(), 0x29, 0), nullptr);
    std::string junk = dir_.File("junk.sng");
    WriteFileBytes(junk, "this is not a sound");
    EXPECT_EQ(audio::StreamOpenFile(junk.c_str(), 0x29, 0), nullptr);
    EXPECT_EQ(audio::StreamOpenFile(nullptr, 0x29, 0), nullptr);
}

TEST_F(SilentAudio, NullHandlesAreRefusedEverywhere)
{
    EXPECT_EQ(audio::SampleLoad(-1, nullptr, 0x8001, 100), nullptr);
    EXPECT_EQ(audio::SampleLock(nullptr, 0, 1), nullptr);
    EXPECT_FALSE(audio::SampleUnlock(nullptr));
    EXPECT_FALSE(audio::SampleSetDefaults(nullptr, 1, 2, 3, 4));
    EXPECT_FALSE(audio::SampleSetDefaultsLevel(nullptr, 1, 2, 3, 4));
    // Has no result to check; the call just has to return.
    audio::SampleFree(nullptr);
    EXPECT_EQ(audio::PlaySound(3, nullptr), -1);
    EXPECT_FALSE(audio::StreamSetEndCallback(nullptr, CountEnd, nullptr));
    EXPECT_EQ(audio::StreamPlay(12, nullptr), -1);
    EXPECT_FALSE(audio::StreamClose(nullptr));
    EXPECT_FALSE(audio::IsPlaying(3));
}

TEST(AudioLayer, RecordsCallsAndFailsWhenToldTo)
{
    std::vector<std::string> calls;
    // The recorder writes into a local vector, so it has to be taken off before the test ends.
    audio::SetCallRecorder([&](std::string_view line) { calls.emplace_back(line); });
    audio::SelectBackend(audio::Backend::Failing);
    audio::SetDriver(0);
    audio::SetMixer(4);
    EXPECT_FALSE(audio::Init(21050, 13, 1));
    EXPECT_FALSE(audio::IsInitialised());
    EXPECT_EQ(audio::PlaySound(0, nullptr), -1);
    audio::SelectBackend(audio::Backend::Silent);
    // Zero channels are refused even by a backend that works.
    EXPECT_FALSE(audio::Init(21050, 0, 1));
    EXPECT_TRUE(audio::Init(21050, 13, 1));
    EXPECT_TRUE(audio::IsSilent());
    EXPECT_EQ(audio::OutputRate(), 21050);
    audio::SetOutput(2);
    audio::Close();
    // A second Close is harmless and is still recorded.
    audio::Close();
    audio::SetCallRecorder(nullptr);
    audio::SelectBackend(audio::Backend::FromEnvironment);
    // Calls are recorded even when they fail, as the first Init and PlaySound show. Backend
    // changes and queries such as IsSilent leave no line.
    std::vector<std::string> want = {"SetDriver 0", "SetMixer 4", "Init 21050 13 1", "PlaySound 0",
                                     "Init 21050 0 1", "Init 21050 13 1", "SetOutput 2",
                                     "Close", "Close"};
    EXPECT_EQ(calls, want);
}

TEST(AudioDevice, DummyDevicePlaysAndMissingDeviceFallsBackSilently)
{
    // The driver name is read from the environment when the device opens, so it is set before
    // Init. It holds for the whole process and is removed at the end.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    audio::SelectBackend(audio::Backend::Device);
    ASSERT_TRUE(audio::Init(22050, 13, 1));
    EXPECT_FALSE(audio::IsSilent());
    // The device may choose its own rate, so only a positive value is required.
    EXPECT_GT(audio::OutputRate(), 0);
    std::vector<uint8_t> wav = Tone16(22050, 1, 441, 500);  // 20 ms
    audio::Sample* s = audio::SampleLoad(-1, wav.data(), 0x8001, static_cast<uint32_t>(wav.size()));
    audio::PlaySound(2, s);
    // Time runs with the device here, not with a virtual clock, so the test polls until the 20 ms
    // sound is over. The count of 200 keeps a stuck mixer from hanging the test.
    for (int i = 0; i < 200 && audio::IsPlaying(2); ++i) audio::WaitForMixer(100);
    EXPECT_FALSE(audio::IsPlaying(2));
    audio::SampleFree(s);
    audio::Close();

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ::testing::internal::CaptureStderr();
    // With an unknown driver Init still succeeds, but the layer turns silent.
    ASSERT_TRUE(audio::Init(21050, 13, 1));
    EXPECT_TRUE(audio::IsSilent());
    audio::Close();
    // The second Init fails to find a device again and must not repeat the message.
    ASSERT_TRUE(audio::Init(21050, 13, 1));
    audio::Close();
    std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("no sound device"), std::string::npos);
    EXPECT_EQ(said.find("no sound device"), said.rfind("no sound device"));  // once
    unsetenv("SDL_AUDIODRIVER");
    audio::SelectBackend(audio::Backend::FromEnvironment);
}

}  // namespace
