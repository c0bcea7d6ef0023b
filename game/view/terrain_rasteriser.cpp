/*
 * Fills one triangle at a time into an 8-bit buffer. The three edges are walked first, leaving
 * position, texture and light for each row in a left and a right table; each row between them is
 * then filled from texel and shade lookups. SetTarget sizes the tables and SetTables supplies the
 * lookups, so both must precede RasteriseTriangle, which otherwise draws nothing.
 */
#include "game/view/terrain_rasteriser.h"

#include <algorithm>

namespace {

int32_t ClampLight(int32_t light) { return std::clamp(light >> 8, 0, TerrainRasteriser::kMaxLight); }

}  // namespace

void TerrainRasteriser::SetTarget(uint8_t* buffer, int width, int height)
{
    target_ = buffer;
    width_ = width;
    height_ = height;
    left_.assign(size_t(std::max(height, 0)), {});
    right_.assign(size_t(std::max(height, 0)), {});
}

// An edge going down fills the right table; one going up is walked from its lower
// vertex's partner at the top and fills the left table.
void TerrainRasteriser::WalkEdge(const RasterVertex& a, const RasterVertex& b)
{
    const int rowA = a.y >> 4;
    const int rowB = b.y >> 4;
    // An edge within one pixel row adds nothing, and leaving here keeps the divisions below from
    // dividing by zero.
    if (rowA == rowB) return;
    const bool down = rowB > rowA;
    const RasterVertex& top = down ? a : b;
    const RasterVertex& low = down ? b : a;
    std::vector<EdgePoint>& table = down ? right_ : left_;
    const int first = top.y >> 4;
    const int rows = (low.y >> 4) - first;
    // From 1/16 pixel to 16.16 fixed point: x = 24, or 1.5 pixels, becomes 98304.
    const int64_t x0 = int64_t(top.x) << 12;
    const int64_t xStep = (int64_t(low.x - top.x) << 16) / (low.y - top.y);
    const int32_t du = (low.u - top.u) / rows;
    const int32_t dv = (low.v - top.v) / rows;
    const int32_t dl = (low.light - top.light) / rows;
    // Rows outside the buffer are skipped, but i still counts from the edge's top, so the
    // interpolated values stay right.
    const int start = std::max(0, -first);
    const int end = std::min(rows, height_ - first);
    for (int i = start; i < end; ++i) {
        EdgePoint& p = table[size_t(first + i)];
        p.x = int32_t((x0 + xStep * i) >> 16);
        p.u = top.u + du * i;
        p.v = top.v + dv * i;
        p.light = top.light + dl * i;
    }
    top_ = std::min(top_, std::max(first, 0));
    bottom_ = std::max(bottom_, std::min(first + rows, height_));
}

// Written from the right end to the left, stepping the right edge's values toward the left's.
void TerrainRasteriser::FillSpan(int row, const EdgePoint& left, const EdgePoint& right)
{
    const int span = right.x - left.x;
    // A triangle wound the other way has its sides swapped in the tables and is dropped here.
    if (span <= 0) return;
    const int32_t du = ((left.u - right.u) << 8) / span;
    const int32_t dv = ((left.v - right.v) << 8) / span;
    const int32_t dl = ((left.light - right.light) << 8) / span;
    int x = right.x - 1;
    int32_t u = right.u << 8, v = right.v << 8, l = right.light << 8;
    // Columns past the right border are skipped in one step, with the values advanced by as much.
    const int skip = x - std::min(x, width_ - 1);
    if (skip > 0) {
        x -= skip;
        u += du * skip;
        v += dv * skip;
        l += dl * skip;
    }
    const int stop = std::max(left.x, 0);
    uint8_t* out = target_ + size_t(row) * size_t(width_);
    for (; x >= stop; --x) {
        const uint8_t texel = atlas_[((v >> 16) & 255) << 8 | ((u >> 16) & 255)];
        out[x] = shade_[ClampLight(l >> 8) << 8 | texel];
        u += du;
        v += dv;
        l += dl;
    }
}

void TerrainRasteriser::RasteriseTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c)
{
    if (!target_ || !atlas_ || !shade_ || height_ <= 0) return;
    // Starting inverted, the range stays empty for a triangle wholly above or below the buffer.
    top_ = height_;
    bottom_ = 0;
    WalkEdge(a, b);
    WalkEdge(b, c);
    WalkEdge(c, a);
    for (int row = top_; row < bottom_; ++row) FillSpan(row, left_[size_t(row)], right_[size_t(row)]);
}
