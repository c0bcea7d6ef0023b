// The MIDI music player on the silent mixer: the generated tune plays for its
// length and ends with a notice, and damaged files are refused.
#include "sys/sound/sys_midi_music.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/midi/midi_file.h"
#include "platform/os/clock.h"
#include "tests/sys/sound/silent_audio_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

const std::string kTheme = std::string(HM_TEST_DATA_DIR) + "/data/sfx/songs/theme.mid";

// Each call rereads the file into a fresh vector, so a test can patch its copy without touching
// another's. The conversion to uint8_t gives the unsigned bytes that ParseMidiFile takes.
std::vector<uint8_t> ThemeBytes()
{
    const std::string text = ReadFileBytes(kTheme);
    return std::vector<uint8_t>(text.begin(), text.end());
}

// Writes the value big-endian, as MIDI files store their lengths: 0x7FFFFFF0 goes out as 7F FF FF
// F0. The four bytes must already exist at that offset, since nothing here grows the vector.
void Put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
}

class SilentMidi : public SilentAudioTest {
protected:
    void TearDown() override
    {
        // The player lets go while the mixer and the virtual clock still exist; the base class
        // takes both away next.
        music_.Shutdown();
        SilentAudioTest::TearDown();
    }
    // Receives the address of ends_ that window_ carries. Counting, instead of setting a flag,
    // also shows a notice sent twice, and the atomic lets it arrive on another thread than the
    // test's.
    static void NoteEnd(void* user) { static_cast<std::atomic<int>*>(user)->fetch_add(1); }

    std::atomic<int> ends_{0};
    SYS_MIDI_NOTIFY window_{NoteEnd, &ends_};
    SYS_MIDI_MUSIC music_;
};

TEST(MidiFile, GeneratedThemeIsTwoBarsOfThreeTracks)
{
    const std::vector<uint8_t> bytes = ThemeBytes();
    midi::MidiFileInfo info;
    std::string error;
    ASSERT_TRUE(midi::ParseMidiFile(bytes.data(), bytes.size(), info, error)) << error;
    EXPECT_EQ(info.format, 1u);
    EXPECT_EQ(info.tracks, 3u);
    EXPECT_EQ(info.division, 96);
    // The playback test below depends on this length: its steps stop just short of 4000 ms and
    // then go just past it.
    EXPECT_EQ(info.lengthMs, 4000u);
}

TEST(MidiFile, DamagedFilesAreRefusedWithoutReadingPastThem)
{
    const std::vector<uint8_t> good = ThemeBytes();
    // The patches below reach offset 25 and one case takes the first 14 bytes, so a shorter file
    // has to stop the test here.
    ASSERT_GT(good.size(), 40u);
    std::vector<uint8_t> header_claims_more = good;
    // Offset 4 is the length field of the header chunk, right after its tag.
    Put32(header_claims_more, 4, 0x7FFFFFF0);
    std::vector<uint8_t> track_claims_more = good;
    // The 14-byte header is followed by the first track's tag at 14 and its length at 18. The
    // track's body starts at 22, so a length equal to the whole file ends 22 bytes past it.
    Put32(track_claims_more, 18, static_cast<uint32_t>(good.size()));
    std::vector<uint8_t> too_many_tracks = good;
    // Bytes 10 and 11 are the track count, high byte first.
    too_many_tracks[10] = 0;
    too_many_tracks[11] = midi::kMaxTracks + 1;
    std::vector<uint8_t> missing_track = good;
    // The file holds three tracks, so the search for a fourth runs into the end.
    missing_track[11] = 4;
    std::vector<uint8_t> no_tracks = good;
    no_tracks[11] = 0;
    // The tempo event of the first track says it is longer than the track.
    std::vector<uint8_t> meta_past_track = good;
    // The track body starts at 22 with a one-byte delta time, the meta marker and the event type,
    // which puts the length at the fourth byte. 0x7F is the largest length a single byte can give,
    // because a set high bit would continue the number.
    meta_past_track[22 + 3] = 0x7F;
    std::vector<uint8_t> not_midi = good;
    not_midi[0] = 'X';

    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"header only", std::vector<uint8_t>(good.begin(), good.begin() + 14)},
        {"cut in the middle", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"cut by one byte", std::vector<uint8_t>(good.begin(), good.end() - 1)},
        {"header length", header_claims_more},
        {"track length", track_claims_more},
        {"too many tracks", too_many_tracks},
        {"a track missing", missing_track},
        {"no tracks", no_tracks},
        {"meta event past its track", meta_past_track},
        {"not MIDI", not_midi},
    };
    for (const Case& c : cases) {
        // A heap block of exactly the file's size: the sanitizer sees any read past it.
        std::vector<uint8_t> exact(c.bytes);
        exact.shrink_to_fit();
        midi::MidiFileInfo info;
        std::string error;
        EXPECT_FALSE(midi::ParseMidiFile(exact.data(), exact.size(), info, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
}

TEST_F(SilentMidi, ThemePlaysForItsLengthThenTellsTheWindow)
{
    music_.Init(kTheme.c_str(), &window_, true);
    ASSERT_NE(music_.DeviceId(), SYS_MIDI_MUSIC::kNoDevice);
    EXPECT_TRUE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));
    // 200 ms before the end of the 4000 ms tune: no notice may have come yet.
    Advance(3800);
    EXPECT_TRUE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));
    EXPECT_EQ(ends_.load(), 0);
    // This step takes the clock to 4200 ms, past the end. The further 100 ms gives the mixer one
    // more pass before the end and the notice are checked.
    Advance(400);
    Advance(100);
    EXPECT_FALSE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));
    EXPECT_EQ(ends_.load(), 1);

    // Played again after its end, it starts from the beginning.
    EXPECT_EQ(music_.Play(), 1);
    Advance(2000);
    EXPECT_TRUE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));
    EXPECT_EQ(music_.Stop(), 1);
    // Only 2000 ms of the tune were left, so a tune still running would have ended in this time
    // and raised the count.
    Advance(5000);
    EXPECT_FALSE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));
    EXPECT_EQ(ends_.load(), 1) << "a stopped tune sends no notice";

    // Resumed where it stopped: two seconds are left.
    EXPECT_EQ(music_.Play(), 1);
    // 2000 + 1800 = 3800 ms, still inside the tune. The next steps pass 4000, while a tune
    // restarted from the beginning would stand at 2300 ms and send no second notice.
    Advance(1800);
    EXPECT_TRUE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));
    Advance(400);
    Advance(100);
    EXPECT_EQ(ends_.load(), 2);

    EXPECT_EQ(music_.Close(), 1);
    EXPECT_EQ(music_.DeviceId(), SYS_MIDI_MUSIC::kNoDevice);
    EXPECT_EQ(music_.Play(), 0);
    EXPECT_EQ(music_.Stop(), 0);
    EXPECT_EQ(music_.Close(), 0);
}

TEST_F(SilentMidi, FilesThatAreMissingEmptyOrDamagedOpenNoDevice)
{
    TempDir dir;
    const std::string missing = dir.File("missing.mid");
    EXPECT_EQ(music_.SetFile(missing.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(missing)) << "testing for the file leaves none behind";
    const std::string empty = dir.File("empty.mid");
    WriteFileBytes(empty, "");
    // A refused file leaves no path behind, which is why Open fails on the next line.
    EXPECT_EQ(music_.SetFile(empty.c_str()), 0);
    EXPECT_EQ(music_.Open(), 0) << "no path yet";

    std::vector<uint8_t> cut = ThemeBytes();
    cut.resize(cut.size() - 5);
    const std::string damaged = dir.File("damaged.mid");
    WriteFileBytes(damaged, std::string(cut.begin(), cut.end()));
    // The cut file exists and is not empty, so its path is kept. It is refused only when the tune
    // is opened, which leaves the player with a path but no device.
    music_.Init(damaged.c_str(), &window_, true);
    EXPECT_EQ(music_.Path(), damaged);
    EXPECT_EQ(music_.DeviceId(), SYS_MIDI_MUSIC::kNoDevice);
    EXPECT_FALSE(audio::IsPlaying(SYS_MIDI_MUSIC::kChannel));

    music_.Init(kTheme.c_str(), &window_, false);
    EXPECT_EQ(music_.DeviceId(), SYS_MIDI_MUSIC::kNoDevice) << "not played unless asked";
    // Disabling blocks Open even though the path is set. Once enabled again, Open works with the
    // path from the last Init.
    music_.SetEnabled(false);
    EXPECT_EQ(music_.Open(), 0);
    music_.SetEnabled(true);
    EXPECT_EQ(music_.Open(), 1);
}

TEST_F(SilentMidi, VolumeGoesThroughTheMusicChannel)
{
    EXPECT_EQ(music_.SetVolume(0x8000), 1);
    EXPECT_EQ(music_.GetVolume(), 0x8000);
    EXPECT_EQ(audio::GetVolume(SYS_MIDI_MUSIC::kChannel), 127);
    // A value above the maximum is cut to kMaxVolume and still counts as success.
    EXPECT_EQ(music_.SetVolume(0x20000), 1);
    EXPECT_EQ(music_.GetVolume(), static_cast<int32_t>(SYS_MIDI_MUSIC::kMaxVolume));
    // The audio layer goes away under a live player. TearDown later calls Shutdown and
    // audio::Close again, so both have to cope with that.
    audio::Close();
    EXPECT_EQ(music_.GetVolume(), -1) << "no mixer line without the audio layer";
    EXPECT_EQ(music_.SetVolume(100), 0);
}

} // namespace
