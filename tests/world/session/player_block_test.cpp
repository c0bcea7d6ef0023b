/*
 * Checks the default ware distribution cell by cell against a table of exceptions, where a cell
 * not listed must hold 5.
 */
#include "world/session/player_block.h"

#include <gtest/gtest.h>

TEST(PlayerBlock, DefaultDistributionIsFiveWithEightExceptions)
{
    PlayerBlock b{};
    b.InitDistribution();
    struct Cell {
        int house, ware, value;
    };
    const Cell exceptions[] = {{10, 2, 5}, {19, 2, 3}, {12, 9, 2}, {16, 9, 3},
                               {15, 5, 3}, {2, 5, 4},  {10, 6, 4}, {19, 6, 2}};
    // Only seven of the eight exceptions count as changed, because {10, 2, 5} repeats the default
    // value.
    int changed = 0;
    for (int h = 0; h < kHouseTypeCount; ++h) {
        for (int w = 0; w < kWareCount; ++w) {
            int expected = 5;
            for (const Cell& c : exceptions) {
                if (c.house == h && c.ware == w) expected = c.value;
            }
            EXPECT_EQ(b.distribution[h][w], expected) << h << "," << w;
            changed += expected != 5;
        }
    }
    EXPECT_EQ(changed, 7);
}
