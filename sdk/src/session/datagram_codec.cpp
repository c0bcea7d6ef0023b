/*
 * Turns packed records into their wire form and turns received bytes back into checked records. On
 * the way out CompressForWire leaves the header readable and gzips what follows; on the way in
 * ReceiveFromWire tests length and session, inflates the body and hands the result to
 * CheckDatagram, which checks the length for the type before any field. TravelsAsItIs decides for
 * both directions whether a body is compressed, so a change to it has to reach both peers
 * together. Nothing is remembered between calls, and a received datagram's problems come back as a
 * Fault value.
 */
#include "sdk/src/session/datagram_codec.h"

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>

#include <string>

namespace session_datagram {

namespace {

constexpr unsigned kDeflateLevel = 1;
constexpr unsigned kLog2Window = 15;
constexpr size_t kNoticeLength = sizeof(PlayerLeft);

// Not derived from CryptoPP::Exception, so Gunzip can tell an oversized body from a damaged
// stream.
struct BodyOverflow {};

// Keeps what the inflater produces, and stops it at the first byte past the cap
// so a small hostile stream cannot blow up into a large allocation.
class CappedSink : public CryptoPP::Bufferless<CryptoPP::Sink> {
public:
    CappedSink(std::vector<uint8_t>& out, size_t cap) : out_(out), cap_(cap) {}

    // Returning 0 tells Crypto++ that no bytes were left unprocessed.
    size_t Put2(const CryptoPP::byte* bytes, size_t length, int, bool) override
    {
        // Comparing against the room left avoids a sum that could overflow, and the subtraction
        // cannot wrap because out_ never grows past cap_. With a cap of 10 and 8 bytes held, 2
        // more fit and 3 throw before anything is copied.
        if (length > cap_ - out_.size()) throw BodyOverflow{};
        out_.insert(out_.end(), bytes, bytes + length);
        return 0;
    }

private:
    std::vector<uint8_t>& out_;
    size_t cap_;
};

// Does no length check of its own: the caller must have at least at + 4 readable bytes.
uint32_t WordAt(const uint8_t* bytes, size_t at)
{
    ByteReader reader(bytes + at, 4);
    return reader.U32();
}

// The length test comes first, so the words up to offset 16 are read only when a whole PlayerLeft
// is there. A player-left record with any of these three words set is an ordinary one and has a
// compressed body.
bool IsNotPartNotice(const uint8_t* bytes, size_t length)
{
    return length == kNoticeLength && WordAt(bytes, 0) == kPlayerLeft && WordAt(bytes, 4) == 0 &&
           WordAt(bytes, 8) == 0 && WordAt(bytes, 12) == 0;
}

// Sender and receiver both ask this, and it must give the same answer for the plain and the wire
// form. A datagram no longer than its header has no body to compress.
bool TravelsAsItIs(const uint8_t* bytes, size_t length)
{
    uint32_t type = WordAt(bytes, 0);
    return length <= kHeaderLength || type == kPing || type == kPingAnswer || type == kQueryAnswer ||
           IsNotPartNotice(bytes, length);
}

// Pings, acknowledgements and queries carry no session; join traffic and the
// player-left notice are answered or handled by their own rules.
bool CarriesSession(uint32_t type)
{
    switch (type) {
        case kPing: case kPingAnswer: case kAcknowledgement: case kJoinRequest: case kJoinReply:
        case kPlayerLeft: case kQuery: case kQueryAnswer:
            return false;
        default:
            return true;
    }
}

// Appends the inflated body to out. On a fault out may hold part of the body, so the caller must
// discard it.
Fault Gunzip(const uint8_t* body, size_t length, std::vector<uint8_t>& out)
{
    try {
        // The inflater takes ownership of the sink, which is why it is created with new and not
        // deleted here.
        CryptoPP::Gunzip inflater(new CappedSink(out, kLongestBody));
        inflater.Put(body, length);
        // Marks the end of the input, which lets the inflater report a stream that was cut short.
        inflater.MessageEnd();
    } catch (const BodyOverflow&) {
        return Fault::TooLong;
    } catch (const CryptoPP::Exception&) {
        return Fault::BadCompression;
    }
    // A body is compressed only when there is one; nothing out means the stream never began.
    return out.empty() ? Fault::BadCompression : Fault::None;
}

template <typename Record>
Fault ExactLength(size_t length)
{
    if (length < sizeof(Record)) return Fault::TooShort;
    if (length > sizeof(Record)) return Fault::TooLong;
    return Fault::None;
}

// strnlen gives N when the field holds no zero byte. In a field of 4, "abc" plus its zero gives 3
// and passes, while four letters give 4 and fail.
template <size_t N>
bool Terminated(const char (&field)[N])
{
    return strnlen(field, N) < N;
}

bool IsSlot(uint32_t slot) { return slot < kSlotCount; }

// A target names a slot only when its kind says one player.
bool TargetFits(uint32_t kindBits, uint32_t playerBit, uint32_t target)
{
    return (kindBits & playerBit) == 0 || IsSlot(target);
}

// When both checks fail, the text fault is the one reported.
Fault Verdict(bool slotsFit, bool textsEnd)
{
    if (!textsEnd) return Fault::UnterminatedText;
    return slotsFit ? Fault::None : Fault::BadSlot;
}

// Expects CheckLength to have passed already, so Unpack sees whole records. A type without a case
// here is accepted with its fields unchecked, so a new record with slots, texts or lengths needs
// one.
Fault CheckFields(uint32_t type, const std::vector<uint8_t>& bytes)
{
    switch (type) {
        case kJoinRequest: {
            auto r = Unpack<JoinRequest>(bytes);
            return Verdict(true, Terminated(r.sessionName) && Terminated(r.password) && Terminated(r.playerName));
        }
        case kJoinReply: {
            auto r = Unpack<JoinReply>(bytes);
            // The slot counts only when the result is 0; a refusal may carry any value there. The
            // player count is checked in both cases.
            if (r.result == 0 && !IsSlot(r.slot)) return Fault::BadSlot;
            return r.playerCount <= kSlotCount ? Fault::None : Fault::BadField;
        }
        case kPlayerAnnouncement: {
            auto r = Unpack<PlayerAnnouncement>(bytes);
            return Verdict(IsSlot(r.slot), Terminated(r.name));
        }
        case kChat: {
            auto r = Unpack<Chat>(bytes);
            return Verdict(IsSlot(r.senderSlot) && TargetFits(r.targetKind, kTargetPlayer, r.target),
                           Terminated(r.text));
        }
        case kPlayerLeft: {
            auto r = Unpack<PlayerLeft>(bytes);
            return Verdict(IsSlot(r.senderSlot) && IsSlot(r.slot), true);
        }
        case kProperty: {
            auto r = Unpack<Property>(bytes);
            // CheckLength has ensured at least sizeof(Property) bytes, so the subtraction cannot
            // wrap, and the stated length must equal what really follows the record.
            if (r.valueLength != bytes.size() - sizeof(Property)) return Fault::BadField;
            return Verdict(IsSlot(r.senderSlot) && TargetFits(r.propertyId, kPropertyPlayer, r.target), true);
        }
        case kSessionClosed:
            return Verdict(IsSlot(Unpack<SessionClosed>(bytes).senderSlot), true);
        case kAddressCheck: case kAddressCheckAnswer: case kAllPlayersConfirmed: case kAllPlayersAnnounced:
            return Verdict(IsSlot(Unpack<SenderSlot>(bytes).senderSlot), true);
        case kPlayerJoined: {
            auto r = Unpack<PlayerJoined>(bytes);
            return Verdict(IsSlot(r.slot), Terminated(r.name));
        }
        case kFileCheck: {
            auto r = Unpack<FileCheck>(bytes);
            return Verdict(IsSlot(r.senderSlot), Terminated(r.fileName));
        }
        case kFileTransferStart: {
            auto r = Unpack<FileTransferStart>(bytes);
            return Verdict(IsSlot(r.senderSlot) && IsSlot(r.receiverSlot), Terminated(r.fileName));
        }
        case kFilePiece: {
            auto r = Unpack<FilePiece>(bytes);
            // The sum is made in 64 bits: offset 0xFFFFFFFF with length 1 gives 0x100000000,
            // whereas in 32 bits it would wrap to 0 and could match a false offsetAfter. The
            // length limit keeps later reads inside the piece's data array.
            if (r.length > kPieceDataLength || uint64_t{r.offset} + r.length != r.offsetAfter) return Fault::BadField;
            return Verdict(IsSlot(r.senderSlot), true);
        }
        case kFileTransferResult: {
            auto r = Unpack<FileTransferResult>(bytes);
            return Verdict(IsSlot(r.senderSlot) && IsSlot(r.receiverSlot), Terminated(r.fileName));
        }
        case kFileTransferProgress: {
            auto r = Unpack<FileTransferProgress>(bytes);
            return Verdict(IsSlot(r.senderSlot) && IsSlot(r.receiverSlot), Terminated(r.fileName));
        }
        case kUserData: {
            auto r = Unpack<UserData>(bytes);
            // The record has a fixed size, so this length says how much of its data field is in
            // use and must stay within that field.
            if (r.length > kUserDataLength) return Fault::BadField;
            return Verdict(IsSlot(r.senderSlot) && TargetFits(r.targetKind, kTargetPlayer, r.target), true);
        }
        case kQueryAnswer: {
            auto r = Unpack<QueryAnswer>(bytes);
            if (r.userDataLength > kQueryUserDataLength) return Fault::BadField;
            return Verdict(true, Terminated(r.sessionName) && Terminated(r.hostName));
        }
        default:
            return Fault::None;
    }
}

// Also serves as the list of accepted types: one without a case is refused as unknown. Pings may
// have any length, and a property may run on past its record because its value follows.
Fault CheckLength(uint32_t type, size_t length)
{
    switch (type) {
        case kPing: case kPingAnswer: return Fault::None;
        case kGameStarted: case kKeepAlive: case kAcknowledgement: return ExactLength<Bare>(length);
        case kQuery: return ExactLength<Query>(length);
        case kJoinRequest: return ExactLength<JoinRequest>(length);
        case kJoinReply: return ExactLength<JoinReply>(length);
        case kPlayerAnnouncement: return ExactLength<PlayerAnnouncement>(length);
        case kChat: return ExactLength<Chat>(length);
        case kPlayerLeft: return ExactLength<PlayerLeft>(length);
        case kProperty: return length < sizeof(Property) ? Fault::TooShort : Fault::None;
        case kSessionClosed: return ExactLength<SessionClosed>(length);
        case kAddressCheck: case kAddressCheckAnswer: case kAllPlayersConfirmed: case kAllPlayersAnnounced:
            return ExactLength<SenderSlot>(length);
        case kPlayerJoined: return ExactLength<PlayerJoined>(length);
        case kFileCheck: return ExactLength<FileCheck>(length);
        case kFileTransferStart: return ExactLength<FileTransferStart>(length);
        case kFilePiece: return ExactLength<FilePiece>(length);
        case kFileTransferResult: return ExactLength<FileTransferResult>(length);
        case kFileTransferProgress: return ExactLength<FileTransferProgress>(length);
        case kUserData: return ExactLength<UserData>(length);
        case kQueryAnswer: return ExactLength<QueryAnswer>(length);
        default: return Fault::UnknownType;
    }
}

}  // namespace

const char* FaultName(Fault fault)
{
    switch (fault) {
        case Fault::None: return "none";
        case Fault::TooShort: return "too short";
        case Fault::TooLong: return "too long";
        case Fault::UnknownType: return "unknown type";
        case Fault::WrongSession: return "wrong session";
        case Fault::BadCompression: return "bad compressed body";
        case Fault::UnterminatedText: return "unterminated text";
        case Fault::BadSlot: return "bad slot";
        case Fault::BadField: return "bad field";
    }
    // Reached only by a value outside the enumeration; leaving out a default lets compilers warn
    // about an enumerator without a name.
    return "unknown fault";
}

// The record is taken by value, so setting the type and length here leaves the caller's copy
// unchanged.
std::vector<uint8_t> PackProperty(Property record, const void* value, uint32_t valueLength)
{
    // Subtracting from the limit, not adding to valueLength, keeps a huge length from wrapping
    // past the test.
    if (valueLength > kLongestDatagram - sizeof(Property)) return {};
    record.header.type = kProperty;
    record.valueLength = valueLength;
    ByteWriter writer;
    writer.Record(record);
    writer.Bytes(value, valueLength);
    return writer.Take();
}

std::vector<uint8_t> PackNotPartNotice(uint32_t ownSlot)
{
    // Zero initialization matters: it leaves the three words after the type at zero, which is how
    // IsNotPartNotice recognises the notice. ownSlot must be a valid slot, or the receiver's field
    // check rejects it.
    PlayerLeft notice{};
    notice.header.type = kPlayerLeft;
    notice.senderSlot = ownSlot;
    notice.slot = ownSlot;
    notice.reason = kNotPartOfSession;
    return Pack(notice);
}

std::vector<uint8_t> GzipBody(const void* body, size_t length)
{
    // Declared before the deflater so that it outlives the sink writing into it.
    std::string packed;
    CryptoPP::Gzip deflater(new CryptoPP::StringSink(packed), kDeflateLevel, kLog2Window);
    deflater.Put(static_cast<const CryptoPP::byte*>(body), length);
    // Flushes the last block and writes the gzip trailer; without it packed would be an incomplete
    // stream.
    deflater.MessageEnd();
    return std::vector<uint8_t>(packed.begin(), packed.end());
}

std::vector<uint8_t> CompressForWire(const std::vector<uint8_t>& plain)
{
    if (plain.size() > kLongestDatagram) return {};
    if (TravelsAsItIs(plain.data(), plain.size())) return plain;
    std::vector<uint8_t> body = GzipBody(plain.data() + kHeaderLength, plain.size() - kHeaderLength);
    std::vector<uint8_t> wire(plain.begin(), plain.begin() + kHeaderLength);
    wire.insert(wire.end(), body.begin(), body.end());
    // Tested again after compression, since gzip adds its own header and trailer and can make a
    // dense body larger than it was.
    if (wire.size() > kLongestDatagram) return {};
    return wire;
}

Fault CheckDatagram(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < kHeaderLength) return Fault::TooShort;
    if (bytes.size() > kLongestDatagram) return Fault::TooLong;
    uint32_t type = WordAt(bytes.data(), 0);
    Fault fault = CheckLength(type, bytes.size());
    // The fields are looked at only after the length has passed.
    return fault != Fault::None ? fault : CheckFields(type, bytes);
}

Received ReceiveFromWire(const void* wire, size_t length, uint32_t sessionId)
{
    const auto* bytes = static_cast<const uint8_t*>(wire);
    Received received;
    // Must come before the first WordAt, which reads the header without checking.
    if (length < kHeaderLength) return {Fault::TooShort, {}};
    if (length > kLongestDatagram) return {Fault::TooLong, {}};
    uint32_t type = WordAt(bytes, 0);
    // Compared before inflating, so a datagram of another session costs no decompression.
    if (CarriesSession(type) && WordAt(bytes, 16) != sessionId) return {Fault::WrongSession, {}};

    received.bytes.assign(bytes, bytes + kHeaderLength);
    if (TravelsAsItIs(bytes, length)) {
        received.bytes.assign(bytes, bytes + length);
    } else {
        std::vector<uint8_t> body;
        Fault fault = Gunzip(bytes + kHeaderLength, length - kHeaderLength, body);
        if (fault != Fault::None) return {fault, {}};
        received.bytes.insert(received.bytes.end(), body.begin(), body.end());
    }
    // Runs on the unpacked bytes, because the record lengths describe the plain form and not the
    // compressed one.
    received.fault = CheckDatagram(received.bytes);
    if (received.fault != Fault::None) received.bytes.clear();
    return received;
}

}  // namespace session_datagram
