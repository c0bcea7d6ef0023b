/*
 * Keeps a rectangle as four edges and derives size, movement and overlap from them. Sums and
 * differences go through Add, Sub or AbsWrapped, so extreme edges wrap instead of overflowing.
 * MoveTo is an Offset by the distance to the new corner, which keeps the size, and Intersect
 * builds on Set, Width, Height and Intersects.
 */
#include "sys/sys_rect.h"

#include <algorithm>

namespace {

// Edges come from files and scripts too: arithmetic wraps as on the original
// 32-bit machine instead of being undefined.
int32_t Add(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

int32_t Sub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}

int32_t AbsWrapped(int32_t v)
{
    // The lowest 32-bit value has no positive counterpart and comes back negative.
    return v < 0 ? Sub(0, v) : v;
}

}  // namespace

void SYS_RECT::Set(int32_t x, int32_t y, int32_t width, int32_t height)
{
    left = x;
    top = y;
    right = Add(x, width);
    bottom = Add(y, height);
}

void SYS_RECT::SetSize(int32_t width, int32_t height)
{
    right = Add(left, width);
    bottom = Add(top, height);
}

void SYS_RECT::Offset(int32_t dx, int32_t dy)
{
    left = Add(left, dx);
    right = Add(right, dx);
    top = Add(top, dy);
    bottom = Add(bottom, dy);
}

SYS_RECT& SYS_RECT::MoveTo(int32_t x, int32_t y)
{
    Offset(Sub(x, left), Sub(y, top));
    return *this;
}

uint32_t SYS_RECT::Contains(int32_t x, int32_t y) const
{
    return left <= x && x <= right && top <= y && y <= bottom ? 1 : 0;
}

void SYS_RECT::Inflate(int32_t dx, int32_t dy)
{
    left = Sub(left, dx);
    right = Add(right, dx);
    top = Sub(top, dy);
    bottom = Add(bottom, dy);
}

uint32_t SYS_RECT::Intersects(const SYS_RECT& other) const
{
    return right > other.left && other.right > left && bottom > other.top && other.bottom > top
               ? 1
               : 0;
}

uint32_t SYS_RECT::Intersect(const SYS_RECT& given, SYS_RECT& out) const
{
    const SYS_RECT other = given;  // `out` may be `given`
    SYS_RECT normal;
    // This copy matters only for the 0 result: edges 10 and 4 become 10..16. The test and the
    // overlap use the edges as given.
    normal.Set(other.left, other.top, AbsWrapped(other.Width()), AbsWrapped(other.Height()));
    // `out` must not be this rectangle, whose edges are still read below.
    out = normal;
    if (!Intersects(other)) return 0;
    out.left = std::max(left, other.left);
    out.top = std::max(top, other.top);
    out.right = std::min(right, other.right);
    out.bottom = std::min(bottom, other.bottom);
    return 1;
}

int32_t SYS_RECT::Width() const
{
    return Sub(right, left);
}

int32_t SYS_RECT::Height() const
{
    return Sub(bottom, top);
}
