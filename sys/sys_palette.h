#pragma once
// The 256 colours of the 8-bit display and up to 8 colour-cycling ranges.

#include <cstddef>
#include <cstdint>

class SYS_BITMAP;
class SYS_FILE;

class SYS_PALETTE {
public:
    static constexpr int kColours = 256;
    static constexpr int kMaxCycles = 8;
    // 768 colour bytes, 8 ranges of four 16-bit values, the range count.
    static constexpr size_t kStoredSize = 834;
    static constexpr uint16_t kRefused = 65535;

    struct Cycle {
        uint16_t first = 0;
        uint16_t count = 0;
        uint16_t delay = 0;      // cycle steps between rotations
        uint16_t countdown = 0;
    };

    uint8_t colours[kColours][3] = {};  // red, green, blue
    Cycle cycles[kMaxCycles] = {};
    uint16_t cycleCount = 0;

    SYS_PALETTE() { Clear(); }
    void Reset() { Clear(); }
    void Clear();  // all black, no ranges

    void SetColour(uint8_t index, uint8_t red, uint8_t green, uint8_t blue);
    void SetColourRGB(uint8_t index, const uint8_t* rgb);
    uint8_t* Colour(uint8_t index) { return colours[index]; }
    const uint8_t* Colour(uint8_t index) const { return colours[index]; }

    // 0 when the stored form cannot be read whole or holds ranges that do
    // not fit the palette; the palette is then reset.
    int Read(SYS_FILE& file);
    int Write(SYS_FILE& file) const;
    int Reload(SYS_FILE& file);

    // The closest of entries 1..254 outside every cycling range (first of
    // equals); 0 when none qualifies.
    uint8_t Nearest(int red, int green, int blue) const;
    uint8_t NearestPacked(uint32_t bgr) const;  // 0x00BBGGRR

    // Index of the new range, or kRefused.
    uint16_t AddCycle(int first, int count, int delay);
    // 1 when any range rotated, so the display needs the palette again.
    int CycleTick();
    void Rotate(int range);
    int InCycleRange(int index) const;

    void Copy(const SYS_PALETTE& other);
    // Every pixel p becomes the nearest entry to colour p of the bitmap's palette.
    void Remap(SYS_BITMAP& bitmap, const uint8_t* bitmapColours) const;
    int Blend(const SYS_PALETTE& other, int percent);
    void Brightness(int amount);
    void Contrast(int divisor);

private:
    static bool CycleFits(int first, int count) { return first >= 0 && count >= 0 && first + count <= 255; }
};
