/*
 * Pins the edge arithmetic of SYS_RECT: containment, overlap, resizing, moving and intersection.
 * The tests build rectangles from a corner and a size, then compare the four stored edges, because
 * the treatment of the right and bottom edge differs between calls. Contains counts those edges as
 * inside, while Intersects ignores rectangles that merely touch.
 */
#include "sys/sys_rect.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

constexpr auto Make = &SYS_RECT::FromSize;

void ExpectEdges(const SYS_RECT& r, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right, right);
    EXPECT_EQ(r.bottom, bottom);
}

TEST(SysRect, ContainsCountsAllFourEdges)
{
    // The edges are 10, 20, 15 and 25. Since the far edges count, six values of x are inside
    // although the width is 5.
    const SYS_RECT r = Make(10, 20, 5, 5);
    const struct {
        int32_t x, y;
        uint32_t inside;
    } cases[] = {
        {10, 20, 1}, {15, 25, 1}, {12, 22, 1}, {15, 20, 1}, {10, 25, 1},
        {16, 25, 0}, {15, 26, 0}, {9, 20, 0},  {10, 19, 0}, {-10, -20, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(r.Contains(c.x, c.y), c.inside) << c.x << "," << c.y;
}

TEST(SysRect, IntersectsIsStrictOnTouchingEdges)
{
    const SYS_RECT a = Make(0, 0, 10, 10);
    const struct {
        SYS_RECT other;
        uint32_t overlap;
    } cases[] = {
        {Make(10, 0, 10, 10), 0},  // shares the right edge
        {Make(0, 10, 10, 10), 0},  // shares the bottom edge
        {Make(-10, 0, 10, 10), 0}, // shares the left edge
        {Make(10, 10, 5, 5), 0},   // shares a corner
        {Make(9, 9, 10, 10), 1},
        {Make(2, 2, 3, 3), 1},     // inside
        {Make(-5, -5, 30, 30), 1}, // around
        {Make(20, 20, 5, 5), 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a.Intersects(c.other), c.overlap) << c.other.left << "," << c.other.top;
        // Overlap must not depend on which rectangle is asked.
        EXPECT_EQ(c.other.Intersects(a), c.overlap);
    }
}

TEST(SysRect, EdgeOperations)
{
    SYS_RECT r = Make(0, 0, 10, 10);
    // Inflate moves both opposite edges, so -2 takes 4 off each dimension.
    r.Inflate(-2, -2);
    ExpectEdges(r, 2, 2, 8, 8);
    r.Inflate(3, 1);
    ExpectEdges(r, -1, 1, 11, 9);
    r.Offset(-5, 3);
    ExpectEdges(r, -6, 4, 6, 12);
    // MoveTo keeps the size of 12 by 8 and puts the top left corner at the given point; r itself
    // is changed, as the SetSize below starts from 100, 200.
    ExpectEdges(r.MoveTo(100, 200), 100, 200, 112, 208);
    r.SetSize(4, 6);
    ExpectEdges(r, 100, 200, 104, 206);
    EXPECT_EQ(r.Width(), 4);
    EXPECT_EQ(r.Height(), 6);
    ExpectEdges(SYS_RECT(), 0, 0, 0, 0);
}

TEST(SysRect, IntersectGivesTheOverlap)
{
    const SYS_RECT a = Make(0, 0, 10, 10);
    SYS_RECT out;
    // The argument spans 5, 6 to 15, 16 and is cut at the 10, 10 corner of a.
    EXPECT_EQ(a.Intersect(Make(5, 6, 10, 10), out), 1u);
    ExpectEdges(out, 5, 6, 10, 10);

    // No overlap: out is the other, with its size made positive.
    SYS_RECT flipped;
    flipped.left = 30;
    flipped.top = 40;
    flipped.right = 20;
    flipped.bottom = 35;
    EXPECT_EQ(a.Intersect(flipped, out), 0u);
    // Width 20 - 30 = -10 becomes 10 and height -5 becomes 5, both measured from the unchanged
    // left and top.
    ExpectEdges(out, 30, 40, 40, 45);

    // The result may be written over the argument.
    SYS_RECT b = Make(-5, -5, 10, 10);
    // The edges of b must be read before out is written, since both are the same object.
    EXPECT_EQ(a.Intersect(b, b), 1u);
    ExpectEdges(b, 0, 0, 5, 5);
}

TEST(SysRect, HugeEdgesWrapInsteadOfOverflowing)
{
    SYS_RECT r = Make(INT_MAX, INT_MIN, 1, -1);
    // INT_MAX + 1 wraps to INT_MIN and INT_MIN - 1 to INT_MAX. Plain signed arithmetic would be
    // undefined behaviour here, so the wrapping has to be done explicitly.
    ExpectEdges(r, INT_MAX, INT_MIN, INT_MIN, INT_MAX);
    r.Offset(1, 1);
    ExpectEdges(r, INT_MIN, INT_MIN + 1, INT_MIN + 1, INT_MIN);
    // Left goes from INT_MIN down to INT_MAX while right simply rises by one.
    r.Inflate(1, 0);
    ExpectEdges(r, INT_MAX, INT_MIN + 1, INT_MIN + 2, INT_MIN);
}

}  // namespace
