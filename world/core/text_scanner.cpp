/*
 * Moves one cursor, pos_, over a text buffer. The skip calls look characters up in a class table
 * and stop at the next one wanted; the read calls skip first, then consume a run and leave pos_
 * just behind it. When nothing is found the cursor stays where it was, so a caller can try another
 * read.
 */
#include "world/core/text_scanner.h"

namespace {

// Classes are bits, so one lookup can test several. Zero, '-', '.' and other characters not listed
// keep class 0; At returns 0 past the end, which therefore ends a run of digits or word
// characters.
struct ClassTable {
    uint8_t entry[128] = {};
    constexpr ClassTable()
    {
        for (int c = 'A'; c <= 'Z'; ++c) entry[c] = TextScanner::kLetter;
        for (int c = 'a'; c <= 'z'; ++c) entry[c] = TextScanner::kLetter;
        entry[static_cast<int>('_')] = TextScanner::kLetter;
        entry[static_cast<int>(':')] = TextScanner::kLetter;
        for (int c = '0'; c <= '9'; ++c) entry[c] = TextScanner::kDigit;
        for (int c = 1; c <= 32; ++c) entry[c] = TextScanner::kSeparator;
        entry[static_cast<int>('(')] = TextScanner::kSeparator;
    }
};

constexpr ClassTable kClasses;

}  // namespace

// Byte 0xE4 becomes 0x64, 'd', and so counts as a letter.
uint8_t TextScanner::ClassOf(char c)
{
    // Bytes of 128 and more share the class of their low seven bits.
    return kClasses.entry[static_cast<unsigned char>(c) & 0x7F];
}

void TextScanner::Init(const char* buffer, size_t size)
{
    base_ = buffer;
    // A null buffer gets size 0, so no loop ever reads through it.
    size_ = buffer ? size : 0;
    pos_ = mark_ = 0;
}

// Looks for a character of the classes from `at`; a zero byte or the end stops it.
bool TextScanner::Find(size_t& at, uint8_t classes) const
{
    for (size_t i = at; i < size_ && base_[i] != 0; ++i) {
        if (ClassOf(base_[i]) & classes) {
            at = i;
            return true;
        }
    }
    return false;
}

const char* TextScanner::SeekChar(char c)
{
    for (size_t i = pos_; i < size_ && base_[i] != 0; ++i) {
        if (base_[i] == c) {
            pos_ = i;
            return base_ + pos_;
        }
    }
    return nullptr;
}

const char* TextScanner::SkipToLetter()
{
    size_t at = pos_;
    if (!Find(at, kLetter)) return nullptr;
    pos_ = at;
    return base_ + pos_;
}

const char* TextScanner::SkipToSeparator() const
{
    size_t at = pos_;
    if (!Find(at, kSeparator)) return nullptr;
    return base_ + at;
}

const char* TextScanner::SkipToWord()
{
    size_t at = pos_;
    if (!Find(at, kLetter | kDigit)) return nullptr;
    pos_ = at;
    return base_ + pos_;
}

const char* TextScanner::SkipToNumber()
{
    size_t at = pos_;
    if (!Find(at, kDigit)) return nullptr;
    // A '-' directly before the digit belongs to the number even without a gap: "3-4" reads as 3
    // and then -4.
    if (at > 0 && base_[at - 1] == '-') --at;
    pos_ = at;
    return base_ + pos_;
}

uint32_t TextScanner::ReadDigits()
{
    uint32_t value = 0;
    while (ClassOf(At(pos_)) & kDigit) {
        // Unsigned arithmetic wraps when there are too many digits: 4294967297 gives 1.
        value = value * 10 + static_cast<uint32_t>(At(pos_) - '0');
        ++pos_;
    }
    return value;
}

bool TextScanner::StartNumber(bool& negative)
{
    mark_ = pos_;
    if (!SkipToNumber()) {
        pos_ = mark_;
        return false;
    }
    negative = At(pos_) == '-';
    if (negative) ++pos_;
    return true;
}

bool TextScanner::ReadInt(int32_t& out)
{
    bool negative = false;
    if (!StartNumber(negative)) return false;
    uint32_t value = ReadDigits();
    // Negating before the cast avoids signed overflow, so -2147483648 comes out exactly.
    out = static_cast<int32_t>(negative ? 0u - value : value);
    return true;
}

bool TextScanner::ReadFloat(float& out)
{
    bool negative = false;
    if (!StartNumber(negative)) return false;
    float value = 0.0f;
    while (ClassOf(At(pos_)) & kDigit) value = value * 10.0f + static_cast<float>(At(pos_++) - '0');
    if (At(pos_) == '.') {
        ++pos_;
        // Each digit weighs a tenth of the one before: "2.25" adds 2 x 0.1 and 5 x 0.01 to 2.
        float weight = 0.1f;
        while (ClassOf(At(pos_)) & kDigit) {
            value += weight * static_cast<float>(At(pos_++) - '0');
            weight *= 0.1f;
        }
    }
    if (At(pos_) == 'e') {
        // Passes the 'e' and up to four more characters without using them: "1.5e+002" gives 1.5.
        for (int i = 0; i < 5 && pos_ < size_; ++i) ++pos_;
    }
    out = negative ? -value : value;
    return true;
}

// Copies the run of word characters at the position; the whole run is consumed even when the
// caller's buffer holds only its start, so the tail is never read as the next word.
bool TextScanner::ReadRun(char* out, size_t capacity, bool pathChars)
{
    mark_ = pos_;
    if (!SkipToWord()) {
        pos_ = mark_;
        return false;
    }
    size_t n = 0;
    for (;;) {
        char c = At(pos_);
        // A path cannot start with '.' or '\', because SkipToWord has already gone past them:
        // "..\data" gives "data".
        bool member = IsWordChar(c) || (pathChars && (c == '.' || c == '\\'));
        if (!member) break;
        // One place is kept for the closing zero: capacity 4 turns "barracks" into "bar".
        if (out && n + 1 < capacity) out[n++] = c;
        ++pos_;
    }
    if (out && capacity > 0) out[n] = 0;
    return true;
}

bool TextScanner::ReadWord(char* out, size_t capacity) { return ReadRun(out, capacity, false); }

bool TextScanner::ReadPath(char* out, size_t capacity) { return ReadRun(out, capacity, true); }

bool TextScanner::ReadLine(char* out, size_t capacity)
{
    mark_ = pos_;
    // The search crosses line breaks, so blank lines and leading non-word characters are dropped;
    // the line break after the text is left unread.
    if (!SkipToWord()) {
        pos_ = mark_;
        return false;
    }
    size_t n = 0;
    for (char c = At(pos_); c != 0 && c != 13 && c != 10; c = At(++pos_)) {
        if (out && n + 1 < capacity) out[n++] = c;
    }
    if (out && capacity > 0) out[n] = 0;
    return true;
}

bool TextScanner::Next()
{
    if (pos_ >= size_) return false;
    ++pos_;
    return true;
}

bool TextScanner::Back()
{
    if (pos_ == 0) return false;
    --pos_;
    return true;
}

bool TextScanner::FindText(const char* text)
{
    size_t length = TextLength(text);
    if (length == 0) return false;
    // Compares raw bytes and, unlike Find, goes on past a zero byte; on a match the cursor rests
    // on its first character.
    for (size_t i = pos_; i + length <= size_; ++i) {
        size_t k = 0;
        while (k < length && base_[i + k] == text[k]) ++k;
        if (k == length) {
            pos_ = i;
            return true;
        }
    }
    return false;
}

size_t TextLength(const char* text)
{
    size_t n = 0;
    if (text) {
        while (text[n] != 0) ++n;
    }
    return n;
}
