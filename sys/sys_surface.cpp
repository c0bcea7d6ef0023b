/*
 * Draws on an 8-bit pixel buffer and clips before it writes. Boxes go through ClipRect and
 * straight spans through ClipSpan, so their inner loops need no tests; Line and Ellipse test each
 * pixel in PutPixelClipped. Functions that pass coordinates through Low16 treat them as unsigned
 * 16-bit values, the others as signed. Bevel and FrameRect are built from spans, ClippedLine ends
 * in Line, and Circle in Ellipse. Nothing is stored between calls, so overlapping shapes keep the
 * colour drawn last.
 */
#include "sys/sys_surface.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// -1 becomes 65535, past even the widest surface, but 65541 becomes 5 and can land back on it.
int Low16(int v) { return static_cast<uint16_t>(v); }

// A half-open span clipped to [0, limit); false when nothing is left.
bool ClipSpan(int64_t& from, int64_t& to, int limit)
{
    // With limit 8, the span -5..10 becomes 0..8.
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, limit);
    return from < to;
}

struct Box {
    int left, top, right, bottom;  // half-open, inside the surface
};

// The box is set only when the result is true; after false the caller must not read it.
bool ClipRect(const SYS_SURFACE& s, const SYS_RECT& r, Box& box)
{
    int64_t l = r.left, t = r.top, rt = r.right, b = r.bottom;
    if (!ClipSpan(l, rt, s.width) || !ClipSpan(t, b, s.height)) return false;
    box = {static_cast<int>(l), static_cast<int>(t), static_cast<int>(rt), static_cast<int>(b)};
    return true;
}

}  // namespace

void SYS_SURFACE::ReadPixel(uint8_t& value, int x, int y) const
{
    x = Low16(x);
    y = Low16(y);
    value = (x < width && y < height) ? bits[x + y * pitch] : 0;
}

void SYS_SURFACE::PutPixel(int x, int y, uint8_t colour)
{
    x = Low16(x);
    y = Low16(y);
    if (x < width && y < height) bits[x + y * pitch] = colour;
}

void SYS_SURFACE::PutPixelClipped(int x, int y, uint8_t colour)
{
    if (x >= 0 && x < width && y >= 0 && y < height) bits[x + y * pitch] = colour;
}

void SYS_SURFACE::FillRect(SYS_RECT& rect, uint8_t colour)
{
    // GUI panels rely on getting the lowered edges back.
    if (rect.right > width) rect.right = width;
    // The caller's edges change even when nothing is filled. A negative left or top stays in rect
    // and is clipped only in the box.
    if (rect.bottom > height) rect.bottom = height;
    Box box;
    if (!ClipRect(*this, rect, box)) return;
    uint8_t* row = bits + box.left + box.top * pitch;
    const size_t count = static_cast<size_t>(box.right - box.left);
    for (int y = box.top; y < box.bottom; ++y, row += pitch) std::memset(row, colour, count);
}

void SYS_SURFACE::RemapRect(const SYS_RECT& rect, const uint8_t* table)
{
    Box box;
    if (!table || !ClipRect(*this, rect, box)) return;
    const int count = box.right - box.left;
    // The inner loop has already moved p by count, so only the rest of the row is left: pitch 640
    // and count 100 give 540.
    const int skip = pitch - count;
    uint8_t* p = bits + box.left + box.top * pitch;
    for (int y = box.top; y < box.bottom; ++y, p += skip) {
        // The old pixel is the index, so the table needs an entry for each value the area can
        // hold, up to 256.
        for (int i = 0; i < count; ++i, ++p) *p = table[*p];
    }
}

void SYS_SURFACE::HLine(int x1, int x2, int y, uint8_t colour)
{
    // A negative start is not cut at 0: -5..10 turns into 65531..10, which is empty and draws
    // nothing.
    int64_t from = Low16(x1), to = Low16(x2);
    y = Low16(y);
    if (y >= height || !ClipSpan(from, to, width)) return;
    std::memset(bits + from + y * pitch, colour, static_cast<size_t>(to - from));
}

void SYS_SURFACE::VLine(int y1, int y2, int x, uint8_t colour)
{
    int64_t from = Low16(y1), to = Low16(y2);
    x = Low16(x);
    if (x >= width || !ClipSpan(from, to, height)) return;
    uint8_t* p = bits + x + from * pitch;
    for (int64_t y = from; y < to; ++y, p += pitch) *p = colour;
}

void SYS_SURFACE::RemapHLine(int x1, int x2, int y, const uint8_t* table)
{
    int64_t from = Low16(x1), to = Low16(x2);
    y = Low16(y);
    if (!table || y >= height || !ClipSpan(from, to, width)) return;
    uint8_t* p = bits + from + y * pitch;
    for (int64_t x = from; x < to; ++x, ++p) *p = table[*p];
}

void SYS_SURFACE::RemapVLine(int y1, int y2, int x, const uint8_t* table)
{
    int64_t from = Low16(y1), to = Low16(y2);
    x = Low16(x);
    if (!table || x >= width || !ClipSpan(from, to, height)) return;
    uint8_t* p = bits + x + from * pitch;
    for (int64_t y = from; y < to; ++y, p += pitch) *p = table[*p];
}

void SYS_SURFACE::Bevel(const SYS_RECT& rect, uint8_t light, uint8_t dark)
{
    // Reduced once here. An offset such as b - 1 with b = 0 is reduced again by the span functions
    // to 65535 and falls off the surface.
    const int l = Low16(rect.left), t = Low16(rect.top);
    const int r = Low16(rect.right), b = Low16(rect.bottom);
    // Dark is drawn last so that it wins where the two cross.
    HLine(l, r, t, light);
    HLine(l, r, t + 1, light);
    VLine(t, b, l, light);
    VLine(t, b - 1, l + 1, light);
    HLine(l, r - 1, b - 1, dark);
    // The inner dark lines start one pixel later than the outer ones, so light and dark meet on a
    // diagonal at the top right and bottom left corners.
    HLine(l + 1, r - 1, b - 2, dark);
    VLine(t, b, r - 1, dark);
    VLine(t + 1, b - 1, r - 2, dark);
}

void SYS_SURFACE::FrameRect(const SYS_RECT& rect, uint8_t colour)
{
    const int l = Low16(rect.left), t = Low16(rect.top);
    const int r = Low16(rect.right), b = Low16(rect.bottom);
    HLine(l, r, t, colour);
    // Stops one pixel short, as the right column below covers that corner.
    HLine(l, r - 1, b - 1, colour);
    VLine(t, b, l, colour);
    VLine(t, b, r - 1, colour);
}

void SYS_SURFACE::Line(int x1, int y1, int x2, int y2, uint8_t colour)
{
    // The distance between two int coordinates can exceed int, hence 64 bits.
    const int64_t dx = std::llabs(int64_t{x2} - x1), dy = std::llabs(int64_t{y2} - y1);
    const int sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    int64_t x = x1, y = y1;
    if (dx >= dy) {
        // d tells when the shorter axis must step, without fractions. From (0,0) to (4,2) it
        // starts at 0 and the points are (0,0), (1,1), (2,1), (3,2), (4,2).
        int64_t d = 2 * dy - dx;
        for (int64_t i = 0; i <= dx; ++i, x += sx) {
            PutPixelClipped(static_cast<int>(x), static_cast<int>(y), colour);
            if (d >= 0) {
                y += sy;
                d -= 2 * dx;
            }
            d += 2 * dy;
        }
    } else {
        int64_t d = 2 * dx - dy;
        for (int64_t i = 0; i <= dy; ++i, y += sy) {
            PutPixelClipped(static_cast<int>(x), static_cast<int>(y), colour);
            if (d >= 0) {
                x += sx;
                d -= 2 * dy;
            }
            d += 2 * dx;
        }
    }
}

int SYS_SURFACE::OutCode(int x, int y, const SYS_RECT& clip)
{
    int code = 0;
    if (x < clip.left) code |= 1;
    if (x > clip.right) code |= 2;
    if (y < clip.top) code |= 4;
    if (y > clip.bottom) code |= 8;
    return code;
}

void SYS_SURFACE::ClippedLine(int x1, int y1, int x2, int y2, uint8_t colour, const SYS_RECT& clip)
{
    // A single point draws nothing here, unlike in Line.
    if (x1 == x2 && y1 == y2) return;
    int64_t ax = x1, ay = y1, bx = x2, by = y2;
    auto code = [&](int64_t x, int64_t y) {
        int c = 0;
        if (x < clip.left) c |= 1;
        if (x > clip.right) c |= 2;
        if (y < clip.top) c |= 4;
        if (y > clip.bottom) c |= 8;
        return c;
    };
    int ca = code(ax, ay), cb = code(bx, by);
    while (ca | cb) {
        // Both ends lie beyond the same side, so no part of the line can be inside.
        if (ca & cb) return;
        // Each pass moves one outside end onto one side and codes it again. With a clip of 0..100
        // both ways, the line (-50,0) to (50,100) gets its first end moved to (0,50).
        const int out = ca ? ca : cb;
        int64_t x = 0, y = 0;
        // The division is safe: a side is crossed only when the line spans it.
        if (out & 8) {
            y = clip.bottom;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        } else if (out & 4) {
            y = clip.top;
            x = ax + (bx - ax) * (y - ay) / (by - ay);
        } else if (out & 2) {
            x = clip.right;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        } else {
            x = clip.left;
            y = ay + (by - ay) * (x - ax) / (bx - ax);
        }
        if (out == ca) {
            ax = x;
            ay = y;
            ca = code(ax, ay);
        } else {
            bx = x;
            by = y;
            cb = code(bx, by);
        }
    }
    // When the clip rectangle reaches below zero an end can still be negative here, and the whole
    // line is then skipped.
    if (ax < 0 || ay < 0 || bx < 0 || by < 0) return;
    // Line starts afresh from the rounded ends, so its pixels can differ slightly from those of
    // the unclipped line.
    Line(static_cast<int>(ax), static_cast<int>(ay), static_cast<int>(bx), static_cast<int>(by), colour);
}

void SYS_SURFACE::Ellipse(int cx, int cy, int rx, int ry, uint8_t colour)
{
    // Beyond this the 64-bit decision values could overflow.
    constexpr int kMaxRadius = 32767;
    if (rx < 0 || ry < 0 || rx > kMaxRadius || ry > kMaxRadius) return;
    auto plot4 = [&](int64_t x, int64_t y) {
        PutPixelClipped(static_cast<int>(cx + x), static_cast<int>(cy + y), colour);
        PutPixelClipped(static_cast<int>(cx - x), static_cast<int>(cy + y), colour);
        PutPixelClipped(static_cast<int>(cx + x), static_cast<int>(cy - y), colour);
        PutPixelClipped(static_cast<int>(cx - x), static_cast<int>(cy - y), colour);
    };
    if (rx == 0 || ry == 0) {
        // A flat ellipse is a line; the stepping below needs both radii.
        Line(cx - rx, cy - ry, cx + rx, cy + ry, colour);
        return;
    }
    // The decision values are four times the ellipse equation at a half-pixel midpoint, which
    // keeps them whole. Radii 4 and 2 give (0,2), (1,2), (2,2), (3,1), (4,0), mirrored into the
    // four quadrants.
    const int64_t a2 = int64_t{rx} * rx, b2 = int64_t{ry} * ry;
    int64_t x = 0, y = ry;
    // Region 1: the slope is above -1, x steps every time.
    int64_t d1 = 4 * b2 - 4 * a2 * ry + a2;
    while (b2 * x <= a2 * y) {
        plot4(x, y);
        // The midpoint is on or outside the curve, so y moves inwards. The update needs the new y,
        // so the decrement comes first.
        if (d1 >= 0) {
            --y;
            d1 -= 8 * a2 * y;
        }
        ++x;
        d1 += 4 * b2 * (2 * x + 1);
    }
    // Region 2: y steps every time.
    int64_t d2 = b2 * (2 * x + 1) * (2 * x + 1) + 4 * a2 * (y - 1) * (y - 1) - 4 * a2 * b2;
    while (y >= 0) {
        plot4(x, y);
        // Here the midpoint is on or inside the curve, so x moves outwards, again before the
        // update uses it.
        if (d2 <= 0) {
            ++x;
            d2 += 8 * b2 * x;
        }
        --y;
        d2 += 4 * a2 - 8 * a2 * y;
    }
}

void SYS_SURFACE::Circle(int x, int y, int radius, uint8_t colour)
{
    Ellipse(x, y, radius, radius, colour);
}
