// The interface pictures the map view draws: the pointer and scroll cursors, plan marks,
// fences and placement markers. Edge strips are stored transposed (the sheared blit turns
// rows into columns); strips that are clipped to a height are 140 rows tall.
#include <cstdint>

#include "game/resources/sprite_list.h"
#include "sys/sys_bitmap.h"
#include "tools/hmdata/graphics_design.h"

namespace {

using namespace art;
namespace c = art::colour;

constexpr int kStripLength = 40;
constexpr int kClippedLength = 140;

bool Put(SpriteList& list, uint32_t number, const Canvas& k, int xOffset, int yOffset)
{
    SYS_BITMAP image;
    image.Create(k.width(), k.height(), k.pixels().data());
    image.xOffset = xOffset;
    image.yOffset = yOffset;
    const int ok = list.SetImage(number, image);
    image.Free();
    return ok != 0;
}

// A sheared strip: 40 source rows become 40 columns, `thickness` pixels high.
Canvas ShearedStrip(int thickness, uint8_t colour, int dash)
{
    Canvas k(thickness, kStripLength);
    for (int row = 0; row < kStripLength; ++row)
        if (dash == 0 || (row / dash) % 2 == 0)
            for (int x = 0; x < thickness; ++x) k.Put(x, row, x == 0 ? uint8_t(colour + 1) : colour);
    return k;
}

Canvas ClippedStrip(int thickness, uint8_t colour, int dash)
{
    Canvas k(thickness, kClippedLength);
    for (int row = 0; row < kClippedLength; ++row)
        if (dash == 0 || (row / dash) % 2 == 0)
            for (int x = 0; x < thickness; ++x) k.Put(x, row, x == 0 ? uint8_t(colour + 1) : colour);
    return k;
}

Canvas Arrow(int direction)
{
    Canvas k(16, 16);
    if (direction == 0) {
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x <= y / 2 + y / 4 && x < 8; ++x) k.Put(x, y, c::kWhite);
        k.Line(3, 10, 6, 15, c::kWhite);
        k.Line(4, 10, 7, 15, c::kWhite);
    } else {
        static const int kDir[9][2] = {{0, 0}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
        const int dx = kDir[direction][0], dy = kDir[direction][1];
        k.Line(8 - 5 * dx, 8 - 5 * dy, 8 + 5 * dx, 8 + 5 * dy, c::kWhite);
        k.Triangle(8 + 7 * dx, 8 + 7 * dy, 8 + 3 * dx - 3 * dy, 8 + 3 * dy + 3 * dx, 8 + 3 * dx + 3 * dy,
                   8 + 3 * dy - 3 * dx, c::kWhite);
    }
    k.Outline(c::kBlack);
    return k;
}

Canvas Marker(uint8_t colour, bool cross)
{
    Canvas k(11, 11);
    if (cross) {
        for (int i = 1; i < 10; ++i) k.Put(i, i, colour), k.Put(10 - i, i, colour), k.Put(i + 1 < 11 ? i + 1 : i, i, colour);
    } else {
        k.Ellipse(5, 5, 4, 4, colour);
        k.Ellipse(5, 5, 2, 2, uint8_t(colour + 2));
    }
    k.Outline(c::kOutline);
    return k;
}

}  // namespace

bool AddMapViewPictures(SpriteList& list)
{
    for (int d = 0; d <= 8; ++d)
        if (!Put(list, uint32_t(d), Arrow(d), d == 0 ? 0 : -8, d == 0 ? 0 : -8)) return false;
    // Plan marks by plan kind: sheared strips 104..115, clipped strips 116..127.
    for (int k = 1; k <= 12; ++k) {
        const uint8_t colour = k == 2 ? uint8_t(c::kGreys + 7) : uint8_t(c::kStraw + 2);
        if (!Put(list, uint32_t(103 + k), ShearedStrip(2, colour, k == 2 ? 0 : 4), 0, 0)) return false;
        if (!Put(list, uint32_t(115 + k), ClippedStrip(2, colour, k == 2 ? 0 : 4), 0, 0)) return false;
    }
    // Field fences: sheared 460..463, clipped 464..466.
    for (int n = 460; n <= 463; ++n)
        if (!Put(list, uint32_t(n), ShearedStrip(3, uint8_t(c::kWood + 1), 0), 0, -2)) return false;
    for (int n = 464; n <= 466; ++n)
        if (!Put(list, uint32_t(n), ClippedStrip(2, uint8_t(c::kWood + 1), 0), -1, -2)) return false;
    // Placement: the tile frame strips and the verdict markers, centred on their point.
    if (!Put(list, 476, ShearedStrip(1, uint8_t(c::kGreys + 9), 0), 0, 0)) return false;
    if (!Put(list, 477, ClippedStrip(2, uint8_t(c::kGreys + 9), 0), 0, 0)) return false;
    if (!Put(list, 478, Marker(uint8_t(c::kPlayerRamp[0] + 4), true), -5, -5)) return false;
    if (!Put(list, 479, Marker(c::kRust, true), -5, -5)) return false;
    if (!Put(list, 480, Marker(c::kGrass + 1, false), -5, -5)) return false;
    return Put(list, 481, Marker(uint8_t(c::kPlayerRamp[0] + 2), false), -5, -5);
}
