#include "platform/display/palette_convert.h"

#include <cstring>

namespace platform {

void ConvertIndexedRows(const uint8_t* source, int sourcePitch, int width, int height, const uint32_t (&table)[256],
                        void* target, int targetPitchBytes)
{
    uint8_t* row = static_cast<uint8_t*>(target);
    for (int y = 0; y < height; ++y, source += sourcePitch, row += targetPitchBytes) {
        // Through a local, so that the target's alignment does not matter.
        for (int x = 0; x < width; ++x) {
            const uint32_t argb = table[source[x]];
            std::memcpy(row + 4 * x, &argb, 4);
        }
    }
}

}  // namespace platform
