/*
 * Checks that a picture of stacked 14-row cells becomes a strip of cells side by side.
 */
#include "sdk/src/lobby/rank_icons.h"

#include <gtest/gtest.h>

namespace {

TEST(RankStrip, LaysCellsSideBySideAndCopiesOnlyColumnsThePictureHas)
{
    os::BitmapImage picture;
    picture.width = 10;
    picture.height = 30; // two whole cells and a part
    picture.pixels.assign(300, 0);
    // Rows 0 to 13 hold 1, rows 14 to 27 hold 2 and the last two hold 3.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x) picture.pixels[y * 10 + x] = 1 + y / 14;
    const os::BitmapImage strip = BuildRankStrip(picture);
    // 30 / 14 gives two cells, each 10 wide.
    EXPECT_EQ(strip.width, 20);
    EXPECT_EQ(strip.height, 14);
    EXPECT_EQ(strip.pixels[0], 1u);
    EXPECT_EQ(strip.pixels[9], 1u);
    EXPECT_EQ(strip.pixels[10], 0u) << "cell 1 would start at column 28, past the strip";
}

} // namespace
