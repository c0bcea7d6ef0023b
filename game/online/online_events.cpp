// What the online client makes of each event of the service library. Each
// event takes the one lock of the fields it changes; user events write their
// chat line under the chat lock taken inside the user lock, and the list
// events call back into the service while they hold the room or game lock.

#include <algorithm>
#include <cstring>
#include <strings.h>

#include "game/online/online_client.h"

namespace {

// Longest chat line in characters; ChatLine adds one more byte for the terminator, and
// FormatChatLine cuts what doesn't fit.
constexpr size_t kLineChars = 1024;

// Cuts the text to fit and always terminates it: with size 4, "lobby" becomes "lob". Null gives an
// empty string. The size must be at least 1, because size - 1 would wrap at 0.
void CopyField(char* out, size_t size, const char* text)
{
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

// For the fixed-size text arrays in the service's entries. Here the last argument is the size of
// the source, not of the target, whose size N is deduced. The scan stops at sourceSize, so a
// source array filled to its last byte without a terminator is not read past its end.
template <size_t N>
void CopyField(char (&out)[N], const char* text, size_t sourceSize)
{
    const size_t n = text ? strnlen(text, std::min(N - 1, sourceSize)) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

// Refusal codes of the service, as the client's own result codes.
uint32_t LoginError(uint32_t code)
{
    // The results are offsets into the menu texts: code 2 becomes 3, which the menus show as text
    // 31 + 3 = 34. Codes without a case of their own fall back to 1, the plain refusal.
    switch (code) {
    case 2: return 3;
    case 3: return 4;
    case 4: return 5;
    case 7: return 6;
    default: return 1;
    }
}

uint32_t AccountError(uint32_t code)
{
    // The service numbers its refusals per request, so the same code differs from LoginError: 3 is
    // 15 here but 4 there. Both functions can yield 4, from code 5 here and code 3 there.
    switch (code) {
    case 2: return 14;
    case 3: return 15;
    case 5: return 4;
    case 6: return 16;
    default: return 1;
    }
}

uint32_t RoomError(uint32_t code)
{
    switch (code) {
    case 13: return 10;
    case 14: return 11;
    case 15: return 12;
    default: return 1;
    }
}

// Indexed by the step number that OnProgress receives, so the order of the texts matters.
const char* const kProgressTexts[] = {
    "Connecting to Server...", "Testing for Internetsetup (UDP)...", "Checking Versions...", "Accessing Account...",
    "Game ok... Connection ok...",
};

} // namespace

void OnlineClient::OnServerPinged(uint32_t, uint32_t, uint32_t, uint32_t) {}

// A null address is how a failed search arrives. Address and state change under one lock, so a
// thread that reads kServerFound under that lock also finds the matching address.
void OnlineClient::OnServerChosen(const char* address)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    if (address) {
        CopyField(serverAddress_, sizeof serverAddress_, address);
        state_ = kServerFound;
    } else {
        state_ = kSearchFailed;
    }
}

void OnlineClient::OnProgress(uint32_t step)
{
    // Steps 0 to 4 have a text; a higher step leaves the last status standing.
    if (step >= std::size(kProgressTexts)) return;
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    CopyField(status_, sizeof status_, kProgressTexts[step]);
}

void OnlineClient::OnUdpCheckPassed() {}

// Changes the state alone; unlike OnConnectionLost it leaves the request results and the last
// error as they were.
void OnlineClient::OnDisconnected(uint32_t, const char*)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    state_ = kDisconnected;
}

void OnlineClient::OnConnected(uint32_t)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    state_ = kConnected;
}

void OnlineClient::OnConnectionLost(uint32_t)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    state_ = kDisconnected;
    // Every pending wait ends with "not connected" at its next step.
    roomResult_ = joinResult_ = accountResult_ = createResult_ = kResultLost;
    lastError_ = kNotConnected;
}

void OnlineClient::OnLoginAccepted()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    state_ = kLoggedIn;
}

void OnlineClient::OnLoginRefused(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    state_ = kLoginRefused;
    lastError_ = LoginError(code);
}

void OnlineClient::OnRequest25Result(uint32_t) {}

void OnlineClient::OnAccountResult(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    if (code == 0) {
        accountResult_ = kAccepted;
        return;
    }
    accountResult_ = kResultRefused;
    lastError_ = AccountError(code);
}

void OnlineClient::OnPropertiesReceived(const char*) {}
void OnlineClient::OnAddressPinged(uint32_t, uint32_t, uint32_t) {}
void OnlineClient::OnCompressedData(const char*, const void*, uint32_t, uint32_t) {}
void OnlineClient::OnUpdateProgress(uint32_t, uint32_t) {}
void OnlineClient::OnUpdateDone(uint32_t) {}

// Keeps just accepted or refused: the code itself is dropped and lastError_ stays unchanged,
// unlike with account and room refusals.
void OnlineClient::OnCreateGameResult(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    createResult_ = code == 0 ? kAccepted : kResultRefused;
}

void OnlineClient::OnGameStarted(uint32_t code)
{
    // A non-zero code leaves gameStarted_ untouched and is not recorded.
    if (code != 0) return;
    std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
    gameStarted_ = true;
}

void OnlineClient::OnGameInfo(uint32_t, const char*) {}
void OnlineClient::OnListReceived(uint32_t, uint32_t, uint32_t) {}

// The event brings only a count, so the rows are fetched from the service one by one. The room
// lock is held throughout, so a reader taking it never sees a half-filled table. A count of 300 is
// cut to the 256 rows there are.
void OnlineClient::OnRoomListChanged(uint32_t count)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kRoomLock]);
    roomCount_ = std::min<size_t>(count, kMaxRooms);
    for (size_t i = 0; i < roomCount_; ++i) {
        CRoomEntry empty;
        const CRoomEntry* entry = &empty;
        // Ends the table at the first row that can't be fetched: if 10 rooms are announced and row
        // 4 fails, roomCount_ becomes 4 and rows 0 to 3 stay valid.
        if (!service_ || service_->GetRoomEntry(static_cast<uint32_t>(i), &entry) != kTavoOk || !entry) {
            roomCount_ = i;
            break;
        }
        OnlineRoom& room = rooms_[i];
        CopyField(room.name, entry->name, sizeof entry->name);
        CopyField(room.text, entry->text, sizeof entry->text);
        room.flags = static_cast<uint32_t>(entry->flags);
        room.userCount = static_cast<uint32_t>(entry->users);
    }
}

// Works as OnRoomListChanged does, under the game lock and with its own limit.
void OnlineClient::OnGameListChanged(uint32_t count)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kGameLock]);
    gameCount_ = std::min<size_t>(count, kMaxGames);
    for (size_t i = 0; i < gameCount_; ++i) {
        CGameEntry empty;
        const CGameEntry* entry = &empty;
        if (!service_ || service_->GetGameEntry(static_cast<uint32_t>(i), &entry) != kTavoOk || !entry) {
            gameCount_ = i;
            break;
        }
        OnlineGame& game = games_[i];
        // Copies every word of the entry, so game.values must have room for at least as many.
        std::copy(std::begin(entry->words), std::end(entry->words), game.values);
        CopyField(game.host, entry->host, sizeof entry->host);
        CopyField(game.title, entry->title, sizeof entry->title);
        CopyField(game.text, entry->text, sizeof entry->text);
        CopyField(game.settings, entry->settings, sizeof entry->settings);
    }
}

// Returns false, leaving the table unchanged, for a null name, a name already listed or a full
// table.
bool OnlineClient::AddUser(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon, uint32_t flags,
                           uint32_t userId)
{
    if (!name) return false;
    OnlineUser* free = nullptr;
    // Scans the whole table even after finding a free row, because the same name may stand behind
    // a gap left by a departed user.
    for (OnlineUser& u : users_) {
        // Ignores case, so "Anna" and "ANNA" are one user. Only as many characters count as a row
        // can store, since longer names are cut when saved.
        if (u.used && strncasecmp(u.name, name, sizeof u.name - 1) == 0) return false;
        if (!u.used && !free) free = &u;
    }
    if (!free) return false;
    CopyField(free->name, sizeof free->name, name);
    free->icon = icon;
    free->number = number;
    free->numberIcon = numberIcon;
    free->flags = flags;
    free->userId = userId;
    free->used = 1;
    return true;
}

// Joins and departures call this with the user lock held, so the order is user lock, then chat
// lock; taking them the other way round elsewhere could deadlock. The index is not checked and
// must be below kTemplates.
void OnlineClient::ChatLine(size_t templateIndex, const char* text1, const char* text2)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kChatLock]);
    char line[kLineChars + 1];
    FormatChatLine(line, sizeof line, templates_[templateIndex], text1, text2);
    AppendChat(line);
}

// Adds the row silently, whereas OnUserJoined also announces the user in the chat.
void OnlineClient::OnUserPresent(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                                 uint32_t flags, uint32_t userId)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kUserLock]);
    AddUser(name, icon, number, numberIcon, flags, userId);
}

void OnlineClient::OnUserJoined(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                                uint32_t flags, uint32_t userId)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kUserLock]);
    // The line appears only if a row was filled, so a repeated join or a full table stays silent.
    if (AddUser(name, icon, number, numberIcon, flags, userId)) ChatLine(8, name, nullptr);
}

void OnlineClient::OnUserLeft(const char* name)
{
    if (!name) return;
    std::lock_guard<std::recursive_mutex> hold(locks_[kUserLock]);
    for (OnlineUser& u : users_) {
        if (!u.used || strncasecmp(u.name, name, sizeof u.name - 1) != 0) continue;
        // The row is freed in place and the others don't move up, so used rows can have gaps
        // between them and readers must test the flag.
        u.used = 0;
        ChatLine(9, name, nullptr);
        return;
    }
}

void OnlineClient::OnUserChanged(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                                 uint32_t flags, uint32_t userId)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kUserLock]);
    for (OnlineUser& u : users_) {
        // Matches by id rather than name, since the name itself may be what changed. An unknown id
        // adds no row.
        if (!u.used || u.userId != userId) continue;
        CopyField(u.name, sizeof u.name, name);
        u.icon = icon;
        u.number = number;
        u.numberIcon = numberIcon;
        u.flags = flags;
        return;
    }
}

// Notice numbers and template indexes differ: notice 4 uses template 2, notice 5 template 0.
// Templates 8 and 9 belong to joins and departures.
void OnlineClient::OnNotice4(const char* text1, const char* text2) { ChatLine(2, text1, text2); }
void OnlineClient::OnNotice5(const char* text1, const char* text2) { ChatLine(0, text1, text2); }
void OnlineClient::OnNotice6(const char* text) { ChatLine(7, text, nullptr); }

void OnlineClient::OnRoomEntered(const char* room)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    // The name is stored under the same lock as the result, so whoever sees kAccepted under it can
    // read the room entered.
    CopyField(currentRoom_, sizeof currentRoom_, room);
    roomResult_ = kAccepted;
}

void OnlineClient::OnNotice10(const char* text1, const char* text2) { ChatLine(3, text1, text2); }
void OnlineClient::OnNotice16(const char* text) { ChatLine(4, text, nullptr); }
void OnlineClient::OnNotice19(const char* text) { ChatLine(5, text, nullptr); }
void OnlineClient::OnNotice23(const char* text1, const char* text2) { ChatLine(1, text1, text2); }
void OnlineClient::OnNotice255(const char* text) { ChatLine(6, text, nullptr); }

void OnlineClient::OnRoomRefused(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    roomResult_ = kResultRefused;
    // Code 14, for example, becomes 11, which is menu text 42.
    lastError_ = RoomError(code);
}

void OnlineClient::OnCheckRefused(uint32_t) {}
void OnlineClient::OnCheckAccepted() {}

void OnlineClient::OnFileReceived(const char*, uint32_t dataId, uint32_t kind, uint32_t size, const void* data)
{
    // Only the lobby banner is kept, the first one sent, and only while it is small enough to hold.
    if (kind != kBannerKind || size > kMaxBannerBytes || (size && !data)) return;
    std::lock_guard<std::recursive_mutex> hold(locks_[kDataLock]);
    // The file already held is not copied again when it arrives under the same id.
    if (dataId == dataId_) return;
    delete[] data_;
    // Pointer and size are cleared before the allocation, so if new throws, data_ doesn't point at
    // freed memory.
    data_ = nullptr;
    dataSize_ = 0;
    if (size == 0) return;
    data_ = new uint8_t[size];
    std::memcpy(data_, data, size);
    dataId_ = dataId;
    dataKind_ = kind;
    dataSize_ = size;
}

void OnlineClient::OnJoinGameResult(uint32_t code)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    joinResult_ = code == 0 ? kAccepted : kResultRefused;
}
