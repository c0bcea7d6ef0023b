/*
 * Checks how map positions move and where they stop, for MapCursor and PointerTile. Directions 0
 * to 7 run clockwise from up, and 94 is the last usable coordinate on a 96-wide map. Cursor tests
 * pass the map size to the constructor, while pointer limits follow the fixture's current map.
 */
#include <gtest/gtest.h>

#include "tests/world/map/terrain_fixture.h"
#include "world/map/map_cursor.h"
#include "world/map/pointer_tile.h"

TEST(MapCursor, StepsStopAtTheUsableEdgesOfTheMap)
{
    struct Case {
        int x, y;
        int accepted[8];  // per direction 0..7
    } cases[] = {
        {94, 0, {0, 0, 0, 0, 1, 1, 1, 0}},
        {0, 0, {0, 0, 1, 1, 1, 0, 0, 0}},
        {0, 94, {1, 1, 1, 0, 0, 0, 0, 0}},
        {94, 94, {1, 0, 0, 0, 0, 0, 1, 1}},
        {50, 50, {1, 1, 1, 1, 1, 1, 1, 1}},
    };
    static const int kDx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    static const int kDy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (const Case& c : cases) {
        for (uint8_t d = 0; d < 8; ++d) {
            MapCursor cursor(96, 96, uint8_t(c.x), uint8_t(c.y));
            EXPECT_EQ(cursor.Step(d), c.accepted[d]) << c.x << "," << c.y << " dir " << int(d);
            // A refused step returns 0 and must leave both coordinates alone, so the expected
            // offset is multiplied by 0 or 1.
            const int moved = c.accepted[d];
            EXPECT_EQ(cursor.x, c.x + moved * kDx[d]);
            EXPECT_EQ(cursor.y, c.y + moved * kDy[d]);
        }
    }
}

TEST(MapCursor, InvalidDirectionsAndStepsBack)
{
    MapCursor cursor(96, 96, 10, 10);
    // A result of 1 does not prove a move: code 9 returns it and stays at (10, 10).
    EXPECT_EQ(cursor.Step(9), 1);
    EXPECT_EQ(cursor.x, 10);
    EXPECT_EQ(cursor.y, 10);
    EXPECT_EQ(cursor.StepBack(3), 1);
    EXPECT_EQ(cursor.x, 9);
    EXPECT_EQ(cursor.y, 9);
    // The opposite of an invalid code is a real direction: 9 turns into 5.
    EXPECT_EQ(cursor.StepBack(9), 1);
    EXPECT_EQ(cursor.x, 8);
    EXPECT_EQ(cursor.y, 10);
}

TEST(MapCursor, PushAndPopKeepOneLevel)
{
    MapCursor cursor(96, 96, 20, 30);
    cursor.Push();
    cursor.Step(2);
    cursor.Step(4);
    cursor.Pop();
    EXPECT_EQ(cursor.x, 20);
    EXPECT_EQ(cursor.y, 30);
    // The second Pop goes back to (20, 30) again, so a Pop leaves the saved position in place.
    cursor.Step(6);
    cursor.Pop();
    EXPECT_EQ(cursor.x, 20);
    EXPECT_EQ(cursor.y, 30);
}

TEST(MapCursor, DirectionsAndNeighboursOfOtherTiles)
{
    MapCursor cursor(96, 96, 10, 10);
    // A target need not lie on an exact diagonal: (12, 9) is 2 right and 1 up, which gives 1. The
    // cursor's own tile gives 0 and is no neighbour.
    struct Case {
        int x, y, dir, neighbour;
    } cases[] = {
        {10, 10, 0, 0}, {10, 9, 0, 1}, {12, 9, 1, 0}, {11, 10, 2, 1}, {11, 11, 3, 1},
        {10, 14, 4, 0}, {9, 11, 5, 1}, {8, 10, 6, 0}, {9, 9, 7, 1}, {255, 0, 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cursor.DirectionBetween(uint8_t(c.x), uint8_t(c.y)), c.dir) << c.x << "," << c.y;
        EXPECT_EQ(cursor.IsNeighbour(uint8_t(c.x), uint8_t(c.y)), c.neighbour) << c.x << "," << c.y;
    }
}

class PointerTileTest : public TerrainTest {};

TEST_F(PointerTileTest, ClampKeepsItInsideTheUsableMap)
{
    struct Case {
        const char* how;
        int32_t x, y;
        bool move;
        int32_t ex, ey;
    } cases[] = {
        {"far past both edges", 200, 300, false, 94, 94},
        {"negative x keeps its low 16 bits", -5, 3, false, 94, 3},
        {"inside", 40, 50, false, 40, 50},
        {"last usable tile", 94, 94, false, 94, 94},
        {"moved below zero", -20, -1, true, 0, 0},
    };
    for (const Case& c : cases) {
        PointerTile pointer(1, 1);
        pointer.SetPosition(10, 10);
        // SetPosition turns -5 into 65531, which is clamped to 94, while a move from 10 by -30
        // stops at 0.
        if (c.move) pointer.Move(c.x - 10, c.y - 10);
        else pointer.SetPosition(c.x, c.y);
        EXPECT_EQ(pointer.x, c.ex) << c.how;
        EXPECT_EQ(pointer.y, c.ey) << c.how;
    }
    PointerTile wide(3, 2);
    // The whole 3 x 2 pointer has to fit, so its corner stops at 94 - 2 = 92 and 94 - 1 = 93.
    wide.SetPosition(94, 94);
    EXPECT_EQ(wide.x, 92);
    EXPECT_EQ(wide.y, 93);
}

TEST_F(PointerTileTest, ResetAfterAnotherMapStartsAtTheCorner)
{
    PointerTile pointer(1, 1);
    pointer.SetPosition(80, 80);
    MakeMap(40, 30);
    pointer.Reset();
    EXPECT_EQ(pointer.x, 0);
    EXPECT_EQ(pointer.y, 0);
    // The limits now come from the 40 x 30 map: 40 - 2 = 38 and 30 - 2 = 28.
    pointer.SetPosition(80, 80);
    EXPECT_EQ(pointer.x, 38);
    EXPECT_EQ(pointer.y, 28);
}
