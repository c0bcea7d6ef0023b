#pragma once
// The scan-line filler of the terrain view: texture-mapped, gouraud-shaded triangles
// in integer fixed point, clipped to the target buffer.

#include <cstdint>
#include <vector>

// Position in 1/16 pixel, light in 1/256 shade row, texture in 1/256 texel.
struct RasterVertex {
    int32_t x = 0;
    int32_t y = 0;
    int32_t light = 0;
    int32_t u = 0;
    int32_t v = 0;
};

class TerrainRasteriser {
public:
    static constexpr int kMaxLight = 32;

    // Target buffer of width x height bytes, rows `width` apart.
    void SetTarget(uint8_t* buffer, int width, int height);
    // Both tables are 256-byte-row tables: atlas 256 x 256 texels, shade 33 rows.
    void SetTables(const uint8_t* atlas, const uint8_t* shade)
    {
        atlas_ = atlas;
        shade_ = shade;
    }
    void RasteriseTriangle(const RasterVertex& a, const RasterVertex& b, const RasterVertex& c);

private:
    struct EdgePoint {
        int32_t x;
        int32_t u, v, light;
    };
    void WalkEdge(const RasterVertex& a, const RasterVertex& b);
    void FillSpan(int row, const EdgePoint& left, const EdgePoint& right);

    uint8_t* target_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    const uint8_t* atlas_ = nullptr;
    const uint8_t* shade_ = nullptr;
    std::vector<EdgePoint> left_;
    std::vector<EdgePoint> right_;
    int top_ = 0;
    int bottom_ = 0;
};
