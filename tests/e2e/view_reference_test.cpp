// What a player sees of mission 1: the headless view of hmsim at two screen modes matches
// its eye-checked reference, and shows terrain, the player's colours and the minimap.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/frame_reference.h"
#include "tests/support/temp_dir.h"

namespace {

// The path leads into the source tree, not the temporary directory, so a newly written reference
// outlives the run. Resolution 3 gives mission1_res3.ppm.
std::string Reference(int resolution)
{
    return std::string(HM_SOURCE_DIR) + "/tests/e2e/reference/mission1_res" + std::to_string(resolution) + ".ppm";
}

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> indexes, rgb;
};

// Runs the simulator as a separate process and reads the picture only if it exits with 0, so a
// failed run and an unreadable file both come back as false.
bool TakeShot(const TempDir& dir, int resolution, Shot& shot)
{
    const std::string file = dir.File("shot" + std::to_string(resolution) + ".pcx");
    const std::string command = std::string(HM_HMSIM) + " " + HM_TEST_DATA_DIR + " --mission 1 --ticks 10 --shot " +
                                file + " --resolution " + std::to_string(resolution) + " > /dev/null";
    return std::system(command.c_str()) == 0 && ReadPcx(file, shot.width, shot.height, shot.indexes, shot.rgb);
}

class MissionOneView : public ::testing::TestWithParam<int> {};

TEST_P(MissionOneView, MatchesItsReferenceAndShowsTheTownAndTheMinimap)
{
    TempDir dir;
    Shot shot;
    ASSERT_TRUE(TakeShot(dir, GetParam(), shot));
    const ReducedFrame reduced = Reduce(shot.width, shot.height, shot.rgb);
    // Set HM_WRITE_REFERENCE to write a new reference after looking at the picture.
    if (std::getenv("HM_WRITE_REFERENCE")) {
        // The new reference is read back and compared below, so a run with the variable set
        // compares the picture with itself.
        ASSERT_TRUE(WritePpm(Reference(GetParam()), reduced));
    }
    ReducedFrame reference;
    ASSERT_TRUE(ReadPpm(Reference(GetParam()), reference));
    const FrameDifference d = Compare(reduced, reference);
    // A mean can hide a small area that changed a lot, so the share of strong differences has a
    // limit of its own.
    EXPECT_LE(d.meanDifference, 8.0);
    EXPECT_LE(d.shareAbove40, 0.03);

    int minimapOwn = 0, rampInView = 0;
    // The map view begins at column 224 in mode 1 and at 200 in mode 3. Columns left of it are
    // skipped, so the ramp colours there cannot satisfy the view check.
    const int viewLeft = GetParam() == 1 ? 224 : 200;
    for (int y = 0; y < shot.height; ++y) {
        for (int x = 0; x < shot.width; ++x) {
            const uint8_t p = shot.indexes[size_t(y) * shot.width + x];
            if (x >= 10 && x < 186 && y >= 10 && y < 186 && p == 229) ++minimapOwn;
            if (x >= viewLeft && p >= 24 && p <= 31) ++rampInView;
        }
    }
    EXPECT_GT(minimapOwn, 0) << "player 0's colour in the minimap box";
    EXPECT_GT(rampInView, 0) << "player 0's ramp in the map view";
}

INSTANTIATE_TEST_SUITE_P(Resolutions, MissionOneView, ::testing::Values(1, 3));

}  // namespace
