#pragma once
// The game's 8-bit palettized image and the blitters that put it on a
// surface. Colour 0 is transparent in every transparent blitter.

#include <cstddef>
#include <cstdint>

#include "sys/sys_surface.h"

class SYS_FILE;

class SYS_BITMAP {
public:
    // Stored form: width, height (2 bytes each), x and y offsets (4 each), pixels.
    static constexpr size_t kHeaderSize = 12;

    uint16_t width = 0;
    uint16_t height = 0;
    int32_t xOffset = 0;  // added to the x of every drawing position
    int32_t yOffset = 0;
    uint8_t* pixels = nullptr;  // null or width * height bytes from SYS_MemAlloc, rows top-down

    SYS_BITMAP() = default;
    // Owners free their bitmaps; the destructor only catches a forgotten Free.
    ~SYS_BITMAP();
    SYS_BITMAP(const SYS_BITMAP&) = delete;
    SYS_BITMAP& operator=(const SYS_BITMAP&) = delete;

    // Copies the source pixels, or zeroes them without a source. When memory
    // runs out the bitmap keeps its size and has no pixels.
    void Create(int w, int h, const uint8_t* source);
    void Free();   // width and height stay
    void Reset();  // offsets 0, no pixels (does not free)

    // 1 when the whole stored form was written.
    int Write(SYS_FILE& file) const;
    // 1 when a whole stored bitmap was read; 0 on a short file, a size the
    // file cannot hold, or exhausted memory.
    int Read(SYS_FILE& file);
    int Reload(SYS_FILE& file);

    bool HasPixels() const { return pixels != nullptr; }
    size_t Area() const { return size_t{width} * height; }

    // Fills every row from memory, advancing the source by the pitch.
    void CopyFromMemory(const uint8_t* source, int pitch);
    // Copies this bitmap's size out of another at (x, y); 0 and nothing
    // copied when that area is not wholly inside the other.
    int GrabFromBitmap(const SYS_BITMAP& other, int x, int y);
    // 0 outside the bitmap.
    uint8_t Pixel(int x, int y) const;

    // Positions below are x + x offset, y + y offset unless said otherwise.
    void Draw(SYS_SURFACE& surface, int x, int y) const;
    // Pixel p != 0 is written as table[p], or p without a table.
    void DrawRemapped(SYS_SURFACE& surface, int x, int y, const uint8_t* table) const;
    // Every pixel != 0 in the one colour.
    void DrawSilhouette(SYS_SURFACE& surface, int x, int y, uint8_t colour) const;
    // Every pixel, 0 included.
    void DrawOpaque(SYS_SURFACE& surface, int x, int y) const;
    // DrawRemapped of at most the top maxHeight rows.
    void DrawClippedHeight(SYS_SURFACE& surface, int x, int y, const uint8_t* table, int maxHeight) const;
    // Transparent, stretched to w x h at (x, y) without offsets.
    void DrawScaled(SYS_SURFACE& surface, int x, int y, int w, int h) const;
    // Transparent, rows and columns exchanged, each column moved down by a
    // share of the shear that runs from 0 to |shear| across the image.
    void DrawSheared(SYS_SURFACE& surface, int x, int y, int shear) const;
    // Image and offsets scaled by percent / 100, nearest pixel.
    void DrawPercent(SYS_SURFACE& surface, int x, int y, int percent) const;
    // The reverse copy: the surface area of this bitmap's size at (x, y),
    // offsets not added, into the matching pixels.
    void GrabFromSurface(const SYS_SURFACE& surface, int x, int y);

    // Cuts the box (x, y, w, h) to the surface; 0 when nothing is visible,
    // and then the box is left as it was.
    static int Clip(const SYS_SURFACE& surface, int& x, int& y, int& w, int& h);
};
