#pragma once
// One lobby frame being built or taken: a 16-bit id, a 16-bit total length
// (header included) and the payload.

#include <cstddef>
#include <cstdint>

#include "tavo/tavo.h"


class CLobbyMessage {
public:
    static constexpr size_t kHeaderBytes = 4;
    static constexpr size_t kMaxLength = 0xFFFF;

    explicit CLobbyMessage(uint16_t id = 0) { Make(id); }

    void Make(uint16_t id);
    void Clear();
    uint32_t AppendU32(uint32_t value);
    // A null text appends one zero byte.
    uint32_t AppendText(const char* text);
    uint32_t AppendBytes(const void* bytes, size_t count);
    size_t FreeSpace() const { return kMaxLength - length_; }

    uint16_t Id() const { return id_; }
    uint16_t Length() const { return length_; }
    size_t PayloadLength() const { return length_ - kHeaderBytes; }
    uint8_t* Payload() { return payload_; }
    const uint8_t* Payload() const { return payload_; }
    // Used when a frame is taken off the stream.
    void SetFrame(uint16_t id, uint16_t length)
    {
        id_ = id;
        length_ = length;
    }

private:
    uint16_t id_ = 0;
    uint16_t length_ = kHeaderBytes;
    uint8_t payload_[65536];
};
