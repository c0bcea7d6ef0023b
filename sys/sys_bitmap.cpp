/*
 * Stores images of one byte per pixel and draws them onto a surface, whole, recoloured, scaled or
 * sheared. Bitmap rows are packed at width bytes, while surface rows are pitch bytes apart, so the
 * two pointers step differently. The draws limit themselves to the visible part before they touch
 * pixels, and find the source start from how much was cut off. Pixel value 0 is see-through in all
 * of them but DrawOpaque. The bitmap owns its pixel block: Create replaces it, and Read goes
 * through Create.
 */
#include "sys/sys_bitmap.h"

#include <algorithm>
#include <cstring>

#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "sys/sys_memory.h"

namespace {

// Positions are summed in 64 bits so that offsets read from files cannot
// overflow; anything this far out is off every surface.
constexpr int64_t kFarAway = int64_t{1} << 40;

int64_t Far(int64_t v) { return std::clamp(v, -kFarAway, kFarAway); }

// Cuts an area to the surface, or returns false with the values untouched when it lies wholly
// outside. On a width of 320, x -5 with w 20 becomes 0 and 15, and x 310 with w 20 keeps 10
// columns.
bool Clip64(const SYS_SURFACE& s, int64_t& x, int64_t& y, int64_t& w, int64_t& h)
{
    const int64_t sw = s.width, sh = s.height;
    if (x >= sw || x + w < 1 || y >= sh || y + h < 1) return false;
    if (x < 0) {
        w += x;
        x = 0;
    }
    if (x + w > sw) w -= x + w - sw;
    if (y < 0) {
        h += y;
        y = 0;
    }
    if (y + h > sh) h -= y + h - sh;
    return true;
}

bool Drawable(const SYS_BITMAP& b, const SYS_SURFACE& s)
{
    return b.pixels && b.width && b.height && s.bits;
}

// The clipped blit: op(target byte, source byte) for every visible pixel of
// the top `rows` rows of the bitmap placed at (X, Y).
template <typename Op>
void ClippedBlit(const SYS_BITMAP& b, SYS_SURFACE& s, int64_t X, int64_t Y, int rows, Op op)
{
    if (!Drawable(b, s) || rows <= 0) return;
    X = Far(X);
    Y = Far(Y);
    int64_t x = X, y = Y, w = b.width, h = rows;
    if (!Clip64(s, x, y, w, h)) return;
    // X and Y keep the unclipped corner, so x - X is the number of source columns cut off: at X =
    // -3 drawing starts from source column 3.
    const uint8_t* src = b.pixels + (x - X) + (y - Y) * b.width;
    uint8_t* dst = s.bits + x + y * s.pitch;
    for (int64_t r = 0; r < h; ++r, src += b.width, dst += s.pitch) {
        for (int64_t c = 0; c < w; ++c) op(dst[c], src[c]);
    }
}

void DrawRows(const SYS_BITMAP& b, SYS_SURFACE& s, int x, int y, const uint8_t* table, int rows)
{
    const int64_t X = int64_t{x} + b.xOffset, Y = int64_t{y} + b.yOffset;
    if (table) {
        ClippedBlit(b, s, X, Y, rows, [table](uint8_t& d, uint8_t p) {
            // The test is on the source pixel, so table[0] is not used, but a table entry of 0 is
            // written like any other colour.
            if (p) d = table[p];
        });
    } else {
        ClippedBlit(b, s, X, Y, rows, [](uint8_t& d, uint8_t p) {
            if (p) d = p;
        });
    }
}

// Visible span [from, to) of offsets 0..n-1 placed at `at` on a side of length `limit`.
void VisibleSpan(int64_t at, int64_t n, int64_t limit, int64_t& from, int64_t& to)
{
    // With at -4, n 10 and limit 5 the span is 4 to 9. Off the side altogether, from is not below
    // to and the caller's loop does not run.
    from = std::max<int64_t>(0, -at);
    to = std::min<int64_t>(n, limit - at);
}

}  // namespace

SYS_BITMAP::~SYS_BITMAP() { Free(); }

void SYS_BITMAP::Create(int w, int h, const uint8_t* source)
{
    // The old block goes first, so source must not point into this bitmap's own pixels. This also
    // sets both offsets to 0.
    Free();
    width = static_cast<uint16_t>(w);
    height = static_cast<uint16_t>(h);
    const size_t size = Area();
    if (size == 0) return;
    pixels = static_cast<uint8_t*>(SYS_MemAlloc(static_cast<uint32_t>(size)));
    // A failed allocation leaves the size set with null pixels, which is how Read and Write
    // recognise it.
    if (!pixels) return;
    if (source)
        std::memcpy(pixels, source, size);
    else
        std::memset(pixels, 0, size);
}

void SYS_BITMAP::Free()
{
    if (pixels) SYS_MemFree(pixels);
    // width and height survive; the null pixels are what stop later draws and copies.
    Reset();
}

void SYS_BITMAP::Reset()
{
    xOffset = 0;
    yOffset = 0;
    pixels = nullptr;
}

int SYS_BITMAP::Write(SYS_FILE& file) const
{
    // An empty image is a header alone; only a lost pixel block fails.
    if (Area() && !pixels) return 0;
    ByteWriter out;
    out.U16(width);
    out.U16(height);
    out.S32(xOffset);
    out.S32(yOffset);
    if (pixels) out.Bytes(pixels, Area());
    return file.Write(out.bytes().data(), static_cast<uint32_t>(out.size())) ? 1 : 0;
}

int SYS_BITMAP::Read(SYS_FILE& file)
{
    uint8_t header[kHeaderSize];
    if (!file.ReadExact(header, sizeof header)) return 0;
    ByteReader in(header, sizeof header);
    const uint16_t w = in.U16(), h = in.U16();
    const int32_t xo = in.S32(), yo = in.S32();
    const size_t size = size_t{w} * h;
    // Checked before allocating, so that a damaged header cannot ask for gigabytes.
    if (size > file.Size()) return 0;
    // Up to here a failure leaves the old image whole; from here on it is gone.
    Create(w, h, nullptr);
    if (size && !pixels) return 0;
    // Must follow Create, which resets the offsets.
    xOffset = xo;
    yOffset = yo;
    // The sides are 16 bits each, so the product is at most 4294836225 and fits the 32-bit length.
    if (size && !file.ReadExact(pixels, static_cast<uint32_t>(size))) return 0;
    return 1;
}

int SYS_BITMAP::Reload(SYS_FILE& file)
{
    Free();
    return Read(file);
}

void SYS_BITMAP::CopyFromMemory(const uint8_t* source, int pitch)
{
    if (!pixels || !source) return;
    // The row offset is signed, so a negative pitch walks upwards through a source whose first row
    // lies last in memory.
    for (int r = 0; r < height; ++r) std::memcpy(pixels + size_t{width} * r, source + int64_t{pitch} * r, width);
}

int SYS_BITMAP::GrabFromBitmap(const SYS_BITMAP& other, int x, int y)
{
    if (!pixels || !other.pixels || x < 0 || y < 0) return 0;
    // The area must lie wholly inside the other bitmap; nothing is clipped or copied in part.
    if (int64_t{x} + width > other.width || int64_t{y} + height > other.height) return 0;
    CopyFromMemory(other.pixels + x + size_t{other.width} * y, other.width);
    return 1;
}

uint8_t SYS_BITMAP::Pixel(int x, int y) const
{
    if (!pixels || x < 0 || y < 0 || x >= width || y >= height) return 0;
    return pixels[x + size_t{width} * y];
}

int SYS_BITMAP::Clip(const SYS_SURFACE& surface, int& x, int& y, int& w, int& h)
{
    // Works on wider copies, so the sums cannot overflow and the caller's values change only when
    // something is visible.
    int64_t cx = x, cy = y, cw = w, ch = h;
    if (!Clip64(surface, cx, cy, cw, ch)) return 0;
    x = static_cast<int>(cx);
    y = static_cast<int>(cy);
    w = static_cast<int>(cw);
    h = static_cast<int>(ch);
    return 1;
}

void SYS_BITMAP::Draw(SYS_SURFACE& surface, int x, int y) const { DrawRemapped(surface, x, y, nullptr); }

void SYS_BITMAP::DrawRemapped(SYS_SURFACE& surface, int x, int y, const uint8_t* table) const
{
    DrawRows(*this, surface, x, y, table, height);
}

void SYS_BITMAP::DrawSilhouette(SYS_SURFACE& surface, int x, int y, uint8_t colour) const
{
    ClippedBlit(*this, surface, int64_t{x} + xOffset, int64_t{y} + yOffset, height,
                [colour](uint8_t& d, uint8_t p) {
                    // Only the shape comes from the bitmap; its own colours are ignored.
                    if (p) d = colour;
                });
}

void SYS_BITMAP::DrawOpaque(SYS_SURFACE& surface, int x, int y) const
{
    ClippedBlit(*this, surface, int64_t{x} + xOffset, int64_t{y} + yOffset, height,
                [](uint8_t& d, uint8_t p) { d = p; });
}

void SYS_BITMAP::DrawClippedHeight(SYS_SURFACE& surface, int x, int y, const uint8_t* table, int maxHeight) const
{
    // A maxHeight of 0 or less draws nothing, as ClippedBlit returns at once for it.
    DrawRows(*this, surface, x, y, table, std::min<int>(height, maxHeight));
}

void SYS_BITMAP::DrawScaled(SYS_SURFACE& surface, int x, int y, int w, int h) const
{
    if (!Drawable(*this, surface) || w <= 0 || h <= 0) return;
    // Source steps in thousandths, rounded down so the last index stays inside: 10 columns drawn 4
    // wide step by 2500 and take columns 0, 2, 5 and 7. Here x and y are the target corner itself,
    // without the bitmap's offsets.
    const int64_t stepX = int64_t{width} * 1000 / w, stepY = int64_t{height} * 1000 / h;
    int64_t r0, r1, c0, c1;
    VisibleSpan(y, h, surface.height, r0, r1);
    VisibleSpan(x, w, surface.width, c0, c1);
    for (int64_t r = r0; r < r1; ++r) {
        const uint8_t* src = pixels + (r * stepY / 1000) * width;
        uint8_t* dst = surface.bits + (y + r) * surface.pitch;
        for (int64_t c = c0; c < c1; ++c) {
            const uint8_t p = src[c * stepX / 1000];
            if (p) dst[x + c] = p;
        }
    }
}

void SYS_BITMAP::DrawSheared(SYS_SURFACE& surface, int x, int y, int shear) const
{
    if (!Drawable(*this, surface)) return;
    const int64_t W = width, H = height, S = shear < 0 ? -int64_t{shear} : shear;
    // Rows of the source become columns of the target, and each column is shifted down a little
    // more than the one before. step is that shift in 1/256 pixel: 4 rows with shear 8 give 512,
    // two pixels a column.
    const int64_t step = S * 256 / H;
    const int64_t X = Far(int64_t{x} + xOffset);
    int64_t Y = int64_t{y} + yOffset;
    // Moves the box up by the whole shear, so the offsets below can stay positive in both
    // directions.
    if (shear < 0) Y += shear;
    Y = Far(Y);
    // The box is height wide and width plus shear high, since the image is turned on its side.
    int64_t bx = X, by = Y, bw = H, bh = W + S;
    if (!Clip64(surface, bx, by, bw, bh)) return;
    for (int64_t col = 0; col < bw; ++col) {
        const int64_t k = bx - X + col;  // source row drawn as this column
        // For 4 rows, shear 8 gives offsets 0, 2, 4, 6, and shear -8 gives 8, 6, 4, 2 from a start
        // 8 higher, so the columns climb.
        const int64_t offset = shear >= 0 ? k * step / 256 : (S * 256 - k * step) / 256;
        const int64_t top = Y + offset;  // target row of source pixel 0
        // Every column has its own top, so each is cut to the visible rows separately.
        int64_t c0 = std::max<int64_t>(0, by - top);
        int64_t c1 = std::min<int64_t>(W, by + bh - top);
        const uint8_t* src = pixels + k * W;
        uint8_t* dst = surface.bits + bx + col;
        for (int64_t c = c0; c < c1; ++c) {
            const uint8_t p = src[c];
            if (p) dst[(top + c) * surface.pitch] = p;
        }
    }
}

void SYS_BITMAP::DrawPercent(SYS_SURFACE& surface, int x, int y, int percent) const
{
    if (percent == 100) {
        DrawRemapped(surface, x, y, nullptr);
        return;
    }
    if (!Drawable(*this, surface) || percent <= 0) return;
    const int64_t w = int64_t{width} * percent / 100, h = int64_t{height} * percent / 100;
    // At 50 percent the step is 512, so target columns 0, 1, 2 take source columns 0, 2, 4.
    const int64_t step = 25600 / percent;  // 8.8 source step per target pixel
    // The offsets shrink or grow with the image, which keeps it placed about the same point.
    const int64_t X = Far(x + int64_t{xOffset} * percent / 100);
    const int64_t Y = Far(y + int64_t{yOffset} * percent / 100);
    int64_t cx = X, cy = Y, cw = w, ch = h;
    // Small images can round away entirely: 3 columns at 20 percent give a width of 0.
    if (w <= 0 || h <= 0 || !Clip64(surface, cx, cy, cw, ch)) return;
    for (int64_t r = cy - Y; r < cy - Y + ch; ++r) {
        const int64_t sr = std::min<int64_t>((r * step) >> 8, height - 1);
        const uint8_t* src = pixels + sr * width;
        uint8_t* dst = surface.bits + (Y + r) * surface.pitch;
        for (int64_t c = cx - X; c < cx - X + cw; ++c) {
            const uint8_t p = src[std::min<int64_t>((c * step) >> 8, width - 1)];
            if (p) dst[X + c] = p;
        }
    }
}

void SYS_BITMAP::GrabFromSurface(const SYS_SURFACE& surface, int x, int y)
{
    if (!pixels || !width || !height || !surface.bits) return;
    const int64_t X = x, Y = y;
    int64_t cx = X, cy = Y, w = width, h = height;
    if (!Clip64(surface, cx, cy, w, h)) return;
    // Pixels that fall outside the surface keep their old values: with x = -2 the first two
    // columns are not written.
    uint8_t* dst = pixels + (cx - X) + (cy - Y) * width;
    const uint8_t* src = surface.bits + cx + cy * surface.pitch;
    for (int64_t r = 0; r < h; ++r, dst += width, src += surface.pitch) std::memcpy(dst, src, static_cast<size_t>(w));
}
