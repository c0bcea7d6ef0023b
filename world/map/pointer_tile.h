#pragma once
// The tile rectangle under the mouse pointer; the interface moves it, the renderer and
// the command cursor read it. It always stays inside the usable map.

#include <cstdint>

class TerrainMap;

class PointerTile {
public:
    PointerTile(uint16_t w, uint16_t h) : width(w), height(h), x(1), y(1) {}

    void SetPosition(int32_t px, int32_t py)
    {
        // Only the low 16 bits count, as unsigned values.
        x = int32_t(uint32_t(px) & 0xFFFF);
        y = int32_t(uint32_t(py) & 0xFFFF);
        Clamp();
    }
    void Move(int32_t dx, int32_t dy)
    {
        x += dx;
        y += dy;
        Clamp();
    }
    void Reset()
    {
        x = 0;
        y = 0;
        Clamp();
    }
    void Resize(uint16_t w, uint16_t h)
    {
        width = w;
        height = h;
        Clamp();
    }
    // Against the world's map; a map passed in serves tests and tools.
    void Clamp();
    void ClampTo(const TerrainMap& map);

    uint16_t width;
    uint16_t height;
    int32_t x;
    int32_t y;
};

extern PointerTile* g_pointerTile;
