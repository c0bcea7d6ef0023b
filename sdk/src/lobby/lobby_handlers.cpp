// What the lobby client makes of each received message. Every payload is
// read through a bounded reader; lists are rebuilt under the lobby lock and
// the lock is released before the sink hears of them.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include <cryptopp/filters.h>
#include <cryptopp/gzip.h>

#include "platform/net/socket_api.h"
#include "platform/os/temp_file.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/file_fetch.h"
#include "sdk/src/lobby/identify.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/lobby/payload_reader.h"
#include "sdk/src/lobby/rank_icons.h"
#include "sdk/src/service/library.h"

namespace {

// Takes a whole received frame and turns it into stored state and events for the sink.
// HandleMessage switches on the frame's id; the short answers are read in place, while the longer
// ones get a handler that reads the payload again from its start. Handlers rebuild their part of
// the shared lists, icons or rank picture under lobbyLock_, release it, and only then call
// Deliver. The connection advances through these answers: a UDP check leads to SendIdentify, a
// good identify answer sets established_, and an accepted login asks for the rooms. Counts and
// lengths in a payload are claims, so loops also stop when the bytes run out.
enum IncomingId : uint16_t {
    kIdentify = 1, kLogin = 2, kRooms = 3, kGames = 4, kGameCreated = 5, kGameJoined = 8, kGameStarted = 10,
    kProperties = 11, kEntryList = 16, kGameInfo = 17, kEcho = 18, kFileAnnounce = 19, kRankPicture = 21,
    kServerList = 22, kCompressed = 23, kAccount = 24, kRequest25 = 25, kIconTable = 34, kUdpCheck = 39,
    kFileCheck = 40, kNotice = 4095,
};

constexpr size_t kIdentifyTextBytes = 256;
constexpr size_t kMaxNoticeWord = 39;
constexpr size_t kMaxServerList = 255;
// Two 32-bit numbers, flags and users. An entry is begun only when at least this much is left.
constexpr size_t kRoomHeadBytes = 8;
constexpr size_t kGameHeadBytes = 28;
// The 16-byte name field is part of the 36, which leaves 20 bytes for the numbers before it.
constexpr size_t kListEntryBytes = 36;
constexpr uint32_t kUdpProbe = 255;

// The word of a user notice's text 2, then three skipped numbers and the address.
struct UserNoticeText {
    std::string word;
    uint32_t address = 0;
};

// Moves `at` past the number on success, so calls can be chained along one string. On failure
// `value` is untouched and `at` has moved past blanks at most.
bool ReadInt32(const char*& at, int32_t& value)
{
    while (*at == ' ' || *at == '\t') ++at;
    if (!*at) return false;
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an older ERANGE would
    // otherwise look like a failure here.
    errno = 0;
    const long long n = std::strtoll(at, &end, 10);
    if (end == at || errno == ERANGE || n < INT32_MIN || n > INT32_MAX) return false;
    at = end;
    value = static_cast<int32_t>(n);
    return true;
}

// "ABCD 1 2 3 -1062731519" gives the word ABCD and the address 0xC0A80101. The address stays 0
// when any of the four numbers is absent or out of range; the word is kept all the same.
UserNoticeText ParseUserNoticeText(const std::string& text)
{
    UserNoticeText parsed;
    const char* at = text.c_str();
    while (*at == ' ' || *at == '\t') ++at;
    // The scan runs to the end of the word even after 39 characters are stored. Stopping at the
    // limit would leave the tail of a long word to be read as the first number.
    while (*at && *at != ' ' && *at != '\t') {
        if (parsed.word.size() < kMaxNoticeWord) parsed.word.push_back(*at);
        ++at;
    }
    int32_t skipped = 0;
    int32_t address = 0;
    // Each call continues where the one before stopped, and && ends the chain at the first
    // failure, so the order of the calls picks out the fourth number.
    if (ReadInt32(at, skipped) && ReadInt32(at, skipped) && ReadInt32(at, skipped) && ReadInt32(at, address))
        parsed.address = static_cast<uint32_t>(address);
    return parsed;
}

// Accepts a list of hosts parted by semicolons only if every one of them passes; a single bad host
// refuses the whole list.
bool ValidServerList(const std::string& list)
{
    if (list.empty() || list.size() > kMaxServerList) return false;
    size_t start = 0;
    // With <=, the piece after a closing semicolon is checked too, as an empty host. For "a;b" the
    // pieces end at 1 and 3, start becomes 4, and the loop stops.
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos) end = list.size();
        const std::string host = list.substr(start, end - start);
        uint32_t address = 0;
        if (!net::ParseDottedAddress(host, address) && !net::IsValidHostName(host)) return false;
        start = end + 1;
    }
    return true;
}

// At most `limit` bytes of the unpacked stream; false for a stream Gunzip rejects.
bool Gunzip(const uint8_t* packed, size_t length, size_t limit, std::vector<uint8_t>& out)
{
    // The whole limit is allocated up front, so the caller has to bound it before calling.
    out.assign(limit, 0);
    try {
        // The Gunzip filter owns the attached sink and deletes it with itself. The raw pointer is
        // valid only while `gunzip` lives, which is why the total is read inside the try block.
        CryptoPP::ArraySink* sink = new CryptoPP::ArraySink(out.data(), out.size());
        CryptoPP::Gunzip gunzip(sink);
        gunzip.Put(packed, length);
        // Finishes the stream; a bad checksum or length in the gzip trailer is thrown from here
        // and ends in the catch below.
        gunzip.MessageEnd();
        // TotalPutLength also counts bytes that no longer fitted the array. With a limit of 100, a
        // 60-byte stream shrinks the vector to 60, while a 150-byte stream keeps its first 100
        // bytes and still returns true.
        out.resize(static_cast<size_t>(sink->TotalPutLength() < limit ? sink->TotalPutLength() : limit));
    } catch (const CryptoPP::Exception&) {
        out.clear();
        return false;
    }
    return true;
}

} // namespace

void CLobbyClient::HandleMessage(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    switch (frame.Id()) {
    case kIdentify: HandleIdentifyAnswer(frame); break;
    case kLogin: HandleLoginAnswer(frame); break;
    case kRooms: HandleRoomList(frame); break;
    case kGames: HandleGameList(frame); break;
    case kGameCreated: {
        const uint32_t code = in.U32();
        const uint32_t game = in.U32();
        // A refused creation leaves the current game as it was.
        if (code == 0) currentGame_ = game;
        Deliver([code](ITavoServiceSink& sink) { sink.OnCreateGameResult(code); });
        break;
    }
    case kGameJoined: {
        const uint32_t code = in.U32();
        Deliver([code](ITavoServiceSink& sink) { sink.OnJoinGameResult(code); });
        break;
    }
    case kGameStarted: {
        const uint32_t code = in.U32();
        Deliver([code](ITavoServiceSink& sink) { sink.OnGameStarted(code); });
        break;
    }
    case kProperties: HandleProperties(frame); break;
    case kEntryList: HandleEntryList(frame); break;
    case kGameInfo: {
        // Read only to step over it; the value and text for the event follow.
        in.U32();
        const uint32_t value = in.U32();
        const std::string text = in.Text();
        Deliver([&](ITavoServiceSink& sink) { sink.OnGameInfo(value, text.c_str()); });
        break;
    }
    case kEcho: {
        // The number goes back unchanged under the same id.
        CLobbyMessage answer(kEcho);
        answer.AppendU32(in.U32());
        SendMessage(answer);
        break;
    }
    case kFileAnnounce: {
        const uint32_t size = in.U32();
        in.U32();
        const std::string name = in.Text(CFileFetch::kMaxNameChars);
        const std::string text = in.Text(CFileFetch::kMaxTextChars);
        // Checked after all the reads, so an announcement that ends too early starts no fetch.
        if (in.ok()) StartFileFetch(name, text, size);
        break;
    }
    case kRankPicture: HandleRankPicture(frame); break;
    case kServerList: HandleServerList(frame); break;
    case kCompressed: HandleCompressedData(frame); break;
    case kAccount: {
        const uint32_t code = in.U32();
        Deliver([code](ITavoServiceSink& sink) { sink.OnAccountResult(code); });
        break;
    }
    case kRequest25: {
        const uint32_t code = in.U32();
        Deliver([code](ITavoServiceSink& sink) { sink.OnRequest25Result(code); });
        break;
    }
    case kIconTable: HandleIconTable(frame); break;
    case kUdpCheck: HandleUdpCheck(frame); break;
    case kFileCheck: {
        const uint32_t code = in.U32();
        if (code == 0)
            Deliver([](ITavoServiceSink& sink) { sink.OnCheckAccepted(); });
        else
            Deliver([code](ITavoServiceSink& sink) { sink.OnCheckRefused(code); });
        break;
    }
    case kNotice: HandleNotice(frame); break;
    default:
        // Frames this client does not handle are dropped.
        break;
    }
}

// Ends the opening exchange: code 0 makes the connection established, any other code closes it and
// reports the reason. The update server is stored in both cases, before the code is looked at.
void CLobbyClient::HandleIdentifyAnswer(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t code = in.U32();
    const uint32_t value = in.U32();
    const std::string text = in.Field(kIdentifyTextBytes);
    const std::string host = in.Field(kIdentifyTextBytes);
    {
        os::LockGuard hold(lobbyLock_);
        CopyField(updateServer_, host);
    }
    // The socket is closed and the state reset before the event, so the sink hears of it with the
    // old connection already gone. `text` is a local copy and survives Reset.
    if (code != 0) {
        Shutdown();
        established_ = false;
        Reset();
        Deliver([&](ITavoServiceSink& sink) { sink.OnDisconnected(code, text.c_str()); });
        return;
    }
    Deliver([](ITavoServiceSink& sink) { sink.OnProgress(4); });
    // Set between the two events: Established() is still false during OnProgress(4) unless it was
    // set earlier, and true by the time OnConnected runs.
    established_ = true;
    Deliver([value](ITavoServiceSink& sink) { sink.OnConnected(value); });
}

void CLobbyClient::HandleLoginAnswer(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t code = in.U32();
    if (code != 0) {
        Deliver([code](ITavoServiceSink& sink) { sink.OnLoginRefused(code); });
        return;
    }
    // An empty message with the rooms id asks for the room list. It is sent before the event,
    // ahead of anything the game sends from OnLoginAccepted.
    SendEmpty(kRooms);
    Deliver([](ITavoServiceSink& sink) { sink.OnLoginAccepted(); });
}

// Replaces the whole room list and reports how many entries were built, not how many were
// announced: a count of 50 with bytes for three rooms gives 3.
void CLobbyClient::HandleRoomList(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t count = in.U32();
    uint32_t built = 0;
    {
        os::LockGuard hold(lobbyLock_);
        lists_.rooms.clear();
        // The test on remaining bytes ties the loop to the payload's size, so a huge count cannot
        // keep it allocating entries.
        for (; built < count && in.Remaining() >= kRoomHeadBytes; ++built) {
            auto room = std::make_unique<CRoomEntry>();
            // Only the low byte counts, and it is kept as signed: 200 is stored as -56.
            room->flags = static_cast<int8_t>(in.U32() & 0xFF);
            room->users = static_cast<int8_t>(in.U32() & 0xFF);
            CopyField(room->name, in.Text(sizeof room->name));
            CopyField(room->text, in.Text(sizeof room->text));
            lists_.rooms.push_back(std::move(room));
        }
    }
    Deliver([built](ITavoServiceSink& sink) { sink.OnRoomListChanged(built); });
}

void CLobbyClient::HandleGameList(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t count = in.U32();
    uint32_t built = 0;
    {
        os::LockGuard hold(lobbyLock_);
        lists_.games.clear();
        for (; built < count && in.Remaining() >= kGameHeadBytes; ++built) {
            auto game = std::make_unique<CGameEntry>();
            for (uint32_t& word : game->words) word = in.U32();
            // Keeps the low 16 bits of this word, so 0x12340050 becomes 0x0050.
            game->words[3] &= 0xFFFF;
            CopyField(game->host, in.Text(sizeof game->host));
            CopyField(game->title, in.Text(sizeof game->title));
            CopyField(game->text, in.Text(sizeof game->text));
            CopyField(game->settings, in.Text(sizeof game->settings));
            lists_.games.push_back(std::move(game));
        }
    }
    Deliver([built](ITavoServiceSink& sink) { sink.OnGameListChanged(built); });
}

// The payload holds all the names first and then all the values in the same order: for two
// properties, name 1, name 2, value 1, value 2. Hence the two passes over the list.
void CLobbyClient::HandleProperties(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t count = in.U32();
    const std::string user = in.Text();
    {
        os::LockGuard hold(lobbyLock_);
        lists_.properties.clear();
        for (uint32_t i = 0; i < count && in.Remaining() > 0; ++i) {
            auto property = std::make_unique<CPropertyEntry>();
            CopyField(property->name, in.Text(sizeof property->name));
            lists_.properties.push_back(std::move(property));
        }
        for (auto& property : lists_.properties) {
            // Properties whose values did not arrive stay listed with the value they were created
            // with.
            if (in.Remaining() == 0) break;
            CopyField(property->value, in.Text(sizeof property->value));
        }
    }
    Deliver([&](ITavoServiceSink& sink) { sink.OnPropertiesReceived(user.c_str()); });
}

// Rebuilds the entries from this frame alone; `first` is not used as an index here but handed to
// the sink along with the number built.
void CLobbyClient::HandleEntryList(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t code = in.U32();
    const uint32_t first = in.U32();
    const uint32_t count = in.U32();
    uint32_t built = 0;
    {
        os::LockGuard hold(lobbyLock_);
        lists_.entries.clear();
        for (; built < count && in.Remaining() >= kListEntryBytes; ++built) {
            auto entry = std::make_unique<CListEntry>();
            for (uint32_t& value : entry->values) value = in.U32();
            CopyField(entry->name, in.Field(16));
            lists_.entries.push_back(std::move(entry));
        }
    }
    Deliver([=](ITavoServiceSink& sink) { sink.OnListReceived(code, first, built); });
}

// Drops the temporary file, its path, the pixels and the bitmap together. rankBitmap_ points into
// the pixels of rankStrip_, so the two must change under the same lock.
void CLobbyClient::ClearRankPicture()
{
    os::LockGuard hold(lobbyLock_);
    if (!rankIconPath_.empty()) unlink(rankIconPath_.c_str());
    rankIconPath_.clear();
    rankStrip_ = os::BitmapImage{};
    rankBitmap_ = TavoBitmap{0, 0, nullptr};
    hasRankBitmap_ = false;
}

// The old picture is cleared first, so any failure below leaves none rather than an outdated one.
// Writing the file and decoding run without the lock, which is taken again only to store the
// results.
void CLobbyClient::HandleRankPicture(const CLobbyMessage& frame)
{
    Deliver([](ITavoServiceSink& sink) { sink.OnProgress(3); });
    ClearRankPicture();
    const std::string path = os::WriteTempFile("TAV", frame.Payload(), frame.PayloadLength());
    if (path.empty()) return;
    os::BitmapImage picture;
    std::string error;
    const bool loaded = os::ReadBitmap(frame.Payload(), frame.PayloadLength(), picture, error);
    os::LockGuard hold(lobbyLock_);
    rankIconPath_ = path;
    // The path is stored even for a picture that cannot be decoded: the file is on disk, and the
    // next ClearRankPicture needs the path to delete it.
    if (!loaded) return;
    rankStrip_ = BuildRankStrip(picture);
    // Taken from the member after the assignment, because the pointer must refer to the pixels
    // that stay alive, not to those of a temporary image.
    rankBitmap_ = TavoBitmap{rankStrip_.width, rankStrip_.height, rankStrip_.pixels.data()};
    hasRankBitmap_ = true;
}

void CLobbyClient::HandleServerList(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const std::string list = in.Text(kMaxServerList + 1);
    // Only names that can be looked up reach the setting the next search reads.
    if (ValidServerList(list)) WriteServerList(list);
}

// The payload is three numbers, a name, and then the packed bytes. Every kind of failure ends in
// the same event, with null data and kTavoFailed.
void CLobbyClient::HandleCompressedData(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t code = in.U32();
    const uint32_t packedLength = in.U32();
    const uint32_t unpackedLength = in.U32();
    const std::string name = in.Text();
    std::vector<uint8_t> data;
    // The order of the tests matters: both lengths are checked before Gunzip reads packedLength
    // bytes and allocates unpackedLength. `in.Here()` is the start of the packed data only because
    // the name has already been read.
    const bool usable = in.ok() && code != kTavoFailed && packedLength <= in.Remaining() &&
                        unpackedLength <= kMaxUnpackedBytes &&
                        Gunzip(in.Here(), packedLength, unpackedLength, data);
    if (!usable) {
        Deliver([&](ITavoServiceSink& sink) { sink.OnCompressedData(name.c_str(), nullptr, 0, kTavoFailed); });
        return;
    }
    Deliver([&](ITavoServiceSink& sink) {
        // The bytes belong to this call and are freed after the event, so a sink that needs them
        // later has to copy them.
        sink.OnCompressedData(name.c_str(), data.data(), static_cast<uint32_t>(data.size()), 0);
    });
}

// No event follows, and users already listed keep the icon they were given; the new table takes
// effect with the next user notice.
void CLobbyClient::HandleIconTable(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t count = in.U32();
    os::LockGuard hold(lobbyLock_);
    icons_.Replace(count, in.Here(), in.Remaining());
}

// Code 0 asks for probes and gives the port to send them to. Codes 1 and 2 end the check, and both
// go on to identify; other codes do nothing.
void CLobbyClient::HandleUdpCheck(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t code = in.U32();
    const uint32_t value = in.U32();
    in.U32();
    const uint32_t port = in.U32();
    switch (code) {
    case 0: {
        uint32_t address = 0;
        // The lobby's address comes from the TCP connection itself, not from the payload. Without
        // it there is nowhere to send a probe, so not even progress is reported.
        if (!PeerAddressValue(address)) return;
        lobbyAddress_ = address;
        Deliver([](ITavoServiceSink& sink) { sink.OnProgress(1); });
        if (port == 0 || port > 0xFFFF) return;
        // SendUdpProbe takes neither address nor port, so both are stored before it is called.
        lobbyUdpPort_ = port;
        // UDP may lose a datagram, so the same probe goes out twice.
        SendUdpProbe(kUdpProbe, value);
        SendUdpProbe(kUdpProbe, value);
        break;
    }
    case 1:
        Deliver([](ITavoServiceSink& sink) { sink.OnUdpCheckPassed(); });
        SendIdentify();
        break;
    case 2:
        // A port outside 1 to 65535 leaves the setting alone, but identification goes ahead
        // regardless.
        if (port != 0 && port <= 0xFFFF) SetGameDataPort(port);
        SendIdentify();
        break;
    default:
        break;
    }
}

// Called from the UDP check once it has ended, passed or not. The answer comes back to
// HandleIdentifyAnswer.
void CLobbyClient::SendIdentify()
{
    Deliver([](ITavoServiceSink& sink) { sink.OnProgress(2); });
    IdentifyFields fields;
    fields.gameId = gameId_.load();
    fields.gameVersion = gameVersion_;
    // Sizes are taken from the destination fields, so each source member must be at least as large
    // as its field.
    std::memcpy(fields.countryCode, countryCode_, sizeof fields.countryCode);
    std::memcpy(fields.gameGuid, gameGuid_, sizeof fields.gameGuid);
    std::memcpy(fields.installationGuid, installationGuid_, sizeof fields.installationGuid);
    fields.fileKindMask = fileKindMask_;
    fields.programChecksum = programChecksum_;
    fields.libraryChecksum = libraryChecksum_;
    CLobbyMessage message;
    BuildIdentify(fields, message);
    SendMessage(message);
}

void CLobbyClient::HandleNotice(const CLobbyMessage& frame)
{
    CPayloadReader in(frame.Payload(), frame.PayloadLength());
    const uint32_t code = in.U32();
    const uint32_t flags = in.U32();
    const uint32_t number = in.U32();
    // Steps over twelve bytes, the room of three 32-bit numbers, to reach the two texts.
    in.Skip(12);
    const std::string text1 = in.Text();
    const std::string text2 = in.Text();
    // These point into text1 and text2, which outlive the events below; Deliver runs the handler
    // before it returns.
    const char* t1 = text1.c_str();
    const char* t2 = text2.c_str();
    switch (code) {
    case 1: case 2: case 9: HandleUserNotice(code, flags, number, text1, text2); break;
    case 3: {
        {
            os::LockGuard hold(lobbyLock_);
            // Removed before the event, so a handler that looks at the users no longer finds the
            // one who left.
            lists_.RemoveUser(text1);
        }
        Deliver([&](ITavoServiceSink& sink) { sink.OnUserLeft(t1); });
        break;
    }
    case 4: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice4(t1, t2); }); break;
    case 5: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice5(t1, t2); }); break;
    case 6: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice6(t2); }); break;
    case 7: {
        {
            os::LockGuard hold(lobbyLock_);
            // The list belongs to the room just left. It is emptied before the event, and later
            // notices 1 and 2 fill it for the new room.
            lists_.users.clear();
        }
        Deliver([&](ITavoServiceSink& sink) { sink.OnRoomEntered(t2); });
        break;
    }
    case 10: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice10(t1, t2); }); break;
    // Three refusals share one event, and the code is passed on so the sink can tell them apart.
    case 13: case 14: case 15: Deliver([code](ITavoServiceSink& sink) { sink.OnRoomRefused(code); }); break;
    case 16: case 18: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice16(t2); }); break;
    case 19: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice19(t2); }); break;
    case 23: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice23(t1, t2); }); break;
    case 255: Deliver([&](ITavoServiceSink& sink) { sink.OnNotice255(t2); }); break;
    default: break;
    }
}

// Codes 1 and 2 add a user, code 9 changes one already listed. What the event needs is copied into
// locals under the lock, since a CUserEntry pointer may not be used once the lock is released.
void CLobbyClient::HandleUserNotice(uint32_t code, uint32_t flags, uint32_t number, const std::string& text1,
                                    const std::string& text2)
{
    const UserNoticeText parsed = ParseUserNoticeText(text2);
    // Left unset because each path either assigns all three or returns before the event.
    uint32_t icon;
    uint32_t numberIcon;
    uint32_t userId;
    uint32_t shownNumber = number;
    {
        os::LockGuard hold(lobbyLock_);
        icon = icons_.Lookup(parsed.word.c_str(), flags);
        if (code == 9) {
            CUserEntry* user = lists_.FindUser(text1);
            // A change for someone not listed has nobody to change.
            if (!user) return;
            user->flags = flags;
            user->icon = icon;
            userId = user->userId;
            // For a change, the number in the notice is ignored and the user's stored ping is
            // shown instead.
            shownNumber = user->pingMs;
        } else {
            // With 999 users one more is added; at 1000 the newcomer is dropped and the sink gets
            // no event.
            if (lists_.users.size() >= kMaxUsers) return;
            auto user = std::make_unique<CUserEntry>();
            CopyField(user->name, text1);
            CopyField(user->text, text2);
            user->address = parsed.address;
            // The id is made here, not sent by the server, and goes both to the list and to the
            // event.
            user->userId = userId = NextUserId();
            user->icon = icon;
            user->flags = flags;
            // Whole seconds from a millisecond clock: 12345 becomes 12.
            user->lastPingSeconds = clock().Now() / 1000;
            lists_.users.push_back(std::move(user));
        }
        // Still inside the lock because it reads the icon table, which HandleIconTable may
        // replace.
        numberIcon = icons_.RankIndex(shownNumber);
    }
    const char* name = text1.c_str();
    Deliver([&](ITavoServiceSink& sink) {
        if (code == 1) sink.OnUserPresent(name, icon, shownNumber, numberIcon, flags, userId);
        else if (code == 2) sink.OnUserJoined(name, icon, shownNumber, numberIcon, flags, userId);
        else sink.OnUserChanged(name, icon, shownNumber, numberIcon, flags, userId);
    });
}
