#pragma once
// Bounded reading of a received payload: nothing is read past its end. A
// read past the end gives zeros and clears ok(); a text without terminator
// ends with the payload.

#include <cstddef>
#include <cstdint>
#include <string>

class CPayloadReader {
public:
    CPayloadReader(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}

    bool ok() const { return ok_; }
    size_t Remaining() const { return length_ - at_; }
    size_t Position() const { return at_; }
    const uint8_t* Here() const { return bytes_ + at_; }

    uint32_t U32()
    {
        if (Remaining() < 4) {
            ok_ = false;
            at_ = length_;
            return 0;
        }
        const uint8_t* p = bytes_ + at_;
        at_ += 4;
        return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
               (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    }
    // A zero-terminated text, of which at most `keep` characters are kept.
    std::string Text(size_t keep = SIZE_MAX)
    {
        std::string text;
        while (at_ < length_) {
            const char c = static_cast<char>(bytes_[at_++]);
            if (c == 0) return text;
            if (text.size() < keep) text.push_back(c);
        }
        return text;
    }
    // A text in a fixed field of `field` bytes.
    std::string Field(size_t field)
    {
        const size_t take = field < Remaining() ? field : Remaining();
        std::string text;
        for (size_t i = 0; i < take && bytes_[at_ + i]; ++i) text.push_back(static_cast<char>(bytes_[at_ + i]));
        if (take < field) ok_ = false;
        at_ += take;
        return text;
    }
    bool Skip(size_t count)
    {
        if (Remaining() < count) {
            ok_ = false;
            at_ = length_;
            return false;
        }
        at_ += count;
        return true;
    }

private:
    const uint8_t* bytes_;
    size_t length_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Copies a text into a fixed field, cut to fit with its terminator.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text)
{
    const size_t n = text.size() < N - 1 ? text.size() : N - 1;
    text.copy(field, n);
    field[n] = 0;
}
