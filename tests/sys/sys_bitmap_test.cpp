/*
 * Checks the bitmap type in three areas: blits onto a surface, pixel access and copying, and the
 * stored form. The blit tests build a bitmap from a small image, draw it on a fresh guarded
 * surface and compare the visible pixels, the guard bytes or both, so a write outside the surface
 * is caught even when the picture looks right. Value 0 is transparent except in the opaque draw.
 * The storage tests write through SYS_FILE into a temporary directory and read back, also from
 * damaged files. Bitmaps that own pixels are released by an explicit Free in each test.
 */
#include "sys/sys_bitmap.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"
#include "tests/sys/guarded_surface.h"

namespace {

using Rows = std::vector<std::string>;

// Pixels run row by row from the top, w to a row. An empty list stands for a bitmap made without
// source pixels.
struct Image {
    int w, h;
    std::vector<uint8_t> pixels;
    int xOffset = 0, yOffset = 0;
};

// Passes null for an image without pixels, which Create accepts. The offsets are set after Create,
// and the caller has to Free the bitmap.
void Make(SYS_BITMAP& b, const Image& image)
{
    b.Create(image.w, image.h, image.pixels.empty() ? nullptr : image.pixels.data());
    b.xOffset = image.xOffset;
    b.yOffset = image.yOffset;
}

// The 0 in the centre shows transparency: it leaves a hole in a normal draw and appears as 0 in
// the opaque one.
const Image kThree = {3, 3, {1, 2, 3, 4, 0, 5, 6, 8, 9}};
const Image kTwo = {2, 2, {1, 2, 3, 4}};
const Image kColumn = {1, 8, {1, 2, 3, 4, 5, 6, 8, 9}};  // one pixel per row

uint8_t kRemap[256];
// Exists only so that the table is filled during static initialization, before any test runs.
// Every value maps to itself except 5 and 0, so a remapped draw differs from a plain one in
// exactly one pixel of kThree.
const bool kRemapReady = [] {
    for (int i = 0; i < 256; ++i) kRemap[i] = static_cast<uint8_t>(i);
    kRemap[5] = 9;
    kRemap[0] = 0xc;  // never used: 0 stays transparent
    return true;
}();

// The lambda picks the blit and its arguments, so one loop can run them all. The rows hold one
// digit per pixel, and a dot is a pixel left as it was.
struct BlitCase {
    const char* name;
    Image image;
    std::function<void(const SYS_BITMAP&, SYS_SURFACE&)> draw;
    Rows rows;  // on a 10 x 9 surface
};

TEST(BitmapBlitters, TableOfBlitsOntoAPaddedSurface)
{
    // The offset is added to the position: drawn at (5, 0), the image lands at (2, 1).
    const Image kShifted = {3, 3, kThree.pixels, -3, 1};
    // Scaled draws repeat source pixels: 2 x 2 at (7, -2) in size 4 x 4 loses its top two rows and
    // its last column, which leaves 334 twice. A sheared draw turns each source row into a column,
    // so with shear 0 the 3 x 2 image comes out transposed. With shear 8 each further source row
    // also starts one pixel lower, and with -8 one higher. Percent scales the offset too: offset 1
    // at 200 starts at column 2. At 50, every second column and row is kept, so 1 and 3 remain.
    const BlitCase cases[] = {
        {"draw", kThree, [](auto& b, auto& s) { b.Draw(s, 0, 0); },
         {"123.......", "4.5.......", "689.......", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"negative position", kThree, [](auto& b, auto& s) { b.Draw(s, -1, -1); },
         {".5........", "89........", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"x offset", kShifted, [](auto& b, auto& s) { b.Draw(s, 5, 0); },
         {"..........", "..123.....", "..4.5.....", "..689.....", "..........", "..........", "..........", "..........", ".........."}},
        {"right and bottom edges", kThree, [](auto& b, auto& s) { b.Draw(s, 8, 7); },
         {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "........12", "........4."}},
        {"at the width", kThree, [](auto& b, auto& s) { b.Draw(s, 10, 0); },
         {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"ends at column 0", kThree, [](auto& b, auto& s) { b.Draw(s, -3, 0); },
         {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"remap", kThree, [](auto& b, auto& s) { b.DrawRemapped(s, 0, 0, kRemap); },
         {"123.......", "4.9.......", "689.......", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"silhouette", kThree, [](auto& b, auto& s) { b.DrawSilhouette(s, 1, 1, 0xa); },
         {"..........", ".aaa......", ".a.a......", ".aaa......", "..........", "..........", "..........", "..........", ".........."}},
        {"opaque zeros", kThree, [](auto& b, auto& s) { b.DrawOpaque(s, 0, 0); },
         {"123.......", "405.......", "689.......", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"clipped height", kThree, [](auto& b, auto& s) { b.DrawClippedHeight(s, 0, 0, nullptr, 2); },
         {"123.......", "4.5.......", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"clipped height above the height", kThree, [](auto& b, auto& s) { b.DrawClippedHeight(s, 0, 0, kRemap, 9); },
         {"123.......", "4.9.......", "689.......", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"2 x 2 scaled to 4 x 4", kTwo, [](auto& b, auto& s) { b.DrawScaled(s, 1, 1, 4, 4); },
         {"..........", ".1122.....", ".1122.....", ".3344.....", ".3344.....", "..........", "..........", "..........", ".........."}},
        {"scaled past the edges", kTwo, [](auto& b, auto& s) { b.DrawScaled(s, 7, -2, 4, 4); },
         {".......334", ".......334", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"scaled to zero", kTwo, [](auto& b, auto& s) { b.DrawScaled(s, 1, 1, 0, 4); },
         {"..........", "..........", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"shear 0", Image{3, 2, {1, 2, 3, 4, 0, 6}}, [](auto& b, auto& s) { b.DrawSheared(s, 0, 0, 0); },
         {"14........", "2.........", "36........", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"shear 8", kColumn, [](auto& b, auto& s) { b.DrawSheared(s, 0, 0, 8); },
         {"1.........", ".2........", "..3.......", "...4......", "....5.....", ".....6....", "......8...", ".......9..", ".........."}},
        {"shear -8", kColumn, [](auto& b, auto& s) { b.DrawSheared(s, 0, 7, -8); },
         {".......9..", "......8...", ".....6....", "....5.....", "...4......", "..3.......", ".2........", "1.........", ".........."}},
        {"shear cut at the left", kColumn, [](auto& b, auto& s) { b.DrawSheared(s, -2, 1, 8); },
         {"..........", "..........", "..........", "3.........", ".4........", "..5.......", "...6......", "....8.....", ".....9...."}},
        {"percent 100", kThree, [](auto& b, auto& s) { b.DrawPercent(s, 0, 0, 100); },
         {"123.......", "4.5.......", "689.......", "..........", "..........", "..........", "..........", "..........", ".........."}},
        {"percent 200", Image{2, 2, {1, 2, 3, 4}, 1, 0}, [](auto& b, auto& s) { b.DrawPercent(s, 0, 0, 200); },
         {"..1122....", "..1122....", "..3344....", "..3344....", "..........", "..........", "..........", "..........", ".........."}},
        {"percent 50", Image{4, 2, {1, 2, 3, 4, 5, 6, 8, 9}}, [](auto& b, auto& s) { b.DrawPercent(s, 0, 0, 50); },
         {"13........", "..........", "..........", "..........", "..........", "..........", "..........", "..........", ".........."}},
    };
    for (const BlitCase& c : cases) {
        GuardedSurface g(10, 9);
        SYS_BITMAP b;
        Make(b, c.image);
        c.draw(b, g.surface);
        EXPECT_EQ(g.Rows(), c.rows) << c.name;
        // Catches writes into the padding or around the surface, which the visible rows cannot
        // show.
        EXPECT_TRUE(g.GuardsIntact()) << c.name;
        // A blit that draws fewer rows, such as the clipped one, must not leave the bitmap itself
        // shortened.
        EXPECT_EQ(b.height, c.image.h) << c.name;
        b.Free();
    }
}

TEST(BitmapBlitters, EmptyBitmapsDrawNothing)
{
    const std::function<void(const SYS_BITMAP&, SYS_SURFACE&)> blits[] = {
        [](auto& b, auto& s) { b.Draw(s, 1, 1); },
        [](auto& b, auto& s) { b.DrawRemapped(s, 1, 1, kRemap); },
        [](auto& b, auto& s) { b.DrawSilhouette(s, 1, 1, 3); },
        [](auto& b, auto& s) { b.DrawOpaque(s, 1, 1); },
        [](auto& b, auto& s) { b.DrawClippedHeight(s, 1, 1, nullptr, 5); },
        [](auto& b, auto& s) { b.DrawScaled(s, 1, 1, 3, 3); },
        [](auto& b, auto& s) { b.DrawSheared(s, 1, 1, 4); },
        [](auto& b, auto& s) { b.DrawPercent(s, 1, 1, 150); },
    };
    // Zero width, zero height and both: each has no pixels, but the first two still have one side
    // that a loop could run over.
    for (const Image& image : {Image{0, 4, {}}, Image{4, 0, {}}, Image{0, 0, {}}}) {
        for (const auto& blit : blits) {
            GuardedSurface g(6, 6);
            // The surface is compared with its own state before the blit, so the test needs no
            // knowledge of the starting pixels.
            const std::vector<uint8_t> before = g.Crop(6, 6);
            SYS_BITMAP b;
            Make(b, image);
            blit(b, g.surface);
            EXPECT_EQ(g.Crop(6, 6), before) << image.w << "x" << image.h;
            EXPECT_TRUE(g.GuardsIntact());
        }
    }
}

TEST(BitmapBlitters, FarOffsetsDrawNothingAndDoNotOverflow)
{
    SYS_BITMAP b;
    Make(b, kThree);
    // One axis gets an extreme offset and the other stays 0, so each limit is tried by itself.
    for (const auto& [xo, yo] : {std::pair{INT32_MAX, 0}, std::pair{INT32_MIN, 0}, std::pair{0, INT32_MAX}, std::pair{0, INT32_MIN}}) {
        b.xOffset = xo;
        b.yOffset = yo;
        GuardedSurface g(6, 6);
        // INT32_MAX plus INT32_MAX does not fit in 32 bits, and signed overflow is undefined, so
        // the position needs a wider type or a check before the sum. Opposite extremes add up to
        // -1 on one axis, close to the surface, but the other axis then stays far outside.
        b.Draw(g.surface, INT32_MAX, INT32_MAX);
        b.Draw(g.surface, INT32_MIN, INT32_MIN);
        b.DrawSheared(g.surface, 3, 3, INT32_MIN);
        // 7000 percent makes the 3 x 3 image 210 x 210 and multiplies the offset by 70, which also
        // goes past 32 bits.
        b.DrawPercent(g.surface, 3, 3, 7000);
        EXPECT_TRUE(g.GuardsIntact());
    }
    b.Free();
}

TEST(BitmapBlitters, ClipCutsTheBoxOrLeavesItAsItWas)
{
    // Only the size is set, because Clip works on the box and needs no pixels.
    SYS_SURFACE s;
    s.width = 10;
    s.height = 8;
    struct Case {
        int x, y, w, h;
        int result, cx, cy, cw, ch;
    };
    // A box reaching over the left or top edge moves to 0 and loses what stuck out: (-2, -1) with
    // 4 x 4 becomes (0, 0) with 2 x 3. A box that only touches an edge from outside counts as not
    // visible: x = -4 with width 4 ends at column 0 and gives 0, while x = -3 keeps one column.
    // When the result is 0, all four values stay as they were.
    const Case cases[] = {
        {2, 3, 4, 4, 1, 2, 3, 4, 4},
        {-2, -1, 4, 4, 1, 0, 0, 2, 3},
        {8, 6, 4, 4, 1, 8, 6, 2, 2},
        {-5, -5, 30, 30, 1, 0, 0, 10, 8},
        {10, 0, 4, 4, 0, 10, 0, 4, 4},
        {-4, 0, 4, 4, 0, -4, 0, 4, 4},
        {0, 8, 4, 4, 0, 0, 8, 4, 4},
        {0, -4, 4, 4, 0, 0, -4, 4, 4},
        {-3, 0, 4, 4, 1, 0, 0, 1, 4},
    };
    for (const Case& c : cases) {
        // Clip changes its arguments in place, so each case works on copies and the table keeps
        // its inputs.
        int x = c.x, y = c.y, w = c.w, h = c.h;
        EXPECT_EQ(SYS_BITMAP::Clip(s, x, y, w, h), c.result) << c.x << "," << c.y;
        EXPECT_EQ(x, c.cx);
        EXPECT_EQ(y, c.cy);
        EXPECT_EQ(w, c.cw);
        EXPECT_EQ(h, c.ch);
    }
}

TEST(BitmapBlitters, GrabFromSurfaceCopiesTheVisiblePartBack)
{
    GuardedSurface g(5, 4);
    g.Pattern();
    SYS_BITMAP b;
    b.Create(3, 3, nullptr);
    b.xOffset = 40;  // not added when grabbing
    b.GrabFromSurface(g.surface, -1, 2);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 3; ++x) {
            // Grabbed at (-1, 2) from a 5 x 4 surface, column 0 lies left of it and row 2 falls on
            // surface row 4, just below it. Those pixels read as 0.
            const bool visible = x >= 1 && y <= 1;
            EXPECT_EQ(b.Pixel(x, y), visible ? g.At(x - 1, y + 2) : 0) << x << "," << y;
        }
    // Drawn back opaque at the same place, the surface is unchanged.
    const std::vector<uint8_t> before = g.Crop(5, 4);
    // Drawing adds the offset, as the blit table shows for Draw, so the 40 has to go before the
    // bitmap is drawn back.
    b.xOffset = 0;
    b.GrabFromSurface(g.surface, 1, 1);
    // With the surface cleared, the old values can only come from the bitmap.
    g.Fill(0);
    b.DrawOpaque(g.surface, 1, 1);
    for (int y = 1; y < 4; ++y)
        for (int x = 1; x < 4; ++x) EXPECT_EQ(g.At(x, y), before[x + y * 5]);
    EXPECT_TRUE(g.GuardsIntact());
    b.Free();
}

TEST(BitmapData, CreateCopyAndPixel)
{
    SYS_BITMAP b;
    b.Create(3, 2, nullptr);
    ASSERT_TRUE(b.HasPixels());
    EXPECT_EQ(b.Pixel(2, 1), 0);
    // The stride of 4 is one more than the width, so the 99 at the end of each row must be
    // skipped.
    const uint8_t rows[] = {1, 2, 3, 99, 4, 5, 6, 99};
    b.CopyFromMemory(rows, 4);
    EXPECT_EQ(b.Pixel(0, 0), 1);
    EXPECT_EQ(b.Pixel(2, 1), 6);
    // Each coordinate is checked by itself: the plain index 3 + 0 * 3 is still inside the block
    // and would give the 4 of the next row.
    EXPECT_EQ(b.Pixel(3, 0), 0);
    EXPECT_EQ(b.Pixel(0, 2), 0);
    EXPECT_EQ(b.Pixel(-1, 0), 0);

    SYS_BITMAP part;
    part.Create(2, 1, nullptr);
    // Takes as many pixels as the target holds, here 2 x 1 starting at (1, 1).
    EXPECT_EQ(part.GrabFromBitmap(b, 1, 1), 1);
    EXPECT_EQ(part.Pixel(0, 0), 5);
    EXPECT_EQ(part.Pixel(1, 0), 6);
    // Columns 2 and 3 are asked for, but the source ends at column 2. The request is refused
    // whole, not cut.
    EXPECT_EQ(part.GrabFromBitmap(b, 2, 1), 0);  // would read past the row
    EXPECT_EQ(part.GrabFromBitmap(b, 0, 2), 0);

    b.xOffset = 4;
    // Free drops the pixels and clears the offset but keeps width and height, so a size alone does
    // not mean that there are pixels.
    b.Free();
    EXPECT_FALSE(b.HasPixels());
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 2);
    EXPECT_EQ(b.xOffset, 0);
    part.Free();
}

TEST(BitmapStore, ThreeByTwoRoundTripsInEighteenBytes)
{
    TempDir dir;
    const std::string path = dir.File("b.bin");
    const uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
    {
        SYS_BITMAP b;
        b.Create(3, 2, pixels);
        b.xOffset = -7;
        // Too large for 16 bits, and the other offset is negative: both show that offsets are
        // stored as signed 32-bit values, unlike the 16-bit sizes.
        b.yOffset = 70000;
        SYS_FILE file(path.c_str());
        file.Recreate();
        EXPECT_EQ(b.Write(file), 1);
        b.Free();
    }
    const std::string bytes = ReadFileBytes(path);
    // Two sizes of 2 bytes, two offsets of 4 and six pixels: 4 + 8 + 6 = 18.
    ASSERT_EQ(bytes.size(), 18u);
    ByteReader in(bytes.data(), bytes.size());
    EXPECT_EQ(in.U16(), 3);
    EXPECT_EQ(in.U16(), 2);
    EXPECT_EQ(in.S32(), -7);
    EXPECT_EQ(in.S32(), 70000);
    EXPECT_EQ(bytes.substr(12), std::string("\1\2\3\4\5\6", 6));

    SYS_FILE file(path.c_str());
    SYS_BITMAP back;
    ASSERT_EQ(back.Read(file), 1);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.xOffset, -7);
    EXPECT_EQ(back.yOffset, 70000);
    ASSERT_TRUE(back.HasPixels());
    EXPECT_EQ(std::vector<uint8_t>(back.pixels, back.pixels + 6), std::vector<uint8_t>(pixels, pixels + 6));
    back.Free();
}

TEST(BitmapStore, SeveralBitmapsInOneFileAndEmptyOnes)
{
    TempDir dir;
    const std::string path = dir.File("list.bin");
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        SYS_BITMAP a, empty, c;
        // The temporary vector is gone after this statement, so Create has to copy the pixels for
        // the Write below to work.
        a.Create(2, 1, std::vector<uint8_t>{9, 8}.data());
        empty.Create(0, 5, nullptr);  // a glyph without pixels still has a stored form
        c.Create(1, 1, std::vector<uint8_t>{4}.data());
        EXPECT_EQ(a.Write(file), 1);
        EXPECT_EQ(empty.Write(file), 1);
        EXPECT_EQ(c.Write(file), 1);
        a.Free();
        c.Free();
    }
    SYS_FILE file(path.c_str());
    SYS_BITMAP a, empty, c;
    ASSERT_EQ(a.Read(file), 1);
    // Each Read starts where the last one stopped. The empty bitmap is just its 12-byte header,
    // and taking one byte more or less here would spoil the bitmap after it.
    ASSERT_EQ(empty.Read(file), 1);
    ASSERT_EQ(c.Read(file), 1);
    EXPECT_EQ(a.Pixel(1, 0), 8);
    EXPECT_EQ(empty.width, 0);
    EXPECT_EQ(empty.height, 5);
    EXPECT_EQ(c.Pixel(0, 0), 4);
    EXPECT_EQ(c.Read(file), 0);  // nothing more
    a.Free();
    c.Free();
}

TEST(BitmapStore, DamagedFilesReadAsFailures)
{
    // Builds the 12-byte stored header with both offsets 0, so each case can choose its own sizes
    // and pixel bytes.
    auto header = [](uint16_t w, uint16_t h) {
        ByteWriter out;
        out.U16(w);
        out.U16(h);
        out.S32(0);
        out.S32(0);
        return std::string(out.bytes().begin(), out.bytes().end());
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The short header lacks one byte of 12, and "abc" lacks one pixel of four. In the last case
    // 100 * 100 asks for 10000 bytes while the whole file has 12 + 9987 = 9999, so the size is one
    // more than even the full file length.
    const Case cases[] = {
        {"empty file", ""},
        {"short header", header(2, 2).substr(0, 11)},
        {"pixels cut short", header(2, 2) + "abc"},
        // A header that asks for 4 GB of pixels in a file of 12 bytes.
        {"size the file cannot hold", header(65535, 65535)},
        {"size just past the file", header(100, 100) + std::string(9987, 'x')},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string path = dir.File("bad.bin");
        WriteFileBytes(path, c.bytes);
        SYS_FILE file(path.c_str());
        SYS_BITMAP b;
        EXPECT_EQ(b.Read(file), 0) << c.name;
        // Free follows a failed Read, so Read must leave the bitmap in a state that Free can take.
        b.Free();
    }
}

TEST(BitmapStore, WriteOfABitmapWhosePixelsAreMissingFails)
{
    TempDir dir;
    const std::string path = dir.File("none.bin");
    SYS_FILE file(path.c_str());
    file.Recreate();
    SYS_BITMAP b;
    b.width = 4;  // a size without its pixel block, as after a failed allocation
    b.height = 4;
    // The pixels are checked before anything is written, so no header without its pixels is left
    // in the file. The 0 x 5 bitmap above differs: its size needs no pixels, and its Write
    // succeeds.
    EXPECT_EQ(b.Write(file), 0);
    EXPECT_EQ(file.Size(), 0u);
}

}  // namespace
