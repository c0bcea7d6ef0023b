#pragma once
// lobbyd's own readers and writers of lobby payloads: little-endian words
// and zero-terminated texts. A read past the end gives zeros or an empty
// text; a text without terminator ends with the payload.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class WireWriter {
public:
    WireWriter& U32(uint32_t value);
    WireWriter& Text(const std::string& text);
    WireWriter& Field(const std::string& text, size_t size);
    WireWriter& Bytes(const void* bytes, size_t count);
    std::vector<uint8_t>& Payload() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

class WireReader {
public:
    explicit WireReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    uint32_t U32();
    std::string Text();
    std::string Field(size_t size);
    size_t Remaining() const { return bytes_.size() - at_; }
    void Skip(size_t count) { at_ += count < Remaining() ? count : Remaining(); }

private:
    const std::vector<uint8_t>& bytes_;
    size_t at_ = 0;
};

// Notice (message 4095): code, flags, number, 12 unused bytes, text 1, text 2.
std::vector<uint8_t> NoticePayload(uint32_t code, uint32_t flags, uint32_t number, const std::string& text1,
                                   const std::string& text2);

// A name of the files folder that cannot leave it: letters, digits, '.', '_' and '-', not led by '.'.
bool SafeFileName(const std::string& name);
