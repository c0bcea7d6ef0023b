/*
 * Plays small generated videos and checks their timing, placement, clipping, sound and error
 * handling. MakeVideo writes a file and returns its path; a player then goes through Open and
 * Play, or Start and ShowFrame for a single frame. The test device records the frames shown and
 * the mode changes, and the sound calls are kept as text, so the checks mostly read those records
 * after playing. PlayVideo and PlayIntroVideos are tested the same way, with g_setupOptions as
 * shared state that is put back to defaults afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/shell/setup_options.h"
#include "game/sound/avi_player.h"
#include "game/sound/videos.h"
#include "tests/game/sound/video_fixture.h"
#include "tests/sys/guarded_surface.h"

namespace {

class AviPlayerTest : public VideoTest {
protected:
    // Plays the video; the time it took after the palette pause.
    uint32_t PlayTimed(AviPlayer& player)
    {
        const uint32_t start = os::TickCount();
        EXPECT_EQ(player.Play(display_), 1) << player.error();
        return os::Elapsed(start, os::TickCount()) - 500;
    }
    // True if the frame codes start at 0, strictly rise and stay below count. Gaps are fine, since
    // frames may be skipped, but repeats are not: 0, 2, 5 passes and 0, 2, 2 fails.
    static bool RisingFromZero(const std::vector<int>& codes, int count)
    {
        if (codes.empty() || codes.front() != 0) return false;
        for (size_t i = 1; i < codes.size(); ++i)
            if (codes[i] <= codes[i - 1]) return false;
        return codes.back() <= count - 1;
    }
};

TEST_F(AviPlayerTest, ThirtyFramesAtFifteenPerSecondTakeTwoSecondsAtAnyDecodingSpeed)
{
    const std::string path = MakeVideo("thirty", {});
    // Playing with every second row puts picture row 4 at screen row 80 + 8, and the bar code is
    // read there.
    device_->barRow = 80 + 2 * 4;
    // A frame lasts about 66 ms, so 100 ms of decoding cannot keep up. The player has to drop
    // frames to hold the length of two seconds.
    for (uint32_t decode_ms : {0u, 100u}) {
        device_->shown.clear();
        AviPlayer player;
        player.Open(path.c_str(), 0, 80, true);
        ASSERT_TRUE(player.ok()) << player.error();
        player.extraDecodeMs = decode_ms;
        const uint32_t took = PlayTimed(player);
        EXPECT_GE(took, 2000u) << decode_ms;
        // Allows one frame's time and one decoding time over the two seconds.
        EXPECT_LE(took, 2000u + 1000 / 15 + decode_ms) << decode_ms;
        const std::vector<int> codes = device_->BarCodes();
        EXPECT_TRUE(RisingFromZero(codes, 30)) << decode_ms << ": " << ::testing::PrintToString(codes);
        if (decode_ms == 0) EXPECT_EQ(codes.size(), 30u);
        else EXPECT_LT(codes.size(), 25u);  // frames were skipped
        player.Close();
    }
}

TEST_F(AviPlayerTest, EverySecondRowLeavesTheRowsBetween)
{
    const std::string path = MakeVideo("rows", {});
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, true);
    ASSERT_EQ(player.Play(display_), 1);
    ASSERT_FALSE(device_->shown.empty());
    const std::vector<bool>& rows = device_->shown.back().rowsUsed;
    // The 200 picture rows land on every second screen row from 80, so the last one is at 80 + 199
    // * 2 = 478.
    for (int y = 0; y < 480; ++y) EXPECT_EQ(rows[y], y >= 80 && y <= 478 && y % 2 == 0) << y;
}

TEST_F(AviPlayerTest, RowsAreCopiedInWholeEightByteWords)
{
    const std::string path = MakeVideo("narrow", {video::VideoCodec::Zmbv, 100, 20, 3, false});
    AviPlayer player;
    player.Open(path.c_str(), 10, 0, false);
    ASSERT_EQ(player.Play(display_), 1);
    // A width of 100 holds 12 whole words of 8, so 96 pixels are copied from x = 10 and the last 4
    // are dropped.
    for (int x = 0; x < 120; ++x) EXPECT_EQ(device_->inner.BackPixel(x, 12) != 0, x >= 10 && x < 106) << x;
}

TEST_F(AviPlayerTest, EscapeHeldBeforeShowsNothing)
{
    const std::string path = MakeVideo("skip", {});
    input_->HoldKeyFrom(platform::kKeyEscape, 0);
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, true);
    // Skipping the video is not an error, so the result is still 1.
    EXPECT_EQ(player.Play(display_), 1);
    EXPECT_TRUE(device_->shown.empty());
}

TEST_F(AviPlayerTest, EscapeDuringTheVideoEndsItAfterThatFrame)
{
    const std::string path = MakeVideo("escape", {});
    device_->barRow = 80;
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, false);
    // The key goes down 1000 ms into the video, after the pause of 500 ms. At 15 frames per second
    // that is when frame 15 is due, so it is the last one shown.
    input_->HoldKeyFrom(platform::kKeyEscape, os::TickCount() + 500 + 1000);
    const uint32_t took = PlayTimed(player);
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 1100u);
    const std::vector<int> codes = device_->BarCodes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), 15);
}

TEST_F(AviPlayerTest, AVideoWithoutSoundPlaysSilently)
{
    const std::string path = MakeVideo("mute", {video::VideoCodec::Zmbv, 640, 200, 6, false});
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, true);
    ASSERT_TRUE(player.ok());
    EXPECT_EQ(player.Play(display_), 1);
    EXPECT_TRUE(Calls("SampleAlloc").empty());
    EXPECT_EQ(device_->shown.size(), 6u);
}

TEST_F(AviPlayerTest, TheSoundTrackIsOneSampleOnChannelZero)
{
    const std::string path = MakeVideo("sound", {video::VideoCodec::Zmbv, 640, 200, 15, true});
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, true);
    // Only Open has run here, so it both prepares and starts the sound. Fifteen frames last one
    // second: 22050 samples of two bytes make the 44100 bytes locked below.
    EXPECT_EQ(Calls("SampleAlloc"), (std::vector<std::string>{"SampleAlloc -2 22050 0x30 22050 255 128 1"}));
    EXPECT_TRUE(Has("SampleLock 0 44100"));
    EXPECT_TRUE(Has("SetVolume 0 255"));
    EXPECT_EQ(Calls("PlaySound"), (std::vector<std::string>{"PlaySound 0"}));
    player.Close();
    EXPECT_TRUE(Has("SampleFree"));
}

TEST_F(AviPlayerTest, OtherPixelFormatsPlayInTheColourCube)
{
    const std::string path = MakeVideo("cube", {video::VideoCodec::Msvideo1, 640, 200, 4, false});
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, true);
    ASSERT_TRUE(player.ok()) << player.error();
    ASSERT_EQ(player.Play(display_), 1) << player.error();
    ASSERT_EQ(device_->shown.size(), 4u);
    const video::Palette cube = video::CubePalette();
    const auto& shown = device_->inner.palette();
    // Entries 1 to 252 hold the colour cube, and the pixels probed below must stay within them.
    for (int i = 1; i <= 252; ++i) EXPECT_EQ(shown[i][0], cube[i].r) << i;
    for (int x = 0; x < 640; x += 7) {
        const uint8_t p = device_->inner.BackPixel(x, 120);
        EXPECT_GE(p, 1);
        EXPECT_LE(p, 252);
    }
}

TEST_F(AviPlayerTest, FramesAreClippedToTheScreen)
{
    const std::string path = MakeVideo("clip", {video::VideoCodec::Zmbv, 640, 200, 2, false});
    // The extreme positions would overflow if a size were simply added to them. The others lie
    // fully outside, cross the right and bottom edges, and cross the left and top edges. The
    // lowest int is written as a difference because 2147483648 does not fit an int.
    for (auto [x, y] : {std::pair{2147483647, 2147483647}, std::pair{-2147483647 - 1, 0}, std::pair{700, 500},
                        std::pair{600, 400}, std::pair{-20, -5}}) {
        AviPlayer player;
        player.Open(path.c_str(), x, y, true);
        ASSERT_EQ(player.Play(display_), 1);
        EXPECT_TRUE(device_->inner.PaddingIntact()) << x << "," << y;
    }
    EXPECT_EQ(device_->inner.BackPixel(639, 479), 0);  // (600, 400) reaches only up to 478
    // Row 478 comes from the play at (600, 400), as 400 + 39 * 2. The later play at (-20, -5) ends
    // at column 619 and row 393, so it does not touch this pixel.
    EXPECT_NE(device_->inner.BackPixel(639, 478), 0);

    GuardedSurface guarded(40, 30);
    guarded.Fill(0);
    AviPlayer player;
    player.Open(path.c_str(), 30, 20, true);
    // Start and ShowFrame by hand leave a current frame, which CopyVideoFrame needs.
    ASSERT_EQ(player.Start(display_), 1);
    ASSERT_EQ(player.ShowFrame(display_), 1);
    CopyVideoFrame(&guarded.surface);  // the frame just shown, onto a small guarded surface
    EXPECT_TRUE(guarded.GuardsIntact());
    // From row 20 in steps of two, the last row on a surface 30 high is 28; row 29 lies between
    // picture rows and stays 0.
    EXPECT_NE(guarded.At(39, 28), 0);
    EXPECT_EQ(guarded.At(39, 29), 0);
}

TEST_F(AviPlayerTest, BrokenFilesAreErrorsNotCrashes)
{
    WriteFile("Data/Gfx/Video/junk.avi", std::vector<uint8_t>(5000, 0x41));
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"Data\\Gfx\\Video\\none.avi", "Cannot open avi file"},
        {"Data\\Gfx\\Video\\junk.avi", "Cannot open avi file"},
    };
    for (auto [path, error] : cases) {
        AviPlayer player;
        player.Open(path, 0, 80, true);
        EXPECT_FALSE(player.ok()) << path;
        // Only the start of the message is compared, as more text may follow it.
        EXPECT_TRUE(player.error().starts_with(error)) << player.error();
        EXPECT_EQ(player.Play(display_), 0);
    }
    // A file cut short plays what it holds and ends.
    const std::string path = MakeVideo("cut", {video::VideoCodec::Zmbv, 640, 200, 20, false});
    const auto disk = dir_.path() / "Data/Gfx/Video/cut.avi";
    std::filesystem::resize_file(disk, std::filesystem::file_size(disk) / 2);
    AviPlayer player;
    player.Open(path.c_str(), 0, 80, true);
    // Open may refuse the shortened file or accept it. Both are fine, as long as fewer than the 20
    // original frames are shown.
    if (player.ok()) player.Play(display_);
    EXPECT_LT(device_->shown.size(), 20u);
}

TEST_F(AviPlayerTest, PlayVideoSwitchesModesEvenWhenTheVideoIsMissing)
{
    // Half of the option's range: 32768 / 256 gives the 128 expected for channel 0 at the end.
    g_setupOptions.soundVolume = 32768;
    EXPECT_EQ(PlayVideo("missing"), 1);
    EXPECT_EQ(device_->modes, (std::vector<std::string>{"640x480", "800x600"}));
    EXPECT_TRUE(device_->shown.empty());

    MakeVideo("played", {video::VideoCodec::Zmbv, 640, 200, 3, true});
    // Drops the records of the first call, so the checks below see the second one alone.
    device_->modes.clear();
    calls_.clear();
    EXPECT_EQ(PlayVideo("played"), 1);
    EXPECT_EQ(device_->modes, (std::vector<std::string>{"640x480", "800x600"}));
    EXPECT_EQ(device_->shown.size(), 3u);
    // Channel 0 gets the effects' volume back after the video's full volume.
    EXPECT_EQ(Calls("SetVolume"), (std::vector<std::string>{"SetVolume 0 255", "SetVolumeAbsolute 0 128"}));
    g_setupOptions = SetupOptions();
}

TEST_F(AviPlayerTest, IntroVideosPlayAtTheirPlaces)
{
    MakeVideo("publish", {video::VideoCodec::Zmbv, 320, 100, 2, false});
    MakeVideo("HRTLOGO", {video::VideoCodec::Zmbv, 640, 160, 2, false});
    g_setupOptions.videoX = 16;
    g_setupOptions.videoY = 40;
    g_setupOptions.videoFlag = 1;
    EXPECT_EQ(PlayIntroVideos(), 1);
    // Two frames from each video, so index 1 is the last frame of the first video and index 3 the
    // last of the second.
    ASSERT_EQ(device_->shown.size(), 4u);
    const std::vector<bool>& publish = device_->shown[1].rowsUsed;
    // 100 picture rows on every second screen row from videoY: 40 + 99 * 2 = 238.
    for (int y = 0; y < 480; ++y) EXPECT_EQ(publish[y], y >= 40 && y <= 238 && y % 2 == 0) << y;
    const std::vector<bool>& logo = device_->shown[3].rowsUsed;
    // The second video ignores videoY and fills its 160 rows without gaps, from 160 to 319.
    for (int y = 0; y < 480; ++y) EXPECT_EQ(logo[y], y >= 160 && y < 320) << y;
    g_setupOptions = SetupOptions();
}

}  // namespace
