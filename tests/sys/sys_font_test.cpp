/*
 * Checks drawing, measuring, wrapping and file loading of a bitmap font against glyphs small
 * enough to work out by hand. The fixture builds its font in memory and draws into a 40 by 30 byte
 * buffer, where a test compares pixels or counts the painted ones. Later tests build font files
 * byte by byte or load finished ones from the test data directory. Expected positions are sums of
 * glyph widths and the extra advance, the same widths that the measuring tests verify.
 */
#include "sys/sys_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "sys/byte_io.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_file.h"
#include "sys/sys_memory.h"
#include "sys/sys_surface.h"
#include "tests/support/temp_dir.h"

namespace {

// One expected glyph: w by h pixels stored row by row and drawn ox, oy away from the pen. A pixel
// of 0 is transparent. The list must hold w * h values.
struct GlyphDef {
    char code;
    int w, h, ox, oy;
    std::vector<uint8_t> pixels;
};

// Small glyphs of distinct widths; "B" has a transparent hole, "q" sits lower.
const std::vector<GlyphDef>& Glyphs()
{
    static const std::vector<GlyphDef> glyphs = {
        {'A', 3, 2, 0, 0, {1, 2, 3, 4, 5, 6}},
        {'B', 2, 2, 0, 0, {7, 0, 0, 8}},
        {'c', 4, 1, 0, 0, {9, 9, 9, 9}},
        {'a', 2, 1, 0, 0, {11, 12}},
        {'b', 3, 1, 0, 0, {13, 14, 15}},
        {'d', 1, 1, 0, 0, {16}},
        {'q', 1, 2, -1, 2, {17, 18}},
        {'|', 1, 1, 0, 0, {19}},
        {'~', 1, 1, 0, 0, {20}},
        {static_cast<char>(0xE4), 2, 1, 0, 0, {21, 22}},
    };
    return glyphs;
}

class FontTest : public ::testing::Test {
protected:
    static constexpr int kSpace = 4;
    static constexpr int kExtra = 1;

    void SetUp() override
    {
        // With height 10 a line is 13 high. A glyph of width w moves the pen by w + 1, while a
        // space moves it by 4 with no extra added.
        font.InitEmpty(10, kExtra, kSpace);
        for (const GlyphDef& def : Glyphs()) {
            SYS_BITMAP bitmap;
            bitmap.Create(def.w, def.h, def.pixels.data());
            bitmap.xOffset = def.ox;
            bitmap.yOffset = def.oy;
            ASSERT_EQ(font.SetGlyph(static_cast<uint8_t>(def.code), bitmap), 1);
            bitmap.Free();
        }
        pixels.assign(40 * 30, 0);
        surface.width = 40;
        surface.height = 30;
        surface.pitch = 40;
        surface.bits = pixels.data();
    }

    uint8_t At(int x, int y) const { return pixels[y * 40 + x]; }

    int Advance(char c) const { return font.CharWidth(static_cast<uint8_t>(c)) + kExtra; }

    // What drawing the glyph at the pen would leave, in one colour or its own.
    void ExpectGlyphAt(char code, int x, int y, int colour)
    {
        // A colour below 0 asks for the glyph's own pixel values; otherwise each opaque pixel must
        // have that colour. Transparent pixels are skipped, so a test that cares about a hole
        // checks it separately, and a code absent from Glyphs() compares nothing.
        for (const GlyphDef& def : Glyphs()) {
            if (def.code != code) continue;
            for (int gy = 0; gy < def.h; ++gy) {
                for (int gx = 0; gx < def.w; ++gx) {
                    uint8_t p = def.pixels[gy * def.w + gx];
                    if (p == 0) continue;
                    EXPECT_EQ(At(x + def.ox + gx, y + def.oy + gy), colour < 0 ? p : colour)
                        << code << " at " << gx << "," << gy;
                }
            }
        }
    }

    int Painted() const
    {
        int count = 0;
        for (uint8_t p : pixels) count += p != 0;
        return count;
    }

    SYS_FONT font;
    std::vector<uint8_t> pixels;
    SYS_SURFACE surface;
};

TEST_F(FontTest, HighlightMarksOnlyTheNextGlyph)
{
    // Colour 5 is the normal one and 9 the highlight. The marker adds no advance: A at 2 moves the
    // pen by 4, so B starts at 6 and c at 6 + 3 = 9.
    font.DrawTextEx(surface, 2, 3, "A~Bc", 5, 9, false);
    int x = 2;
    ExpectGlyphAt('A', x, 3, 5);
    x += Advance('A');
    ExpectGlyphAt('B', x, 3, 9);
    EXPECT_EQ(At(x + 1, 3), 0);  // the hole of B stays transparent
    x += Advance('B');
    ExpectGlyphAt('c', x, 3, 5);
    EXPECT_EQ(Painted(), 6 + 2 + 4);
}

TEST_F(FontTest, HighlightBeforeAMissingGlyphWaitsForTheNext)
{
    // The literal is split because \x01B would be read as one hexadecimal escape. Code 1 has no
    // glyph, yet it moves the pen by the extra advance, so B lands at x = 1 and still takes the
    // highlight.
    font.DrawTextEx(surface, 0, 0, "~\x01" "B", 5, 9, false);
    ExpectGlyphAt('B', 0 + kExtra, 0, 9);
}

TEST_F(FontTest, OwnColoursNewLinesAndOffsets)
{
    font.DrawText(surface, 1, 1, "Aq|B ~c");
    ExpectGlyphAt('A', 1, 1, -1);
    ExpectGlyphAt('q', 1 + Advance('A'), 1, -1);
    // The bar returns the pen to the starting x of 1 and moves it down by 13, to y = 14.
    const int second = 1 + font.LineHeight();
    ExpectGlyphAt('B', 1, second, -1);
    ExpectGlyphAt('c', 1 + Advance('B') + kSpace, second, 0);  // highlight colour 0
    EXPECT_EQ(At(1 + Advance('B') + kSpace, second), 0);
}

TEST_F(FontTest, SingleLineStopsAtTheFirstBar)
{
    font.DrawTextEx(surface, 0, 0, "ab|cd", 3, 3, true);
    EXPECT_EQ(Painted(), 2 + 3);
    // Draws ab again over the same pixels, which adds nothing to the count, then c and d one line
    // lower.
    font.DrawTextColour(surface, 0, 0, "ab|cd", 3);
    EXPECT_EQ(Painted(), 2 + 3 + 4 + 1);
}

TEST_F(FontTest, PlainDrawsMarkupBytesAsGlyphs)
{
    font.DrawPlain(surface, 0, 0, "|~ A");
    ExpectGlyphAt('|', 0, 0, -1);
    ExpectGlyphAt('~', Advance('|'), 0, -1);
    ExpectGlyphAt('A', Advance('|') + Advance('~') + kSpace, 0, -1);
}

TEST_F(FontTest, DrawToTagStopsBeforeTheTag)
{
    // x and y go in by reference: they hold the pen on entry and the place to continue on return,
    // so the next call can resume there. The separate left margin, 3 here, is where a bar puts x.
    int x = 5;
    int y = 2;
    // The result is the number of bytes before the tag: a, the marker, the bar and c make 4. The
    // marker is drawn as a glyph, at 5 + 3 = 8.
    EXPECT_EQ(font.DrawToTag(surface, 3, x, y, "a~|c<i>d"), 4);
    ExpectGlyphAt('a', 5, 2, -1);
    ExpectGlyphAt('~', 5 + Advance('a'), 2, -1);
    ExpectGlyphAt('c', 3, 2 + font.LineHeight(), -1);
    EXPECT_EQ(x, 3 + Advance('c'));
    EXPECT_EQ(y, 2 + font.LineHeight());
    EXPECT_EQ(font.DrawToTag(surface, 0, x, y, "ab"), 2);
}

TEST_F(FontTest, TextWidthCases)
{
    const int a = 2 + kExtra, b = 3 + kExtra, c = 4 + kExtra, d = 1 + kExtra;
    struct Case {
        const char* text;
        int count;
        bool skip_tags;
        int width;
    };
    // A count of 0 sets no limit. A positive count is in bytes, tags included: in the case with 4,
    // the bytes a<b> use it up and leave the width of a, 3. Without tag skipping a<b>c costs 3 + 1
    // + 4 + 1 + 5 = 14.
    const Case cases[] = {
        {"ab|cd", 0, false, a + b},
        {"a<b>c", 0, true, a + c},
        {"a<b>c", 0, false, a + kExtra + b + kExtra + c},  // "<" and ">" have no glyph
        {"a b", 0, false, a + kSpace + b},
        {"~a~b", 0, false, a + b},
        {"abcd", 2, false, a + b},
        {"a<bcd", 0, true, a},  // a tag that never closes ends the measurement
        {"a<b>cd", 4, true, a},
        {"\x01\x02", 0, false, 2 * kExtra},
        {"", 0, false, 0},
        {"d\xE4", 0, false, d + 2 + kExtra},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(font.TextWidth(k.text, k.count, k.skip_tags), k.width) << k.text << " " << k.count;
    }
    EXPECT_EQ(font.TextWidth(nullptr, 0, false), 0);
}

TEST_F(FontTest, LineAndCharacterSizes)
{
    EXPECT_EQ(font.LineHeight(), 13);
    EXPECT_EQ(font.CharWidth(' '), kSpace);
    EXPECT_EQ(font.CharWidth('b'), 3);
    EXPECT_EQ(font.CharWidth(0x01), 0);
    EXPECT_EQ(font.CharWidth(0xE4), 2);
}

TEST_F(FontTest, CharsInWidthCases)
{
    const int a = 2 + kExtra, b = 3 + kExtra;
    struct Case {
        const char* text;
        int width;
        int count;
    };
    // The answer is -1 when the whole text fits, else the number of bytes on the first line. A bar
    // ends the line and is counted, so ab|cd gives 3, the index where the next line begins. With a
    // = 3 and b = 4, two glyphs of abab fill 7 exactly, while 6 leaves room for one.
    const Case cases[] = {
        {"abab", 100, -1},
        {"ab|cd", 100, 3},
        {"abab", a + b, 2},       // exactly full still fits
        {"abab", a + b - 1, 1},
        {"a b", a + kSpace - 1, 1},
        {"~a~b", a + b, -1},
        {"b", 0, 0},
        {"", 0, -1},
    };
    for (const Case& k : cases) EXPECT_EQ(font.CharsInWidth(k.width, k.text), k.count) << k.text << " " << k.width;
}

TEST_F(FontTest, WordWrapCases)
{
    const int aa = 2 * (2 + kExtra);
    const int bb = 2 * (3 + kExtra);
    struct Case {
        const char* text;
        int width;
        bool skip_tags;
        const char* wrapped;
    };
    // A bar is inserted before the word that would overflow, and the space ahead of it stays. In
    // the first case aa bb takes 6 + 4 + 8 = 18, the full width, so cc moves down. A word wider
    // than the line is not split but gets a bar in front. An existing bar starts the width anew,
    // and a space inside a skipped tag is no place to break.
    const Case cases[] = {
        {"aa bb cc", aa + kSpace + bb, false, "aa bb |cc"},
        {"aa aa aa", 2 * aa + kSpace, false, "aa aa |aa"},
        {"aaaaaaaa", aa, false, "|aaaaaaaa"},
        {"aa|aa aa", aa, false, "aa|aa |aa"},
        {"aa  aa", 100, false, "aa  aa"},
        {"a<x y>a aa", aa + kSpace, true, "a<x y>a |aa"},
        {"", 10, false, ""},
    };
    for (const Case& k : cases) {
        char* wrapped = font.WordWrap(k.text, k.width, k.skip_tags);
        ASSERT_NE(wrapped, nullptr);
        EXPECT_STREQ(wrapped, k.wrapped) << k.text;
        SYS_MemFree(wrapped);
    }
    EXPECT_EQ(font.WordWrap(nullptr, 10, false), nullptr);
}

TEST_F(FontTest, WrittenFontReadsBackTheSame)
{
    TempDir dir;
    const std::string path = dir.File("test.fnt");
    {
        SYS_FILE file(path.c_str());
        file.Recreate();
        ASSERT_EQ(font.Write(file), 1);
    }
    size_t glyph_bytes = 0;
    // Two 16-bit sizes and two 32-bit offsets make the 12 bytes before the pixels. Ten glyphs with
    // 26 pixels in total give 120 + 26 = 146 bytes after the header.
    for (const GlyphDef& def : Glyphs()) glyph_bytes += 12 + def.pixels.size();
    EXPECT_EQ(ReadFileBytes(path).size(), SYS_FONT::kHeaderSize + glyph_bytes);

    SYS_FONT loaded;
    ASSERT_EQ(loaded.Load(path.c_str()), 1);
    EXPECT_EQ(loaded.Height(), 10);
    EXPECT_EQ(loaded.SpaceWidth(), kSpace);
    EXPECT_EQ(loaded.ExtraAdvance(), kExtra);
    for (int code = 0; code < 256; ++code) {
        const SYS_BITMAP* want = font.Glyph(static_cast<uint8_t>(code));
        const SYS_BITMAP* got = loaded.Glyph(static_cast<uint8_t>(code));
        ASSERT_EQ(want == nullptr, got == nullptr) << code;
        if (want == nullptr) continue;
        EXPECT_EQ(got->width, want->width);
        EXPECT_EQ(got->height, want->height);
        EXPECT_EQ(got->xOffset, want->xOffset);
        EXPECT_EQ(got->yOffset, want->yOffset);
        EXPECT_EQ(0, std::memcmp(got->pixels, want->pixels, want->Area())) << code;
    }
}

// A hand-made file: height 7, space 3, extra 2; "A" marked 2, "B" marked 1.
std::string HandMadeFont(uint8_t a_mark, uint16_t b_width, uint16_t b_height, size_t pixel_bytes)
{
    // The header is 2 + 2 + 4 bytes followed by 256 marks. One glyph record follows whatever the
    // marks say, and pixel_bytes is independent of the stated size, so a test can make marks, size
    // and data disagree. Pixel values run 1, 2, 3 and so on.
    ByteWriter w;
    w.U16(7);
    w.U16(3);
    w.S32(2);
    for (int code = 0; code < 256; ++code) w.U8(code == 'A' ? a_mark : code == 'B' ? 1 : 0);
    w.U16(b_width);
    w.U16(b_height);
    w.S32(-1);
    w.S32(1);
    for (size_t i = 0; i < pixel_bytes; ++i) w.U8(static_cast<uint8_t>(i + 1));
    return std::string(w.bytes().begin(), w.bytes().end());
}

TEST(FontFileTest, OnlyPresenceByteOneReadsAGlyph)
{
    TempDir dir;
    const std::string path = dir.File("marks.fnt");
    WriteFileBytes(path, HandMadeFont(2, 2, 3, 6));
    SYS_FONT font;
    font.Load(path.c_str());
    EXPECT_EQ(font.Height(), 7);
    EXPECT_EQ(font.SpaceWidth(), 3);
    EXPECT_EQ(font.ExtraAdvance(), 2);
    // The mark 2 gives no glyph and takes no record, so the one record in the file goes to B.
    EXPECT_EQ(font.Glyph('A'), nullptr);
    ASSERT_NE(font.Glyph('B'), nullptr);
    EXPECT_EQ(font.Glyph('B')->width, 2);
    EXPECT_EQ(font.Glyph('B')->height, 3);
    EXPECT_EQ(font.Glyph('B')->xOffset, -1);
    EXPECT_EQ(font.Glyph('B')->pixels[5], 6);
    EXPECT_EQ(font.TextWidth("AB", 0, false), 2 + 2 + 2);
}

TEST(FontFileTest, ShortAndMissingFilesGiveNoGlyphs)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        uint16_t height;
    };
    const std::string whole = HandMadeFont(1, 2, 3, 6);
    // The number is the height expected after loading. It comes first in the file, so it survives
    // even a cut to two bytes. The huge glyph claims 3,600,000,000 pixels, beyond a signed 32-bit
    // int, with 16 bytes behind it.
    const Case cases[] = {
        {"pixels cut", HandMadeFont(0, 2, 3, 5), 7},
        {"huge glyph", HandMadeFont(0, 60000, 60000, 16), 7},
        {"header cut", whole.substr(0, 100), 7},
        {"two bytes", whole.substr(0, 2), 7},
        {"empty", "", 0},
        // "A" marked present but the only record belongs to B: B is lost with it.
        {"out of step", HandMadeFont(1, 2, 3, 6), 7},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File(std::string(c.name) + ".fnt");
        // The empty case writes nothing, so Load meets a missing file, and the last check of the
        // test makes sure that loading did not create it.
        if (!c.bytes.empty()) WriteFileBytes(path, c.bytes);
        SYS_FONT font;
        font.Load(path.c_str());
        EXPECT_EQ(font.Height(), c.height) << c.name;
        const bool first_read = std::string(c.name) == "out of step";
        for (int code = 0; code < 256; ++code) {
            if (first_read && code == 'A') continue;
            EXPECT_EQ(font.Glyph(static_cast<uint8_t>(code)), nullptr) << c.name << " " << code;
        }
        // In the out of step case A took B's record and has a width, and the three letters add 2
        // each. Elsewhere the text measures the extra advance alone, whatever was read from the
        // cut header.
        EXPECT_EQ(font.TextWidth("ABC", 0, false), first_read ? font.CharWidth('A') + 3 * 2 : 3 * font.ExtraAdvance());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("empty.fnt")));
}

TEST(FontFileTest, AHugeExtraAdvanceIsClampedSoALineDoesNotWrap)
{
    TempDir dir;
    for (int32_t stored : {-1795189750, 2000000000}) {
        std::string bytes = HandMadeFont(2, 2, 3, 6);
        for (int i = 0; i < 4; ++i) bytes[4 + i] = static_cast<char>(static_cast<uint32_t>(stored) >> (8 * i));
        const std::string path = dir.File("advance.fnt");
        WriteFileBytes(path, bytes);
        SYS_FONT font;
        font.Load(path.c_str());
        EXPECT_EQ(font.ExtraAdvance(), stored < 0 ? -SYS_FONT::kMaxExtraAdvance : SYS_FONT::kMaxExtraAdvance);
        std::vector<uint8_t> pixels(64 * 64);
        SYS_SURFACE surface;
        surface.width = surface.pitch = surface.height = 64;
        surface.bits = pixels.data();
        // The pixels are not compared: the call has to finish with pen positions that stay in
        // range. Unclamped, two advances of 2,000,000,000 already pass the 32-bit maximum of
        // 2,147,483,647.
        font.DrawText(surface, 10, 10, "BBBBBBBB|BBBB");
        if (stored > 0) {
            EXPECT_EQ(font.TextWidth("BBB", 0, false), 3 * (2 + font.ExtraAdvance()));
        }
    }
}

TEST(FontGlyphTest, SetGlyphCopiesAndRefusesEmptyBitmaps)
{
    SYS_FONT font;
    font.InitEmpty(8, 0, 2);
    SYS_BITMAP empty;
    EXPECT_EQ(font.SetGlyph('x', empty), 0);
    EXPECT_EQ(font.Glyph('x'), nullptr);

    uint8_t pixels[] = {4, 5};
    SYS_BITMAP bitmap;
    bitmap.Create(2, 1, pixels);
    bitmap.yOffset = 3;
    ASSERT_EQ(font.SetGlyph('x', bitmap), 1);
    // Changing the source between the two calls shows the copy: x keeps 4, while 0xFF, the last
    // code, gets 99.
    bitmap.pixels[0] = 99;
    ASSERT_EQ(font.SetGlyph(0xFF, bitmap), 1);
    EXPECT_EQ(font.Glyph('x')->pixels[0], 4);
    EXPECT_EQ(font.Glyph('x')->yOffset, 3);
    EXPECT_EQ(font.Glyph(0xFF)->pixels[0], 99);
    bitmap.Free();
    font.Free();
    EXPECT_EQ(font.Glyph('x'), nullptr);
}

}  // namespace

namespace {

TEST(GeneratedFontTest, EveryFontLoadsAndMeasuresText)
{
    const char* const names[] = {
        "game", "mini", "antiqua", "outline", "grey", "metal", "maina", "mainb", "won",
        "briefing", "mainmapgold", "hrtlobby0", "hrtlobby1", "hrtlobby2", "hrtlobby3", "hrtlobby4",
    };
    const char* const sample = "Hearthmoor: 12 W\xE4ren f\xFCr \xDF & ~Z|<b>Neue Zeile</b>";
    for (const char* name : names) {
        const std::string path = std::string(HM_TEST_DATA_DIR) + "/data/gfx/fonts/" + name + ".fnt";
        ASSERT_TRUE(std::filesystem::exists(path)) << path;
        SYS_FONT font;
        font.Load(path.c_str());
        EXPECT_GE(font.Height(), 8) << name;
        EXPECT_LE(font.Height(), 40) << name;
        EXPECT_GT(font.SpaceWidth(), 0) << name;
        for (int code = 0x21; code <= 0x7E; ++code) {
            ASSERT_NE(font.Glyph(static_cast<uint8_t>(code)), nullptr) << name << " " << code;
        }
        for (uint8_t code : {0xC4, 0xD6, 0xDC, 0xE4, 0xF6, 0xFC, 0xDF, 0xE9, 0x80}) {
            EXPECT_NE(font.Glyph(code), nullptr) << name << " " << int(code);
        }
        EXPECT_EQ(font.Glyph(' '), nullptr);

        const int width = font.TextWidth(sample, 0, true);
        EXPECT_GT(width, 20 * font.SpaceWidth() / 2) << name;
        EXPECT_LT(width, 40 * font.Height()) << name;
        EXPECT_GT(font.TextWidth("WWW", 0, false), font.TextWidth("iii", 0, false)) << name;

        char* wrapped = font.WordWrap(sample, width / 2, true);
        ASSERT_NE(wrapped, nullptr);
        // At half the width at least one break is needed, and each inserted bar makes the text
        // longer.
        EXPECT_GT(std::strlen(wrapped), std::strlen(sample));
        SYS_MemFree(wrapped);

        std::vector<uint8_t> pixels(400 * 100, 0);
        SYS_SURFACE surface;
        surface.width = 400;
        surface.height = 100;
        surface.pitch = 400;
        surface.bits = pixels.data();
        font.DrawText(surface, 2, 2, "Hearthmoor");
        int painted = 0;
        for (uint8_t p : pixels) painted += p != 0;
        EXPECT_GT(painted, 30) << name;
    }
}

}  // namespace
