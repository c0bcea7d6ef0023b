// The operations of ITavoService that the lobby client carries out: most
// queue one outgoing message; the getters read the lists under the lobby lock.

#include <cstdio>
#include <cstring>
#include <memory>
#include <strings.h>

#include "platform/net/socket_api.h"
#include "sdk/src/base/crc32.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/identify.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/lobby/payload_reader.h"
#include "sdk/src/lobby/update_download.h"
#include "sdk/src/net/network_poll_thread.h"

namespace {

// Sixteen characters and a terminator. queryUser_ and ownUser_ are cut to the same 17 bytes, so
// stored and sent names agree.
constexpr size_t kNameField = 17;
constexpr size_t kMaxPropertyName = 64;
constexpr size_t kChecksumNameField = 64;

enum OutgoingId : uint16_t {
    kLogin = 2, kRoomList = 3, kEnterRoom = 6, kLeaveRoom = 7, kJoinGame = 8, kLeaveGame = 9, kStartGame = 10,
    kPropertyQuery = 11, kSetProperty = 12, kChat = 14, kEntryList = 15, kGameInfo = 17, kCompressed = 23,
    kAccount = 24, kRequest25 = 25, kRequest33 = 33, kCreateGame = 36, kGameList = 38, kFileChecksum = 40,
    kRequest41 = 41,
};

// Copies a text into a buffer of the caller's size with its terminator.
uint32_t CopyOut(const char* text, char* buffer, uint32_t size)
{
    const size_t n = std::strlen(text);
    // The terminator counts: a text of 5 characters needs a size of 6. On failure the buffer is
    // left as it was.
    if (!buffer || size < n + 1) return kTavoBufferTooSmall;
    std::memcpy(buffer, text, n + 1);
    return kTavoOk;
}

// Appends exactly `field` bytes: at most field - 1 characters, then zeros, so the field is
// terminated even when the text is cut. `field` must lie between 1 and 64, the size of the local
// buffer. A null text gives a field of zeros.
void AppendField(CLobbyMessage& message, const char* text, size_t field)
{
    uint8_t bytes[64] = {};
    if (text) std::strncpy(reinterpret_cast<char*>(bytes), text, field - 1);
    message.AppendBytes(bytes, field);
}

// A plain memset on a buffer that is about to go out of scope may be optimized away;
// explicit_bzero is not.
void Wipe(void* bytes, size_t count) { explicit_bzero(bytes, count); }

// AddPropertyName compares these as whole names, ignoring case. Names under the game's own prefix
// are admitted there by a separate test.
const char* const kProfileNames[] = {"Profile\\Age", "Profile\\Description", "Profile\\Sex", "Profile\\Location",
                                     "Profile\\Email"};

} // namespace

uint32_t CLobbyClient::GetRankIconBitmap(const TavoBitmap** bitmap)
{
    if (uint32_t r = Gate(ServiceSlot::GetRankIconBitmap)) return r;
    os::LockGuard hold(lobbyLock_);
    // Having no bitmap is not an error: the caller gets a null pointer and kTavoOk. Otherwise the
    // pointer refers to the client's own member, so the caller must not free it.
    if (bitmap) *bitmap = hasRankBitmap_ ? &rankBitmap_ : nullptr;
    return kTavoOk;
}

uint32_t CLobbyClient::GetRankIconFile(char* buffer, uint32_t size)
{
    if (uint32_t r = Gate(ServiceSlot::GetRankIconFile)) return r;
    os::LockGuard hold(lobbyLock_);
    if (rankIconPath_.empty()) return kTavoNotFound;
    return CopyOut(rankIconPath_.c_str(), buffer, size);
}

uint32_t CLobbyClient::GetRankIconIndex(uint32_t score, uint32_t* index)
{
    if (uint32_t r = Gate(ServiceSlot::GetRankIconIndex)) return r;
    os::LockGuard hold(lobbyLock_);
    if (!icons_.Present()) return kTavoNotFound;
    if (index) *index = icons_.RankIndex(score);
    return kTavoOk;
}

uint32_t CLobbyClient::LookupIcon(const char* name, uint32_t flags, uint32_t* value)
{
    if (uint32_t r = Gate(ServiceSlot::LookupIcon)) return r;
    os::LockGuard hold(lobbyLock_);
    if (!icons_.Present()) return kTavoNotFound;
    if (value) *value = icons_.Lookup(name, flags);
    return kTavoOk;
}

// First of three steps: this drops names left from an earlier query and stores the user,
// AddPropertyName collects names, and SendPropertyQuery sends them. The user has to be set before
// names are added, because the e-mail rule compares it with ownUser_.
uint32_t CLobbyClient::BeginPropertyQuery(const char* user)
{
    if (uint32_t r = Gate(ServiceSlot::BeginPropertyQuery)) return r;
    os::LockGuard hold(lobbyLock_);
    lists_.pendingNames.clear();
    std::snprintf(queryUser_, 17, "%s", user ? user : "");
    return kTavoOk;
}

// Filters a name before it joins the query. One that starts with P or p must equal an entry of
// kProfileNames or begin with the prefix of this game; other names pass without that test. If
// gameIdText_ is "7", profile\7\wins is accepted and profile\8\wins gives kTavoFailed. An e-mail
// name for another user returns kTavoOk but is not queued, so success does not prove that a name
// will be asked for.
uint32_t CLobbyClient::AddPropertyName(const char* name)
{
    if (uint32_t r = Gate(ServiceSlot::AddPropertyName)) return r;
    if (!name || !name[0]) return kTavoOk;
    const size_t length = std::strlen(name);
    if (length > kMaxPropertyName) return kTavoOutOfRange;
    os::LockGuard hold(lobbyLock_);
    if (name[0] == 'P' || name[0] == 'p') {
        bool known = false;
        for (const char* allowed : kProfileNames) known = known || strcasecmp(name, allowed) == 0;
        char gamePrefix[32];
        std::snprintf(gamePrefix, sizeof gamePrefix, "profile\\%s\\", gameIdText_);
        known = known || strncasecmp(name, gamePrefix, std::strlen(gamePrefix)) == 0;
        if (!known) return kTavoFailed;
        // Only its owner may ask for an address.
        if (strcasecmp(name, "Profile\\Email") == 0 && strcasecmp(queryUser_, ownUser_) != 0) return kTavoOk;
    }
    auto entry = std::make_unique<CPropertyEntry>();
    CopyField(entry->name, name);
    lists_.pendingNames.push_back(std::move(entry));
    return kTavoOk;
}

// Sends the number of names, the user and then that many texts. After one append fails, `fits`
// keeps the rest from being tried.
uint32_t CLobbyClient::SendPropertyQuery()
{
    if (uint32_t r = Gate(ServiceSlot::SendPropertyQuery)) return r;
    CLobbyMessage message(kPropertyQuery);
    bool fits;
    {
        os::LockGuard hold(lobbyLock_);
        fits = message.AppendU32(static_cast<uint32_t>(lists_.pendingNames.size())) == kTavoOk &&
               message.AppendText(queryUser_) == kTavoOk;
        for (const auto& name : lists_.pendingNames) fits = fits && message.AppendText(name->name) == kTavoOk;
        // Cleared whether or not the message fits, so after kTavoOutOfRange the names must be
        // collected again.
        lists_.pendingNames.clear();
    }
    if (!fits) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::GetPropertyValue(const char* name, char* buffer, uint32_t size)
{
    if (uint32_t r = Gate(ServiceSlot::GetPropertyValue)) return r;
    os::LockGuard hold(lobbyLock_);
    // The value is copied out while the lock is held, so a newly received list cannot free it
    // halfway. A null name matches nothing and ends in kTavoNotFound.
    for (const auto& property : lists_.properties)
        if (name && strcasecmp(property->name, name) == 0) return CopyOut(property->value, buffer, size);
    return kTavoNotFound;
}

uint32_t CLobbyClient::SetProperty(const char* name, const char* value)
{
    if (uint32_t r = Gate(ServiceSlot::SetProperty)) return r;
    CLobbyMessage message(kSetProperty);
    // The chain stops at the first append that does not fit, which relies on kTavoOk being zero,
    // and nothing is sent then. A null name or value goes out as an empty text.
    if (message.AppendU32(1) || message.AppendText(name) || message.AppendText(value)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::AddressToText(uint32_t address, char* buffer, uint32_t size)
{
    // Network byte order: the first octet is the lowest byte in memory.
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address);
    // Four octets of up to three digits, three dots and the terminator: 12 + 3 + 1 = 16 bytes.
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return CopyOut(text, buffer, size);
}

uint32_t CLobbyClient::StopKeepAlive()
{
    if (uint32_t r = Gate(ServiceSlot::StopKeepAlive)) return r;
    SetKeepAlive(false);
    return kTavoOk;
}

uint32_t CLobbyClient::StartKeepAlive()
{
    if (uint32_t r = Gate(ServiceSlot::StartKeepAlive)) return r;
    SetKeepAlive(true);
    return kTavoOk;
}

uint32_t CLobbyClient::SendRequest41(uint32_t gameId, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    if (uint32_t r = Gate(ServiceSlot::SendRequest41)) return r;
    CLobbyMessage message(kRequest41);
    // Six words take 24 bytes, which a new frame has room for, so the results need no check. The
    // game goes out fifth although it is the first parameter.
    for (uint32_t word : {a, b, c, d, OwnGame(gameId), 0u}) message.AppendU32(word);
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::SendRequest33(uint32_t a, uint32_t b, const char* text, uint32_t c)
{
    if (uint32_t r = Gate(ServiceSlot::SendRequest33)) return r;
    CLobbyMessage message(kRequest33);
    // `c` is sent before the text although it comes last in the parameters; the text closes the
    // payload.
    for (uint32_t word : {a, b, 0u, c}) message.AppendU32(word);
    if (message.AppendText(text)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::GetListEntry(uint32_t index, const CListEntry** entry)
{
    if (uint32_t r = Gate(ServiceSlot::GetListEntry)) return r;
    os::LockGuard hold(lobbyLock_);
    // An empty list refuses even index 0, and the caller's pointer is left untouched on refusal.
    if (index >= lists_.entries.size()) return kTavoOutOfRange;
    if (entry) *entry = lists_.entries[index].get();
    return kTavoOk;
}

uint32_t CLobbyClient::RequestCompressedData(const char* name)
{
    if (uint32_t r = Gate(ServiceSlot::RequestCompressedData)) return r;
    CLobbyMessage message(kCompressed);
    if (message.AppendText(name)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::StartUpdateDownload(const char* localPath, const char* remoteName)
{
    if (uint32_t r = Gate(ServiceSlot::StartUpdateDownload)) return r;
    if (!localPath || !remoteName) return kTavoOutOfRange;
    std::string server;
    // UpdateServer() is only the fallback for when ReadUpdateServer reports no server.
    if (!ReadUpdateServer(server)) server = UpdateServer();
    auto download = std::make_unique<CUpdateDownload>(*this, localPath, remoteName);
    // Adopt takes the ownership away from `download`, so the raw pointer is saved first; it is
    // needed to start the download and to finish it if the start fails.
    CUpdateDownload* started = download.get();
    transfers_.Adopt(std::move(download));
    // Marked as running before Start, so CancelUpdateDownload can find it from the moment it runs.
    // The return value is kTavoOk even when the start fails.
    transfers_.SetRunningDownload(started);
    // A download that cannot start has said so through its done report.
    if (!started->Start(server, CUpdateDownload::kPort)) transfers_.Finish(started);
    return kTavoOk;
}

uint32_t CLobbyClient::CancelUpdateDownload()
{
    if (uint32_t r = Gate(ServiceSlot::CancelUpdateDownload)) return r;
    return transfers_.CancelRunningDownload() ? kTavoOk : kTavoNotFound;
}


uint32_t CLobbyClient::CreateGame(uint32_t gameId, uint32_t kind, uint16_t port, const char* title, const char* text,
                                  const char* settings)
{
    if (uint32_t r = Gate(ServiceSlot::CreateGame)) return r;
    CLobbyMessage message(kCreateGame);
    message.AppendU32(4);
    message.AppendU32(kind);
    // The port goes high byte first, unlike the words around it, and two zeros fill it up to four
    // bytes. Port 6112 is 0x17E0, so the bytes are 17 E0 00 00.
    const uint8_t portBytes[4] = {static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port), 0, 0};
    message.AppendBytes(portBytes, sizeof portBytes);
    message.AppendU32(OwnGame(gameId));
    // The 16 fixed bytes before the texts fit in a new frame, so only the texts can overflow it.
    if (message.AppendText(title) || message.AppendText(text) || message.AppendText(settings)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::RequestGameList(uint32_t gameId, uint32_t value, const char* text)
{
    if (uint32_t r = Gate(ServiceSlot::RequestGameList)) return r;
    CLobbyMessage message(kGameList);
    message.AppendU32(value);
    // The game word follows a text of unknown length here, so its append has to be checked as
    // well.
    if (message.AppendText(text) || message.AppendU32(OwnGame(gameId))) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::GetGameEntry(uint32_t index, const CGameEntry** entry)
{
    if (uint32_t r = Gate(ServiceSlot::GetGameEntry)) return r;
    os::LockGuard hold(lobbyLock_);
    if (index >= lists_.games.size()) return kTavoOutOfRange;
    if (entry) *entry = lists_.games[index].get();
    return kTavoOk;
}

uint32_t CLobbyClient::JoinGame(uint32_t gameId)
{
    if (uint32_t r = Gate(ServiceSlot::JoinGame)) return r;
    CLobbyMessage message(kJoinGame);
    message.AppendU32(gameId);
    // Set without waiting for an answer. StartGame, SendGameInfo, BeginEntryList and LeaveGame put
    // this id in their messages, so they refer to the game last asked for.
    currentGame_ = gameId;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::GetCurrentGame(uint32_t* gameId)
{
    // The id is atomic, so it is read without the lobby lock. LeaveGame leaves 0 here.
    if (gameId) *gameId = currentGame_.load();
    return kTavoOk;
}

uint32_t CLobbyClient::LeaveGame()
{
    if (uint32_t r = Gate(ServiceSlot::LeaveGame)) return r;
    CLobbyMessage message(kLeaveGame);
    // Reading and clearing in one step keeps two simultaneous calls from both sending the same id.
    // If the id is already 0, the message still goes out and carries 0.
    message.AppendU32(currentGame_.exchange(0));
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::StartGame()
{
    if (uint32_t r = Gate(ServiceSlot::StartGame)) return r;
    CLobbyMessage message(kStartGame);
    message.AppendU32(currentGame_.load());
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::SendGameInfo(uint32_t value, const char* text)
{
    if (uint32_t r = Gate(ServiceSlot::SendGameInfo)) return r;
    CLobbyMessage message(kGameInfo);
    message.AppendU32(currentGame_.load());
    message.AppendU32(value);
    if (message.AppendText(text)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

// Opens a list that stays in entryList_ across calls: AddEntry extends it and SendEntryList closes
// and sends it. A second call fails while one is open. Payload bytes 0 to 3 hold the game as it is
// at this moment, so a later JoinGame does not change the list.
uint32_t CLobbyClient::BeginEntryList()
{
    if (uint32_t r = Gate(ServiceSlot::BeginEntryList)) return r;
    os::LockGuard hold(lobbyLock_);
    if (entryList_) return kTavoFailed;
    entryList_ = std::make_unique<CLobbyMessage>(kEntryList);
    entryList_->AppendU32(currentGame_.load());
    // Holds the place of the entry count, payload bytes 4 to 7, which AddEntry rewrites.
    entryList_->AppendU32(0);
    entryCount_ = 0;
    return kTavoOk;
}

uint32_t CLobbyClient::AddEntry(const char* text, uint32_t value)
{
    if (uint32_t r = Gate(ServiceSlot::AddEntry)) return r;
    os::LockGuard hold(lobbyLock_);
    if (!entryList_) return kTavoFailed;
    // The text may already be in the payload when its value no longer fits. Half an entry cannot
    // be taken back, so the whole list is dropped and the caller has to begin again.
    if (entryList_->AppendText(text) || entryList_->AppendU32(value)) {
        entryList_.reset();
        return kTavoOutOfRange;
    }
    ++entryCount_;
    // Writes the count low byte first after each entry, so it is right whenever the list is sent.
    // With 300 entries, 0x12C, bytes 4 to 7 are 2C 01 00 00.
    for (int i = 0; i < 4; ++i) entryList_->Payload()[4 + i] = static_cast<uint8_t>(entryCount_ >> (8 * i));
    return kTavoOk;
}

uint32_t CLobbyClient::SendEntryList(const char* closingText)
{
    if (uint32_t r = Gate(ServiceSlot::SendEntryList)) return r;
    std::unique_ptr<CLobbyMessage> list;
    {
        os::LockGuard hold(lobbyLock_);
        if (!entryList_) return kTavoFailed;
        // Moving the list out closes it, so another can begin at once, and lets the send run
        // without the lock. If the closing text does not fit, the list is gone too.
        list = std::move(entryList_);
    }
    if (list->AppendText(closingText)) return kTavoOutOfRange;
    SendMessage(*list);
    return kTavoOk;
}

uint32_t CLobbyClient::SendRequest25(const char* a, const char* b, const char* c)
{
    if (uint32_t r = Gate(ServiceSlot::SendRequest25)) return r;
    CLobbyMessage message(kRequest25);
    // The result is kept instead of returned at once, because texts appended before a failing one
    // are already in the payload and must still be wiped.
    const bool fits = !message.AppendText(a) && !message.AppendText(b) && !message.AppendText(c);
    if (fits) SendMessage(message);
    // The texts may carry passwords.
    Wipe(message.Payload(), message.PayloadLength());
    return fits ? kTavoOk : kTavoOutOfRange;
}

// Sends the name and password for both Login and RequestAccount. The payload is 17 + 17 + 3 = 37
// bytes however long the texts are; each is cut after 16 characters. kTavoOk says nothing about
// whether the credentials were accepted.
uint32_t CLobbyClient::SendCredentials(uint16_t id, const char* user, const char* password)
{
    CLobbyMessage message(id);
    AppendField(message, user, kNameField);
    AppendField(message, password, kNameField);
    const uint8_t zeros[3] = {};
    message.AppendBytes(zeros, sizeof zeros);
    SendMessage(message);
    // Has to come after SendMessage, which still needs the payload.
    Wipe(message.Payload(), message.PayloadLength());
    return kTavoOk;
}

uint32_t CLobbyClient::RequestAccount(const char* user, const char* password)
{
    if (uint32_t r = Gate(ServiceSlot::RequestAccount)) return r;
    return SendCredentials(kAccount, user, password);
}

uint32_t CLobbyClient::Login(const char* user, const char* password)
{
    if (uint32_t r = Gate(ServiceSlot::Login)) return r;
    {
        os::LockGuard hold(lobbyLock_);
        // Remembered for the e-mail rule in AddPropertyName and cut to 16 characters like the name
        // that is sent. The inner block releases the lock before the message goes out.
        std::snprintf(ownUser_, 17, "%s", user ? user : "");
    }
    return SendCredentials(kLogin, user, password);
}

uint32_t CLobbyClient::EnterRoom(const char* room, const char* text, uint32_t flag)
{
    if (uint32_t r = Gate(ServiceSlot::EnterRoom)) return r;
    CLobbyMessage message(kEnterRoom);
    // The flag goes first, although it is the last parameter, followed by a zero word and the two
    // texts.
    message.AppendU32(flag);
    message.AppendU32(0);
    if (message.AppendText(room) || message.AppendText(text)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::LeaveRoom()
{
    if (uint32_t r = Gate(ServiceSlot::LeaveRoom)) return r;
    SendEmpty(kLeaveRoom);
    return kTavoOk;
}

uint32_t CLobbyClient::RequestRoomList(uint32_t value)
{
    if (uint32_t r = Gate(ServiceSlot::RequestRoomList)) return r;
    CLobbyMessage message(kRoomList);
    message.AppendU32(value);
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::GetRoomEntry(uint32_t index, const CRoomEntry** entry)
{
    if (uint32_t r = Gate(ServiceSlot::GetRoomEntry)) return r;
    os::LockGuard hold(lobbyLock_);
    if (index >= lists_.rooms.size()) return kTavoOutOfRange;
    if (entry) *entry = lists_.rooms[index].get();
    return kTavoOk;
}

uint32_t CLobbyClient::SendChat(const char* text)
{
    if (uint32_t r = Gate(ServiceSlot::SendChat)) return r;
    // An empty or null text counts as success with nothing sent, but only once Gate has let the
    // call through.
    if (!text || !text[0]) return kTavoOk;
    CLobbyMessage message(kChat);
    if (message.AppendText(text)) return kTavoOutOfRange;
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::ReportFileChecksum(const char* name, const char* path)
{
    if (!path) return kTavoFileUnreadable;
    // Opened only to learn whether the file can be read, so that no checksum is sent for one that
    // cannot. FileChecksum gets the path, not this handle.
    std::FILE* probe = std::fopen(path, "rb");
    if (!probe) return kTavoFileUnreadable;
    std::fclose(probe);
    CLobbyMessage message(kFileChecksum);
    // The name fills 64 bytes whatever its length, with at most 63 characters and zeros after
    // them, so the checksum stands at payload offset 64. A null name gives zeros only.
    char field[kChecksumNameField] = {};
    if (name) std::strncpy(field, name, sizeof field - 1);
    message.AppendBytes(field, sizeof field);
    message.AppendU32(FileChecksum(path, 0));
    SendMessage(message);
    return kTavoOk;
}

uint32_t CLobbyClient::UnregisterSink(ITavoServiceSink** oldSink)
{
    ITavoServiceSink* old;
    {
        os::LockGuard hold(lobbyLock_);
        // Takes the sink and clears it in one step; the caller gets null if none was registered.
        // The poll thread is told after the lock is released.
        old = sink_.exchange(nullptr);
    }
    if (oldSink) *oldSink = old;
    if (pollThread_) pollThread_->PostRequest(CNetworkPollThread::kDisablePeriodicWork, 0, 0, nullptr);
    return kTavoOk;
}

uint32_t CLobbyClient::RegisterSink(ITavoServiceSink* sink)
{
    {
        os::LockGuard hold(lobbyLock_);
        ITavoServiceSink* current = sink_.load();
        // One sink at a time: registering the same one again succeeds, while a different one must
        // wait for UnregisterSink. The test and the store share one lock, so two callers cannot
        // both find the place free.
        if (current && current != sink) return kTavoSinkTaken;
        sink_ = sink;
    }
    if (pollThread_) pollThread_->PostRequest(CNetworkPollThread::kEnablePeriodicWork, 0, 0, nullptr);
    return kTavoOk;
}

uint32_t CLobbyClient::GetSink(ITavoServiceSink** sink)
{
    if (sink) *sink = sink_.load();
    return kTavoOk;
}
