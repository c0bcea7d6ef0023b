#pragma once
// The locked 8-bit drawing surface and the primitives that draw on it.
// Every primitive clips to the surface, so a caller's box that passes an
// edge never writes outside the frame; inside it the output is unchanged.

#include <cstdint>

#include "sys/sys_rect.h"

struct SYS_SURFACE {
    uint16_t width = 0;   // pixels per row that may be drawn
    uint16_t height = 0;  // rows
    uint16_t pitch = 0;   // bytes from one row to the next, at least width
    uint8_t* bits = nullptr;  // pixel (x, y) is bits[x + y * pitch]

    // Operations marked 16-bit take the low 16 bits of each coordinate as
    // unsigned values, as the GUI passes them.

    // 16-bit; a pixel outside the surface reads as 0.
    void ReadPixel(uint8_t& value, int x, int y) const;
    // 16-bit; a pixel outside the surface is not written.
    void PutPixel(int x, int y, uint8_t colour);
    // Signed coordinates; writes only inside the surface.
    void PutPixelClipped(int x, int y, uint8_t colour);

    // Lowers, in the caller's rectangle, a right edge past the width and a
    // bottom edge past the height to them; then fills left..right-1 by
    // top..bottom-1.
    void FillRect(SYS_RECT& rect, uint8_t colour);
    // Every pixel p of left..right-1 by top..bottom-1 becomes table[p].
    void RemapRect(const SYS_RECT& rect, const uint8_t* table);

    // 16-bit: pixels x1..x2-1 of row y (y1..y2-1 of column x); nothing when
    // the second bound is not above the first.
    void HLine(int x1, int x2, int y, uint8_t colour);
    void VLine(int y1, int y2, int x, uint8_t colour);
    void RemapHLine(int x1, int x2, int y, const uint8_t* table);
    void RemapVLine(int y1, int y2, int x, const uint8_t* table);

    // Two-pixel raised frame; swapping light and dark draws it pressed.
    void Bevel(const SYS_RECT& rect, uint8_t light, uint8_t dark);
    // One-pixel outline inside the rectangle.
    void FrameRect(const SYS_RECT& rect, uint8_t colour);

    // Span seed fill of the 4-connected area of the seed's colour inside the
    // window left..right, top..bottom (all inclusive). 0 when the seed lies
    // outside the window or already has the colour. The segment stack is
    // fixed (kFillStack); pushes beyond it are dropped, so a crowded area is
    // filled only partly, and alike on every machine.
    static constexpr int kFillStack = 2000;
    int FloodFill(int x, int y, int left, int top, int right, int bottom, uint8_t colour);

    // Bresenham line, both end points drawn.
    void Line(int x1, int y1, int x2, int y2, uint8_t colour);
    // 1 left of the clip rectangle, 2 right, 4 above, 8 below; edges inside.
    static int OutCode(int x, int y, const SYS_RECT& clip);
    // The part of the line inside the clip rectangle (edges included).
    void ClippedLine(int x1, int y1, int x2, int y2, uint8_t colour, const SYS_RECT& clip);
    // Midpoint ellipse outline.
    void Ellipse(int x, int y, int rx, int ry, uint8_t colour);
    void Circle(int x, int y, int radius, uint8_t colour);
};
