/*
 * Builds a frame by appending to a fixed payload; length_ counts header and payload together, and
 * an append that does not fit changes nothing.
 */
#include "sdk/src/lobby/lobby_message.h"

#include <cstring>

void CLobbyMessage::Make(uint16_t id)
{
    id_ = id;
    Clear();
}

void CLobbyMessage::Clear()
{
    length_ = kHeaderBytes;
    std::memset(payload_, 0, sizeof payload_);
}

uint32_t CLobbyMessage::AppendU32(uint32_t value)
{
    if (length_ > kMaxLength - 4) return kTavoFailed;
    uint8_t* at = payload_ + PayloadLength();
    for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
    length_ = static_cast<uint16_t>(length_ + 4);
    return kTavoOk;
}

uint32_t CLobbyMessage::AppendText(const char* text)
{
    if (!text) text = "";
    const size_t n = std::strlen(text) + 1;
    return AppendBytes(text, n);
}

uint32_t CLobbyMessage::AppendBytes(const void* bytes, size_t count)
{
    // The header counts against the limit, so a payload holds at most 65535 - 4 = 65531 bytes and
    // length_ cannot wrap.
    if (count > FreeSpace()) return kTavoFailed;
    if (count) std::memcpy(payload_ + PayloadLength(), bytes, count);
    length_ = static_cast<uint16_t>(length_ + count);
    return kTavoOk;
}
