/*
 * Draws primitives on small guarded surfaces and compares the result with rows of text, one
 * character per pixel. In those rows a dot is untouched background and a digit is the colour
 * written. GuardsIntact then tells whether a primitive wrote outside its surface, which a
 * comparison of the visible rows could not show. The cases concentrate on clipping, empty and
 * reversed spans, and coordinates beyond 16 bits, where the primitives follow different rules from
 * one another.
 */
#include "sys/sys_surface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <utility>

#include "tests/sys/guarded_surface.h"

namespace {

constexpr auto Edges = &SYS_RECT::FromEdges;

using Rows = std::vector<std::string>;

// FillRect takes its rectangle by reference and lowers right and bottom to the surface size, so
// callers that reuse a rectangle see it changed.
TEST(SurfacePrimitives, FillRectLowersRightAndBottomInTheCallersRectangle)
{
    GuardedSurface g(100, 100);
    SYS_RECT r = Edges(5, 5, 2000, 2000);
    g.surface.FillRect(r, 1);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 5);
    EXPECT_EQ(r.right, 100);
    EXPECT_EQ(r.bottom, 100);
    int filled = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inside = x >= 5 && y >= 5;
            EXPECT_EQ(g.At(x, y), inside ? 1 : GuardedSurface::kBackground) << x << "," << y;
            filled += inside;
        }
    // Right and bottom are exclusive, so columns and rows 5 to 99 are filled, 95 of each.
    EXPECT_EQ(filled, 95 * 95);
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(SurfacePrimitives, FillRectCases)
{
    struct Case {
        const char* name;
        SYS_RECT rect;
        SYS_RECT after;
        Rows rows;
    };
    // The rectangle is checked as well as the pixels. For the one wholly to the right, right drops
    // from 9 to 4 and ends up below left, 6, which makes the span empty without a separate test
    // for it.
    const Case cases[] = {
        {"inside", Edges(1, 1, 3, 2), Edges(1, 1, 3, 2), {"....", ".11.", "....", "...."}},
        {"right equal to left", Edges(2, 1, 2, 3), Edges(2, 1, 2, 3), {"....", "....", "....", "...."}},
        {"bottom above top", Edges(0, 3, 4, 1), Edges(0, 3, 4, 1), {"....", "....", "....", "...."}},
        // Left and top are not written back, but nothing lands outside.
        {"negative left and top", Edges(-3, -2, 2, 1), Edges(-3, -2, 2, 1), {"11..", "....", "....", "...."}},
        {"past both edges", Edges(2, 2, 9, 9), Edges(2, 2, 4, 4), {"....", "....", "..11", "..11"}},
        {"wholly right of it", Edges(6, 0, 9, 2), Edges(6, 0, 4, 2), {"....", "....", "....", "...."}},
    };
    for (const Case& c : cases) {
        GuardedSurface g(4, 4);
        // A copy is needed because the cases are const and FillRect writes to its argument.
        SYS_RECT r = c.rect;
        g.surface.FillRect(r, 1);
        EXPECT_EQ(g.Rows(), c.rows) << c.name;
        EXPECT_EQ(r.left, c.after.left) << c.name;
        EXPECT_EQ(r.top, c.after.top) << c.name;
        EXPECT_EQ(r.right, c.after.right) << c.name;
        EXPECT_EQ(r.bottom, c.after.bottom) << c.name;
        EXPECT_TRUE(g.GuardsIntact()) << c.name;
    }
}

// HLine takes its two x values and then the row; VLine takes its two y values and then the column.
// The end is exclusive, so 3 to 4 is one pixel and 3 to 3 is none.
TEST(SurfacePrimitives, LinesDrawHalfOpenSpansOfSixteenBitCoordinates)
{
    struct Case {
        const char* name;
        std::function<void(SYS_SURFACE&)> draw;
        Rows rows;
    };
    // Static storage lets the lambdas below use the table without capturing it. Only entries 0 to
    // 9 are set and the rest are 0; the expected 8s are the background value 7 sent through it.
    static const uint8_t plusOne[256] = {
#define R(i) static_cast<uint8_t>((i) + 1)
        R(0), R(1), R(2), R(3), R(4), R(5), R(6), R(7), R(8), R(9),
#undef R
    };
    const Case cases[] = {
        {"empty span", [](SYS_SURFACE& s) { s.HLine(3, 3, 1, 1); }, {".....", ".....", "....."}},
        {"one pixel", [](SYS_SURFACE& s) { s.HLine(3, 4, 1, 1); }, {".....", "...1.", "....."}},
        {"reversed", [](SYS_SURFACE& s) { s.HLine(4, 1, 1, 1); }, {".....", ".....", "....."}},
        {"past the right edge", [](SYS_SURFACE& s) { s.HLine(2, 40, 0, 1); }, {"..111", ".....", "....."}},
        // -1 is 65535 as a 16-bit coordinate, so the span is reversed.
        {"negative start", [](SYS_SURFACE& s) { s.HLine(-1, 3, 0, 1); }, {".....", ".....", "....."}},
        {"row below", [](SYS_SURFACE& s) { s.HLine(0, 5, 3, 1); }, {".....", ".....", "....."}},
        {"row 65536 is row 0", [](SYS_SURFACE& s) { s.HLine(0, 2, 65536, 1); }, {"11...", ".....", "....."}},
        {"vertical", [](SYS_SURFACE& s) { s.VLine(1, 3, 4, 2); }, {".....", "....2", "....2"}},
        {"vertical past the bottom", [](SYS_SURFACE& s) { s.VLine(0, 99, 0, 2); }, {"2....", "2....", "2...."}},
        {"vertical column outside", [](SYS_SURFACE& s) { s.VLine(0, 3, 5, 2); }, {".....", ".....", "....."}},
        {"remap row", [](SYS_SURFACE& s) { s.RemapHLine(1, 9, 2, plusOne); }, {".....", ".....", ".8888"}},
        {"remap column", [](SYS_SURFACE& s) { s.RemapVLine(1, 9, 0, plusOne); }, {".....", "8....", "8...."}},
        {"remap empty", [](SYS_SURFACE& s) { s.RemapVLine(2, 2, 0, plusOne); }, {".....", ".....", "....."}},
    };
    for (const Case& c : cases) {
        GuardedSurface g(5, 3);
        c.draw(g.surface);
        // A case that draws nothing must leave the whole picture as background, so the full
        // picture is compared and not just the span.
        EXPECT_EQ(g.Rows(), c.rows) << c.name;
        EXPECT_TRUE(g.GuardsIntact()) << c.name;
    }
}

TEST(SurfacePrimitives, BevelDrawsDarkOverLight)
{
    GuardedSurface g(10, 10);
    // The first colour takes the top and left sides and the second the bottom and right, two
    // pixels deep. They meet on a diagonal: row 0 ends in one pixel of colour 2 and row 1 in two,
    // while row 8 starts with one pixel of colour 1 and row 9 with none.
    g.surface.Bevel(Edges(0, 0, 10, 10), 1, 2);
    const Rows expected = {
        "1111111112", "1111111122", "11......22", "11......22", "11......22",
        "11......22", "11......22", "11......22", "1222222222", "2222222222",
    };
    EXPECT_EQ(g.Rows(), expected);
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(SurfacePrimitives, FrameRectOutlinesTheRectangle)
{
    GuardedSurface g(6, 5);
    // Right 5 and bottom 4 are exclusive, so the outline runs along columns 1 and 4 and rows 1 and
    // 3.
    g.surface.FrameRect(Edges(1, 1, 5, 4), 3);
    EXPECT_EQ(g.Rows(), (Rows{"......", ".3333.", ".3..3.", ".3333.", "......"}));
}

TEST(SurfacePrimitives, RemapRectSendsEveryPixelThroughTheTable)
{
    uint8_t identity[256], shade[256];
    for (int i = 0; i < 256; ++i) {
        identity[i] = static_cast<uint8_t>(i);
        shade[i] = static_cast<uint8_t>(i / 2);
    }
    GuardedSurface g(8, 6);
    g.Pattern();
    const std::vector<uint8_t> before = g.Crop(8, 6);
    // A table that maps values to themselves must change nothing, which shows that the pixels are
    // looked up and not overwritten.
    g.surface.RemapRect(Edges(0, 0, 8, 6), identity);
    EXPECT_EQ(g.Crop(8, 6), before);

    // Clipped to the 8 by 6 surface, this leaves columns 0 to 2 of rows 4 and 5. The rectangle is
    // a temporary, so unlike with FillRect the clipped edges are not handed back.
    g.surface.RemapRect(Edges(-2, 4, 3, 60), shade);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t old = before[x + y * 8];
            EXPECT_EQ(g.At(x, y), (x < 3 && y >= 4) ? old / 2 : old) << x << "," << y;
        }
    EXPECT_TRUE(g.GuardsIntact());
}

// A primitive on a small surface draws exactly what it draws on the same
// corner of a large one: clipping cuts, it never moves or reshapes.
TEST(SurfacePrimitives, ClippingKeepsTheOutputInsideTheSurface)
{
    uint8_t shade[256];
    for (int i = 0; i < 256; ++i) shade[i] = static_cast<uint8_t>(255 - i);
    // The operations share one signature so that each can run on each rectangle. FillRect gets a
    // copy because it would change the shared rectangle, and the remapped lines use right - 1 and
    // bottom - 1 to reach the last column and row inside it.
    const std::pair<const char*, std::function<void(SYS_SURFACE&, const SYS_RECT&)>> ops[] = {
        {"FillRect", [](SYS_SURFACE& s, const SYS_RECT& r) { SYS_RECT c = r; s.FillRect(c, 4); }},
        {"RemapRect", [&shade](SYS_SURFACE& s, const SYS_RECT& r) { s.RemapRect(r, shade); }},
        {"Bevel", [](SYS_SURFACE& s, const SYS_RECT& r) { s.Bevel(r, 1, 2); }},
        {"FrameRect", [](SYS_SURFACE& s, const SYS_RECT& r) { s.FrameRect(r, 3); }},
        {"HLine", [](SYS_SURFACE& s, const SYS_RECT& r) { s.HLine(r.left, r.right, r.top, 5); }},
        {"VLine", [](SYS_SURFACE& s, const SYS_RECT& r) { s.VLine(r.top, r.bottom, r.left, 5); }},
        {"RemapHLine", [&shade](SYS_SURFACE& s, const SYS_RECT& r) { s.RemapHLine(r.left, r.right, r.bottom - 1, shade); }},
        {"RemapVLine", [&shade](SYS_SURFACE& s, const SYS_RECT& r) { s.RemapVLine(r.top, r.bottom, r.right - 1, shade); }},
    };
    // No edge exceeds 40, so the large surface of 48 by 48 cuts nothing and serves as the
    // reference. The list includes a rectangle wholly off the small surface and one of zero width.
    const SYS_RECT rects[] = {
        Edges(2, 2, 8, 7), Edges(5, 5, 20, 12), Edges(9, 0, 30, 3), Edges(0, 9, 4, 40),
        Edges(7, 3, 10, 10), Edges(10, 10, 30, 30), Edges(0, 0, 40, 40), Edges(3, 3, 3, 9),
    };
    for (const auto& [name, op] : ops) {
        for (const SYS_RECT& r : rects) {
            GuardedSurface small(10, 10), large(48, 48);
            // The remapping primitives depend on what is already there, so both surfaces must
            // start with the same values in their shared corner.
            small.Pattern();
            large.Pattern();
            op(small.surface, r);
            op(large.surface, r);
            EXPECT_EQ(small.Crop(10, 10), large.Crop(10, 10))
                << name << " " << r.left << "," << r.top << "," << r.right << "," << r.bottom;
            EXPECT_TRUE(small.GuardsIntact()) << name;
        }
    }
}

TEST(SurfacePrimitives, PixelAccess)
{
    GuardedSurface g(4, 3);
    // This is the last pixel of the surface; the two calls after it must be dropped instead of
    // landing in a neighbouring row.
    g.surface.PutPixel(3, 2, 9);
    g.surface.PutPixel(4, 0, 9);       // past the width
    g.surface.PutPixel(-1, 0, 9);      // 65535
    g.surface.PutPixel(65536 + 1, 0, 5);  // low 16 bits: column 1
    // The clipped form takes negative coordinates as they are, and row 3 is just past the height.
    g.surface.PutPixelClipped(-1, 1, 9);
    g.surface.PutPixelClipped(0, 3, 9);
    g.surface.PutPixelClipped(0, 1, 8);
    EXPECT_EQ(g.Rows(), (Rows{".5..", "8...", "...9"}));
    uint8_t v = 1;
    g.surface.ReadPixel(v, 3, 2);
    EXPECT_EQ(v, 9);
    // Column 4 is outside, so v is set to 0 and does not keep the 9 from the read before.
    g.surface.ReadPixel(v, 4, 2);
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(g.GuardsIntact());
}

TEST(SurfacePrimitives, BresenhamLines)
{
    struct Case {
        int x1, y1, x2, y2;
        Rows rows;
    };
    // Unlike HLine, Line draws both end points, so equal ones give one pixel. For 0,0 to 4,2 the
    // decision value starts at 2 * 2 - 4 = 0, so y steps at once and (1,1) is drawn rather than
    // (1,0).
    const Case cases[] = {
        // The minor coordinate steps on a decision value of 0, so the
        // direction decides which of two equally near pixels is drawn.
        {0, 0, 4, 2, {"1....", ".11..", "...11"}},
        {4, 2, 0, 0, {"11...", "..11.", "....1"}},
        {2, 1, 2, 1, {".....", "..1..", "....."}},
        {1, 0, 1, 2, {".1...", ".1...", ".1..."}},
        {-2, 1, 9, 1, {".....", "11111", "....."}},
    };
    for (const Case& c : cases) {
        GuardedSurface g(5, 3);
        g.surface.Line(c.x1, c.y1, c.x2, c.y2, 1);
        EXPECT_EQ(g.Rows(), c.rows) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
        EXPECT_TRUE(g.GuardsIntact());
    }
}

TEST(SurfacePrimitives, OutCodesAndClippedLines)
{
    // Here the clip's right and bottom count as inside, which differs from FillRect: (3, 2) has no
    // code. Left and above together give 5, right and below give 10.
    const SYS_RECT clip = Edges(1, 1, 3, 2);
    EXPECT_EQ(SYS_SURFACE::OutCode(1, 1, clip), 0);
    EXPECT_EQ(SYS_SURFACE::OutCode(3, 2, clip), 0);
    EXPECT_EQ(SYS_SURFACE::OutCode(0, 0, clip), 1 | 4);
    EXPECT_EQ(SYS_SURFACE::OutCode(4, 3, clip), 2 | 8);

    struct Case {
        int x1, y1, x2, y2;
        Rows rows;
    };
    // With inclusive edges the first line keeps columns 1 to 3, three pixels. Equal end points
    // draw nothing even inside the clip, whereas Line draws a pixel for them.
    const Case cases[] = {
        {0, 1, 6, 1, {"......", ".111..", "......", "......"}},
        {2, 0, 2, 3, {"......", "..1...", "..1...", "......"}},
        {2, 2, 2, 2, {"......", "......", "......", "......"}},  // equal end points
        {4, 0, 5, 3, {"......", "......", "......", "......"}},  // wholly outside
    };
    for (const Case& c : cases) {
        GuardedSurface g(6, 4);
        g.surface.ClippedLine(c.x1, c.y1, c.x2, c.y2, 1, clip);
        EXPECT_EQ(g.Rows(), c.rows) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(SurfacePrimitives, EllipseOutlineIsSymmetricAndOnTheCurve)
{
    // With the centre at 10 on a surface of 21 there are 10 pixels on each side, so no radius here
    // is clipped and the symmetry test sees the whole outline.
    for (const auto& [rx, ry] : {std::pair{5, 5}, std::pair{7, 3}, std::pair{2, 6}}) {
        GuardedSurface g(21, 21);
        g.surface.Ellipse(10, 10, rx, ry, 1);
        std::set<std::pair<int, int>> points;
        for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 21; ++x)
                if (g.At(x, y) == 1) points.insert({x - 10, y - 10});
        for (const auto& [x, y] : points) {
            EXPECT_TRUE(points.count({-x, y}) && points.count({x, -y})) << rx << "x" << ry;
            // e is 1 exactly on the curve. The tolerance has to allow for whole pixels: with a
            // radius of 2, half a pixel already shifts e by 0.25.
            const double e = std::sqrt(double(x * x) / (rx * rx) + double(y * y) / (ry * ry));
            EXPECT_NEAR(e, 1.0, 0.35) << rx << "x" << ry << " at " << x << "," << y;
        }
        // The loop above would pass on an empty set; requiring the four extreme points rules that
        // out.
        for (const auto& p : {std::pair{rx, 0}, std::pair{0, ry}, std::pair{-rx, 0}, std::pair{0, -ry}})
            EXPECT_TRUE(points.count(p)) << rx << "x" << ry;
    }
    GuardedSurface g(5, 5);
    // Only the quarter with positive offsets is on the surface. The ellipse with x radius 0
    // collapses to column 2, rows 1 to 3.
    g.surface.Circle(0, 0, 3, 1);  // three quarters off the surface
    g.surface.Ellipse(2, 2, 0, 1, 2);
    EXPECT_EQ(g.Rows(), (Rows{"...1.", "..21.", "..2..", "112..", "....."}));
    EXPECT_TRUE(g.GuardsIntact());
}

}  // namespace
