#pragma once
// A bounded reader of device-independent bitmap files: 1, 4, 8 bits through
// a colour table, 24 and 32 bits direct, rows bottom-up or top-down, at most
// 4096 x 4096, every row inside the given bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

constexpr int kMaxBitmapSide = 4096;

struct BitmapImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0x00RRGGBB, top row first
};

// False, with `error` saying why, for anything that is not such a bitmap.
bool ReadBitmap(const uint8_t* bytes, size_t length, BitmapImage& out, std::string& error);
bool ReadBitmapFile(const std::string& path, BitmapImage& out, std::string& error);

}  // namespace os
