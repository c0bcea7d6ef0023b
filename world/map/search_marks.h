#pragma once
// The search marks of the tiles are scratch of every map search. Each write goes
// through here and grows a dirty rectangle, so that clearing before the next
// search touches only the tiles written since the last clear.

#include <cstdint>

#include "world/map/tile.h"

class SearchMarks {
public:
    // After the tiles were replaced wholesale (a new map, a load) any mark may be set.
    void MarkAllDirty() { all_ = true; }

    void Write(Tile* tile, uint32_t x, uint32_t y, uint16_t value)
    {
        tile->searchMark = value;
        if (empty_) {
            empty_ = false;
            minX_ = maxX_ = x;
            minY_ = maxY_ = y;
            return;
        }
        if (x < minX_) minX_ = x;
        if (x > maxX_) maxX_ = x;
        if (y < minY_) minY_ = y;
        if (y > maxY_) maxY_ = y;
    }

    // Gives every tile the mark 0, as a full clear would.
    void Clear(Tile* tiles, uint32_t width, uint32_t height)
    {
        if (all_) {
            for (uint32_t i = 0; i < width * height; ++i) tiles[i].searchMark = 0;
        } else if (!empty_) {
            const uint32_t right = maxX_ < width ? maxX_ : width - 1;
            const uint32_t bottom = maxY_ < height ? maxY_ : height - 1;
            for (uint32_t y = minY_; y <= bottom; ++y) {
                Tile* row = tiles + y * width;
                for (uint32_t x = minX_; x <= right; ++x) row[x].searchMark = 0;
            }
        }
        all_ = false;
        empty_ = true;
    }

    bool IsClean() const { return empty_ && !all_; }

private:
    bool all_ = true;
    bool empty_ = true;
    uint32_t minX_ = 0;
    uint32_t maxX_ = 0;
    uint32_t minY_ = 0;
    uint32_t maxY_ = 0;
};
