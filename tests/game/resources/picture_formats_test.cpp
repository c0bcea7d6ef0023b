/*
 * Checks the reading and writing of IFF pictures and the encoding of PCX files. The reading tests
 * put files together byte by byte, which lets them feed LoadIffBitmap padded rows, overlong runs,
 * misleading tags and cut-off chunks. A round trip then joins the writer to the reader for every
 * mix of packing and scrambling. The PCX tests wrap a plain buffer as a surface and compare the
 * encoder's output with exact bytes and sizes.
 */
#include "game/resources/picture_formats.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/os/path.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_palette.h"
#include "sys/sys_surface.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// High byte first, as IFF stores its numbers: 4097 becomes 16, 1.
void PushBe16(Bytes& b, int v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// An IFF file put together by hand: BMHD, CMAP, then BODY holding `body` as given.
Bytes HandIff(int w, int h, uint8_t compression, const Bytes& body, const Bytes& cmapOverride = {})
{
    // The FORM length stays 0 and the pictures are still expected to load, so the reader must not
    // depend on it.
    Bytes b{'F', 'O', 'R', 'M', 0, 0, 0, 0, 'P', 'B', 'M', ' '};
    Bytes bmhd{'B', 'M', 'H', 'D', 0, 0, 0, 20};
    PushBe16(bmhd, w);
    PushBe16(bmhd, h);
    bmhd.resize(8 + 20, 0);
    // The 8 skips the chunk's tag and length; the compression byte is at offset 10 of its data.
    bmhd[8 + 10] = compression;
    b.insert(b.end(), bmhd.begin(), bmhd.end());
    Bytes cmap{'C', 'M', 'A', 'P', 0, 0, 3, 0};
    for (int i = 0; i < 768; ++i) cmap.push_back(uint8_t(i % 251));
    // Replaces the first colours in place, so an override may be 768 bytes at most.
    if (!cmapOverride.empty()) std::copy(cmapOverride.begin(), cmapOverride.end(), cmap.begin() + 8);
    b.insert(b.end(), cmap.begin(), cmap.end());
    // The length goes into a single byte, so a body may have no more than 255 bytes.
    Bytes chunk{'B', 'O', 'D', 'Y', 0, 0, 0, uint8_t(body.size())};
    b.insert(b.end(), chunk.begin(), chunk.end());
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

std::vector<uint8_t> Pixels(const SYS_BITMAP& b) { return {b.pixels, b.pixels + b.Area()}; }

class PictureFormatsTest : public ::testing::Test {
protected:
    void SetUp() override { os::ClearPathCache(); }
    // Leaves the result in `bitmap` for TearDown but does not free an earlier one. After a
    // successful load, a test must free the picture and clear the pointer before loading again.
    SYS_BITMAP* Load(const Bytes& bytes, bool descramble = false)
    {
        WriteFileBytes(path, std::string(bytes.begin(), bytes.end()));
        bitmap = LoadIffBitmap(path.c_str(), descramble);
        return bitmap;
    }
    void TearDown() override
    {
        if (bitmap) {
            // Free lets go of the pixels; the object itself came from the loader and needs its own
            // delete.
            bitmap->Free();
            delete bitmap;
        }
    }
    TempDir dir;
    std::string path = dir.File("pic.lbm");
    SYS_BITMAP* bitmap = nullptr;
};

// Rows are stored with an even length, so five pixels take six bytes and each 99 is padding.
TEST_F(PictureFormatsTest, OddWidthRowsDropTheirPadByte)
{
    ASSERT_TRUE(Load(HandIff(5, 2, 0, {1, 2, 3, 4, 5, 99, 6, 7, 8, 9, 10, 99})));
    EXPECT_EQ(Pixels(*bitmap), (Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(PictureFormatsTest, ByteRunControlBytes)
{
    // 128 nothing, 255 repeats twice, 0 one literal; a run past the row end is dropped.
    ASSERT_TRUE(Load(HandIff(4, 2, 1, {128, 255, 7, 0, 8, 128, 0, 9, 0xFC, 5, 1, 1, 2})));
    // A control byte n above 128 repeats the next value 257 - n times: 255 gives 7 twice, and 0xFC
    // (252) asks for five 5s where four fit. The trailing 1, 1, 2 is left over, as both rows are
    // full.
    EXPECT_EQ(Pixels(*bitmap), (Bytes{7, 7, 8, 9, 5, 5, 5, 5}));
}

// 0xFD asks for four 4s in a row of two. The surplus is dropped, and the next row starts with
// control byte 1, two literals.
TEST_F(PictureFormatsTest, RunPastRowEndIsNotCarriedIntoTheNextRow)
{
    ASSERT_TRUE(Load(HandIff(2, 2, 1, {0xFD, 4, 1, 6, 7})));
    EXPECT_EQ(Pixels(*bitmap), (Bytes{4, 4, 6, 7}));
}

// The tag is found by searching the bytes, not by stepping from chunk to chunk. The one in the
// colour data comes first, so its length 4 and the pixels 3, 1, 4, 1 are used and the real body of
// 9s is not reached.
TEST_F(PictureFormatsTest, BodyTagInsideTheColourMapIsTakenAsBody)
{
    Bytes colours{'B', 'O', 'D', 'Y', 0, 0, 0, 4, 3, 1, 4, 1};
    ASSERT_TRUE(Load(HandIff(2, 2, 0, {9, 9, 9, 9}, colours)));
    EXPECT_EQ(Pixels(*bitmap), (Bytes{3, 1, 4, 1}));
}

TEST_F(PictureFormatsTest, TruncatedBodyReadsNothingBeyondTheFile)
{
    Bytes file = HandIff(4, 4, 0, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(Load(file));
    // Six of the sixteen pixels are in the file; the others read as 0.
    EXPECT_EQ(Pixels(*bitmap), (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    TearDown();
    // TearDown leaves the pointer as it is, so without this line the fixture would free the same
    // picture twice.
    bitmap = nullptr;
    // A packed run whose value byte is missing at the end.
    ASSERT_TRUE(Load(HandIff(2, 1, 1, {0xFF})));
    EXPECT_EQ(Pixels(*bitmap), (Bytes{0, 0}));
}

TEST_F(PictureFormatsTest, ChunksWhoseFieldsPassTheEndCountAsMissing)
{
    Bytes file = HandIff(2, 1, 0, {1, 2});
    // BODY tag at the very end, no room for its header.
    Bytes noBody(file.begin(), file.end());
    const uint8_t* body = FindIffChunk(noBody.data(), noBody.size(), "BODY");
    // Keeps the four tag bytes and cuts off the length that should follow.
    noBody.resize(size_t(body - noBody.data()) + 4);
    EXPECT_EQ(Load(noBody), nullptr);
    // A colour map cut short.
    Bytes shortMap(file.begin(), file.begin() + 12 + 28 + 100);
    // The file ends 100 bytes into the CMAP chunk, which needs 8 + 768 = 776.
    EXPECT_EQ(Load(shortMap), nullptr);
    SYS_PALETTE palette;
    // A marker colour: if it is still there after the failed load, the palette was left alone.
    // `path` still holds the shortened file.
    palette.SetColour(5, 1, 2, 3);
    EXPECT_EQ(LoadIffPalette(path.c_str(), palette), 0);
    EXPECT_EQ(palette.colours[5][2], 3);
    // A BMHD whose size fields pass the end.
    Bytes tag{'B', 'M', 'H', 'D', 0, 0};
    EXPECT_EQ(Load(tag), nullptr);
}

TEST_F(PictureFormatsTest, HugePicturesAreRefused)
{
    // One side of 4097 is enough to be refused, even when the other is 1.
    EXPECT_EQ(Load(HandIff(4097, 1, 0, {})), nullptr);
    EXPECT_EQ(Load(HandIff(1, 4097, 0, {})), nullptr);
}

TEST_F(PictureFormatsTest, RoundTripsPlainPackedAndScrambled)
{
    // The odd width brings the row padding into the round trip.
    const int w = 37, h = 9;
    Bytes pixels(size_t(w) * h);
    // Seven 200s at the start of every 35 bytes give the packer runs, and the bytes between them
    // give it literals.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t((i / 7) % 5 == 0 ? 200 : i * 13);
    Bytes colours(768);
    for (int i = 0; i < 768; ++i) colours[size_t(i)] = uint8_t(255 - i % 256);
    for (bool packed : {false, true}) {
        for (bool scrambled : {false, true}) {
            SCOPED_TRACE(std::to_string(packed) + std::to_string(scrambled));
            ASSERT_TRUE(WriteIffPicture(path.c_str(), w, h, pixels.data(), colours.data(), packed, scrambled));
            // The reader is told about the scrambling, so the flag has to match the one given to
            // the writer.
            bitmap = LoadIffBitmap(path.c_str(), scrambled);
            ASSERT_TRUE(bitmap);
            EXPECT_EQ(bitmap->width, w);
            EXPECT_EQ(Pixels(*bitmap), pixels);
            TearDown();
            bitmap = nullptr;
            // LoadIffPalette takes no descramble flag, so colours are compared for plain files.
            if (!scrambled) {
                SYS_PALETTE palette;
                ASSERT_EQ(LoadIffPalette(path.c_str(), palette), 1);
                EXPECT_EQ(0, std::memcmp(palette.colours, colours.data(), 768));
            }
        }
    }
}

// A surface over its own buffer. The fill of 0xEE would show up in the output if the encoder read
// past the width into the rest of the pitch. `s.bits` points into `bytes`, so a copy would still
// point at the first object's buffer.
struct Surface {
    Surface(int w, int h, int pitch) : bytes(size_t(pitch) * h, 0xEE)
    {
        s.width = uint16_t(w);
        s.height = uint16_t(h);
        s.pitch = uint16_t(pitch);
        s.bits = bytes.data();
    }
    uint8_t& At(int x, int y) { return bytes[size_t(y) * s.pitch + x]; }
    Bytes bytes;
    SYS_SURFACE s;
};

TEST(PcxWriter, ExactBytesOfASmallSurfaceWithAWiderPitch)
{
    Surface surface(3, 2, 8);
    surface.At(0, 0) = 5, surface.At(1, 0) = 5, surface.At(2, 0) = 200;
    surface.At(0, 1) = 1, surface.At(1, 1) = 2, surface.At(2, 1) = 3;
    Bytes colours(768, 77);
    const Bytes out = EncodePcx(surface.s, colours.data());
    ASSERT_EQ(out.size(), 128u + 4 + 1 + 4 + 769);
    const Bytes header(out.begin(), out.begin() + 16);
    // Bytes 8 to 11 are width - 1 and height - 1, low byte first. The last four read 640 and 480,
    // although the surface is 3 x 2.
    EXPECT_EQ(header, (Bytes{10, 5, 1, 8, 0, 0, 0, 0, 2, 0, 1, 0, 0x80, 2, 0xE0, 1}));
    EXPECT_EQ(out[65], 1);
    // Bytes per row, with the width of 3 rounded up to an even 4. This is where the pad byte of
    // each row comes from.
    EXPECT_EQ(out[66], 4);
    EXPECT_EQ(out[67], 0);
    for (int i = 16; i < 128; ++i) {
        if (i == 65 || i == 66) continue;
        EXPECT_EQ(out[size_t(i)], 0) << i;
    }
    // Two 5s as a run, 200 alone with count 1, the pad byte; then three bare values.
    const Bytes rows(out.begin() + 128, out.begin() + 128 + 9);
    // A count byte is 192 plus the run length, so 194 means two and 193 means one. A bare 200
    // would itself be read as a count, which is why it needs one in front.
    EXPECT_EQ(rows, (Bytes{194, 5, 193, 200, 0, 1, 2, 3, 0}));
    const size_t pal = 128 + 9;
    EXPECT_EQ(out[pal], 12);
    // The first palette entry is written as black and the last as white; those between keep the
    // caller's 77.
    EXPECT_EQ(Bytes(out.begin() + long(pal) + 1, out.begin() + long(pal) + 4), (Bytes{0, 0, 0}));
    EXPECT_EQ(out[pal + 4], 77);
    EXPECT_EQ(Bytes(out.end() - 3, out.end()), (Bytes{255, 255, 255}));
}

// The count has six bits and ends at 63, which is byte 255. The 64th pixel follows as a bare 9.
TEST(PcxWriter, SixtyFourEqualBytesAreARunOf63AndOne)
{
    Surface surface(64, 1, 64);
    std::memset(surface.bytes.data(), 9, 64);
    Bytes colours(768, 0);
    const Bytes out = EncodePcx(surface.s, colours.data());
    EXPECT_EQ(Bytes(out.begin() + 128, out.begin() + 131), (Bytes{255, 9, 9}));
    EXPECT_EQ(out[131], 12);
}

// Every pixel is 192 or 193 and differs from its neighbour, so each costs two bytes. With the pad
// byte a row takes 2 * 1001 + 1 = 2003, the most this width can need.
TEST(PcxWriter, WorstCaseOddWidthFitsItsBuffer)
{
    const int w = 1001, h = 1000;
    Surface surface(w, h, w + 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) surface.At(x, y) = uint8_t(192 + (x + y) % 2);
    Bytes colours(768, 1);
    const Bytes out = EncodePcx(surface.s, colours.data());
    EXPECT_LE(out.size(), size_t(2 * w + 1) * h + 897);
    EXPECT_EQ(out.size(), size_t(2 * w + 1) * h + 128 + 769);
}

TEST(PcxWriter, ReportsWhetherTheFileWasWritten)
{
    TempDir dir;
    Surface surface(4, 4, 4);
    Bytes colours(768, 3);
    EXPECT_TRUE(WritePcxFile(dir.File("a.pcx"), surface.s, colours.data()));
    EXPECT_EQ(ReadFileBytes(dir.path() / "a.pcx").size(), EncodePcx(surface.s, colours.data()).size());
    // The parent folder does not exist and is not made, so the write fails.
    EXPECT_FALSE(WritePcxFile(dir.File("missing/folder/a.pcx"), surface.s, colours.data()));
}

}  // namespace
