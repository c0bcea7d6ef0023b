/*
 * Turns numbers and texts into lobby payload bytes and back, lowest byte first. The writer appends
 * to one buffer and returns itself, so a payload is a chain of calls in wire order. The reader
 * moves one position forward through a vector it refers to, which must outlive it. Nothing in the
 * bytes tells the parts apart, so a reader must ask for the same parts and field sizes in the same
 * order.
 */
#include "tools/lobbyd/wire.h"

#include <algorithm>
#include <cctype>

WireWriter& WireWriter::U32(uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return *this;
}

WireWriter& WireWriter::Text(const std::string& text)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    bytes_.push_back(0);
    return *this;
}

WireWriter& WireWriter::Field(const std::string& text, size_t size)
{
    // With size 17, a text of 20 characters keeps 16 and gets one zero, and one of 4 gets 13. The
    // size must be at least 1.
    const size_t n = text.size() < size ? text.size() : size - 1;
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<long>(n));
    bytes_.insert(bytes_.end(), size - n, 0);
    return *this;
}

WireWriter& WireWriter::Bytes(const void* bytes, size_t count)
{
    const uint8_t* p = static_cast<const uint8_t*>(bytes);
    bytes_.insert(bytes_.end(), p, p + count);
    return *this;
}

uint32_t WireReader::U32()
{
    if (Remaining() < 4) {
        // Moving to the end keeps later reads from picking up the leftover bytes.
        at_ = bytes_.size();
        return 0;
    }
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(bytes_[at_ + i]) << (8 * i);
    at_ += 4;
    return v;
}

std::string WireReader::Text()
{
    std::string text;
    while (at_ < bytes_.size()) {
        const char c = static_cast<char>(bytes_[at_++]);
        if (c == 0) break;
        text.push_back(c);
    }
    return text;
}

std::string WireReader::Field(size_t size)
{
    const size_t take = size < Remaining() ? size : Remaining();
    std::string text;
    for (size_t i = 0; i < take && bytes_[at_ + i]; ++i) text.push_back(static_cast<char>(bytes_[at_ + i]));
    at_ += take;
    return text;
}

std::vector<uint8_t> NoticePayload(uint32_t code, uint32_t flags, uint32_t number, const std::string& text1,
                                   const std::string& text2)
{
    WireWriter w;
    const uint8_t unused[12] = {};
    // Three words and 12 bytes put text 1 at byte 24.
    w.U32(code).U32(flags).U32(number).Bytes(unused, sizeof unused).Text(text1).Text(text2);
    return w.Payload();
}

bool SafeFileName(const std::string& name)
{
    if (name.empty() || name.size() > 200 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '_' || c == '-';
    });
}
