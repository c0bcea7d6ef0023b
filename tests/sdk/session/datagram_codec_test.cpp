/*
 * Exercises the datagram codec from both ends: records are packed, compressed for the wire and
 * handed to the receiving function, which must give back either the plain bytes or a named fault.
 * Two tables carry most of the work, one of well-formed datagrams with their stated lengths and
 * one of malformed bytes with the fault expected for them. The tests loop over a table with the
 * entry's name in the trace and use non-fatal checks, so one failing entry does not hide the next.
 * The remaining tests cover cut text, datagrams that stay uncompressed, truncated bodies, the size
 * limit of a property and the exceptions to the session check.
 */
#include "sdk/src/session/datagram_codec.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace sd = session_datagram;

namespace {

constexpr uint32_t kSession = 0x5E55;

// Fills the header by position, type first and session id last. Since the members are plain
// numbers, reordering them in the struct would still compile and silently change what these tests
// send.
sd::Header Sequenced(uint32_t type)
{
    return sd::Header{type, 7, 0x1001, 0x2002, kSession};
}

// Gives reproducible bytes: with seed 5 they run 5, 18, 31 and so on. Because 13 is odd, all 256
// byte values appear before the sequence repeats, which also means that longer patterns compress
// well.
std::vector<uint8_t> Pattern(size_t length, uint8_t seed)
{
    std::vector<uint8_t> bytes(length);
    for (size_t n = 0; n < length; ++n) bytes[n] = static_cast<uint8_t>(n * 13 + seed);
    return bytes;
}

// One well-formed datagram. The length is a literal and not a sizeof, so added padding or a
// changed field makes the test fail instead of moving both sides of the comparison. The builder
// runs inside the test loop, where the trace already names the entry.
struct TypeCase {
    const char* name;
    size_t length;  // as the protocol states it
    std::function<std::vector<uint8_t>()> build;
};

std::vector<TypeCase> EveryType()
{
    std::vector<TypeCase> cases;
    cases.push_back({"ping", 20, [] { return sd::Pack(sd::Bare{sd::Header{sd::kPing, 0, 123, 1000, 0}}); }});
    cases.push_back({"ping answer", 20, [] { return sd::Pack(sd::Bare{sd::Header{sd::kPingAnswer, 0, 123, 1000, 0}}); }});
    cases.push_back({"acknowledgement", 20,
                     [] { return sd::Pack(sd::Bare{sd::Header{sd::kAcknowledgement, 9, 0x1001, 0, 0}}); }});
    cases.push_back({"join request", 184, [] {
        // Value initialisation zeroes the whole record, so members not set here and the unused
        // tail of the text fields have known contents when the packed bytes are compared.
        sd::JoinRequest r{};
        r.header = sd::Header{sd::kJoinRequest, 0, 0, 0, kSession};
        r.applicationIdB = 22;
        r.applicationIdA = 11;
        r.libraryVersion = sd::kLibraryVersion;
        sd::SetText(r.sessionName, "Harvest Moon");
        sd::SetText(r.password, "rye");
        sd::SetText(r.playerName, "bob");
        return sd::Pack(r);
    }});
    cases.push_back({"join reply", 44, [] {
        sd::JoinReply r{};
        r.header = Sequenced(sd::kJoinReply);
        r.sessionBase = 99000;
        r.slot = 2;
        r.hostPlayerKind = 6;
        r.playerCount = 3;
        return sd::Pack(r);
    }});
    cases.push_back({"player announcement", 56, [] {
        // Two limits are met at once: slot 63 is the highest one accepted, as 64 is refused in the
        // hostile table, and the 15 letters plus their terminator fill the 16-byte name.
        sd::PlayerAnnouncement r{Sequenced(sd::kPlayerAnnouncement), 63, 0x0100007F, 6112, 6, 1, {}};
        sd::SetText(r.name, "fifteen letters");
        return sd::Pack(r);
    }});
    cases.push_back({"chat", 544, [] {
        sd::Chat r{Sequenced(sd::kChat), 1, sd::kTargetPlayer, 2, {}};
        // 511 letters and the terminator fill the 512-byte text exactly, the longest text that
        // still passes as terminated.
        sd::SetText(r.text, std::string(511, 'w'));
        return sd::Pack(r);
    }});
    cases.push_back({"player left", 32, [] { return sd::Pack(sd::PlayerLeft{Sequenced(sd::kPlayerLeft), 0, 3, 0}); }});
    cases.push_back({"property", 36 + 40, [] {
        auto value = Pattern(40, 5);
        // The record leaves its last member at 0, and the value's length goes to PackProperty as a
        // separate argument. The kind of owner is or-ed into the property id, so 77 here is a
        // property of the player in slot 4.
        sd::Property r{Sequenced(sd::kProperty), 1, 4, 77 | sd::kPropertyPlayer, 0};
        return sd::PackProperty(r, value.data(), 40);
    }});
    cases.push_back({"empty property", 36, [] {
        // A null value is allowed together with length 0. The result is the bare 36-byte record: a
        // 20-byte header and four 4-byte members.
        return sd::PackProperty(sd::Property{Sequenced(sd::kProperty), 1, 9, 5 | sd::kPropertyGroup, 0}, nullptr, 0);
    }});
    cases.push_back({"game started", 20, [] { return sd::Pack(sd::Bare{Sequenced(sd::kGameStarted)}); }});
    cases.push_back({"session closed", 28, [] { return sd::Pack(sd::SessionClosed{Sequenced(sd::kSessionClosed), 0, 5}); }});
    // These four types share one record layout. The lambda has to capture the type by value,
    // because it runs after this loop and its variable are gone.
    for (uint32_t type : {sd::kAddressCheck, sd::kAddressCheckAnswer, sd::kAllPlayersConfirmed, sd::kAllPlayersAnnounced}) {
        cases.push_back({"sender slot", 24, [type] { return sd::Pack(sd::SenderSlot{Sequenced(type), 4}); }});
    }
    cases.push_back({"player joined", 56, [] {
        sd::PlayerJoined r{};
        r.header = Sequenced(sd::kPlayerJoined);
        r.slot = 5;
        sd::SetText(r.name, "carol");
        return sd::Pack(r);
    }});
    cases.push_back({"file check", 292, [] {
        sd::FileCheck r{Sequenced(sd::kFileCheck), 1, 0xFFFFFFFF, 0xC0FFEE, {}};
        sd::SetText(r.fileName, "maps/river.map");
        return sd::Pack(r);
    }});
    cases.push_back({"file transfer start", 300, [] {
        sd::FileTransferStart r{Sequenced(sd::kFileTransferStart), 1, 2, 4242, 0xABCD, 100000, {}};
        sd::SetText(r.fileName, "river.map");
        return sd::Pack(r);
    }});
    cases.push_back({"file piece", 552, [] {
        // The numbers agree with one another: start 1024 plus length 512 gives end 1536. The
        // hostile table keeps such sums matching in 32 bits but breaks the limits.
        sd::FilePiece r{Sequenced(sd::kFilePiece), 1, 4242, 1024, 1536, 512, {}};
        auto data = Pattern(512, 9);
        std::copy(data.begin(), data.end(), r.data);
        return sd::Pack(r);
    }});
    cases.push_back({"file transfer result", 296, [] {
        sd::FileTransferResult r{Sequenced(sd::kFileTransferResult), 2, 1, 4242, 0x81000007, {}};
        sd::SetText(r.fileName, "river.map");
        return sd::Pack(r);
    }});
    cases.push_back({"file transfer progress", 300, [] {
        sd::FileTransferProgress r{Sequenced(sd::kFileTransferProgress), 1, 2, 4242, 1536, 1, {}};
        sd::SetText(r.fileName, "river.map");
        return sd::Pack(r);
    }});
    cases.push_back({"user data", 1064, [] {
        sd::UserData r{Sequenced(sd::kUserData), 3, sd::kTargetAll, 0, 0x10, 1024, {}};
        auto data = Pattern(1024, 1);
        std::copy(data.begin(), data.end(), r.data);
        return sd::Pack(r);
    }});
    cases.push_back({"keep-alive", 20, [] { return sd::Pack(sd::Bare{Sequenced(sd::kKeepAlive)}); }});
    cases.push_back({"query", 20, [] { return sd::Pack(sd::Query{sd::kQuery, 11, 22, 5000, 0}); }});
    cases.push_back({"query answer", 2140, [] {
        sd::QueryAnswer r{};
        r.type = sd::kQueryAnswer;
        r.gameState = 4;
        r.sessionId = kSession;
        r.playerCount = 2;
        sd::SetText(r.sessionName, "Harvest Moon");
        sd::SetText(r.hostName, "alice");
        // This is the accepted side of the limit: 2048 bytes of user data pass, while a claim of
        // 2049 is refused in the hostile table.
        r.userDataLength = 2048;
        auto data = Pattern(2048, 3);
        std::copy(data.begin(), data.end(), r.userData);
        return sd::Pack(r);
    }});
    cases.push_back({"not-part notice", 32, [] { return sd::PackNotPartNotice(4); }});
    return cases;
}

// Sends every entry through compression and reception, and expects the very bytes that were
// packed. The receiver is given kSession throughout, although the pings and the acknowledgement
// are built with session id 0, so those types must pass without a matching id.
TEST(DatagramCodec, EveryTypeHasItsLengthAndRoundTripsThroughTheWire)
{
    for (const auto& c : EveryType()) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> plain = c.build();
        EXPECT_EQ(plain.size(), c.length);
        std::vector<uint8_t> wire = sd::CompressForWire(plain);
        sd::Received got = sd::ReceiveFromWire(wire.data(), wire.size(), kSession);
        EXPECT_EQ(got.fault, sd::Fault::None) << sd::FaultName(got.fault);
        EXPECT_EQ(got.bytes, plain);
    }
}

TEST(DatagramCodec, FieldsReadBackAsPacked)
{
    sd::JoinRequest r{};
    r.header = sd::Header{sd::kJoinRequest, 0, 0, 0, kSession};
    r.applicationIdA = 11;
    r.libraryVersion = sd::kLibraryVersion;
    // Of the 100 letters 63 remain, since SetText keeps the last byte of the 64-byte field for the
    // terminator. Text that is too long is shortened without an error.
    sd::SetText(r.sessionName, std::string(100, 's'));  // cut to the field
    sd::SetText(r.password, "Rye");
    std::vector<uint8_t> wire = sd::CompressForWire(sd::Pack(r));
    // The receiver expects session 0 while the request carries kSession; a join request has to get
    // through in spite of that difference.
    sd::Received got = sd::ReceiveFromWire(wire.data(), wire.size(), 0);
    ASSERT_EQ(got.fault, sd::Fault::None);
    auto back = sd::Unpack<sd::JoinRequest>(got.bytes);
    EXPECT_EQ(back.applicationIdA, 11u);
    EXPECT_EQ(back.libraryVersion, sd::kLibraryVersion);
    EXPECT_EQ(sd::TextOf(back.sessionName), std::string(63, 's'));
    EXPECT_EQ(sd::TextOf(back.password), "Rye");
    EXPECT_EQ(sd::TextOf(back.playerName), "");
}

TEST(DatagramCodec, BodiesTravelGzippedExceptWhereSentAsTheyAre)
{
    std::vector<uint8_t> chat = sd::Pack(sd::Chat{Sequenced(sd::kChat), 1, sd::kTargetAll, 0, {}});
    std::vector<uint8_t> wire = sd::CompressForWire(chat);
    // This check is fatal because the lines below index bytes 20 and 21 and would read past the
    // end of a shorter vector.
    ASSERT_GT(wire.size(), 22u);
    EXPECT_TRUE(std::equal(chat.begin(), chat.begin() + 20, wire.begin()));
    // The 20-byte header stays readable in front, and the compressed body begins right after it
    // with the two magic bytes of gzip.
    EXPECT_EQ(wire[20], 0x1f);
    EXPECT_EQ(wire[21], 0x8b);
    EXPECT_LT(wire.size(), chat.size());

    auto keepAlive = sd::Pack(sd::Bare{Sequenced(sd::kKeepAlive)});
    EXPECT_EQ(sd::CompressForWire(keepAlive), keepAlive);
    // Unlike the keep-alive, the notice does have a body, 12 bytes after the header, and still
    // travels uncompressed.
    auto notice = sd::PackNotPartNotice(0);
    EXPECT_EQ(sd::CompressForWire(notice), notice);
    std::vector<uint8_t> ping = Pattern(300, 0);
    // Zeroing the first four bytes sets the type to 0. The 280 patterned bytes after the header
    // would shrink under gzip, so equality shows that the type, not the size, decides.
    std::fill(ping.begin(), ping.begin() + 4, 0);
    EXPECT_EQ(sd::CompressForWire(ping), ping);
}

// Bytes as a hostile peer might send them, and what the receiver must make of them.
struct HostileCase {
    const char* name;
    std::vector<uint8_t> wire;
    sd::Fault fault;
};

// Suits datagrams that the codec agrees to send. CompressForWire returns an empty vector for one
// that does not fit, and the case would then test an empty datagram instead; oversized ones go
// through GzipAnyway.
std::vector<uint8_t> Wire(const std::vector<uint8_t>& plain) { return sd::CompressForWire(plain); }

// What a hostile sender makes of a datagram too large for the codec to send.
std::vector<uint8_t> GzipAnyway(const std::vector<uint8_t>& plain)
{
    // Rebuilds the wire layout by hand: 20 header bytes as they are, then the compressed rest. The
    // input must hold at least 20 bytes, or the unsigned subtraction wraps to a huge length.
    std::vector<uint8_t> body = sd::GzipBody(plain.data() + 20, plain.size() - 20);
    std::vector<uint8_t> wire(plain.begin(), plain.begin() + 20);
    wire.insert(wire.end(), body.begin(), body.end());
    return wire;
}

// Cuts the packed record or pads it with zeros before compression, so the length is that of the
// unpacked datagram. A chat is 544 bytes, which makes 543 and 545 the nearest wrong lengths.
template <typename Record>
std::vector<uint8_t> Resized(const Record& record, size_t length)
{
    std::vector<uint8_t> bytes = sd::Pack(record);
    bytes.resize(length, 0);
    return Wire(bytes);
}

std::vector<HostileCase> HostileTable()
{
    std::vector<HostileCase> cases;
    sd::Chat chat{Sequenced(sd::kChat), 1, sd::kTargetAll, 0, {}};
    sd::SetText(chat.text, "hello");

    // The data pointer of an empty vector may be null, so the receiver has to judge the length
    // before it reads anything.
    cases.push_back({"empty", {}, sd::Fault::TooShort});
    cases.push_back({"shorter than a header", Pattern(19, 0), sd::Fault::TooShort});
    cases.push_back({"chat one byte short", Resized(chat, 543), sd::Fault::TooShort});
    cases.push_back({"chat one byte long", Resized(chat, 545), sd::Fault::TooLong});
    cases.push_back({"join request short", Resized(sd::JoinRequest{sd::Header{sd::kJoinRequest, 0, 0, 0, 0}, 0, 0, {}, 0, {}, {}, {}}, 100),
                     sd::Fault::TooShort});
    cases.push_back({"keep-alive with a body", Resized(sd::Bare{Sequenced(sd::kKeepAlive)}, 24), sd::Fault::TooLong});
    cases.push_back({"property shorter than its record", Resized(sd::Property{Sequenced(sd::kProperty), 1, 0, 1, 0}, 30),
                     sd::Fault::TooShort});
    {
        // These bytes skip Wire, so that the length on arrival is itself one more than the limit.
        std::vector<uint8_t> bytes(sd::kLongestDatagram + 1, 0);
        bytes[0] = sd::kPing;
        cases.push_back({"longer than the receive buffer", bytes, sd::Fault::TooLong});
    }
    cases.push_back({"unknown type", Resized(sd::Bare{Sequenced(16)}, 40), sd::Fault::UnknownType});
    {
        sd::Chat other = chat;
        other.header.sessionId = kSession + 1;
        cases.push_back({"another session's chat", Wire(sd::Pack(other)), sd::Fault::WrongSession});
        sd::Bare started{Sequenced(sd::kGameStarted)};
        // Session id 0 is no wildcard here: a game start carrying it is refused just like a
        // foreign id.
        started.header.sessionId = 0;
        cases.push_back({"another session's start", Wire(sd::Pack(started)), sd::Fault::WrongSession});
    }
    {
        sd::Chat bad = chat;
        bad.senderSlot = 64;
        cases.push_back({"chat from slot 64", Wire(sd::Pack(bad)), sd::Fault::BadSlot});
        // Starting again from the good chat keeps each case to a single defect, so the expected
        // fault cannot come from the previous one. The target kind changes along with the target,
        // which makes 0xFFFFFFFF stand for a player's slot.
        bad = chat;
        bad.targetKind = sd::kTargetPlayer;
        bad.target = 0xFFFFFFFF;
        cases.push_back({"chat to slot -1", Wire(sd::Pack(bad)), sd::Fault::BadSlot});
        cases.push_back({"player left about slot 70",
                         Wire(sd::Pack(sd::PlayerLeft{Sequenced(sd::kPlayerLeft), 0, 70, 0})), sd::Fault::BadSlot});
        sd::PlayerAnnouncement announcement{Sequenced(sd::kPlayerAnnouncement), 200, 0, 0, 6, 0, {}};
        cases.push_back({"announcement of slot 200", Wire(sd::Pack(announcement)), sd::Fault::BadSlot});
        auto value = Pattern(4, 0);
        sd::Property property{Sequenced(sd::kProperty), 1, 64, 3 | sd::kPropertyPlayer, 0};
        cases.push_back({"property of player 64", Wire(sd::PackProperty(property, value.data(), 4)), sd::Fault::BadSlot});
        sd::JoinReply reply{};
        reply.header = Sequenced(sd::kJoinReply);
        reply.slot = 64;
        cases.push_back({"join reply giving slot 64", Wire(sd::Pack(reply)), sd::Fault::BadSlot});
    }
    {
        sd::Chat bad = chat;
        // Overwrites the whole array, its last byte included, because a single zero anywhere would
        // end the text.
        std::fill(std::begin(bad.text), std::end(bad.text), 'x');
        cases.push_back({"chat text without terminator", Wire(sd::Pack(bad)), sd::Fault::UnterminatedText});
        sd::JoinRequest join{};
        join.header = sd::Header{sd::kJoinRequest, 0, 0, 0, 0};
        std::fill(std::begin(join.playerName), std::end(join.playerName), 'p');
        cases.push_back({"join request name without terminator", Wire(sd::Pack(join)), sd::Fault::UnterminatedText});
        sd::FileTransferStart start{Sequenced(sd::kFileTransferStart), 1, 2, 1, 0, 10, {}};
        std::fill(std::begin(start.fileName), std::end(start.fileName), 'f');
        cases.push_back({"file name without terminator", Wire(sd::Pack(start)), sd::Fault::UnterminatedText});
        sd::QueryAnswer answer{};
        answer.type = sd::kQueryAnswer;
        std::fill(std::begin(answer.hostName), std::end(answer.hostName), 'h');
        // The packed answer is used directly as wire bytes, so the receiver has to check its text
        // without any unpacking step.
        cases.push_back({"query answer host without terminator", sd::Pack(answer), sd::Fault::UnterminatedText});
    }
    {
        auto value = Pattern(8, 0);
        std::vector<uint8_t> property = sd::PackProperty(sd::Property{Sequenced(sd::kProperty), 1, 0, 1, 0}, value.data(), 8);
        // Offset 32 is the low byte of the little-endian value length: 20 header bytes plus three
        // 4-byte members. The datagram holds 36 + 8 = 44 bytes, but a length of 9 would need 45.
        property[32] = 9;  // claims one byte more than it carries
        cases.push_back({"property value length past its end", Wire(property), sd::Fault::BadField});
        sd::FilePiece piece{Sequenced(sd::kFilePiece), 1, 1, 0, 513, 513, {}};
        cases.push_back({"file piece longer than its field", Wire(sd::Pack(piece)), sd::Fault::BadField});
        // In 32 bits 0xFFFFFF00 + 0x200 wraps to 0x100, so start, length and end appear to agree.
        // A check using a wrapped sum would let this piece through.
        piece = sd::FilePiece{Sequenced(sd::kFilePiece), 1, 1, 0xFFFFFF00, 0x100, 512, {}};
        cases.push_back({"file piece wrapping past 4 GB", Wire(sd::Pack(piece)), sd::Fault::BadField});
        sd::UserData data{Sequenced(sd::kUserData), 1, sd::kTargetAll, 0, 0, 1025, {}};
        cases.push_back({"user data longer than its field", Wire(sd::Pack(data)), sd::Fault::BadField});
        sd::QueryAnswer answer{};
        answer.type = sd::kQueryAnswer;
        answer.userDataLength = 2049;
        cases.push_back({"query answer user data too long", sd::Pack(answer), sd::Fault::BadField});
    }
    {
        std::vector<uint8_t> garbage = sd::Pack(chat);
        garbage.resize(60);
        // The body starts with 0x14 and 0x15, which are not the gzip magic bytes, so unpacking
        // must fail at once.
        for (size_t n = 20; n < garbage.size(); ++n) garbage[n] = static_cast<uint8_t>(n);
        cases.push_back({"body that is not gzip", garbage, sd::Fault::BadCompression});
        std::vector<uint8_t> corrupt = Wire(sd::Pack(chat));
        // A gzip stream ends with four CRC bytes and four length bytes. The sixth byte from the
        // end is therefore the third of the CRC, and the compressed data itself stays intact.
        corrupt[corrupt.size() - 6] ^= 0x55;  // inside the stored CRC
        cases.push_back({"gzip body with a wrong check", corrupt, sd::Fault::BadCompression});
        std::vector<uint8_t> huge = sd::Pack(chat);
        huge.resize(20 + sd::kLongestBody + 1, 0);
        cases.push_back({"body unpacking past 4076 bytes", GzipAnyway(huge), sd::Fault::TooLong});
        std::vector<uint8_t> bomb = sd::Pack(chat);
        // Deflate shrinks a long run of one byte up to about a thousandfold, so little arrives and
        // the length on the wire reveals nothing. The limit has to hold while the body is being
        // unpacked.
        bomb.resize(20 + 1000000, 'a');
        cases.push_back({"small body unpacking to a megabyte", GzipAnyway(bomb), sd::Fault::TooLong});
    }
    return cases;
}

TEST(DatagramCodec, HostileDatagramsAreRefusedWithTheirFault)
{
    for (const auto& c : HostileTable()) {
        SCOPED_TRACE(c.name);
        sd::Received got = sd::ReceiveFromWire(c.wire.data(), c.wire.size(), kSession);
        EXPECT_EQ(got.fault, c.fault) << sd::FaultName(got.fault) << " instead of " << sd::FaultName(c.fault);
        // A refused datagram must hand back no bytes, so a caller cannot go on with a half-checked
        // one.
        EXPECT_TRUE(got.bytes.empty());
    }
}

TEST(DatagramCodec, EveryCutOfACompressedBodyIsRefused)
{
    sd::Chat chat{Sequenced(sd::kChat), 1, sd::kTargetAll, 0, {}};
    sd::SetText(chat.text, "the mill needs grain");
    std::vector<uint8_t> wire = Wire(sd::Pack(chat));
    // Starts at 21, the header plus one byte of body, and ends one byte before the full length.
    // That last cut loses just part of the gzip trailer, so the receiver must insist on a complete
    // stream. Which fault it reports is left open.
    for (size_t length = 21; length < wire.size(); ++length) {
        SCOPED_TRACE(length);
        sd::Received got = sd::ReceiveFromWire(wire.data(), length, kSession);
        EXPECT_NE(got.fault, sd::Fault::None);
    }
}

TEST(DatagramCodec, APropertyValueFillsOneDatagramAtMostAndIsNeverCut)
{
    sd::Property record{Sequenced(sd::kProperty), 1, 0, 1 | sd::kPropertySession, 0};
    // Leaves room for exactly the record, so the plain datagram reaches the limit. The repeating
    // pattern compresses, which lets it fit on the wire as well.
    std::vector<uint8_t> largest = Pattern(sd::kLongestDatagram - sizeof(sd::Property), 2);
    std::vector<uint8_t> plain = sd::PackProperty(record, largest.data(), static_cast<uint32_t>(largest.size()));
    ASSERT_EQ(plain.size(), sd::kLongestDatagram);
    std::vector<uint8_t> wire = Wire(plain);
    EXPECT_EQ(sd::ReceiveFromWire(wire.data(), wire.size(), kSession).bytes, plain);

    std::vector<uint8_t> tooLong = Pattern(largest.size() + 1, 2);
    // One byte more yields an empty vector rather than a shortened value, so callers have to test
    // for empty before sending.
    EXPECT_TRUE(sd::PackProperty(record, tooLong.data(), static_cast<uint32_t>(tooLong.size())).empty());

    // Generator bytes do not compress, and gzip's frame makes them longer than the buffer.
    uint32_t state = 12345;
    // Takes the top byte of the state because the low bits of such a generator repeat quickly:
    // with an odd factor and an odd addend, the lowest bit simply alternates. Unsigned overflow is
    // well defined and serves as the modulus.
    for (auto& b : largest) b = static_cast<uint8_t>((state = state * 1103515245u + 12345u) >> 24);
    plain = sd::PackProperty(record, largest.data(), static_cast<uint32_t>(largest.size()));
    EXPECT_TRUE(sd::CompressForWire(plain).empty());
}

TEST(DatagramCodec, JoinTrafficAndNoticesPassWhateverTheirSessionId)
{
    sd::JoinRequest join{};
    join.header = sd::Header{sd::kJoinRequest, 0, 0, 0, 0xBAD};
    std::vector<uint8_t> wire = Wire(sd::Pack(join));
    EXPECT_EQ(sd::ReceiveFromWire(wire.data(), wire.size(), kSession).fault, sd::Fault::None);
    std::vector<uint8_t> notice = sd::PackNotPartNotice(3);
    sd::Received got = sd::ReceiveFromWire(notice.data(), notice.size(), kSession);
    ASSERT_EQ(got.fault, sd::Fault::None);
    // The notice is read back as a PlayerLeft record, and its reason is what marks it as a notice.
    EXPECT_EQ(sd::Unpack<sd::PlayerLeft>(got.bytes).reason, sd::kNotPartOfSession);
}

}  // namespace
