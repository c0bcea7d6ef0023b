// Rows of indexes become ARGB through the table whatever the width, the pitches and the
// target's alignment, and nothing beyond each row's width is written.
#include "platform/display/palette_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Source pitch counts one byte per index, target pitch counts bytes, and misalign is the target's
// distance from a 16-byte boundary.
struct Case {
    int width, height, sourcePitch, targetPitchBytes, misalign;
};

TEST(PaletteConvert, EveryWidthPitchAndAlignmentGivesTheTableColoursAndLeavesTheRest)
{
    uint32_t table[256];
    // Every index gets its own colour: 2 gives 0xFF020406. At 255 the product exceeds 24 bits, but
    // the carry vanishes in the alpha byte.
    for (int i = 0; i < 256; ++i) table[i] = 0xFF000000u | uint32_t(i * 0x010203);
    const Case cases[] = {
        {1, 1, 1, 4, 0},       {3, 2, 5, 16, 4},       {7, 3, 7, 28, 8},     {8, 2, 8, 32, 12},
        {9, 3, 12, 40, 0},     {17, 4, 20, 80, 4},     {33, 2, 40, 140, 1},  {13, 3, 13, 54, 2},
        {1280, 3, 1280, 5120, 0}, {1279, 2, 1300, 5200, 12}, {16, 5, 16, 68, 0},  {0, 2, 4, 16, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> source(size_t(c.sourcePitch) * c.height);
        // An odd factor runs through all 256 indexes before repeating.
        for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 37 + 11);
        std::vector<uint8_t> buffer(size_t(c.targetPitchBytes) * c.height + 32, 0xEE);
        // Aligning skips 1 to 16 bytes, leaving at least one guard byte in front. With misalign at
        // most 12, that is 28 of the 32 spare bytes.
        uint8_t* target = buffer.data() + 16 - reinterpret_cast<uintptr_t>(buffer.data()) % 16 + c.misalign;
        platform::ConvertIndexedRows(source.data(), c.sourcePitch, c.width, c.height, table, target,
                                     c.targetPitchBytes);
        int wrong = 0, touched = 0;
        for (int y = 0; y < c.height; ++y) {
            const uint8_t* row = target + size_t(y) * c.targetPitchBytes;
            for (int x = 0; x < c.width; ++x) {
                uint32_t argb;
                // memcpy, because the pixel may not be aligned for uint32_t.
                std::memcpy(&argb, row + 4 * x, 4);
                wrong += argb != table[source[size_t(y) * c.sourcePitch + x]];
            }
            // At width 13 and pitch 54 these are bytes 52 and 53.
            for (int b = 4 * c.width; b < c.targetPitchBytes; ++b) touched += row[b] != 0xEE;
        }
        for (uint8_t* p = buffer.data(); p < target; ++p) touched += *p != 0xEE;
        EXPECT_EQ(wrong, 0) << c.width << " x " << c.height << " misaligned by " << c.misalign;
        EXPECT_EQ(touched, 0) << c.width << " x " << c.height << " misaligned by " << c.misalign;
    }
}

}  // namespace
