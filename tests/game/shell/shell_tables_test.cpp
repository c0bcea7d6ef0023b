// The shell's fixed tables: screen modes, edge zones, mission files and result videos.
#include <gtest/gtest.h>

#include "game/shell/screen_mode.h"
#include "game/shell/shell.h"

namespace {

TEST(ShellTables, ScreenModesByResolution)
{
    // Resolutions 4 and -1 are outside the table and get the row of resolution 1. In each row
    // panelY is the height less 400, for example 768 - 400 = 368.
    struct Row {
        int resolution, width, height, mapViewX, panelY;
    } rows[] = {{0, 800, 600, 200, 200}, {1, 1024, 768, 224, 368}, {2, 1280, 960, 200, 560},
                {3, 1280, 1024, 200, 624}, {4, 1024, 768, 224, 368}, {-1, 1024, 768, 224, 368}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.resolution);
        EXPECT_EQ(ScreenModeOf(r.resolution).width, r.width);
        EXPECT_EQ(ScreenModeOf(r.resolution).height, r.height);
        EXPECT_EQ(ScreenModeOf(r.resolution).mapViewX, r.mapViewX);
        EXPECT_EQ(ControlPanelOriginOf(r.resolution).y, r.panelY);
    }
}

TEST(ShellTables, EdgeZonesFor1024x768)
{
    std::vector<EdgeZone> zones = EdgeZones(1024, 768, kEdgeZoneThickness);
    // Zones are compared by position, so their order is part of the expectation, with the inner
    // area, 18, last. The edges are not symmetrical: the right strip ends at 1023 but the right
    // corners reach 1024, so the numbers cannot be worked out from the screen size alone.
    struct Want {
        uint16_t id;
        int32_t left, top, right, bottom;  // right and bottom exclusive
    } want[] = {
        {19, 0, 1, 1, 750},      {20, 1006, 1, 1023, 749}, {21, 1, 0, 1006, 1},
        {22, 1, 750, 1006, 767}, {23, 0, 0, 1, 1},         {24, 1006, 0, 1024, 1},
        {25, 0, 750, 1, 768},    {26, 1006, 750, 1024, 768}, {18, 1, 1, 1006, 750},
    };
    // Must stop the test on a mismatch, because the loop below indexes want by the number of
    // zones.
    ASSERT_EQ(zones.size(), std::size(want));
    for (size_t i = 0; i < zones.size(); ++i) {
        SCOPED_TRACE(want[i].id);
        EXPECT_EQ(zones[i].id, want[i].id);
        EXPECT_EQ(zones[i].rect.left, want[i].left);
        EXPECT_EQ(zones[i].rect.top, want[i].top);
        EXPECT_EQ(zones[i].rect.right, want[i].right);
        EXPECT_EQ(zones[i].rect.bottom, want[i].bottom);
    }
    // The right strip covers x 1006..1022 and the bottom strip y 750..766.
    EXPECT_EQ(zones[1].rect.right - 1, 1022);
    EXPECT_EQ(zones[3].rect.bottom - 1, 766);
}

TEST(ShellTables, MissionFileByNumber)
{
    // The rows sit at the borders of three ranges: up to 49 the number is used as it is, from 50
    // it is less 49 (99 gives 50), and from 100 less 100 (114 gives 14).
    struct Row {
        uint32_t number;
        const char* file;
    } rows[] = {
        {1, "data\\mission\\mission1.dat"},    {49, "data\\mission\\mission49.dat"},
        {50, "data\\mission\\smission1.dat"},  {99, "data\\mission\\smission50.dat"},
        {100, "data\\mission\\dmission0.dat"}, {114, "data\\mission\\dmission14.dat"},
    };
    for (const Row& r : rows) EXPECT_EQ(MissionFileName(r.number), r.file) << r.number;
}

TEST(ShellTables, ResultVideoByMissionAndGameKind)
{
    // Result 1 gives "lost" in both kinds of game. For result 2 the network flag goes before the
    // mission: mission 20 gives "OUTRO" alone but "victory" in a network game. Mission 5 has no
    // video of its own and falls back to "victory".
    struct Row {
        uint8_t result;
        uint32_t mission;
        bool network;
        const char* video;
    } rows[] = {
        {1, 20, false, "lost"},   {1, 3, true, "lost"},        {2, 4, false, "M2"},
        {2, 7, false, "M1"},      {2, 12, false, "M5"},        {2, 15, false, "M6"},
        {2, 18, false, "M20"},    {2, 20, false, "OUTRO"},     {2, 114, false, "OUTRONEW"},
        {2, 20, true, "victory"}, {2, 5, false, "victory"},
    };
    for (const Row& r : rows)
        EXPECT_STREQ(ResultVideoName(r.result, r.mission, r.network), r.video) << r.mission;
}

}  // namespace
