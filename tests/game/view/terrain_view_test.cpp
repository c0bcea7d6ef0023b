/*
 * Checks that the terrain view keeps a right picture while it scrolls and draws no more than it
 * needs. A test calls Update with a position and a counter, then looks at the view's buffer, the
 * screen surface or tilesDrawn. Fresh gives the reference: a new view drawn once at the same
 * position, which a scrolled buffer has to equal byte for byte. The buffer has 200 pixel rows
 * above the first tile row, and five tile rows below the view are drawn as well.
 */
#include "game/view/terrain_view.h"

#include <gtest/gtest.h>

#include <vector>

#include "sys/sys_surface.h"
#include "tests/game/view/view_fixture.h"

namespace {

constexpr int kWide = 8, kHigh = 6;

// s.bits points into bytes, so a copied Screen would still draw into the first one's memory.
struct Screen {
    Screen(int w, int h) : bytes(size_t(w) * h, 0xEE)
    {
        s.width = uint16_t(w);
        s.height = uint16_t(h);
        s.pitch = uint16_t(w);
        s.bits = bytes.data();
    }
    std::vector<uint8_t> bytes;
    SYS_SURFACE s;
};

class TerrainViewTest : public ViewWorld {
protected:
    void Make(TerrainView& v) { v.Init(0, 0, kWide, kHigh, atlases, shade); }
    std::vector<uint8_t> Fresh(int32_t x, int32_t y)
    {
        TerrainView v;
        Make(v);
        uint8_t counter = 0;
        v.Update(&screen.s, x, y, &counter);
        return {v.buffer(), v.buffer() + size_t(v.bufferWidth()) * v.bufferHeight()};
    }
    Screen screen{kWide * 40, kHigh * 40};
};

TEST_F(TerrainViewTest, OneTileScrollEachWayEqualsAFreshRedrawAndDrawsOnlyTheExposedTiles)
{
    RandomHeights(30, 7);
    const struct {
        int dx, dy;
    } moves[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {1, 1}, {-1, -1}};
    for (const auto& m : moves) {
        SCOPED_TRACE(std::to_string(m.dx) + "," + std::to_string(m.dy));
        TerrainView v;
        Make(v);
        uint8_t counter = 0;
        v.Update(&screen.s, 20, 20, &counter);
        v.tilesDrawn = 0;
        ASSERT_EQ(v.Update(&screen.s, 20 + m.dx, 20 + m.dy, &counter), 1);
        const int rows = kHigh + 5;
        // A sideways step exposes one column of 6 + 5 = 11 tiles and an up or down step one row of
        // 8; a diagonal one expects 19, counting the shared corner in both.
        const int exposed = (m.dx ? rows : 0) + (m.dy ? kWide : 0);
        EXPECT_GE(v.tilesDrawn, exposed);
        // Raised tiles reach into other rows, so a vertical step may redraw some rows more; a
        // sideways step must be exact.
        EXPECT_LE(v.tilesDrawn, exposed + (m.dy ? 2 * TerrainView::kRaisedReachRows * kWide : 0));
        const std::vector<uint8_t> scrolled(v.buffer(), v.buffer() + size_t(v.bufferWidth()) * v.bufferHeight());
        EXPECT_TRUE(scrolled == Fresh(20 + m.dx, 20 + m.dy));
    }
}

TEST_F(TerrainViewTest, AJumpOfAViewWidthRedrawsEverything)
{
    TerrainView v;
    Make(v);
    uint8_t counter = 0;
    v.Update(&screen.s, 10, 10, &counter);
    v.tilesDrawn = 0;
    v.Update(&screen.s, 10 + kWide, 10, &counter);
    EXPECT_EQ(v.tilesDrawn, kWide * (kHigh + 5));
}

TEST_F(TerrainViewTest, UnrevealedTilesAreBlackAndTheirNeighboursShadeTowardThem)
{
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) Map().Tile(uint8_t(x), uint8_t(y))->revealed = x < 4 ? 0 : 1;
    TerrainView v;
    Make(v);
    uint8_t counter = 0;
    v.Update(&screen.s, 0, 0, &counter);
    // Pixel row 300 is the middle of view row 2. At 40 pixels a tile, columns 60, 121, 158 and 180
    // lie in tiles 1, 3, 3 and 4, and the revealed tiles begin at 4.
    const int row = 200 + 2 * 40 + 20;
    const uint8_t* line = v.buffer() + size_t(row) * v.bufferWidth();
    EXPECT_EQ(line[60], 1) << "all corners unrevealed draw shade row 0";
    EXPECT_NE(line[180], 1);
    // The tile just left of the revealed ones fades from black at its left edge.
    EXPECT_EQ(line[121], 1);
    EXPECT_NE(line[158], 1);
}

TEST_F(TerrainViewTest, RowsBelowTheMapAreCutAndStayClear)
{
    TerrainView v;
    v.Init(0, 0, kWide, 10, atlases, shade);
    Screen tall(kWide * 40, 400);
    uint8_t counter = 0;
    v.tilesDrawn = 0;
    v.Update(&tall.s, 0, 90, &counter);
    EXPECT_EQ(v.tilesDrawn, kWide * 5) << "rows 90..94 of a 96-row map";
    // View row 7 is map row 97, past the last row 95.
    const uint8_t* row = v.buffer() + size_t(200 + 7 * 40) * v.bufferWidth();
    EXPECT_EQ(row[10], TerrainView::kClearColour);
}

TEST_F(TerrainViewTest, NothingChangedAndNoCounterLeavesTheSurface)
{
    TerrainView v;
    Make(v);
    uint8_t counter = 0;
    EXPECT_EQ(v.Update(&screen.s, 5, 5, &counter), 1);
    std::fill(screen.bytes.begin(), screen.bytes.end(), 0xEE);
    Map().ClearRedraw();
    EXPECT_EQ(v.Update(&screen.s, 5, 5, &counter), 0);
    EXPECT_EQ(screen.bytes[100], 0xEE);
    // A counter above 0 has the surface drawn though nothing changed, and goes down by one.
    counter = 2;
    EXPECT_EQ(v.Update(&screen.s, 5, 5, &counter), 1);
    EXPECT_EQ(counter, 1);
    EXPECT_NE(screen.bytes[100], 0xEE);
}

TEST_F(TerrainViewTest, RandomHeightsUpTo100CoverEveryVisiblePixel)
{
    RandomHeights(100, 11);
    TerrainView v;
    Make(v);
    uint8_t counter = 0;
    std::fill(screen.bytes.begin(), screen.bytes.end(), 0);  // the shade table never gives 0
    v.Update(&screen.s, 30, 30, &counter);
    int uncovered = 0;
    for (size_t i = 0; i < screen.bytes.size(); ++i) {
        const uint8_t p = screen.bytes[i];
        // Both values mean that no tile covered the pixel: 0 is the fill from above, kClearColour
        // the emptied buffer. The first five places are reported one by one.
        if (p != TerrainView::kClearColour && p != 0) continue;
        if (++uncovered < 6) ADD_FAILURE() << "uncovered " << i % screen.s.pitch << "," << i / screen.s.pitch;
    }
    EXPECT_EQ(uncovered, 0);
}

TEST_F(TerrainViewTest, HeightsOf255StayInsideTheBuffer)
{
    // Neighbours alternate between 0 and 255, the steepest slope a uint8_t height allows; the
    // second Update then scrolls diagonally over it.
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x) Map().Tile(uint8_t(x), uint8_t(y))->height = uint8_t((x + y) % 2 ? 255 : 0);
    TerrainView v;
    Make(v);
    uint8_t counter = 0;
    EXPECT_EQ(v.Update(&screen.s, 0, 0, &counter), 1);
    EXPECT_EQ(v.Update(&screen.s, 1, 1, &counter), 1);
}

}  // namespace
