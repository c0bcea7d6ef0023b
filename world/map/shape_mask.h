#pragma once
// Shape masks (visibility discs, target areas) are sprites that the host hands out;
// every machine holds the same images, so the simulation may depend on them.

#include <cstdint>

#include "sys/sys_rect.h"
#include "world/host.h"

namespace ShapeMasks {
constexpr uint16_t kHostileArea = 50;   // + shape code 0..8
constexpr uint16_t kFrontArea = 411;    // + direction code 0..8
constexpr uint16_t kRevealDisc = 419;   // + radius 1..16
constexpr uint8_t kAround = 8;          // the placement code of a centred mask
}  // namespace ShapeMasks

// The session host's mask; without a session, or when the sprite is missing or
// has no pixels, an empty shape.
ShapeMask MaskSprite(uint16_t id);

inline bool MaskIsEmpty(const ShapeMask& m) { return !m.pixels || m.width == 0 || m.height == 0; }

// The pixel at (px, py) of the mask; false outside it.
inline bool MaskCovers(const ShapeMask& m, int32_t px, int32_t py)
{
    if (MaskIsEmpty(m) || px < 0 || py < 0 || px >= m.width || py >= m.height) return false;
    return m.pixels[size_t(py) * m.width + size_t(px)] != 0;
}

// Where a w x h mask lies for the placement code (0..7 a facing, 8 centred): the
// rectangle before clipping. False for a code above 8.
bool PlaceMask(const ShapeMask& m, int32_t x, int32_t y, uint8_t code, SYS_RECT& area);
