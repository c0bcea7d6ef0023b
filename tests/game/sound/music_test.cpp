/*
 * Checks the music player by the audio calls it makes, with five 200 ms songs on a virtual clock.
 * A test starts the music, Run moves the clock and polls CheckMusicTrackEnd, and the helpers turn
 * the recorded calls into lists of opened tracks or channel 12 volumes to compare. The player's
 * state is global, so SetUp clears the two end flags and TearDown stops the music and puts the
 * options back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/sound/music.h"
#include "tests/game/sound/sound_fixture.h"

namespace {

class MusicTest : public SoundTest {
protected:
    os::VirtualClock::Mode ClockMode() const override { return os::VirtualClock::Mode::Auto; }
    void SetUp() override
    {
        SoundTest::SetUp();
        saved_ = g_setupOptions;
        for (int t = 0; t < 5; ++t) WriteFile("data/sfx/songs/track_0" + std::to_string(t) + ".sng", Wav(22050, 200));
        g_musicTrackEnded = 0;
        g_app.musicEndSuppressed = 0;
    }
    void TearDown() override
    {
        // The music must stop while the mixer and the clock are still there; the base TearDown
        // closes both.
        StopMusic();
        g_setupOptions = saved_;
        SoundTest::TearDown();
    }
    // Lets the music run, with the idle step, for the given time.
    void Run(uint32_t ms)
    {
        // Steps of 50 ms are short against a 200 ms song, so two track ends cannot fall between
        // two polls.
        for (uint32_t t = 0; t < ms; t += 50) {
            Advance(50);
            CheckMusicTrackEnd();
        }
    }
    std::vector<std::string> Opened() const { return Calls("StreamOpenFile"); }
    static std::string Track(int t)
    {
        return "StreamOpenFile data\\sfx\\songs\\track_0" + std::to_string(t) + ".sng 0x29 0";
    }
    std::vector<std::string> VolumesOf12() const
    {
        std::vector<std::string> v;
        // 21 is the length of the prefix, so the volume alone is kept: "SetVolumeAbsolute 12 102"
        // gives "102".
        for (const std::string& c : Calls("SetVolumeAbsolute 12 ")) v.push_back(c.substr(21));
        return v;
    }
    static std::vector<std::string> Range(int from, int to)
    {
        std::vector<std::string> v;
        // Counts up or down with both ends included: Range(102, 1) has 102 entries and Range(0, 0)
        // has one.
        for (int i = from; from <= to ? i <= to : i >= to; i += from <= to ? 1 : -1) v.push_back(std::to_string(i));
        return v;
    }

    SetupOptions saved_;
};

TEST_F(MusicTest, StartOpensTrackZeroSilently)
{
    g_setupOptions.soundVolume = 65520;
    StartMusic();
    std::vector<std::string> expected = {"SetVolumeAbsolute 12 0", "StopSound 12", Track(0), "StreamSetEndCallback",
                                         "StreamPlay 12", "SetPan 12 -1", "SetVolumeAbsolute 12 102"};
    for (int c = 0; c < 12; ++c) expected.push_back("SetVolumeAbsolute " + std::to_string(c) + " 255");
    expected.push_back("SetVolumeAbsolute 12 0");
    EXPECT_EQ(calls_, expected);
    EXPECT_NE(g_app.music, nullptr);
    EXPECT_EQ(g_setupOptions.currentTrack, 0);
}

TEST_F(MusicTest, FadesRunFromTheMusicVolume)
{
    // 26208 / 256 truncates to 102. The fade in counts from 0 to 102, while the fade out ends at 1
    // without sending 0.
    g_setupOptions.cdVolume = 26208;
    StartMusic();
    calls_.clear();
    MusicFadeIn();
    EXPECT_EQ(VolumesOf12(), Range(0, 102));
    calls_.clear();
    MusicFadeOut();
    EXPECT_EQ(VolumesOf12(), Range(102, 1));

    // 255 / 256 truncates to 0: the fade out then sends nothing and the fade in a single 0, the
    // one entry expected.
    g_setupOptions.cdVolume = 255;
    calls_.clear();
    MusicFadeOut();
    MusicFadeIn();
    EXPECT_EQ(VolumesOf12(), Range(0, 0));
}

TEST_F(MusicTest, TracksFollowEachOtherAndWrapToZero)
{
    StartMusic();
    Run(1300);
    EXPECT_EQ(Opened(), (std::vector<std::string>{Track(0), Track(1), Track(2), Track(3), Track(4), Track(0)}));
    EXPECT_EQ(g_setupOptions.currentTrack, 0);
}

TEST_F(MusicTest, StoppedMusicStartsNothingMore)
{
    StartMusic();
    Run(100);
    StopMusic();
    EXPECT_EQ(g_app.music, nullptr);
    EXPECT_EQ(Count("StreamClose"), 1);
    Run(1000);
    EXPECT_EQ(Opened().size(), 1u);
}

TEST_F(MusicTest, AMissingTrackEndsTheCycle)
{
    std::filesystem::remove(dir_.path() / "data/sfx/songs/track_02.sng");
    // The path cache has to forget the removed file. The failed open is still recorded, so
    // Track(2) closes the list.
    os::ClearPathCache();
    StartMusic();
    Run(1500);
    EXPECT_EQ(Opened(), (std::vector<std::string>{Track(0), Track(1), Track(2)}));
    EXPECT_EQ(g_app.music, nullptr);
}

TEST_F(MusicTest, MusicTypeZeroStreamsNothing)
{
    g_setupOptions.musicType = 0;
    StartMusic();
    MusicFadeIn();
    Run(500);
    StopMusic();
    EXPECT_TRUE(Opened().empty());
    EXPECT_FALSE(Has("StreamPlay 12"));
    EXPECT_TRUE(Has("SetVolumeAbsolute 12 102"));  // the fades still run
}

TEST_F(MusicTest, SwitchedOffAndOnTheMusicKeepsCycling)
{
    StartMusic();
    StopMusic();
    StartMusic();
    Run(1000);
    std::vector<std::string> opened = Opened();
    ASSERT_GE(opened.size(), 5u);
    opened.resize(5);
    EXPECT_EQ(opened, (std::vector<std::string>{Track(0), Track(0), Track(1), Track(2), Track(3)}));
}

}  // namespace
