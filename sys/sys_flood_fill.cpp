#include <algorithm>

#include "sys/sys_surface.h"

namespace {

struct Segment {
    int32_t y, left, right, dy;
};

// The stack of pending spans. A push whose next row leaves the window, or that
// finds the stack full, is dropped: the world relies on the exact partial result.
class SegmentStack {
public:
    SegmentStack(int top, int bottom) : top_(top), bottom_(bottom) {}

    void Push(int y, int left, int right, int dy)
    {
        if (count_ < SYS_SURFACE::kFillStack && y + dy >= top_ && y + dy <= bottom_)
            items_[count_++] = {y, left, right, dy};
    }
    bool Pop(Segment& s)
    {
        if (count_ == 0) return false;
        s = items_[--count_];
        return true;
    }

private:
    Segment items_[SYS_SURFACE::kFillStack];
    int count_ = 0;
    int top_, bottom_;
};

}  // namespace

int SYS_SURFACE::FloodFill(int x, int y, int left, int top, int right, int bottom, uint8_t colour)
{
    // The window is kept on the surface, so no read or write can leave it.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, int(width) - 1);
    bottom = std::min(bottom, int(height) - 1);
    if (!bits || x < left || x > right || y < top || y > bottom) return 0;

    uint8_t old = 0;
    ReadPixel(old, x, y);
    if (old == colour) return 0;
    auto isOld = [&](int px, int py) {
        uint8_t v = 0;
        ReadPixel(v, px, py);
        return v == old;
    };

    SegmentStack stack(top, bottom);
    stack.Push(y, x, x, 1);
    stack.Push(y + 1, x, x, -1);
    Segment s;
    while (stack.Pop(s)) {
        const int row = s.y + s.dy;
        const int x1 = s.left, x2 = s.right;
        int px = x1;
        for (; px >= left && isOld(px, row); --px) PutPixel(px, row, colour);
        int l = 0;
        bool skip = px >= x1;
        if (!skip) {
            l = px + 1;
            if (l < x1) stack.Push(row, l, x1 - 1, -s.dy);  // a leak to the left turns back
            px = x1 + 1;
        }
        do {
            if (!skip) {
                for (; px <= right && isOld(px, row); ++px) PutPixel(px, row, colour);
                stack.Push(row, l, px - 1, s.dy);
                if (px > x2 + 1) stack.Push(row, x2 + 1, px - 1, -s.dy);  // a leak to the right
            }
            skip = false;
            for (++px; px <= x2 && !isOld(px, row); ++px) {
            }
            l = px;
        } while (px <= x2);
    }
    return 1;
}
