#pragma once
// The rank-icon strip: the received picture holds 28 x 14 cells stacked from
// the top; the strip lays them side by side on black.

#include "platform/os/bitmap_file.h"

constexpr int kRankCellWidth = 28;
constexpr int kRankCellHeight = 14;

// (width x cells) wide and 14 high; only columns the picture has are copied.
os::BitmapImage BuildRankStrip(const os::BitmapImage& picture);
