#pragma once
// A small surface whose pitch is wider than its width, with guard bytes
// before, after and between the rows, so that any write outside the drawable
// area shows up.

#include <cstdint>
#include <string>
#include <vector>

#include "sys/sys_surface.h"

class GuardedSurface {
public:
    static constexpr uint8_t kGuard = 0xEE;
    static constexpr uint8_t kBackground = 7;  // shown as '.'
    static constexpr int kPad = 3;
    static constexpr int kMargin = 64;

    GuardedSurface(int w, int h)
        : w_(w), h_(h), pitch_(w + kPad), bytes_(static_cast<size_t>(pitch_ * h + 2 * kMargin), kGuard)
    {
        surface.width = static_cast<uint16_t>(w);
        surface.height = static_cast<uint16_t>(h);
        surface.pitch = static_cast<uint16_t>(pitch_);
        surface.bits = bytes_.data() + kMargin;
        Fill(kBackground);
    }

    void Fill(uint8_t v)
    {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) At(x, y) = v;
    }
    uint8_t& At(int x, int y) { return surface.bits[x + y * pitch_]; }

    // Fills with a pattern that no primitive produces by accident.
    void Pattern()
    {
        for (int y = 0; y < h_; ++y)
            for (int x = 0; x < w_; ++x) At(x, y) = static_cast<uint8_t>(16 + (x * 7 + y * 13) % 200);
    }

    // Rows as text: the background as '.', 0..15 as a hex digit, else '?'.
    std::vector<std::string> Rows()
    {
        std::vector<std::string> rows;
        for (int y = 0; y < h_; ++y) {
            std::string row;
            for (int x = 0; x < w_; ++x) {
                const uint8_t v = At(x, y);
                row += v == kBackground ? '.' : v < 16 ? "0123456789abcdef"[v] : '?';
            }
            rows.push_back(row);
        }
        return rows;
    }

    // The drawable bytes, row by row, for comparisons between surfaces.
    std::vector<uint8_t> Crop(int w, int h)
    {
        std::vector<uint8_t> out;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out.push_back(At(x, y));
        return out;
    }

    bool GuardsIntact() const
    {
        for (int i = 0; i < static_cast<int>(bytes_.size()); ++i) {
            const int offset = i - kMargin;
            const bool inside = offset >= 0 && offset < pitch_ * h_ && offset % pitch_ < w_;
            if (!inside && bytes_[i] != kGuard) return false;
        }
        return true;
    }

    SYS_SURFACE surface;

private:
    int w_, h_, pitch_;
    std::vector<uint8_t> bytes_;
};
