/*
 * Checks the tables that DisplayTables::Init builds from picture files and the session's colour
 * arrays: the palette with its cycles, the player colour rows, the atlases and the shade table.
 * The fixture makes a temporary folder the current one and puts a small palette picture there, so
 * relative paths lead into it. A test first changes the arrays or files and then calls Init,
 * clearing the path cache after it has added or removed files.
 */
#include "game/resources/display_tables.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <algorithm>
#include <cstring>
#include <vector>

#include "game/resources/gui_resources.h"
#include "game/resources/picture_formats.h"
#include "platform/os/path.h"
#include "tests/support/temp_dir.h"

namespace {

class DisplayTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The current folder belongs to the whole process, so it is kept here and put back in
        // TearDown, before `dir` is destroyed.
        old = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        std::filesystem::create_directories("data/gfx");
        os::ClearPathCache();
        std::vector<uint8_t> colours(768);
        // Entry i gets red i, green 7 and blue 0, so the red value of a palette entry tells which
        // file entry it came from.
        for (int i = 0; i < 256; ++i) colours[size_t(3 * i)] = uint8_t(i), colours[size_t(3 * i + 1)] = 7;
        std::vector<uint8_t> pixels(4, 1);
        WriteIffPicture("data\\gfx\\pal2.bbm", 2, 2, pixels.data(), colours.data(), false, false);
        // 255 stands for a colour the session has not set; a test overwrites just the slots it
        // needs.
        std::memset(ramps, 255, sizeof ramps);
        std::memset(mapColours, 255, sizeof mapColours);
    }
    void TearDown() override
    {
        tables.Free();
        std::filesystem::current_path(old);
    }
    SessionColours Session() { return {ramps, mapColours}; }

    TempDir dir;
    std::filesystem::path old;
    DisplayTables tables;
    uint8_t ramps[8][8];
    uint8_t mapColours[8];
};

TEST_F(DisplayTablesTest, PaletteCyclesAndPlayerColours)
{
    mapColours[0] = 40;
    mapColours[3] = 200;
    tables.Init(2, Session());
    const SYS_PALETTE& p = tables.Palette();
    // The file holds (0, 7, 0) and (255, 7, 0) here, so yellow proves that Init overwrites both
    // ends.
    for (int i : {0, 255}) {
        EXPECT_EQ(p.colours[i][0], 255);
        EXPECT_EQ(p.colours[i][1], 255);
        EXPECT_EQ(p.colours[i][2], 0);
    }
    EXPECT_EQ(p.colours[17][0], 17);
    ASSERT_EQ(p.cycleCount, 4);
    // Each row is first entry, number of entries and delay; the first one cycles entries 240 to
    // 247.
    const int want[4][3] = {{240, 8, 0}, {248, 3, 2}, {224, 5, 0}, {237, 3, 2}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.cycles[i].first, want[i][0]);
        EXPECT_EQ(p.cycles[i].count, want[i][1]);
        EXPECT_EQ(p.cycles[i].delay, want[i][2]);
    }
    // Player n's map colour lands in entry 229 + n, copied from the entry the session names:
    // player 3 names 200, so entry 232 turns red 200. Player 1 is unset and entry 230 keeps its
    // own colour.
    EXPECT_EQ(p.colours[229][0], 40);
    EXPECT_EQ(p.colours[232][0], 200);
    EXPECT_EQ(p.colours[230][0], 230);
}

TEST_F(DisplayTablesTest, PlayerRampsBuiltInSessionAndDerived)
{
    for (int k = 0; k < 8; ++k) ramps[1][k] = uint8_t(150 + k);
    tables.Init(2, Session());
    const int starts[6] = {24, 32, 104, 16, 96, 209};
    for (int p = 0; p < 8; ++p) {
        const uint8_t* row = tables.PlayerRow(p);
        // The ramp fills columns 24 to 31; its neighbours 23 and 32 must still map to themselves.
        EXPECT_EQ(row[23], 23);
        EXPECT_EQ(row[32], 32);
        for (int k = 0; k < 8; ++k) {
            // Player 1 has the session ramp 150 to 157, so starts[1] goes unused. Players 6 and 7
            // have no built-in ramp and get 0.
            const int want = p == 1 ? 150 + k : p < 6 ? starts[p] + k : 0;
            EXPECT_EQ(row[24 + k], want) << p << " " << k;
        }
    }
    const uint8_t* row = tables.PlayerRow(2);
    for (int k = 0; k < 8; ++k) {
        // The first derived row runs four steps ahead and stops at the ramp's end. Player 2 has
        // 104 to 111, so column 24 gives 108 and columns 27 to 31 give 111. The second row is 111
        // throughout.
        EXPECT_EQ(tables.Derived(2, 0)[24 + k], row[24 + std::min(k + 4, 7)]);
        EXPECT_EQ(tables.Derived(2, 1)[24 + k], row[31]);
    }
    EXPECT_EQ(tables.Derived(2, 1)[100], 100);
}

TEST_F(DisplayTablesTest, AtlasesShadeTableAndColourRows)
{
    std::vector<uint8_t> colours(768, 0);
    std::vector<uint8_t> atlas(65536);
    for (size_t i = 0; i < atlas.size(); ++i) atlas[i] = uint8_t(i * 7 + 1);
    ASSERT_TRUE(WriteIffPicture("data\\gfx\\text1.dat", 256, 256, atlas.data(), colours.data(), true, true));
    std::vector<uint8_t> small(128 * 128, 9);
    ASSERT_TRUE(WriteIffPicture("data\\gfx\\text2.dat", 128, 128, small.data(), colours.data(), true, true));
    std::vector<uint8_t> shade(DisplayTables::kShadeBytes);
    // Fills every 256-byte row with its own number, so the first byte of a colour row names the
    // shade row behind it.
    for (size_t i = 0; i < shade.size(); ++i) shade[i] = uint8_t(i / 256);
    WriteFileBytes(dir.path() / "data/gfx/gouraud.dat", std::string(shade.begin(), shade.end()));
    os::ClearPathCache();

    tables.Init(0, Session());
    ASSERT_TRUE(tables.Ready());
    // With the low 16 address bits zero, an offset below 65536 never carries into the upper bits.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(reinterpret_cast<uintptr_t>(tables.Atlas(i)) % 65536, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(tables.Shade()) % 65536, 0u);
    EXPECT_EQ(0, std::memcmp(tables.Atlas(1), atlas.data(), atlas.size()));
    EXPECT_EQ(tables.Atlas(2)[0], 0) << "a 128 x 128 atlas is refused";
    EXPECT_EQ(tables.Atlas(2)[65535], 0);
    const int rows[5] = {4, 20, 7, 18, 30};
    for (int n = 0; n < 5; ++n) EXPECT_EQ(tables.ColourRow(n)[0], rows[n]);

    g_displayTables = &tables;
    EXPECT_EQ(Gui::ColourRow(1), tables.Shade() + 20 * 256);
    // There are five colour rows, 0 to 4, so 5 is the first number past the end.
    EXPECT_EQ(Gui::ColourRow(5), nullptr);
    EXPECT_EQ(Gui::Palette(), &tables.Palette());
    // The tables belong to the fixture, so the global must not keep pointing at them.
    g_displayTables = nullptr;
    EXPECT_EQ(Gui::ColourRow(0), nullptr);
}

TEST_F(DisplayTablesTest, MissingFilesLeaveTablesAsAllocated)
{
    std::filesystem::remove("data/gfx/pal2.bbm");
    os::ClearPathCache();
    tables.Init(3, Session());
    // Entry 10 would come from the missing file and stays 0, while the yellow ends and the cycles
    // are set without it.
    EXPECT_EQ(tables.Palette().colours[10][0], 0);
    EXPECT_EQ(tables.Palette().colours[0][0], 255);
    EXPECT_EQ(tables.Palette().cycleCount, 4);
    EXPECT_EQ(tables.Shade()[8447], 0);
    EXPECT_EQ(tables.Atlas(3)[100], 0);
}

}  // namespace
