/*
 * Checks a scanner that walks a sized text buffer by character class. Reads skip ahead to the
 * start of their token, copy or convert it, and leave the position just behind it, so successive
 * calls work through the text. A failed read leaves the position where it was. Output buffers are
 * bounded, and the given size limits scanning even without a terminating zero.
 */
#include "world/core/text_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Holds a text with its terminating zero, as the readers hand it over.
struct Scan {
    // The scanner points into text_'s own buffer, so a Scan must not be copied or moved: s would
    // still refer to the characters of the source object.
    explicit Scan(std::string text) : text_(std::move(text)) { s.Init(text_.c_str(), text_.size()); }
    std::string text_;
    TextScanner s;
};

}  // namespace

TEST(TextScanner, ClassTable)
{
    struct Case {
        char c;
        uint8_t cls;
    };
    // Class 1 covers word characters, 2 digits, 4 separators and 0 the rest. For a high byte the
    // top bit is dropped first: 0xC1 becomes 0x41, the letter A, and 0xB5 becomes 0x35, the digit
    // 5.
    const Case cases[] = {
        {'A', 1}, {'z', 1}, {'_', 1}, {':', 1}, {'0', 2}, {'9', 2}, {' ', 4}, {'\t', 4},
        {'\n', 4}, {'(', 4}, {')', 0}, {'-', 0}, {'.', 0}, {'\\', 0}, {'!', 0}, {0, 0},
        {static_cast<char>(0xC1), 1},  // high bytes take the class of their low seven bits
        {static_cast<char>(0xB5), 2},
        {static_cast<char>(0xA0), 4},
        {static_cast<char>(0xFF), 0},
    };
    for (const Case& c : cases) {
        // Going through unsigned char prints high bytes as 128 to 255 where char is signed.
        EXPECT_EQ(TextScanner::ClassOf(c.c), c.cls) << static_cast<int>(static_cast<unsigned char>(c.c));
    }
}

TEST(TextScanner, ReadIntTable)
{
    struct Case {
        const char* text;
        std::vector<int32_t> values;  // successive reads until one fails
    };
    // A minus counts as a sign only directly before a digit, even right after another number:
    // "5-3" gives 5 and -3, while "a - 7" gives 7. 4294967297 is 2^32 + 1 and so wraps to 1.
    const Case cases[] = {
        {"-12", {-12}},
        {"x-3", {-3}},
        {"5-3", {5, -3}},
        {"a - 7", {7}},
        {"!SET 10 20,30", {10, 20, 30}},
        {"4294967297", {1}},  // accumulates in 32 bits and wraps
        {"no digits here", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        Scan scan(c.text);
        std::vector<int32_t> got;
        int32_t v = 0;
        while (scan.s.ReadInt(v)) got.push_back(v);
        EXPECT_EQ(got, c.values) << c.text;
    }
}

TEST(TextScanner, FailedReadsLeaveThePosition)
{
    Scan scan("KEY  ");
    char word[TextScanner::kWordMax];
    ASSERT_TRUE(scan.s.ReadWord(word, sizeof word));
    // Only two spaces remain, so each of the seven calls below has nothing to find and must leave
    // this offset alone.
    size_t at = scan.s.offset();
    int32_t v = 0;
    float f = 0;
    EXPECT_FALSE(scan.s.ReadInt(v));
    EXPECT_FALSE(scan.s.ReadFloat(f));
    EXPECT_FALSE(scan.s.ReadWord(word, sizeof word));
    EXPECT_FALSE(scan.s.ReadPath(word, sizeof word));
    EXPECT_FALSE(scan.s.ReadLine(word, sizeof word));
    EXPECT_EQ(scan.s.SkipToLetter(), nullptr);
    EXPECT_EQ(scan.s.SeekChar('!'), nullptr);
    EXPECT_EQ(scan.s.offset(), at);
}

TEST(TextScanner, WordStopsAtPathCharactersThatPathKeeps)
{
    Scan scan("!MAP data\\maps\\map01.map\r\n");
    char out[TextScanner::kPathMax];
    ASSERT_TRUE(scan.s.ReadWord(out, sizeof out));
    EXPECT_STREQ(out, "MAP");
    ASSERT_TRUE(scan.s.ReadWord(out, sizeof out));
    // The backslash has class 0 and ends a word, whereas ReadPath below carries on through
    // backslashes and the dot up to the line end.
    EXPECT_STREQ(out, "data");

    Scan path("!MAP data\\maps\\map01.map\r\n");
    ASSERT_TRUE(path.s.ReadWord(out, sizeof out));
    ASSERT_TRUE(path.s.ReadPath(out, sizeof out));
    EXPECT_STREQ(out, "data\\maps\\map01.map");
}

TEST(TextScanner, CopiesAreBoundedAndConsumeTheWholeWord)
{
    std::string longWord(500, 'w');
    Scan scan(longWord + " next");
    char out[TextScanner::kWordMax];
    ASSERT_TRUE(scan.s.ReadWord(out, sizeof out));
    // The copy stops at kWordMax - 1 characters plus the zero, but the rest of the long word is
    // consumed too. Otherwise the next read would return more of it instead of "next".
    EXPECT_EQ(std::string(out), std::string(TextScanner::kWordMax - 1, 'w'));
    ASSERT_TRUE(scan.s.ReadWord(out, sizeof out));
    EXPECT_STREQ(out, "next");

    Scan line("  first line that is long\nsecond");
    // Six bytes hold "first" and its zero. Leading spaces are dropped, and the position ends on
    // the newline rather than behind it.
    char small[6];
    ASSERT_TRUE(line.s.ReadLine(small, sizeof small));
    EXPECT_STREQ(small, "first");
    EXPECT_EQ(*line.s.position(), '\n');
}

TEST(TextScanner, NeverReadsPastTheGivenSize)
{
    // No terminator inside the size: scanning must stop at the end of the buffer.
    const char bytes[] = {' ', ' ', 'A', 'B', '7'};
    TextScanner s;
    // Size 4 hides the '7', so ReadInt must find no digit.
    s.Init(bytes, 4);
    char out[8];
    ASSERT_TRUE(s.ReadWord(out, sizeof out));
    EXPECT_STREQ(out, "AB");
    int32_t v = 0;
    EXPECT_FALSE(s.ReadInt(v));
    EXPECT_FALSE(s.Next() && s.Next() && s.Next());
}

TEST(TextScanner, SkipsAndSeeks)
{
    Scan scan("  (12 abc\tdef");
    // The text already starts with a separator, so the result is offset 0.
    EXPECT_EQ(scan.s.SkipToSeparator() - scan.text_.c_str(), 0);
    EXPECT_EQ(scan.s.SkipToLetter() - scan.text_.c_str(), 6);
    EXPECT_EQ(scan.s.SkipToSeparator() - scan.text_.c_str(), 9);
    EXPECT_EQ(scan.s.offset(), 6u) << "SkipToSeparator does not move";
    EXPECT_EQ(scan.s.SeekChar('f') - scan.text_.c_str(), 12);

    Scan neg("ab -5");
    // The stop is on the minus, so a following read still sees the sign.
    EXPECT_EQ(*neg.s.SkipToNumber(), '-');

    Scan text("one two three");
    EXPECT_TRUE(text.s.FindText("three"));
    // The position is left on the first character of the match, not behind it.
    EXPECT_EQ(text.s.offset(), 8u);
    EXPECT_FALSE(text.s.FindText("four"));
    EXPECT_EQ(TextLength("three"), 5u);
    EXPECT_EQ(TextLength(nullptr), 0u);
}

TEST(TextScanner, ReadFloat)
{
    struct Case {
        const char* text;
        float value;
        size_t end;
    };
    // The end is the offset just behind the number. In the last case the exponent is consumed up
    // to offset 8, while the value stays 1.5.
    const Case cases[] = {
        {"2.5", 2.5f, 3},
        {"x-0.25", -0.25f, 6},
        {"7", 7.0f, 1},
        {"1.5e+003 9", 1.5f, 8},
    };
    for (const Case& c : cases) {
        Scan scan(c.text);
        float f = 0;
        ASSERT_TRUE(scan.s.ReadFloat(f)) << c.text;
        EXPECT_FLOAT_EQ(f, c.value) << c.text;
        EXPECT_EQ(scan.s.offset(), c.end) << c.text;
    }
}
