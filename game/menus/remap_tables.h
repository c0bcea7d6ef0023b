#pragma once
// The five colour remap tables of a menu page, read from "data\gfx\remap.dat" (the result
// pages: "remap2.dat"): 1280 bytes, five rows of 256 palette indexes in this order.

#include <cstdint>

class SYS_PALETTE;

enum MenuRemapRow : int {
    kRemapDarken = 0,     // backgrounds of labels, lists and chat views
    kRemapDark = 1,       // button bevel shadow, pressed and disabled buttons
    kRemapBright = 2,     // button bevel light
    kRemapHighlight = 3,  // buttons under the mouse
    kRemapInverse = 4,    // the edit box's caret
};

struct RemapTables {
    static constexpr int kRows = 5;
    static constexpr int kBytes = kRows * 256;
    static constexpr int kFactors[4] = {400, 500, 2000, 1800};  // per mille, rows 0..3

    uint8_t rows[kRows][256];

    RemapTables() { SetIdentity(); }
    void SetIdentity();
};

// 1 when all 1280 bytes were read; a missing or short file leaves the tables as they were.
int LoadRemapTables(const char* path, RemapTables& tables);
// Rows 0..3 scale every channel by the row's factor, row 4 inverts it; each entry is the
// palette's nearest colour to the result.
void BuildRemapTables(const SYS_PALETTE& palette, RemapTables& tables);
// Creates the file anew; 1 when all of it was written.
int WriteRemapTables(const char* path, const SYS_PALETTE& palette);
