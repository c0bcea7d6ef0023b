/*
 * Turns the bytes of a bitmap file into a top-row-first array of 0x00RRGGBB pixels. ReadBitmapFile
 * loads the whole file into memory under a size cap and hands it to ReadBitmap, which does the
 * decoding. Header, dimensions, colour table and pixel area are each checked against the byte
 * count before anything is read from them, so the pixel loop itself needs no bounds checks on its
 * rows.
 */
#include "platform/os/bitmap_file.h"

#include <fstream>
#include <iterator>

namespace os {

namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr size_t kInfoHeaderBytes = 40;
// Room for the largest accepted image: 4096 x 4096 at 4 bytes is 64 MiB, plus headers.
constexpr size_t kMaxFileBytes = 80u << 20;

uint32_t U32At(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Colour(const uint8_t* bgr) { return (uint32_t{bgr[2]} << 16) | (uint32_t{bgr[1]} << 8) | bgr[0]; }

} // namespace

bool ReadBitmap(const uint8_t* bytes, size_t length, BitmapImage& out, std::string& error)
{
    // Cleared first, so a rejected file leaves an empty image and not the caller's old one.
    out = BitmapImage{};
    if (length < kFileHeaderBytes + kInfoHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M') {
        error = "not a bitmap file";
        return false;
    }
    const uint32_t pixelOffset = U32At(bytes + 10);
    const uint8_t* info = bytes + kFileHeaderBytes;
    const uint32_t infoBytes = U32At(info);
    const int32_t width = static_cast<int32_t>(U32At(info + 4));
    const int32_t rawHeight = static_cast<int32_t>(U32At(info + 8));
    const uint16_t bits = U16At(info + 14);
    const uint32_t compression = U32At(info + 16);
    uint32_t colours = U32At(info + 32);
    // The length is at least 54 here, so the subtraction cannot wrap.
    if (infoBytes < kInfoHeaderBytes || infoBytes > length - kFileHeaderBytes) {
        error = "bad header size";
        return false;
    }
    if (compression != 0 && !(compression == 3 && bits == 32)) {
        error = "compressed bitmaps are not read";
        return false;
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) {
        error = "unsupported bit depth";
        return false;
    }
    const bool topDown = rawHeight < 0;
    // Widened before negating, because the lowest 32-bit value has no positive counterpart in 32
    // bits.
    const int64_t height = topDown ? -int64_t{rawHeight} : int64_t{rawHeight};
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide) {
        error = "bitmap size out of range";
        return false;
    }
    std::vector<uint32_t> table;
    if (bits <= 8) {
        const uint32_t most = 1u << bits;
        // Zero means a full table; a larger count is cut to what the depth can index.
        if (colours == 0 || colours > most) colours = most;
        const size_t at = kFileHeaderBytes + infoBytes;
        if (at + size_t{colours} * 4 > length) {
            error = "colour table past the end";
            return false;
        }
        for (uint32_t i = 0; i < colours; ++i) table.push_back(Colour(bytes + at + 4 * i));
    }
    // Rows are padded to 4 bytes: 3 pixels at 24 bits are 72 bits, which gives 12 bytes and not 9.
    const size_t stride = ((size_t(width) * bits + 31) / 32) * 4;
    // The offset is tested first; otherwise length - pixelOffset could wrap and let rows past the
    // end through.
    if (pixelOffset > length || stride * size_t(height) > length - pixelOffset) {
        error = "pixel rows past the end";
        return false;
    }
    out.width = width;
    out.height = static_cast<int>(height);
    out.pixels.assign(size_t(width) * size_t(height), 0);
    for (int64_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes + pixelOffset + stride * size_t(topDown ? y : height - 1 - y);
        uint32_t* to = out.pixels.data() + size_t(y) * size_t(width);
        for (int32_t x = 0; x < width; ++x) {
            if (bits >= 24) {
                to[x] = Colour(row + size_t(x) * (bits / 8));
                continue;
            }
            const size_t bit = size_t(x) * bits;
            // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x = 1
            // by 0. An index beyond a short table becomes black.
            const uint32_t index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
            to[x] = index < table.size() ? table[index] : 0;
        }
    }
    return true;
}

bool ReadBitmapFile(const std::string& path, BitmapImage& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot open " + path;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileBytes) {
        error = "bitmap file too large";
        return false;
    }
    in.seekg(0);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    return ReadBitmap(bytes.data(), bytes.size(), out, error);
}

}  // namespace os
