#pragma once
// The program's rectangle: right = left + width, bottom = top + height.
// Contains counts all four edges as inside; Intersects needs a true overlap.

#include <cstddef>
#include <cstdint>

struct SYS_RECT {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    SYS_RECT() = default;
    static SYS_RECT FromSize(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        SYS_RECT r;
        r.Set(x, y, width, height);
        return r;
    }
    static SYS_RECT FromEdges(int32_t left, int32_t top, int32_t right, int32_t bottom)
    {
        SYS_RECT r;
        r.left = left;
        r.top = top;
        r.right = right;
        r.bottom = bottom;
        return r;
    }

    void Set(int32_t x, int32_t y, int32_t width, int32_t height);
    void SetSize(int32_t width, int32_t height);
    void Offset(int32_t dx, int32_t dy);
    SYS_RECT& MoveTo(int32_t x, int32_t y);
    uint32_t Contains(int32_t x, int32_t y) const;
    void Inflate(int32_t dx, int32_t dy);
    uint32_t Intersects(const SYS_RECT& other) const;
    // `out` becomes the overlap (1), or stays a normalised copy of `other` (0).
    uint32_t Intersect(const SYS_RECT& other, SYS_RECT& out) const;

    int32_t Width() const;
    int32_t Height() const;
};

static_assert(sizeof(SYS_RECT) == 16);
static_assert(offsetof(SYS_RECT, left) == 0 && offsetof(SYS_RECT, top) == 4);
static_assert(offsetof(SYS_RECT, right) == 8 && offsetof(SYS_RECT, bottom) == 12);
