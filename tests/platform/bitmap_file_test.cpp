/*
 * Writes tiny bitmap files byte by byte and checks that os::ReadBitmap turns them into
 * top-row-first 0xRRGGBB pixels, whatever the depth or row order. Damaged copies of a good file
 * must be refused with an error text. Two short tests for the locale's country and for temporary
 * files follow; they share no state with the bitmap tests.
 */
#include "platform/os/bitmap_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include "platform/os/locale_country.h"
#include "platform/os/temp_file.h"
#include "tests/support/temp_dir.h"

namespace {

// Appends the lowest byte first, as bitmap headers need. A palette colour 0xRRGGBB thus lands as
// blue, green, red, zero.
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A 3 x 2 bitmap whose pixels are, top row first: red green blue / white black red.
std::vector<uint8_t> Bitmap(int bits, bool topDown)
{
    const uint32_t colours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0xFF0000};
    const uint32_t table[5] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000};
    const int palette = bits <= 8 ? (bits == 1 ? 2 : 5) : 0;
    // Rows are padded to whole groups of four bytes: 3 pixels of 24 bits take 9 bytes and are
    // stored in 12.
    const size_t stride = ((3 * size_t(bits) + 31) / 32) * 4;
    std::vector<uint8_t> b = {'B', 'M'};
    Put32(b, 0);
    Put32(b, 0);
    // Pixels start after the 14-byte file header, the 40-byte info header and four bytes for each
    // palette entry.
    Put32(b, static_cast<uint32_t>(54 + 4 * palette));
    Put32(b, 40);
    Put32(b, 3);
    // A negative height marks a file whose rows run from the top down.
    Put32(b, static_cast<uint32_t>(topDown ? -2 : 2));
    b.push_back(1), b.push_back(0), b.push_back(static_cast<uint8_t>(bits)), b.push_back(0);
    // Six header fields are left, all zero but the fifth, which holds the number of palette
    // entries.
    for (int i = 0; i < 6; ++i) Put32(b, i == 4 ? static_cast<uint32_t>(palette) : 0);
    for (int i = 0; i < palette; ++i) Put32(b, table[i]);
    for (int r = 0; r < 2; ++r) {
        // Bottom-up files store the last picture row first, so r = 0 writes row 1.
        const int row = topDown ? r : 1 - r;
        std::vector<uint8_t> bytes(stride, 0);
        for (int x = 0; x < 3; ++x) {
            const uint32_t c = colours[row * 3 + x];
            int index = 0;
            while (index < 4 && table[index] != c) ++index;
            if (bits == 1) index = c == 0xFFFFFF ? 1 : 0;
            if (bits >= 24) {
                bytes[x * bits / 8] = static_cast<uint8_t>(c);
                bytes[x * bits / 8 + 1] = static_cast<uint8_t>(c >> 8);
                bytes[x * bits / 8 + 2] = static_cast<uint8_t>(c >> 16);
            } else {
                const size_t bit = size_t(x) * bits;
                // The leftmost pixel takes the highest bits: with 4 bits, pixel 0 is shifted by 4
                // and pixel 1 by 0.
                bytes[bit / 8] |= static_cast<uint8_t>(index << (8 - bits - bit % 8));
            }
        }
        b.insert(b.end(), bytes.begin(), bytes.end());
    }
    return b;
}

TEST(BitmapFile, ReadsEveryDepthInEitherRowOrder)
{
    for (int bits : {4, 8, 24, 32}) {
        for (bool topDown : {false, true}) {
            const std::vector<uint8_t> bytes = Bitmap(bits, topDown);
            os::BitmapImage image;
            std::string error;
            ASSERT_TRUE(os::ReadBitmap(bytes.data(), bytes.size(), image, error)) << bits << " " << error;
            EXPECT_EQ(image.pixels, (std::vector<uint32_t>{0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0, 0xFF0000}))
                << bits << (topDown ? " top-down" : " bottom-up");
        }
    }
    // One bit: red as index 0, white as index 1, black absent from its table.
    const std::vector<uint8_t> mono = Bitmap(1, true);
    os::BitmapImage image;
    std::string error;
    ASSERT_TRUE(os::ReadBitmap(mono.data(), mono.size(), image, error)) << error;
    // Pixel 3 is the white one, stored as index 1, and entry 1 of the table is green.
    EXPECT_EQ(image.pixels[3], 0x00FF00u) << "index 1 is the table's second colour";
}

TEST(BitmapFile, RefusesWhatItCannotReadWithinItsBytes)
{
    std::vector<uint8_t> good = Bitmap(24, false);
    std::vector<uint8_t> cut(good.begin(), good.end() - 1);
    std::vector<uint8_t> wide = good;
    // The width is stored low byte first, so these bytes make 0x2001.
    wide[18] = 0x01, wide[19] = 0x20; // 8193 wide
    std::vector<uint8_t> depth = good;
    depth[28] = 16;
    std::vector<uint8_t> notBm = good;
    notBm[0] = 'X';
    for (const auto* bytes : {&cut, &wide, &depth, &notBm}) {
        os::BitmapImage image;
        std::string error;
        EXPECT_FALSE(os::ReadBitmap(bytes->data(), bytes->size(), image, error));
        EXPECT_FALSE(error.empty());
    }
}

TEST(LocaleCountry, TakesTheTerritoryOfTheLocaleName)
{
    EXPECT_EQ(os::CountryOfLocale("en_GB.UTF-8"), "GB");
    // The territory ends at a dot or an at sign and comes out in capitals.
    EXPECT_EQ(os::CountryOfLocale("de_de@euro"), "DE");
    EXPECT_EQ(os::CountryOfLocale("C"), "");
    EXPECT_EQ(os::CountryOfLocale("POSIX"), "");
    EXPECT_EQ(os::CountryOfLocale("en_TOOLONG"), "");
}

TEST(TempFile, IsUniqueAndOnlyForItsOwner)
{
    TempDir dir;
    setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string a = os::WriteTempFile("TAV", "ab", 2);
    const std::string b = os::WriteTempFile("TAV", "cd", 2);
    // Removed at once, so that later tests do not write into a directory of this one.
    unsetenv("TMPDIR");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // A search from position 0 that returns 0 means the name starts with the directory and prefix.
    EXPECT_EQ(a.rfind(dir.File("TAV"), 0), 0u);
    EXPECT_EQ(ReadFileBytes(b), "cd");
    struct stat info {};
    ASSERT_EQ(stat(a.c_str(), &info), 0);
    // Read and write for the owner, nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

} // namespace
