#pragma once
// Packing of session datagrams for the wire and the checks a received one
// passes before any of its fields is used. Bodies travel gzip-compressed;
// a received datagram is unpacked into at most one 4096-byte buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/src/session/session_datagrams.h"
#include "sys/byte_io.h"

namespace session_datagram {

enum class Fault {
    None,
    TooShort,          // shorter than the header or than its type's minimum
    TooLong,           // longer than its type allows, or unpacks past the buffer
    UnknownType,
    WrongSession,      // a member's datagram carrying another session's id
    BadCompression,    // the body is not a whole gzip stream
    UnterminatedText,
    BadSlot,           // a player slot of 64 or more
    BadField,          // a length or offset that does not fit its datagram
};

const char* FaultName(Fault fault);

struct Received {
    Fault fault = Fault::None;
    std::vector<uint8_t> bytes;  // unpacked; empty unless fault is None
};

// A record of a fixed-length type as bytes, ready for CompressForWire.
template <typename Record>
std::vector<uint8_t> Pack(const Record& record)
{
    ByteWriter writer;
    writer.Record(record);
    return writer.Take();
}

// A property datagram: the record with its length fields set, then the value;
// empty when the value would not fit one datagram, which is refused, not cut.
std::vector<uint8_t> PackProperty(Property record, const void* value, uint32_t valueLength);

// The notice that tells a sender it is not part of the session; it travels
// as it stands, without sequence, keys or compression.
std::vector<uint8_t> PackNotPartNotice(uint32_t ownSlot);

// Copies a text into its field, cut to leave room for the terminator, the rest zero.
template <size_t N>
void SetText(char (&field)[N], std::string_view text)
{
    size_t length = text.size() < N - 1 ? text.size() : N - 1;
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), length);
}

template <size_t N>
std::string TextOf(const char (&field)[N])
{
    return std::string(field, strnlen(field, N));
}

// Reads a checked datagram as its record; missing bytes read as zeros.
template <typename Record>
Record Unpack(const std::vector<uint8_t>& bytes)
{
    Record record{};
    ByteReader reader(bytes.data(), bytes.size());
    reader.Record(record);
    return record;
}

// The gzip form of a body, as it follows the header on the wire.
std::vector<uint8_t> GzipBody(const void* body, size_t length);

// The header followed by the compressed body; pings, query answers, the
// not-part notice and bare headers go as they are. Empty when the result would
// not fit the receiver's 4096-byte buffer (a body that does not compress).
std::vector<uint8_t> CompressForWire(const std::vector<uint8_t>& plain);

// Length, session, unpacking and field checks of a datagram as it came off
// the socket. sessionId is the id of the session the receiver belongs to.
Received ReceiveFromWire(const void* wire, size_t length, uint32_t sessionId);

// The field checks alone, of an unpacked datagram.
Fault CheckDatagram(const std::vector<uint8_t>& bytes);

}  // namespace session_datagram
