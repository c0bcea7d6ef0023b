/*
 * Turns a picture whose rank cells are stacked from top to bottom into a strip with the cells side
 * by side; pixels without a source stay zero.
 */
#include "sdk/src/lobby/rank_icons.h"

#include <algorithm>

os::BitmapImage BuildRankStrip(const os::BitmapImage& picture)
{
    os::BitmapImage strip;
    // Integer division drops an incomplete last cell, and a picture lower than one cell gives a
    // strip of zero width.
    const int cells = picture.height / kRankCellHeight;
    strip.width = picture.width * cells;
    strip.height = kRankCellHeight;
    strip.pixels.assign(size_t(strip.width) * size_t(strip.height), 0);
    const int columns = std::min(kRankCellWidth, picture.width);
    for (int k = 0; k < cells; ++k) {
        for (int y = 0; y < kRankCellHeight; ++y) {
            const uint32_t* from = picture.pixels.data() + size_t(k * kRankCellHeight + y) * size_t(picture.width);
            uint32_t* to = strip.pixels.data() + size_t(y) * size_t(strip.width);
            for (int x = 0; x < columns && kRankCellWidth * k + x < strip.width; ++x)
                to[kRankCellWidth * k + x] = from[x];
        }
    }
    return strip;
}
