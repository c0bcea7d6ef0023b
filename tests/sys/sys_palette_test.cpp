/*
 * Checks SYS_PALETTE through its public calls: colour search, timed cycling of ranges, the stored
 * form on disk and the colour adjustments. Several tests fill the palette with Distinct first, so
 * that a moved or matched entry can be recognised from its colour. Ranges registered with AddCycle
 * run through much of it: Nearest avoids them, CycleTick counts their delays down and rotates
 * them, and the stored form carries them along with their countdowns.
 */
#include "sys/sys_palette.h"

#include <gtest/gtest.h>

#include <cstring>

#include "sys/byte_io.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Every entry a different colour, so that an exact match names one index.
void Distinct(SYS_PALETTE& p)
{
    // Red equals the index, so Colour(i)[0] tells which original entry now sits at i; entry 10 is
    // (10, 245, 40).
    for (int i = 0; i < 256; ++i) p.SetColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), 40);
}

// The ranges cover 240 to 247, 248 to 250, 224 to 228 and 237 to 239. AddCycle returns the index
// of the new range, so the order of the calls fixes the results 0 to 3.
void AddGameRanges(SYS_PALETTE& p)
{
    EXPECT_EQ(p.AddCycle(240, 8, 2), 0);
    EXPECT_EQ(p.AddCycle(248, 3, 2), 1);
    EXPECT_EQ(p.AddCycle(224, 5, 2), 2);
    EXPECT_EQ(p.AddCycle(237, 3, 2), 3);
}

TEST(Palette, NearestSkipsCyclingEntriesAndTheTwoEnds)
{
    SYS_PALETTE p;
    Distinct(p);
    AddGameRanges(p);
    for (int i = 0; i < 256; ++i) {
        const uint8_t* c = p.Colour(static_cast<uint8_t>(i));
        const uint8_t found = p.Nearest(c[0], c[1], c[2]);
        // Three of the ranges touch and fold into 237 to 250; 229 to 236 lies between the ranges
        // and must stay searchable.
        const bool cycling = (i >= 224 && i <= 228) || (i >= 237 && i <= 250);
        if (i == 0 || i == 255 || cycling) {
            // The exact match exists here but is not a candidate, so the search has to settle for
            // a near colour outside the ranges and the ends.
            EXPECT_NE(found, i) << i;
            EXPECT_FALSE(p.InCycleRange(found)) << i;
            EXPECT_TRUE(found >= 1 && found <= 254) << i;
        } else {
            EXPECT_EQ(found, i) << i;
        }
    }
    // 224 + 5 = 229 and 248 + 3 = 251 are the first entries past their ranges, which pins first +
    // length as an exclusive end.
    EXPECT_EQ(p.InCycleRange(229), 0);
    EXPECT_EQ(p.InCycleRange(251), 0);
    EXPECT_EQ(p.InCycleRange(250), 1);
}

TEST(Palette, NearestTakesTheLowerIndexOfEqualDistancesAndZeroWhenNoneQualifies)
{
    SYS_PALETTE p;  // all black: every entry is equally near
    // Index 0 is equally near but is not a candidate, so the first tie that counts is 1.
    EXPECT_EQ(p.Nearest(10, 10, 10), 1);
    p.SetColour(7, 100, 0, 0);
    p.SetColour(9, 100, 0, 0);
    p.SetColour(8, 99, 0, 0);
    // 7 and 9 match exactly while 8 is one step of red away; the tie goes to the lower index.
    EXPECT_EQ(p.Nearest(100, 0, 0), 7);
    EXPECT_EQ(p.NearestPacked(0x00000063), 8);  // red 0x63 = 99 is the low byte
    p.SetColour(20, 0, 0, 200);
    // Blue is the third byte, 0xC8 = 200.
    EXPECT_EQ(p.NearestPacked(0x00C80000), 20);

    SYS_PALETTE all;
    // Entries 1 to 254 all cycle and the two ends do not qualify, which leaves the search without
    // a candidate.
    EXPECT_EQ(all.AddCycle(1, 254, 0), 0);
    EXPECT_EQ(all.Nearest(0, 0, 0), 0);
}

TEST(Palette, AddCycleRefusals)
{
    SYS_PALETTE p;
    EXPECT_EQ(p.AddCycle(250, 6, 0), SYS_PALETTE::kRefused);  // 250 + 6 > 255
    // 249 + 6 = 255 is the largest sum accepted. Index 0 also shows that the refused call before
    // it used up no slot.
    EXPECT_EQ(p.AddCycle(249, 6, 0), 0);
    for (int i = 1; i < 8; ++i) EXPECT_EQ(p.AddCycle(10 * i, 3, 1), i);
    EXPECT_EQ(p.AddCycle(100, 2, 0), SYS_PALETTE::kRefused);  // a ninth
    EXPECT_EQ(p.cycleCount, 8);
}

TEST(Palette, CycleTickRotatesEveryDelayPlusOneSteps)
{
    SYS_PALETTE p;
    Distinct(p);
    p.AddCycle(240, 8, 2);
    // Delay 0 rotates on each call, which keeps the result of CycleTick at 1 and hides the slow
    // range; its rotations are therefore read from entry 240. Delay 2 lets two calls pass and
    // rotates on the third.
    p.AddCycle(10, 2, 0);
    std::vector<int> slowRotations;
    for (int call = 1; call <= 9; ++call) {
        const uint8_t before = p.Colour(240)[0];
        EXPECT_EQ(p.CycleTick(), 1);  // the fast range rotates every time
        if (p.Colour(240)[0] != before) slowRotations.push_back(call);
    }
    EXPECT_EQ(slowRotations, (std::vector<int>{3, 6, 9}));

    SYS_PALETTE slow;
    slow.AddCycle(5, 3, 1);
    // With delay 1 alone the first call only counts down. The palette is all black, so the 1 that
    // follows reports a rotation, not a visible change.
    EXPECT_EQ(slow.CycleTick(), 0);
    EXPECT_EQ(slow.CycleTick(), 1);
}

TEST(Palette, RotateMovesColoursUpAndTheTopOneToTheStart)
{
    SYS_PALETTE p;
    Distinct(p);
    SYS_PALETTE before;
    before.Copy(p);
    p.AddCycle(240, 8, 0);
    p.Rotate(0);
    // The range is 240 to 247: the top colour wraps to the start and the others move up by one.
    // Entries 239 and 248 border the range and must keep their colours.
    EXPECT_EQ(p.Colour(240)[0], before.Colour(247)[0]);
    EXPECT_EQ(p.Colour(241)[0], before.Colour(240)[0]);
    EXPECT_EQ(p.Colour(247)[0], before.Colour(246)[0]);
    EXPECT_EQ(p.Colour(239)[0], before.Colour(239)[0]);
    EXPECT_EQ(p.Colour(248)[0], before.Colour(248)[0]);
}

TEST(Palette, RotateLeavesShortAndUnknownRangesAlone)
{
    SYS_PALETTE p;
    Distinct(p);
    SYS_PALETTE before;
    before.Copy(p);
    // Lengths 0 and 1 are accepted by AddCycle, so Rotate itself has to cope with ranges that have
    // nothing to exchange.
    p.AddCycle(0, 0, 0);
    p.AddCycle(30, 1, 0);
    EXPECT_EQ(p.CycleTick(), 1);  // counted as a rotation, but nothing moves
    p.Rotate(1);
    p.Rotate(2);   // beyond the count
    p.Rotate(-1);
    p.Rotate(99);
    for (int i = 0; i < 256; ++i) EXPECT_EQ(p.Colour(static_cast<uint8_t>(i))[0], before.Colour(static_cast<uint8_t>(i))[0]) << i;
}

// The size is 768 bytes of colours, eight ranges of four 16-bit values (64 bytes) and a 16-bit
// count: 768 + 64 + 2 = 834. All eight range slots are stored, used or not.
TEST(Palette, StoredFormRoundTripsIn834Bytes)
{
    TempDir dir;
    const std::string path = dir.File("p.pal");
    SYS_PALETTE p;
    Distinct(p);
    p.AddCycle(240, 8, 2);
    p.AddCycle(3, 4, 7);
    // One step makes the countdowns differ from the delays, 2 to 1 and 7 to 6, so the test can
    // tell whether both fields are stored separately.
    p.CycleTick();
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        EXPECT_EQ(p.Write(file), 1);
    }
    const std::string bytes = ReadFileBytes(path);
    ASSERT_EQ(bytes.size(), SYS_PALETTE::kStoredSize);
    ByteReader in(bytes.data(), bytes.size());
    in.Skip(768);
    EXPECT_EQ(in.U16(), 240);
    EXPECT_EQ(in.U16(), 8);
    EXPECT_EQ(in.U16(), 2);
    EXPECT_EQ(in.U16(), 1);  // the countdown after one step
    // Skips the second range and the six unused ones, which leads to the count at offset 832.
    in.Skip(6 * 8 + 8);
    EXPECT_EQ(in.U16(), 2);

    SYS_FILE file(path.c_str());
    SYS_PALETTE back;
    // Entry 1 of p is (1, 254, 40), so the comparison below fails if Reload leaves old colours in
    // place.
    back.SetColour(1, 1, 1, 1);
    ASSERT_EQ(back.Reload(file), 1);
    EXPECT_EQ(std::memcmp(back.colours, p.colours, sizeof p.colours), 0);
    EXPECT_EQ(back.cycleCount, 2);
    EXPECT_EQ(back.cycles[1].first, 3);
    EXPECT_EQ(back.cycles[1].delay, 7);
    EXPECT_EQ(back.cycles[1].countdown, 6);
}

TEST(Palette, DamagedStoredFormsAreRefused)
{
    // Builds a whole 834-byte form with the same range in all eight slots, so the count alone
    // decides how many of them matter.
    auto stored = [](uint16_t count, uint16_t first, uint16_t length) {
        ByteWriter out;
        out.Zeros(768);
        for (int i = 0; i < 8; ++i) {
            out.U16(first);
            out.U16(length);
            out.U16(0);
            out.U16(0);
        }
        out.U16(count);
        return std::string(out.bytes().begin(), out.bytes().end());
    };
    struct Case {
        const char* name;
        std::string bytes;
        int result;
    };
    // Eight ranges is the most a form may claim. 250 + 60 = 310 runs past the palette, yet the far
    // larger 60000 is accepted because a count of 0 leaves that slot unused.
    const Case cases[] = {
        {"whole", stored(8, 240, 8), 1},
        {"a byte short", stored(1, 240, 8).substr(0, 833), 0},
        {"nine ranges", stored(9, 240, 8), 0},
        {"range past the palette", stored(1, 250, 60), 0},
        {"bad range beyond the count is not used", stored(0, 250, 60000), 1},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("p.pal");
        WriteFileBytes(path, c.bytes);
        SYS_FILE file(path.c_str());
        SYS_PALETTE p;
        EXPECT_EQ(p.Read(file), c.result) << c.name;
        if (!c.result) {
            // A refused form must leave no ranges behind, or the CycleTick below would work on the
            // bad ones.
            EXPECT_EQ(p.cycleCount, 0) << c.name;
        }
        p.CycleTick();  // must stay inside the colours
    }
}

TEST(Palette, BlendBrightnessAndContrastLeaveBothEnds)
{
    SYS_PALETTE a, b;
    for (int i = 0; i < 256; ++i) {
        a.SetColour(static_cast<uint8_t>(i), 100, 200, 10);
        b.SetColour(static_cast<uint8_t>(i), 200, 0, 10);
    }
    SYS_PALETTE c;
    c.Copy(a);
    // The second argument is a percentage. At 0 nothing is mixed in and the result is 0; at 25,
    // red goes from 100 to 100 + 100 * 25 / 100 = 125 and green from 200 down to 150.
    EXPECT_EQ(c.Blend(b, 0), 0);
    EXPECT_EQ(c.Colour(5)[0], 100);
    EXPECT_EQ(c.Blend(b, 25), 1);
    EXPECT_EQ(c.Colour(5)[0], 125);
    EXPECT_EQ(c.Colour(5)[1], 150);
    EXPECT_EQ(c.Colour(0)[0], 100);
    EXPECT_EQ(c.Colour(255)[0], 100);
    // 150 is held to 100, which gives exactly the 200 of b; unlimited, 125 + 75 * 1.5 would
    // overshoot it.
    c.Blend(b, 150);
    EXPECT_EQ(c.Colour(254)[0], 200);

    c.Copy(a);
    c.Brightness(60);
    EXPECT_EQ(c.Colour(1)[0], 160);
    // 200 + 60 = 260 is held at 255 rather than wrapping to 4, and the large negative step below
    // is held at 0.
    EXPECT_EQ(c.Colour(1)[1], 255);
    EXPECT_EQ(c.Colour(0)[1], 200);
    c.Brightness(-300);
    EXPECT_EQ(c.Colour(1)[2], 0);

    c.Copy(a);
    // Contrast moves channels away from 127. The three values sit on it, 10 above and 10 below, so
    // one stays and the others move apart by equal amounts.
    c.SetColour(3, 127, 137, 117);
    c.Contrast(10);
    EXPECT_EQ(c.Colour(3)[0], 127);
    EXPECT_EQ(c.Colour(3)[1], 147);  // 10 away, moved by 10 * 10 / 10
    EXPECT_EQ(c.Colour(3)[2], 107);
    EXPECT_EQ(c.Colour(4)[1], 255);
    c.Contrast(0);  // nothing to divide by: nothing changes
    EXPECT_EQ(c.Colour(3)[1], 147);
}

TEST(Palette, RemapTurnsABitmapIntoTheNearestColours)
{
    SYS_PALETTE p;
    p.SetColour(4, 255, 0, 0);
    p.SetColour(6, 0, 0, 250);
    uint8_t theirs[768] = {};
    // The foreign palette holds three bytes per entry. Red 240 is 15 away from entry 4 and 240
    // away from black; blue 255 is 5 away from entry 6, so neither pixel needs an exact match.
    theirs[3 * 1 + 0] = 240;  // their 1 is a red
    theirs[3 * 2 + 2] = 255;  // their 2 is a blue
    SYS_BITMAP bitmap;
    const uint8_t pixels[] = {1, 2, 2, 1};
    bitmap.Create(2, 2, pixels);
    p.Remap(bitmap, theirs);
    EXPECT_EQ(bitmap.Pixel(0, 0), 4);
    EXPECT_EQ(bitmap.Pixel(1, 0), 6);
    EXPECT_EQ(bitmap.Pixel(0, 1), 6);
    bitmap.Free();
}

}  // namespace
