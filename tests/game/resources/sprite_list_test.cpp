/*
 * Checks the sprite list and its file form: a count, one presence byte per number, then size,
 * offsets and pixels for each number present. Files are built by hand, loaded through LoadFile or
 * Read, and compared as images or, after writing them back, as bytes. Bad counts, cut-off files
 * and missing files show how much of a list survives. A second fixture loads the generated
 * interface sprites and checks their shapes, their numbers and that Write reproduces their file.
 */
#include "game/resources/sprite_list.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/path.h"
#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "tests/support/temp_dir.h"

namespace {

// What a test expects of one sprite. `pixels` has to hold w * h bytes for a well-formed file, as
// RxBytes writes it unchecked.
struct Image {
    uint16_t w, h;
    int32_t x, y;
    std::vector<uint8_t> pixels;
};

// An ".rx" file put together by hand, independent of SpriteList::Write.
std::string RxBytes(uint32_t count, const std::vector<uint8_t>& presence, const std::vector<Image>& images)
{
    ByteWriter out;
    // Count, presence bytes and images are not checked against each other, which lets tests build
    // broken files. A valid one has `count` presence bytes and one image for each that is not
    // zero.
    out.U32(count);
    out.Bytes(presence.data(), presence.size());
    for (const Image& i : images) {
        out.U16(i.w);
        out.U16(i.h);
        out.S32(i.x);
        out.S32(i.y);
        out.Bytes(i.pixels.data(), i.pixels.size());
    }
    return std::string(out.bytes().begin(), out.bytes().end());
}

// Takes 18 bytes in a file, a 12-byte header and 6 pixels. The offsets have both signs, to show
// that they are read as signed.
const Image kFirst{2, 3, -4, 7, {1, 2, 3, 4, 5, 6}};
const Image kSecond{3, 1, 100, -100, {9, 0, 9}};

std::string ThreeNumbers() { return RxBytes(3, {1, 0, 1}, {kFirst, kSecond}); }

class SpriteListTest : public ::testing::Test {
protected:
    void SetUp() override { os::ClearPathCache(); }

    void Load(const std::string& bytes)
    {
        WriteFileBytes(path_, bytes);
        list.LoadFile(path_.c_str());
    }
    // Used instead of Load where the result matters, as LoadFile's outcome is not passed on.
    int Read(const std::string& bytes)
    {
        WriteFileBytes(path_, bytes);
        SYS_FILE file(path_.c_str());
        return list.Read(file);
    }
    std::string Written()
    {
        // Writes the list to a file and returns its bytes. The inner block ends the SYS_FILE
        // before the file is read back, and a file that was never made gives an empty string.
        const std::string out = dir.File("out.rx");
        {
            SYS_FILE file(out.c_str());
            file.Recreate();
            EXPECT_EQ(list.Write(file), 1);
        }
        return std::filesystem::exists(out) ? ReadFileBytes(out) : std::string();
    }
    static void ExpectImage(const SYS_BITMAP* b, const Image& want)
    {
        // ASSERT leaves this helper alone; the calling test goes on.
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->width, want.w);
        EXPECT_EQ(b->height, want.h);
        EXPECT_EQ(b->xOffset, want.x);
        EXPECT_EQ(b->yOffset, want.y);
        ASSERT_TRUE(b->pixels);
        EXPECT_EQ(std::vector<uint8_t>(b->pixels, b->pixels + b->Area()), want.pixels);
    }

    TempDir dir;
    std::string path_ = dir.File("list.rx");
    SpriteList list;
};

TEST_F(SpriteListTest, PresenceBytesSayWhichNumbersHoldImages)
{
    Load(ThreeNumbers());
    EXPECT_EQ(list.Count(), 3u);
    ExpectImage(list.Get(0), kFirst);
    EXPECT_EQ(list.Get(1), nullptr);
    ExpectImage(list.Get(2), kSecond);
    EXPECT_EQ(list.Get(3), nullptr);  // the count itself is past the end
    EXPECT_EQ(list.Get(0xFFFFFFFF), nullptr);
}

TEST_F(SpriteListTest, WritingAReadListGivesTheFileBackByteForByte)
{
    // Covers a gap, an empty list, an odd presence byte and a 0 x 0 image whose offsets must
    // survive. One list object reads them all in turn, so Read has to replace what was there
    // before.
    const std::string files[] = {
        ThreeNumbers(),
        RxBytes(0, {}, {}),
        RxBytes(4, {0, 0, 0, 7}, {kSecond}),  // any nonzero byte marks an image; 1 is written back
        RxBytes(2, {1, 1}, {{0, 0, 5, 5, {}}, kFirst}),
    };
    for (size_t i = 0; i < std::size(files); ++i) {
        ASSERT_EQ(Read(files[i]), 1) << i;
        std::string want = files[i];
        // Skips the four count bytes and lands on the fourth presence byte, where 7 was read and 1
        // is written.
        if (i == 2) want[4 + 3] = 1;
        EXPECT_EQ(Written(), want) << i;
    }
}

TEST_F(SpriteListTest, ACountTheFileCannotHoldIsRefusedBeforeAnythingIsMade)
{
    // The file has 4 + 3 + 18 = 25 bytes, 21 of them after the count, so 22 is the smallest count
    // whose presence bytes cannot fit. The larger two would also ask for huge amounts of memory.
    for (uint32_t count : {0xFFFFFFFFu, 0x80000000u, 22u}) {
        EXPECT_EQ(Read(RxBytes(count, {1, 0, 1}, {kFirst})), 0) << count;
        EXPECT_EQ(list.Count(), 0u) << count;
        EXPECT_EQ(list.Get(0), nullptr) << count;
    }
}

TEST_F(SpriteListTest, ATruncatedListLoadsTheImagesThatAreWhole)
{
    const std::string whole = RxBytes(4, {1, 0, 1, 1}, {kFirst, kSecond, kFirst});
    // firstEnd is 26 and secondEnd 41, and the whole file has 59 bytes.
    const size_t firstEnd = 4 + 4 + 12 + 6, secondEnd = firstEnd + 12 + 3;
    struct Case {
        const char* name;
        size_t length;
        int result;
        bool first, second;
    };
    // A cut in the count or the presence bytes fails the read with 0. A cut further on returns 1
    // and keeps the images that came through whole.
    const Case cases[] = {
        {"inside the count", 2, 0, false, false},
        {"inside the presence bytes", 6, 0, false, false},
        {"inside the first header", 10, 1, false, false},
        {"inside the first pixels", firstEnd - 1, 1, false, false},
        {"inside the second header", firstEnd + 5, 1, true, false},
        {"inside the second pixels", secondEnd - 1, 1, true, false},
        {"inside the last image", whole.size() - 1, 1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Read(whole.substr(0, c.length)), c.result) << c.name;
        EXPECT_EQ(list.Get(0) != nullptr, c.first) << c.name;
        EXPECT_EQ(list.Get(2) != nullptr, c.second) << c.name;
        // Every case cuts the file before its last byte, so the final image is never complete.
        EXPECT_EQ(list.Get(3), nullptr) << c.name;
    }
}

// The header claims 65535 x 65535 = 4294836225 pixels, more than a signed 32-bit number holds, and
// six follow. The number is left empty, the read still returns 1 and the count stays 2.
TEST_F(SpriteListTest, AnImageLargerThanTheFileStaysEmpty)
{
    ByteWriter out;
    out.U32(2);
    out.U8(1);
    out.U8(1);
    out.U16(0xFFFF);
    out.U16(0xFFFF);
    out.S32(0);
    out.S32(0);
    out.Bytes(kFirst.pixels.data(), kFirst.pixels.size());
    EXPECT_EQ(Read(std::string(out.bytes().begin(), out.bytes().end())), 1);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Get(0), nullptr);
    EXPECT_EQ(list.Get(1), nullptr);
}

TEST_F(SpriteListTest, AMissingFileGivesAnEmptyListAndLeavesNoFile)
{
    const std::string missing = dir.File("none.rx");
    list.LoadFile(missing.c_str());
    EXPECT_EQ(list.Count(), 0u);
    EXPECT_EQ(list.Get(0), nullptr);
    // Looking for a file must not create an empty one in its place.
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST_F(SpriteListTest, SetImageCopiesIntoEmptyNumbersOnly)
{
    ASSERT_EQ(list.Resize(2), 1);
    SYS_BITMAP b;
    b.Create(kFirst.w, kFirst.h, kFirst.pixels.data());
    b.xOffset = kFirst.x;
    b.yOffset = kFirst.y;
    EXPECT_EQ(list.SetImage(1, b), 1);
    b.pixels[0] = 77;  // the list holds its own copy
    ExpectImage(list.Get(1), kFirst);
    EXPECT_EQ(list.SetImage(1, b), 0);  // taken
    EXPECT_EQ(list.SetImage(2, b), 0);  // past the count
    b.Free();
    // Compares with the original pixels, so neither the 77, the refused calls nor freeing `b` left
    // a trace in the list.
    EXPECT_EQ(Written(), RxBytes(2, {0, 1}, {kFirst}));
    list.Free();
    EXPECT_EQ(list.Count(), 0u);
}

// Number 2 is present but has width 0 and height 4. Its mask must report no width and no pixels,
// like that of a number without an image.
TEST_F(SpriteListTest, MasksShowTheImageOrNothing)
{
    Load(RxBytes(3, {1, 0, 1}, {kFirst, {0, 4, 0, 0, {}}}));
    const ShapeMask m = list.Mask(0);
    EXPECT_EQ(m.width, kFirst.w);
    EXPECT_EQ(m.height, kFirst.h);
    EXPECT_EQ(m.offsetX, kFirst.x);
    ASSERT_NE(m.pixels, nullptr);
    EXPECT_EQ(m.pixels[5], 6);
    for (uint32_t n : {1u, 2u, 3u}) {  // empty number, image without pixels, past the end
        EXPECT_EQ(list.Mask(n).pixels, nullptr) << n;
        EXPECT_EQ(list.Mask(n).width, 0) << n;
    }
}

class GeneratedGuiSprites : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::ClearPathCache();
        // A missing file would load as an empty list. This fatal check stops the test before its
        // body runs and names the path instead.
        ASSERT_TRUE(std::filesystem::exists(path_)) << path_;
        list.LoadFile(path_.c_str());
    }
    std::string path_ = std::string(HM_TEST_DATA_DIR) + "/data/gfx/res/gui.rx";
    SpriteList list;
};

TEST_F(GeneratedGuiSprites, RevealDiscsGrowWithTheirRadius)
{
    for (int r = 1; r <= 16; ++r) {
        // The disc of radius r has number 419 + r and sides of 2r + 1: radius 4 is number 423, 9 x
        // 9 with its centre at (4, 4).
        const ShapeMask m = list.Mask(uint32_t(419 + r));
        ASSERT_EQ(m.width, 2 * r + 1) << r;
        ASSERT_EQ(m.height, 2 * r + 1) << r;
        auto at = [&](int px, int py) { return m.pixels[size_t(py) * m.width + px] != 0; };
        EXPECT_TRUE(at(r, r)) << r;
        // The disc reaches the middle of all four edges, so it fills its picture exactly.
        EXPECT_TRUE(at(0, r) && at(2 * r, r) && at(r, 0) && at(r, 2 * r)) << r;
        EXPECT_EQ(at(0, 0), r == 1) << r;  // radius 1 covers its whole square
        // Compares each pixel with its mirror image from left to right.
        for (int py = 0; py < m.height; ++py)
            for (int px = 0; px < m.width; ++px)
                ASSERT_EQ(at(px, py), at(2 * r - px, py)) << r << " " << px << "," << py;
    }
}

TEST_F(GeneratedGuiSprites, EveryShapeMaskAndInterfacePictureIsPresent)
{
    for (uint32_t n = 50; n <= 58; ++n) EXPECT_GT(list.Mask(n).width, 0) << n;
    // This range takes in the reveal discs, 420 to 435.
    for (uint32_t n = 411; n <= 435; ++n) EXPECT_GT(list.Mask(n).width, 0) << n;
    for (uint32_t n : {0u, 8u, 40u, 131u, 250u, 255u, 300u, 350u, 401u, 442u, 478u, 490u, 520u, 580u})
        EXPECT_NE(list.Get(n), nullptr) << n;
    // 49 lies just below the first mask and must be empty; Count() is the first number past the
    // end.
    EXPECT_EQ(list.Get(49), nullptr);
    EXPECT_EQ(list.Get(list.Count()), nullptr);
}

// Write puts 1 for every present number and nothing after the last image, so this also holds the
// generated file to that plain form.
TEST_F(GeneratedGuiSprites, TheGeneratedFileIsWhatWriteGives)
{
    const std::string bytes = ReadFileBytes(path_);
    TempDir dir;
    const std::string out = dir.File("again.rx");
    {
        SYS_FILE file(out.c_str());
        file.Recreate();
        ASSERT_EQ(list.Write(file), 1);
    }
    EXPECT_EQ(ReadFileBytes(out), bytes);
}

}  // namespace
