/*
 * Sets a player's starting ware distribution and files goals into ten slots, where the first empty
 * slot found wins.
 */
#include "world/session/player_block.h"

#include <cstring>

void PlayerBlock::InitDistribution()
{
    // Entries are single bytes, so memset makes each one 5; it has to precede the exceptions
    // below.
    std::memset(distribution, 5, sizeof distribution);
    distribution[10][2] = 5;
    distribution[19][2] = 3;
    distribution[12][9] = 2;
    distribution[16][9] = 3;
    distribution[15][5] = 3;
    distribution[2][5] = 4;
    distribution[10][6] = 4;
    distribution[19][6] = 2;
}

int PlayerBlock::AddGoal(const Goal& goal)
{
    for (int i = 0; i < 10; ++i) {
        if (goals[i].type == kGoalEmpty) {
            goals[i] = goal;
            return i;
        }
    }
    return -1;
}
