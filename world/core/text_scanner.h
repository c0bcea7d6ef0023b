#pragma once
// Cursor over a text buffer (mission scripts, "setup.cfg"). It never allocates and never reads
// past base + size; every copy is bounded by the caller's buffer.

#include <cstddef>
#include <cstdint>

class TextScanner {
public:
    static constexpr size_t kWordMax = 200;
    static constexpr size_t kPathMax = 260;

    enum Class : uint8_t { kLetter = 1, kDigit = 2, kSeparator = 4 };
    static uint8_t ClassOf(char c);
    static bool IsWordChar(char c) { return (ClassOf(c) & (kLetter | kDigit)) != 0; }

    void Init(const char* buffer, size_t size);

    const char* SeekChar(char c);
    const char* SkipToLetter();
    // Finds the next separator without moving.
    const char* SkipToSeparator() const;
    const char* SkipToWord();
    const char* SkipToNumber();

    bool ReadInt(int32_t& out);
    bool ReadWord(char* out, size_t capacity);
    bool ReadPath(char* out, size_t capacity);
    bool ReadLine(char* out, size_t capacity);
    bool ReadFloat(float& out);

    bool Next();
    bool Back();
    bool FindText(const char* text);

    const char* position() const { return base_ ? base_ + pos_ : nullptr; }
    size_t offset() const { return pos_; }

private:
    char At(size_t i) const { return i < size_ ? base_[i] : 0; }
    bool Find(size_t& at, uint8_t classes) const;
    bool ReadRun(char* out, size_t capacity, bool pathChars);
    uint32_t ReadDigits();
    // Moves to the next number and past its sign; false (position kept) when none is left.
    bool StartNumber(bool& negative);

    const char* base_ = nullptr;
    size_t size_ = 0;
    size_t pos_ = 0;
    size_t mark_ = 0;
};

size_t TextLength(const char* text);
