#pragma once
// Bounded little-endian reading and writing of files, saves and messages.
// A read past the end yields zeros and clears ok(), so loaders check once at the end.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

class ByteReader {
public:
    ByteReader(const void* data, size_t size)
        : data_(static_cast<const uint8_t*>(data)), size_(size) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return size_ - pos_; }
    bool AtEnd() const { return pos_ == size_; }

    uint8_t U8() { uint8_t v = 0; Bytes(&v, 1); return v; }
    uint16_t U16()
    {
        uint8_t b[2] = {};
        Bytes(b, 2);
        return static_cast<uint16_t>(b[0] | (b[1] << 8));
    }
    uint32_t U32()
    {
        uint8_t b[4] = {};
        Bytes(b, 4);
        return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
               (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
    }
    int8_t S8() { return static_cast<int8_t>(U8()); }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    int32_t S32() { return static_cast<int32_t>(U32()); }

    // Copies n bytes, or zero-fills the destination and fails when fewer remain.
    bool Bytes(void* out, size_t n)
    {
        // An empty copy may come with null pointers, which memcpy must never see.
        if (n == 0) return ok_;
        if (!ok_ || n > remaining()) {
            ok_ = false;
            std::memset(out, 0, n);
            return false;
        }
        std::memcpy(out, data_ + pos_, n);
        pos_ += n;
        return true;
    }

    // A packed record read as stored.
    template <typename T>
    bool Record(T& out) { return Bytes(&out, sizeof(T)); }

    bool Skip(size_t n)
    {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }

    // A zero-terminated text; fails when no terminator comes before the end.
    std::string CString()
    {
        std::string text;
        while (ok_) {
            if (AtEnd()) {
                ok_ = false;
                break;
            }
            char c = static_cast<char>(data_[pos_++]);
            if (c == 0) break;
            text.push_back(c);
        }
        return text;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

class ByteWriter {
public:
    void U8(uint8_t v) { bytes_.push_back(v); }
    void U16(uint16_t v)
    {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
    void S8(int8_t v) { U8(static_cast<uint8_t>(v)); }
    void S16(int16_t v) { U16(static_cast<uint16_t>(v)); }
    void S32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* p, size_t n)
    {
        if (n == 0) return;
        const uint8_t* b = static_cast<const uint8_t*>(p);
        bytes_.insert(bytes_.end(), b, b + n);
    }
    template <typename T>
    void Record(const T& v) { Bytes(&v, sizeof(T)); }
    void Zeros(size_t n) { bytes_.insert(bytes_.end(), n, 0); }
    void CString(const std::string& s) { Bytes(s.c_str(), s.size() + 1); }

    // Overwrites bytes already written, for sizes known only later.
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) bytes_[at + i] = static_cast<uint8_t>(v >> (8 * i));
    }

    size_t size() const { return bytes_.size(); }
    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};
