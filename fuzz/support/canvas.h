#pragma once
// A 640 x 480 drawing surface of its own for the readers whose results are drawn.

#include <cstdint>
#include <vector>

#include "sys/sys_surface.h"

namespace fuzz {

struct Canvas {
    static constexpr uint16_t kWidth = 640;
    static constexpr uint16_t kHeight = 480;
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kWidth * kHeight);
    SYS_SURFACE surface;

    Canvas()
    {
        surface.width = surface.pitch = kWidth;
        surface.height = kHeight;
        surface.bits = pixels.data();
    }
};

}  // namespace fuzz
