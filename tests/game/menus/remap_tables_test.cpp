// The five remap tables: built from a palette, written, read back; what a bad file leaves.
#include <gtest/gtest.h>

#include <cstring>

#include "game/menus/remap_tables.h"
#include "sys/sys_palette.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks the five colour remap tables: how each row is derived from a palette, that a written file
// reads back the same, and that a missing or short file changes nothing. The palette holds the
// exact result of each scaling, so the expected index is the entry with that colour.
TEST(RemapTables, RowsScaleAndInvertTheColoursAndReadBack)
{
    SYS_PALETTE palette;
    palette.SetColour(1, 100, 100, 100);
    palette.SetColour(2, 40, 40, 40);     // 400 per mille
    palette.SetColour(3, 50, 50, 50);     // 500
    palette.SetColour(4, 200, 200, 200);  // 2000
    palette.SetColour(5, 180, 180, 180);  // 1800
    palette.SetColour(6, 155, 155, 155);  // inverse
    palette.SetColour(7, 250, 255, 255);
    palette.SetColour(8, 5, 0, 0);
    RemapTables tables;
    BuildRemapTables(palette, tables);
    EXPECT_EQ(tables.rows[kRemapDarken][1], 2);
    EXPECT_EQ(tables.rows[kRemapDark][1], 3);
    EXPECT_EQ(tables.rows[kRemapBright][1], 4);
    EXPECT_EQ(tables.rows[kRemapHighlight][1], 5);
    EXPECT_EQ(tables.rows[kRemapInverse][1], 6);
    // Doubling 250, 255, 255 clamps to white, whose closest entry here is 7 itself.
    EXPECT_EQ(tables.rows[kRemapBright][7], 7);  // clamped at 255
    // 255 minus each channel gives 5, 0, 0, which is entry 8.
    EXPECT_EQ(tables.rows[kRemapInverse][7], 8);

    TempDir dir;
    ASSERT_EQ(WriteRemapTables(dir.File("remap.dat").c_str(), palette), 1);
    // Five rows of 256 bytes make 1280.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "remap.dat"), 1280u);
    RemapTables read;
    ASSERT_EQ(LoadRemapTables(dir.File("remap.dat").c_str(), read), 1);
    EXPECT_EQ(std::memcmp(read.rows, tables.rows, sizeof read.rows), 0);
}

TEST(RemapTables, MissingOrShortFilesLeaveTheTablesAsTheyWere)
{
    TempDir dir;
    RemapTables tables;
    EXPECT_EQ(LoadRemapTables(dir.File("missing.dat").c_str(), tables), 0);
    // Fresh tables map each index to itself.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(tables.rows[kRemapInverse][i], i);
    // One byte short of the full size; had any of it been kept, index 9 would read 5.
    WriteFileBytes(dir.path() / "short.dat", std::string(1279, '\x05'));
    EXPECT_EQ(LoadRemapTables(dir.File("short.dat").c_str(), tables), 0);
    EXPECT_EQ(tables.rows[0][9], 9);
}

}  // namespace
