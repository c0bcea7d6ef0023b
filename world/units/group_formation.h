#pragma once
// Where the members of a group stand: for each facing, the step from one column to the next
// across a row and the step from one row to the next, backwards from the front row. Groups
// placing their formation and the mission loader setting groups down share it.

#include <cstdint>

struct FormationTable {
    struct Row {
        int32_t columnX;
        int32_t columnY;
        int32_t rowX;
        int32_t rowY;
    };
    static const Row kRows[8];

    // A facing past the table reads as facing 0.
    static const Row& ForFacing(uint8_t facing) { return kRows[facing < 8 ? facing : 0]; }
};
