/*
 * Reads and writes palette pictures: IFF files in both directions, PCX files for writing only.
 * Loading reads the whole file, undoes the XOR scrambling if asked, finds the chunks by tag and
 * decodes the body into a new bitmap. Encoding builds the complete file in memory, and the Write
 * functions then store it in one go. IFF rows are padded to an even width, which decoder and
 * encoder must both respect. IffChunks points into the loaded bytes, so the buffer has to outlive
 * it.
 */
#include "game/resources/picture_formats.h"

#include <cstring>

#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "sys/sys_palette.h"
#include "sys/sys_surface.h"

namespace {

// Bytes from a chunk's tag that its fields reach.
constexpr size_t kBmhdReach = 19;
// Four bytes of tag, four of length and 256 colours of three bytes each.
constexpr size_t kCmapReach = 8 + 768;
constexpr size_t kBodyStart = 8;

// The remaining bytes are zero; EncodePcx fills in the fields that depend on the picture.
constexpr uint8_t kPcxTemplate[128] = {10, 5, 1, 8};
constexpr size_t kPcxPaletteBlock = 1 + 768;
// A count byte is 192 plus the run, so 63 is the most that fits: 192 + 63 = 255.
constexpr int kPcxMaxRun = 63;

uint16_t BigEndian16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

// Treats a chunk cut off before its needed fields as missing, which lets later code read up to
// reach bytes without further checks.
const uint8_t* FindWithin(const uint8_t* buffer, size_t size, const char* tag, size_t reach)
{
    const uint8_t* found = FindIffChunk(buffer, size, tag);
    if (!found || size_t(buffer + size - found) < reach) return nullptr;
    return found;
}

bool ReadWholeFile(const char* path, std::vector<uint8_t>& bytes)
{
    SYS_FILE file(path);
    const uint32_t size = file.Size();
    if (size == 0) return false;
    bytes.resize(size);
    return file.ReadExact(bytes.data(), size) != 0;
}

// Reads pixels of one row; false once the buffer is exhausted.
class BodyReader {
public:
    // One reader serves the whole body, so the position carries over from row to row. Its limit is
    // the end of the file data, not the length stored in the chunk.
    BodyReader(const uint8_t* p, const uint8_t* end) : p_(p), end_(end) {}
    bool Next(uint8_t& value)
    {
        if (p_ >= end_) return false;
        value = *p_++;
        return true;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

// Drops what lies outside the bitmap. That is how the pad column disappears: a picture 5 wide has
// rows of 6, and x = 5 is not stored.
void Store(SYS_BITMAP& bitmap, int x, int y, uint8_t value)
{
    if (x < bitmap.width && y < bitmap.height) bitmap.pixels[size_t(y) * bitmap.width + x] = value;
}

bool DecodePlainRow(BodyReader& in, SYS_BITMAP& bitmap, int y, int rowWidth)
{
    for (int x = 0; x < rowWidth; ++x) {
        uint8_t value;
        if (!in.Next(value)) return false;
        Store(bitmap, x, y, value);
    }
    return true;
}

// A control byte below 128 is followed by that many plus one literal bytes; above 128, the next
// byte is repeated 257 minus control times, so 254 gives three copies. The value 128 does nothing
// and the loop reads the next control.
bool DecodePackedRow(BodyReader& in, SYS_BITMAP& bitmap, int y, int rowWidth)
{
    int x = 0;
    while (x < rowWidth) {
        uint8_t control;
        if (!in.Next(control)) return false;
        if (control < 128) {
            for (int i = 0; i <= control; ++i) {
                uint8_t value;
                if (!in.Next(value)) return false;
                // Bytes past the row's end are still consumed, so the reader stays in step, but
                // they do not spill into the next row.
                if (x < rowWidth) Store(bitmap, x, y, value);
                ++x;
            }
        } else if (control > 128) {
            uint8_t value;
            if (!in.Next(value)) return false;
            for (int i = 0; i < 257 - control; ++i, ++x)
                if (x < rowWidth) Store(bitmap, x, y, value);
        }
    }
    return true;
}

void PushBigEndian32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(v >> shift));
}

void PushChunk(std::vector<uint8_t>& out, const char* tag, const std::vector<uint8_t>& data)
{
    out.insert(out.end(), tag, tag + 4);
    PushBigEndian32(out, uint32_t(data.size()));
    out.insert(out.end(), data.begin(), data.end());
    // Chunks start at even offsets. The pad byte is not counted in the length written above.
    if (data.size() & 1) out.push_back(0);
}

// Writes what DecodePackedRow reads. The row 5 5 7 9 9 becomes 255 5, then 0 7, then 255 9.
void PackRow(std::vector<uint8_t>& out, const uint8_t* row, int n)
{
    int i = 0;
    while (i < n) {
        // The limit of 128 makes the smallest run control 257 - 128 = 129, which keeps clear of
        // the value 128 that the decoder skips.
        int run = 1;
        while (i + run < n && run < 128 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(uint8_t(257 - run));
            out.push_back(row[i]);
            i += run;
            continue;
        }
        int literal = 1;
        // A literal stretch ends just before two equal bytes, so that they can start a run in the
        // next round.
        while (i + literal < n && literal < 128 &&
               !(i + literal + 1 < n && row[i + literal] == row[i + literal + 1]))
            ++literal;
        out.push_back(uint8_t(literal - 1));
        out.insert(out.end(), row + i, row + i + literal);
        i += literal;
    }
}

void PutLittle16(uint8_t* p, int v)
{
    p[0] = uint8_t(v & 0xFF);
    p[1] = uint8_t((v >> 8) & 0xFF);
}

void EncodePcxRow(std::vector<uint8_t>& out, const uint8_t* row, int width)
{
    int i = 0;
    while (i < width) {
        int run = 1;
        while (i + run < width && run < kPcxMaxRun && row[i + run] == row[i]) ++run;
        // A single value of 192 or more would be read as a count, so it needs a count of one in
        // front: 200 is written as 193 200.
        if (run == 1 && row[i] < 192) {
            out.push_back(row[i]);
        } else {
            out.push_back(uint8_t(192 + run));
            out.push_back(row[i]);
        }
        i += run;
    }
    // Makes the decoded row as long as the even row length that EncodePcx puts in the header.
    if (width & 1) out.push_back(0);
}

}  // namespace

// Offsets count from the tag, so the chunk's data starts at 8. These three read through bmhd
// without a check; callers test Complete() first.
uint16_t IffChunks::Width() const { return BigEndian16(bmhd + 8); }
uint16_t IffChunks::Height() const { return BigEndian16(bmhd + 10); }
uint8_t IffChunks::Compression() const { return bmhd[18]; }

// Compares at every byte position instead of following chunk lengths, and returns the address of
// the tag itself, not of the data. A buffer shorter than four bytes gives null.
const uint8_t* FindIffChunk(const uint8_t* buffer, size_t size, const char* tag)
{
    // One pass over the bytes, without a call per place: files of a few hundred KB are searched
    // three times on every load.
    const uint8_t t0 = uint8_t(tag[0]), t1 = uint8_t(tag[1]), t2 = uint8_t(tag[2]), t3 = uint8_t(tag[3]);
    for (size_t p = 0; p + 4 <= size; ++p) {
        const uint8_t* q = buffer + p;
        if (q[0] == t0 && q[1] == t1 && q[2] == t2 && q[3] == t3) return q;
    }
    return nullptr;
}

IffChunks FindIffChunks(const uint8_t* buffer, size_t size)
{
    IffChunks c;
    c.bmhd = FindWithin(buffer, size, "BMHD", kBmhdReach);
    c.body = FindWithin(buffer, size, "BODY", kBodyStart);
    c.cmap = FindWithin(buffer, size, "CMAP", kCmapReach);
    c.end = buffer + size;
    return c;
}

void ReadIffCmap(const IffChunks& chunks, SYS_PALETTE& palette)
{
    // Without a colour chunk the palette keeps its colours.
    if (!chunks.cmap) return;
    for (int i = 0; i < SYS_PALETTE::kColours; ++i) palette.SetColourRGB(uint8_t(i), chunks.cmap + 8 + 3 * i);
}

void DecodeIffBody(const IffChunks& chunks, SYS_BITMAP* bitmap)
{
    if (!bitmap || !bitmap->pixels || !chunks.Complete()) return;
    const int width = chunks.Width();
    const int rowWidth = width + (width & 1);
    const bool packed = chunks.Compression() != 0;
    BodyReader in(chunks.body + kBodyStart, chunks.end);
    for (int y = 0; y < chunks.Height(); ++y) {
        bool more = packed ? DecodePackedRow(in, *bitmap, y, rowWidth) : DecodePlainRow(in, *bitmap, y, rowWidth);
        // A body that ends early leaves the rest of the bitmap as it was; the rows decoded so far
        // are kept.
        if (!more) return;
    }
}

// Returns a new bitmap that the caller must free, or null when the file cannot be read, lacks
// chunks or exceeds kMaxIffSide on either side.
SYS_BITMAP* LoadIffBitmap(const char* path, bool descramble)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return nullptr;
    // The tags are scrambled along with the rest, so this has to come before the chunk search.
    if (descramble)
        for (uint8_t& b : bytes) b ^= kPictureScrambleByte;
    const IffChunks chunks = FindIffChunks(bytes.data(), bytes.size());
    if (!chunks.Complete() || chunks.Width() > kMaxIffSide || chunks.Height() > kMaxIffSide) return nullptr;
    auto* bitmap = new SYS_BITMAP();
    bitmap->Create(chunks.Width(), chunks.Height(), nullptr);
    // Missing pixels mean failure only when the picture has an area; an empty picture is still
    // returned.
    if (!bitmap->pixels && bitmap->Area() != 0) {
        delete bitmap;
        return nullptr;
    }
    DecodeIffBody(chunks, bitmap);
    return bitmap;
}

// Returns 0 and leaves the palette untouched when the file cannot be read or its chunks are
// incomplete. The bytes are taken as they are, without descrambling.
int LoadIffPalette(const char* path, SYS_PALETTE& palette)
{
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return 0;
    const IffChunks chunks = FindIffChunks(bytes.data(), bytes.size());
    if (!chunks.Complete()) return 0;
    ReadIffCmap(chunks, palette);
    return 1;
}

std::vector<uint8_t> EncodeIffPicture(int width, int height, const uint8_t* pixels, const uint8_t* colours,
                                      bool packed, bool scrambled)
{
    // Indices here count from the chunk's data, 8 less than in IffChunks: the packed flag at 10 is
    // what Compression() reads at 18.
    std::vector<uint8_t> bmhd(20, 0);
    bmhd[0] = uint8_t(width >> 8);
    bmhd[1] = uint8_t(width);
    bmhd[2] = uint8_t(height >> 8);
    bmhd[3] = uint8_t(height);
    bmhd[8] = 8;  // planes
    bmhd[10] = packed ? 1 : 0;
    bmhd[14] = 1;  // aspect
    bmhd[15] = 1;
    bmhd[16] = bmhd[0];
    bmhd[17] = bmhd[1];
    bmhd[18] = bmhd[2];
    bmhd[19] = bmhd[3];
    std::vector<uint8_t> cmap(colours, colours + 768);
    const int rowWidth = width + (width & 1);
    // Only width bytes are copied in per row, so for an odd width the extra last byte stays 0.
    std::vector<uint8_t> row(size_t(rowWidth), 0);
    std::vector<uint8_t> body;
    for (int y = 0; y < height; ++y) {
        std::memcpy(row.data(), pixels + size_t(y) * width, size_t(width));
        if (packed) PackRow(body, row.data(), rowWidth);
        else body.insert(body.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> form{'P', 'B', 'M', ' '};
    PushChunk(form, "BMHD", bmhd);
    PushChunk(form, "CMAP", cmap);
    PushChunk(form, "BODY", body);
    std::vector<uint8_t> out{'F', 'O', 'R', 'M'};
    // The length covers the four bytes of the PBM type as well as the three chunks.
    PushBigEndian32(out, uint32_t(form.size()));
    out.insert(out.end(), form.begin(), form.end());
    // XOR with the same byte undoes itself, so LoadIffBitmap with descramble set restores these
    // bytes.
    if (scrambled)
        for (uint8_t& b : out) b ^= kPictureScrambleByte;
    return out;
}

bool WriteIffPicture(const char* path, int width, int height, const uint8_t* pixels, const uint8_t* colours,
                     bool packed, bool scrambled)
{
    const std::vector<uint8_t> bytes = EncodeIffPicture(width, height, pixels, colours, packed, scrambled);
    SYS_FILE file(path);
    file.Recreate();
    return file.IsOpen() && file.Write(bytes.data(), uint32_t(bytes.size())) != 0;
}

std::vector<uint8_t> EncodePcx(const SYS_SURFACE& surface, const uint8_t* colours)
{
    const int width = surface.width;
    const int height = surface.height;
    std::vector<uint8_t> out;
    // Worst case: every pixel a counted run, plus the pad byte of odd rows.
    out.reserve(size_t(2 * width + 1) * height + 128 + kPcxPaletteBlock);
    out.assign(kPcxTemplate, kPcxTemplate + sizeof kPcxTemplate);
    // The header holds the last column and row, not the size: a width of 640 is stored as 639.
    PutLittle16(&out[8], width - 1);
    PutLittle16(&out[10], height - 1);
    PutLittle16(&out[12], 640);
    PutLittle16(&out[14], 480);
    out[65] = 1;
    PutLittle16(&out[66], width + (width & 1));
    // Steps by pitch, since surface rows may be longer than the visible width.
    for (int y = 0; y < height; ++y) EncodePcxRow(out, surface.bits + size_t(y) * surface.pitch, width);
    // The value 12 marks the start of the 256-colour palette, which forms the last 769 bytes of
    // the file.
    out.push_back(12);
    // Entries 0 and 255 are written as black and white whatever the given colours hold.
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) out.push_back(i == 0 ? 0 : i == 255 ? 255 : colours[3 * i + c]);
    return out;
}

bool WritePcxFile(const std::string& path, const SYS_SURFACE& surface, const uint8_t* colours)
{
    // Refuses a surface that has a size but no pixels, before the encoder would read through the
    // null pointer.
    if (!surface.bits && surface.width && surface.height) return false;
    const std::vector<uint8_t> bytes = EncodePcx(surface, colours);
    SYS_FILE file(path.c_str());
    file.Recreate();
    return file.IsOpen() && !file.IsReadOnly() && file.Write(bytes.data(), uint32_t(bytes.size())) != 0;
}
