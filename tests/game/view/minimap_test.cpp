/*
 * Checks the minimap's arithmetic between a map of 96 x 96 tiles and its box of 176 pixels at (10,
 * 10): placing the view, turning points into tiles, framing the view, and colouring pixels eight
 * rows at a time. The fixture supplies the map, the shade table and the units.
 */
#include "game/view/minimap.h"

#include <gtest/gtest.h>

#include "tests/game/view/view_fixture.h"
#include "world/units/unit_pool.h"

namespace {

class MinimapTest : public ViewWorld {
protected:
    void SetUp() override
    {
        ViewWorld::SetUp();
        minimap.Init(10, 10);
    }
    Minimap minimap;
};

TEST_F(MinimapTest, ClampKeepsTheViewInsideTheMap)
{
    minimap.SetViewSize(20, 15);
    // The largest x is 96 - 20 - 1 = 75, and a negative y becomes 0.
    minimap.SetViewPos(90, -4);
    EXPECT_EQ(minimap.viewX(), 75);
    EXPECT_EQ(minimap.viewY(), 0);
    // A map narrower than the view starts the view at 0.
    World::Destroy();
    g_terrainMap = nullptr;
    TerrainMap small;
    ASSERT_TRUE(small.Create(24, 24, 0));
    g_terrainMap = &small;
    minimap.SetViewSize(27, 25);
    minimap.SetViewPos(3, 3);
    EXPECT_EQ(minimap.viewX(), 0);
    EXPECT_EQ(minimap.viewY(), 0);
    // small is a local, so the global must let go of it before the world is loaded again.
    g_terrainMap = nullptr;
    World::Load(nullptr);
}

TEST_F(MinimapTest, CentreOnPointAndTileAtPoint)
{
    minimap.SetViewSize(20, 16);
    // Pixel 88 of 176 is tile 88 x 96 / 176 = 48; half the view is then taken off.
    minimap.CentreOnPoint(10 + 88, 10 + 88);
    EXPECT_EQ(minimap.viewX(), 48 - 10);
    EXPECT_EQ(minimap.viewY(), 48 - 8);
    uint8_t x = 0, y = 0;
    EXPECT_EQ(minimap.TileAtPoint(10, 10, x, y), 1);
    EXPECT_EQ(x, 0);
    // The box covers 10 to 185: offset 175 gives 175 x 96 / 176 = 95, and 186 is outside.
    EXPECT_EQ(minimap.TileAtPoint(185, 185, x, y), 1);
    EXPECT_EQ(x, 95);
    EXPECT_EQ(y, 95);
    EXPECT_EQ(minimap.TileAtPoint(186, 100, x, y), 0);
    EXPECT_EQ(minimap.TileAtPoint(9, 100, x, y), 0);
}

TEST_F(MinimapTest, PixelColoursByRevealUnitsOwnersAndShadedTerrain)
{
    minimap.SetShadeTable(shade);
    Tile* hidden = Map().Tile(1, 0);
    hidden->revealed = 0;
    Map().Tile(3, 0)->overlayOwner = 2;
    Map().Tile(4, 0)->overlayOwner = 9;
    Map().Tile(5, 0)->light = 30;
    ASSERT_NE(g_unitPool, nullptr);
    const uint16_t u = g_unitPool->Create(0, 4, 2, 0);
    ASSERT_NE(u, 0xFFFF);
    Map().Tile(2, 0)->unit = u;
    // A unit on the hidden tile must not show: the unrevealed colour 3 wins.
    hidden->unit = u;
    minimap.RenderRows();
    const uint8_t* row = minimap.picture().pixels;
    EXPECT_EQ(row[1], 3);
    EXPECT_EQ(row[2], 229 + 4);
    EXPECT_EQ(row[3], 229 + 2);
    const uint8_t colour = TerrainPatterns::Row(Map().Tile(4, 0)->terrain).minimapColour;
    EXPECT_EQ(row[4], shade[256 * 16 + colour]) << "an owner above 7 shows the terrain";
    // Light 30 picks shade row (30 - 16) / 2 + 16 = 23. The colour was read from tile 4, so tile 5
    // must have the same terrain.
    EXPECT_EQ(row[5], shade[256 * ((30 - 16) / 2 + 16) + colour]);
}

TEST_F(MinimapTest, EightRowsPerDrawWrapAtTheMapHeight)
{
    for (int i = 0; i < 11; ++i) minimap.RenderRows();
    EXPECT_EQ(minimap.nextRow(), 88u);
    minimap.RenderRows();
    EXPECT_EQ(minimap.nextRow(), 0u);
    minimap.RenderRows();
    EXPECT_EQ(minimap.nextRow(), 8u);
    minimap.RenderAll();
    EXPECT_EQ(minimap.nextRow(), 0u);
}

TEST_F(MinimapTest, TheListenerFollowsTheView)
{
    int32_t lx = -1, ly = -1;
    minimap.SetListener([&](int32_t x, int32_t y) { lx = x, ly = y; });
    minimap.SetViewSize(20, 10);
    minimap.SetViewPos(30, 40);
    EXPECT_EQ(lx, 40);
    EXPECT_EQ(ly, 45);
}

TEST_F(MinimapTest, FrameOnTheBox)
{
    minimap.SetViewSize(24, 12);
    minimap.SetViewPos(48, 24);
    const SYS_RECT& f = minimap.frame();
    // In numbers: left 88 + 10 = 98, top 44 + 10 = 54, right 44 + 98 + 1 = 143, bottom 22 + 54 + 1
    // = 77.
    EXPECT_EQ(f.left, 48 * 176 / 96 + 10);
    EXPECT_EQ(f.top, 24 * 176 / 96 + 10);
    EXPECT_EQ(f.right, 24 * 176 / 96 + f.left + 1);
    EXPECT_EQ(f.bottom, 12 * 176 / 96 + f.top + 1);
}

}  // namespace
