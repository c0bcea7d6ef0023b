#include "world/units/group_formation.h"

const FormationTable::Row FormationTable::kRows[8] = {
    {1, 0, 0, 1},     // north
    {1, 1, -1, 1},    // north-east
    {0, 1, -1, 0},    // east
    {-1, 1, -1, -1},  // south-east
    {-1, 0, 0, -1},   // south
    {-1, -1, 1, -1},  // south-west
    {0, -1, 1, 0},    // west
    {1, -1, 1, 1},    // north-west
};
