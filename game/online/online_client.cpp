/*
 * Turns an event-driven online service into blocking requests and state that the menus can poll. A
 * request that needs an answer marks its result as waiting, calls the service with no state lock
 * held, then sleeps in short steps until the result changes or time runs out. Lists, chat and
 * received data sit in buffers under separate locks, and callers get copies. One current client
 * exists at a time; creating it replaces the previous one, sets the chat templates and connects.
 */
#include "game/online/online_client.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

#include "game/online/tavo_library.h"
#include "game/resources/text_library.h"
#include "game/shell/shell.h"
#include "platform/os/clock.h"
#include "platform/os/message.h"

namespace {

constexpr uint16_t kFirstTemplateText = 48;

OnlineClient* g_client = nullptr;
void (*g_releaseHook)() = nullptr;

// Copies at most size - 1 characters and always terminates; a null source is empty.
void CopyText(char* out, size_t size, const char* text)
{
    if (!out || size == 0) return;
    // strnlen looks no further than what fits, so a source without a terminator is not read beyond
    // size - 1 characters.
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

} // namespace

// Only %s and %% have a meaning; any other percent sign is copied as it stands. "%s: %s %%" with
// "A" and "hi" gives "A: hi %". A third %s adds nothing, and null texts count as empty.
void FormatChatLine(char* out, size_t size, const char* format, const char* text1, const char* text2)
{
    if (!out || size == 0) return;
    const char* texts[2] = {text1 ? text1 : "", text2 ? text2 : ""};
    size_t next = 0;
    size_t at = 0;
    auto put = [&](char c) {
        // Keeps one place for the terminator; characters beyond that are dropped while the scan
        // runs on to the end of the format.
        if (at + 1 < size) out[at++] = c;
    };
    for (const char* f = format ? format : ""; *f; ++f) {
        if (f[0] == '%' && f[1] == 's') {
            // Texts of peers are only ever arguments, never formats.
            for (const char* t = next < 2 ? texts[next] : ""; *t; ++t) put(*t);
            ++next;
            ++f;
        } else if (f[0] == '%' && f[1] == '%') {
            put('%');
            ++f;
        } else {
            put(*f);
        }
    }
    out[at] = 0;
}

OnlineClient::OnlineClient(uint32_t gameVersion) : gameVersion_(gameVersion)
{
    // Each export may be absent, so each is tested before its call.
    const online::TavoExports& tavo = online::Tavo();
    if (tavo.startup) tavo.startup();
    os::Sleep(kStartupPauseMs);
    if (tavo.interfaceName) CopyText(libraryBanner_, sizeof libraryBanner_, tavo.interfaceName());
    if (tavo.interfaceVersion) libraryVersion_ = tavo.interfaceVersion();
    if (g_app.onlineService) {
        // Another client holds the service: this one stays without it.
        os::DebugOutput("A second online client was made while one holds the service.");
        return;
    }
    ITavoService* service = nullptr;
    if (!tavo.queryInterface || tavo.queryInterface(&service, nullptr, nullptr) != kTavoOk || !service) {
        // With this error set, CreateOnlineClient returns it and does not try to connect. service_
        // stays null, which the other methods test before they call the service.
        lastError_ = kRefused;
        return;
    }
    service_ = service;
    ownsService_ = true;
    // Marks the service as taken; a client made while this is set goes without it.
    g_app.onlineService = service;
    service_->Initialize(kGameId, gameVersion_, nullptr, kFileKindMask);
    // Registered last, after the service is set up. From here events can arrive on the library's
    // threads, so shared fields need their locks.
    service_->RegisterSink(this);
}

OnlineClient::~OnlineClient()
{
    // The order matters: the sink goes first, then the threads stop, and only then is the data
    // buffer freed, which an event could otherwise still be using.
    if (service_) service_->UnregisterSink(nullptr);
    // The library's threads stop here: no event can arrive afterwards.
    if (online::Tavo().cleanup) online::Tavo().cleanup();
    // Only the client that took the service clears the global pointer; one that was turned away
    // must not release another's claim.
    if (ownsService_) g_app.onlineService = nullptr;
    service_ = nullptr;
    delete[] data_;
    data_ = nullptr;
    dataId_ = 0xFFFFFFFFu;
    WipeCredentials();
}

// explicit_bzero is not optimised away, as a plain memset of a buffer that is not read again could
// be.
void OnlineClient::WipeCredentials() { explicit_bzero(password_, sizeof password_); }

// Blocks until the server search ends, then starts connecting. 0 means a server was found, 1 that
// the default host was used or there is no service. Neither says that the connection stands;
// GetStatus tells that.
uint32_t OnlineClient::Connect()
{
    if (!service_) return 1;
    service_->FindServer();
    // The search's own probes end it; it has no limit of its own here.
    bool found = false;
    for (;;) {
        // The sleep comes before the lock is taken, so an event can get the lock and change the
        // state between two looks.
        os::Sleep(kSearchStepMs);
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        if (state_ == kServerFound) {
            found = true;
            break;
        }
        if (state_ == kSearchFailed || state_ == kDisconnected) break;
    }
    if (found) {
        char address[kNameChars + 1];
        {
            std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
            // Copied under the lock because ConnectTo must be called without it, and an event
            // could rewrite the address meanwhile.
            CopyText(address, sizeof address, serverAddress_);
        }
        ConnectTo(address);
        return 0;
    }
    ConnectTo(kDefaultHost);
    return 1;
}

void OnlineClient::ConnectTo(const char* host)
{
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        // Set before the call, since an event inside it may already move the state on; setting it
        // afterwards would overwrite that progress.
        state_ = kConnecting;
    }
    // The first progress event comes on this thread, inside the call: no lock is held here.
    if (!service_ || service_->Connect(host) != kTavoOk) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        state_ = kDisconnected;
    }
}

// The text is copied in every state. kOk is given for kConnected alone: once a login is under way
// or done this returns kWaiting, and PollLogin is the one to ask.
uint32_t OnlineClient::GetStatus(char* text, size_t size)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    CopyText(text, size, status_);
    if (state_ == kConnected) return kOk;
    if (state_ == kDisconnected) return kNotConnected;
    return kWaiting;
}

uint32_t OnlineClient::Login(const char* user, const char* password)
{
    // The user name is kept after the login because CreateGame puts it into the game's title.
    CopyText(user_, sizeof user_, user);
    CopyText(password_, sizeof password_, password);
    bool send = false;
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        // The check and the change share one hold of the lock, so two calls cannot both send. In
        // any state but kConnected nothing is sent and the result is 0.
        if (state_ == kConnected) {
            state_ = kLoggingIn;
            send = true;
        }
    }
    if (send && service_) service_->Login(user_, password_);
    // The library has its own copy by now.
    WipeCredentials();
    return send ? 1 : 0;
}

uint32_t OnlineClient::PollLogin()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    switch (state_) {
    case kLoggedIn: return kOk;
    // A refusal is reported once. The next poll finds kConnected and returns kWaiting, and Login
    // is accepted again.
    case kLoginRefused:
        // A new login may be tried.
        state_ = kConnected;
        return lastError_;
    case kDisconnected: return kNotConnected;
    default: return kWaiting;
    }
}

// Waits for an event to settle a result that the caller set to waiting before its request. Time is
// counted in steps: a step of 50 and a limit of 1000 allow at most 20 looks. stepMs must be above
// zero, or the limit is never reached. kWaiting as the return value means time ran out, and
// callers turn it into their own code.
uint32_t OnlineClient::Wait(uint32_t& result, uint32_t stepMs, uint32_t limitMs, bool lastErrorOnRefusal)
{
    uint32_t code = kWaiting;
    for (uint32_t waited = 0; code == kWaiting && waited < limitMs; waited += stepMs) {
        os::Sleep(stepMs);
        // Each result passed in here is guarded by the state lock, and so is lastError_.
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        if (result == kAccepted) code = kOk;
        else if (result == kResultRefused) code = lastErrorOnRefusal ? lastError_ : kRefused;
        else if (result == kResultLost) code = kNotConnected;
    }
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    // Back to idle, so an answer used here is not taken for a new one; Poll would otherwise report
    // the same room entry again.
    result = kResultIdle;
    return code;
}

uint32_t OnlineClient::RequestAccount(const char* user, const char* password)
{
    bool connected = false;
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        connected = state_ != kDisconnected;
        // Marked before the request goes out, as the answer may come before the call returns.
        if (connected) accountResult_ = kResultWaiting;
    }
    char name[kCredentialChars];
    char secret[kCredentialChars];
    CopyText(name, sizeof name, user);
    CopyText(secret, sizeof secret, password);
    if (service_) service_->RequestAccount(name, secret);
    // The local copy of the password is wiped before the wait, which can last up to the whole
    // account limit.
    explicit_bzero(secret, sizeof secret);
    // The request is passed on even when disconnected; only the wait is skipped.
    if (!connected) return kNotConnected;
    const uint32_t code = Wait(accountResult_, kSearchStepMs, kAccountLimitMs, true);
    return code == kWaiting ? kAccountTimedOut : code;
}

bool OnlineClient::Connected()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    // Every state but kDisconnected counts, so this is also true while a connection is still being
    // made.
    return state_ != kDisconnected;
}

// Gives the rooms already known and asks for a fresh list, so it does not wait and the first call
// may find none. With 12 rooms, first 10 and maximum 5, it copies rooms 10 and 11 and sets count
// to 2.
uint32_t OnlineClient::CopyRooms(OnlineRoom* out, size_t maximum, size_t& count, size_t first)
{
    count = 0;
    const bool connected = Connected();
    if (connected) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kRoomLock]);
        for (size_t i = first; i < roomCount_ && count < maximum; ++i) out[count++] = rooms_[i];
    }
    // Refreshed for the next call.
    if (service_) service_->RequestRoomList(0);
    return connected ? kOk : kNotConnected;
}

uint32_t OnlineClient::CopyUsers(OnlineUser* out, size_t maximum, size_t& count, size_t first)
{
    count = 0;
    const bool connected = Connected();
    if (connected) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kUserLock]);
        size_t used = 0;
        // The flags are added up as a number of rows, so used must hold nothing but 0 or 1.
        for (const OnlineUser& u : users_) used += u.used;
        // A first beyond the last used row is taken as the last.
        const size_t start = used == 0 ? 0 : std::min(first, used - 1);
        size_t seen = 0;
        for (const OnlineUser& u : users_) {
            if (!u.used) continue;
            // Free rows may lie between used ones, so first counts used rows and is not an array
            // index.
            if (seen++ < start) continue;
            if (count == maximum) break;
            out[count++] = u;
        }
    }
    if (service_) service_->RequestGameList(0, nullptr);
    return connected ? kOk : kNotConnected;
}

// Pages like CopyRooms: a first at or beyond the number of games copies nothing and leaves count
// at 0.
uint32_t OnlineClient::CopyGames(OnlineGame* out, size_t maximum, size_t& count, size_t first)
{
    count = 0;
    const bool connected = Connected();
    if (connected) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kGameLock]);
        for (size_t i = first; i < gameCount_ && count < maximum; ++i) out[count++] = games_[i];
    }
    if (service_) service_->RequestGameList(0, nullptr);
    return connected ? kOk : kNotConnected;
}

// Enters a listed room and waits for the answer. index is a position in the room list as it stands
// at this call. The player leaves the present room before the index is checked, so even
// kNoSuchRoom comes back with that room left.
uint32_t OnlineClient::EnterRoomAt(size_t index, char* name, size_t size)
{
    if (service_) service_->LeaveRoom();
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
        inGame_ = false;
    }
    // The room is copied first: the room lock is never taken inside the state lock.
    OnlineRoom room;
    bool listed = false;
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kRoomLock]);
        if (index < roomCount_) {
            room = rooms_[index];
            listed = true;
        }
    }
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        if (!listed) return kNoSuchRoom;
        if (state_ == kDisconnected) return kNotConnected;
        roomResult_ = kResultWaiting;
        // This takes the user lock inside the state lock. Code that holds the user lock must
        // therefore not ask for the state lock, or two threads could block each other.
        ClearUsers();
    }
    if (service_) service_->EnterRoom(room.name, (room.flags & OnlineRoom::kNeedsText) ? room.text : nullptr, 1);
    const uint32_t code = Wait(roomResult_, kSearchStepMs, kWaitLimitMs, true);
    if (code == kWaiting) {
        // Leaving after a timeout keeps a late entry from putting the player in a room the caller
        // was told had failed.
        if (service_) service_->LeaveRoom();
        return kTimedOut;
    }
    if (code == kOk) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        // The name comes from the recorded current room, not from the request, and is written only
        // on success.
        CopyText(name, size, currentRoom_);
    }
    return code;
}

// name works both ways: it holds the wanted room on entry and the entered one on success. On a
// timeout or refusal it stays as it was.
uint32_t OnlineClient::EnterRoom(char* name, size_t size)
{
    if (!name || size == 0) return kRefused;
    if (service_) service_->LeaveRoom();
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
        inGame_ = false;
    }
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        roomResult_ = kResultWaiting;
        ClearUsers();
    }
    char wanted[kNameChars + 1];
    // A copy is sent because name is also the output; it is cut to kNameChars characters.
    CopyText(wanted, sizeof wanted, name);
    if (service_) service_->EnterRoom(wanted, nullptr, 0);
    const uint32_t code = Wait(roomResult_, 100, kWaitLimitMs, true);
    if (code == kWaiting) {
        if (service_) service_->LeaveRoom();
        return kTimedOut;
    }
    if (code == kOk) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        CopyText(name, size, currentRoom_);
    }
    return code;
}

// Creates a game and waits for the answer. A refusal gives kRefused, not the service's last error,
// because Wait is called with false. outTitle is written only on success.
uint32_t OnlineClient::CreateGame(uint32_t kind, const char* title, const char* settings, const char* text,
                                  char* outTitle, size_t size)
{
    if (service_) service_->LeaveRoom();
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        if (state_ == kDisconnected) return kNotConnected;
        createResult_ = kResultWaiting;
        ClearUsers();
    }
    char composed[kNameChars + 1];
    // Title "Duel" and user "max" give "Duel [max]". JoinGameAt builds the same form from the
    // list, so host and guest show the same title. Longer titles are cut to the buffer.
    std::snprintf(composed, sizeof composed, "%s [%s]", title ? title : "", user_);
    if (service_) service_->CreateGame(kind, 0, composed, text ? text : "", settings);
    const uint32_t code = Wait(createResult_, kSearchStepMs, kWaitLimitMs, false);
    if (code == kWaiting) {
        if (service_) service_->LeaveRoom();
        return kTimedOut;
    }
    if (code == kOk) {
        std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
        // The three flags change under one hold of the lock, so Poll cannot pair a new inGame_
        // with an old gameStarted_.
        hosting_ = true;
        inGame_ = true;
        gameStarted_ = false;
        CopyText(outTitle, size, composed);
    }
    return code;
}

// Joins a listed game and waits for the answer. title is filled as soon as the index proves valid,
// before the outcome is known, so the return value must decide whether it counts.
uint32_t OnlineClient::JoinGameAt(size_t index, char* title, size_t size)
{
    uint32_t gameId = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kGameLock]);
        if (index >= gameCount_) return kRefused;
        const OnlineGame& game = games_[index];
        gameId = game.values[1];
        char composed[kNameChars + 1];
        // The precision limits each read to the field's size, so a title or host that fills its
        // field without a terminator is not overrun.
        std::snprintf(composed, sizeof composed, "%.*s [%.*s]", static_cast<int>(sizeof game.title), game.title,
                      static_cast<int>(sizeof game.host), game.host);
        CopyText(title, size, composed);
    }
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
        if (state_ == kDisconnected) return kNotConnected;
        joinResult_ = kResultWaiting;
        ClearUsers();
    }
    if (service_) service_->JoinGame(gameId);
    uint32_t code = Wait(joinResult_, 50, kWaitLimitMs, false);
    if (code == kWaiting) {
        if (service_) service_->LeaveRoom();
        code = kTimedOut;
    }
    // Set for each outcome of the wait: a refused, lost or late join also clears inGame_, and a
    // guest is never marked as host.
    std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
    inGame_ = code == kOk;
    gameStarted_ = false;
    hosting_ = false;
    return code;
}

// room names the room to go to and receives the one entered, as in EnterRoom, whose result is
// returned.
uint32_t OnlineClient::LeaveGame(char* room, size_t size)
{
    bool wasHosting = false;
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
        inGame_ = false;
        // Read and cleared in one hold, so the choice below rests on the value from before
        // leaving.
        wasHosting = hosting_;
        hosting_ = false;
    }
    if (service_) {
        // The host closes the game; a guest only leaves it.
        if (wasHosting) service_->LeaveGame();
        else service_->LeaveRoom();
    }
    return EnterRoom(room, size);
}

// kOk means only that the request was sent. The start itself shows when Poll returns
// kPollGameStarted.
uint32_t OnlineClient::StartGame()
{
    if (!Hosting() || !service_) return kRefused;
    service_->StartGame();
    return kOk;
}

void OnlineClient::SendGameInfo(uint32_t value, const char* text)
{
    if (Hosting() && service_) service_->SendGameInfo(value, text);
}

// Reports one thing per call, in a fixed order: a started game, then a room entry, then a lost
// connection. A started game is reported at every call while its flags hold, whereas a room entry
// is taken once. A pending entry is thus still delivered before the loss.
uint32_t OnlineClient::Poll(char* name, size_t size)
{
    {
        std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
        if (inGame_ && gameStarted_) return kPollGameStarted;
    }
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    // A room entry no request waited for: the service moved the player.
    if (roomResult_ == kAccepted) {
        CopyText(name, size, currentRoom_);
        roomResult_ = kResultIdle;
        return kPollRoomEntered;
    }
    if (state_ == kDisconnected) return kPollLost;
    return kPollNothing;
}

uint32_t OnlineClient::GetLastError()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    return lastError_;
}

// Hands out the oldest text and keeps the rest: with 10 characters stored and a size of 5, the
// caller gets 4 and 6 remain. Callers repeat until it returns 0. The size must be at least 2, or
// nothing is taken although 1 is returned.
uint32_t OnlineClient::TakeChatText(char* buffer, size_t size)
{
    if (!buffer || size == 0) return 0;
    buffer[0] = 0;
    std::lock_guard<std::recursive_mutex> hold(locks_[kChatLock]);
    if (chatLength_ == 0) return 0;
    const size_t take = std::min(chatLength_, size - 1);
    std::memcpy(buffer, chat_, take);
    buffer[take] = 0;
    // The two ranges can overlap, which memcpy does not allow.
    std::memmove(chat_, chat_ + take, chatLength_ - take);
    chatLength_ -= take;
    chat_[chatLength_] = 0;
    return 1;
}

uint32_t OnlineClient::SendChat(const char* text)
{
    if (service_) service_->SendChat(text ? text : "");
    // The 1 does not tell whether the text was sent; it is also returned without a service.
    return 1;
}

void OnlineClient::StartKeepAlive()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kDataLock]);
    if (service_) service_->StartKeepAlive();
}

void OnlineClient::StopKeepAlive()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kDataLock]);
    if (service_) service_->StopKeepAlive();
}

uint32_t OnlineClient::GetDataId()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kDataLock]);
    return dataId_;
}

// First half of a two-step read: the caller asks for the size, makes a buffer and calls CopyData.
// size stays untouched when there is no data.
uint32_t OnlineClient::GetDataSize(uint32_t& size)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kDataLock]);
    if (!data_) return 0;
    size = dataSize_;
    return 1;
}

uint32_t OnlineClient::CopyData(uint32_t& kind, uint8_t* buffer, uint32_t size)
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kDataLock]);
    // The size must match exactly. If other data of a different size arrived since GetDataSize,
    // this fails and the caller has to ask for the size again.
    if (!data_ || !buffer || size != dataSize_) return 0;
    std::memcpy(buffer, data_, size);
    kind = dataKind_;
    return 1;
}

void OnlineClient::SetTemplate(size_t index, const char* format)
{
    if (index >= kTemplates) return;
    // The templates share the chat lock with the text buffer. A null format makes the template
    // empty.
    std::lock_guard<std::recursive_mutex> hold(locks_[kChatLock]);
    CopyText(templates_[index], sizeof templates_[index], format);
}

// Takes no lock itself, so the caller must hold the chat lock, under which TakeChatText shifts the
// same buffer. A line is added whole or not at all.
void OnlineClient::AppendChat(const char* line)
{
    const size_t n = line ? std::strlen(line) : 0;
    // The buffer keeps its terminator; a line that does not fit waits for nothing.
    if (chatLength_ + n >= kChatChars) return;
    std::memcpy(chat_ + chatLength_, line, n);
    chatLength_ += n;
    chat_[chatLength_] = 0;
}

void OnlineClient::ClearUsers()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kUserLock]);
    // Rows are only marked free; their old contents stay, so readers must test used first.
    for (OnlineUser& u : users_) u.used = 0;
}

uint32_t OnlineClient::GetRankIconFile(char* buffer, uint32_t size)
{
    if (!service_) return 0;
    return service_->GetRankIconFile(buffer, size) == kTavoOk ? 1 : 0;
}

uint32_t OnlineClient::GetRankIconBitmap(const TavoBitmap** bitmap)
{
    if (!service_) return 0;
    return service_->GetRankIconBitmap(bitmap) == kTavoOk ? 1 : 0;
}

// Lets other code hold a lock over several calls. The locks are recursive, so methods called
// meanwhile on the same thread can take the same one again. Each Lock needs an Unlock on that
// thread; an index outside 0 to 6 does nothing in either.
void OnlineClient::Lock(int index)
{
    if (index >= 0 && index < 7) locks_[index].lock();
}

void OnlineClient::Unlock(int index)
{
    if (index >= 0 && index < 7) locks_[index].unlock();
}

uint32_t OnlineClient::ConnectionState()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kStateLock]);
    // A snapshot: an event may change the state as soon as the lock is released.
    return state_;
}

bool OnlineClient::Hosting()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
    return hosting_;
}

bool OnlineClient::InGame()
{
    std::lock_guard<std::recursive_mutex> hold(locks_[kInGameLock]);
    return inGame_;
}

OnlineClient* CurrentOnlineClient() { return g_client; }

void SetOnlineClientReleaseHook(void (*hook)()) { g_releaseHook = hook; }

uint32_t CreateOnlineClient()
{
    // The old client must go first, because the constructor does not take the service while
    // another client holds it.
    DestroyOnlineClient();
    g_client = new OnlineClient(OnlineClient::kGameVersion);
    // Template i comes from menu text 48 + i, so template 1 is text 49. They are set before
    // Connect, so they are ready before any chat can come in. Without a text library they are
    // empty.
    for (size_t i = 0; i < OnlineClient::kTemplates; ++i)
        g_client->SetTemplate(i, g_app.menuTexts ? g_app.menuTexts->GetOrEmpty(
                                                       static_cast<uint16_t>(kFirstTemplateText + i))
                                                 : "");
    // On an error the client is kept as the current one, without connecting, so its last error can
    // still be read.
    if (const uint32_t error = g_client->GetLastError()) return error;
    // Falling back to the default host is no error.
    g_client->Connect();
    return 0;
}

// Can be called with no client; the hook runs then as well, and so also at the start of every
// CreateOnlineClient.
uint32_t DestroyOnlineClient()
{
    delete g_client;
    // Cleared before the hook runs, so the hook finds no current client instead of a deleted one.
    g_client = nullptr;
    if (g_releaseHook) g_releaseHook();
    return 1;
}
