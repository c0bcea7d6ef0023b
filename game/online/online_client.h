#pragma once
// The game's side of the online service. It starts and stops the service
// library, holds its ITavoService and hears its events, which arrive on the
// library's own thread. The events become a connection state, one result
// per kind of waited request, a last error, a status text and tables of
// rooms, users and games, each under its lock. The menus' thread sends the
// requests and waits by polling these fields with sleeps on the process
// clock, or polls them once a frame.

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "game/online/online_tables.h"
#include "tavo/tavo.h"

class OnlineClient final : public ITavoServiceSink {
public:
    enum State : uint32_t {
        kIdle = 0, kServerFound = 1, kSearchFailed = 2, kConnecting = 3, kDisconnected = 4, kConnected = 5,
        kLoggingIn = 6, kLoggedIn = 7, kLoginRefused = 8,
    };
    // Result codes of the operations: menu text 31 + code says each.
    enum Code : uint32_t {
        kOk = 0, kRefused = 1, kNotConnected = 2, kAccountTimedOut = 7, kWaiting = 8, kNoSuchRoom = 9,
        kTimedOut = 13,
    };
    // What a request result holds while and after it is waited for.
    enum Result : uint32_t { kAccepted = 0, kResultRefused = 1, kResultLost = 2, kResultIdle = 7, kResultWaiting = 8 };
    enum LockIndex : int {
        kStateLock = 0, kChatLock = 1, kUserLock = 2, kGameLock = 3, kRoomLock = 4, kInGameLock = 5, kDataLock = 6,
    };
    enum PollResult : uint32_t { kPollLost = 0, kPollRoomEntered = 1, kPollGameStarted = 2, kPollNothing = 3 };

    static constexpr uint32_t kGameVersion = 1471;
    // "HRTW" as its four bytes lie in memory.
    static constexpr uint32_t kGameId = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);
    static constexpr uint32_t kFileKindMask = 4;
    static constexpr uint32_t kBannerKind = 4;
    static constexpr uint32_t kMaxBannerBytes = 4u << 20;
    static constexpr const char* kDefaultHost = "localhost";
    static constexpr uint32_t kStartupPauseMs = 2000;
    static constexpr uint32_t kSearchStepMs = 200;
    static constexpr uint32_t kWaitLimitMs = 8000;
    static constexpr uint32_t kAccountLimitMs = 60000;
    static constexpr size_t kMaxRooms = 256;
    static constexpr size_t kMaxUsers = 50;
    static constexpr size_t kMaxGames = 256;
    static constexpr size_t kChatChars = 50000;
    static constexpr size_t kTemplateChars = 300;
    static constexpr size_t kTemplates = 10;
    static constexpr size_t kStatusChars = 2000;
    static constexpr size_t kNameChars = 1000;
    static constexpr size_t kCredentialChars = 256;

    explicit OnlineClient(uint32_t gameVersion = kGameVersion);
    ~OnlineClient() override;
    OnlineClient(const OnlineClient&) = delete;
    OnlineClient& operator=(const OnlineClient&) = delete;

    ITavoService* Service() const { return service_; }
    const char* LibraryBanner() const { return libraryBanner_; }
    uint32_t LibraryVersion() const { return libraryVersion_; }

    // Server search, then connect: 0 to the server found, 1 to the default host.
    uint32_t Connect();
    void ConnectTo(const char* host);
    uint32_t GetStatus(char* text, size_t size);
    uint32_t Login(const char* user, const char* password);
    uint32_t PollLogin();
    uint32_t RequestAccount(const char* user, const char* password);
    uint32_t CopyRooms(OnlineRoom* out, size_t maximum, size_t& count, size_t first);
    uint32_t CopyUsers(OnlineUser* out, size_t maximum, size_t& count, size_t first);
    uint32_t CopyGames(OnlineGame* out, size_t maximum, size_t& count, size_t first);
    uint32_t EnterRoomAt(size_t index, char* name, size_t size);
    // `name` holds the room to enter and receives the room entered.
    uint32_t EnterRoom(char* name, size_t size);
    uint32_t CreateGame(uint32_t kind, const char* title, const char* settings, const char* text, char* outTitle,
                        size_t size);
    uint32_t JoinGameAt(size_t index, char* title, size_t size);
    uint32_t LeaveGame(char* room, size_t size);
    uint32_t StartGame();
    void SendGameInfo(uint32_t value, const char* text);
    uint32_t Poll(char* name, size_t size);
    uint32_t GetLastError();
    uint32_t TakeChatText(char* buffer, size_t size);
    uint32_t SendChat(const char* text);
    void StartKeepAlive();
    void StopKeepAlive();
    uint32_t GetDataId();
    uint32_t GetDataSize(uint32_t& size);
    uint32_t CopyData(uint32_t& kind, uint8_t* buffer, uint32_t size);
    void SetTemplate(size_t index, const char* format);
    // The caller holds the chat lock.
    void AppendChat(const char* line);
    void ClearUsers();
    uint32_t GetRankIconFile(char* buffer, uint32_t size);
    uint32_t GetRankIconBitmap(const TavoBitmap** bitmap);
    void Lock(int index);
    void Unlock(int index);

    uint32_t ConnectionState();
    bool Hosting();
    bool InGame();

    // The library's events (online_events.cpp), in its slot order.
    void OnServerPinged(uint32_t results, uint32_t servers, uint32_t address, uint32_t milliseconds) override;
    void OnServerChosen(const char* address) override;
    void OnProgress(uint32_t step) override;
    void OnUdpCheckPassed() override;
    void OnDisconnected(uint32_t code, const char* text) override;
    void OnConnected(uint32_t value) override;
    void OnConnectionLost(uint32_t code) override;
    void OnLoginAccepted() override;
    void OnLoginRefused(uint32_t code) override;
    void OnRequest25Result(uint32_t code) override;
    void OnAccountResult(uint32_t code) override;
    void OnPropertiesReceived(const char* user) override;
    void OnAddressPinged(uint32_t id, uint32_t address, uint32_t milliseconds) override;
    void OnCompressedData(const char* name, const void* data, uint32_t length, uint32_t code) override;
    void OnUpdateProgress(uint32_t percent, uint32_t received) override;
    void OnUpdateDone(uint32_t success) override;
    void OnCreateGameResult(uint32_t code) override;
    void OnGameStarted(uint32_t code) override;
    void OnGameInfo(uint32_t value, const char* text) override;
    void OnListReceived(uint32_t code, uint32_t first, uint32_t count) override;
    void OnRoomListChanged(uint32_t count) override;
    void OnGameListChanged(uint32_t count) override;
    void OnUserPresent(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon, uint32_t flags,
                       uint32_t userId) override;
    void OnUserJoined(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon, uint32_t flags,
                      uint32_t userId) override;
    void OnUserLeft(const char* name) override;
    void OnNotice4(const char* text1, const char* text2) override;
    void OnNotice5(const char* text1, const char* text2) override;
    void OnNotice6(const char* text) override;
    void OnRoomEntered(const char* room) override;
    void OnUserChanged(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon, uint32_t flags,
                       uint32_t userId) override;
    void OnNotice10(const char* text1, const char* text2) override;
    void OnNotice16(const char* text) override;
    void OnNotice19(const char* text) override;
    void OnNotice23(const char* text1, const char* text2) override;
    void OnNotice255(const char* text) override;
    void OnRoomRefused(uint32_t code) override;
    void OnCheckRefused(uint32_t code) override;
    void OnCheckAccepted() override;
    void OnFileReceived(const char* text, uint32_t dataId, uint32_t kind, uint32_t size, const void* data) override;
    void OnJoinGameResult(uint32_t code) override;

private:
    // Waits for a request's result: every `stepMs` up to `limitMs`.
    uint32_t Wait(uint32_t& result, uint32_t stepMs, uint32_t limitMs, bool lastErrorOnRefusal);
    // Adds a user row; true when one was filled. The caller holds the user lock.
    bool AddUser(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon, uint32_t flags,
                 uint32_t userId);
    void ChatLine(size_t templateIndex, const char* text1, const char* text2);
    void WipeCredentials();
    // Whether a connection stands; takes the state lock.
    bool Connected();

    std::recursive_mutex locks_[7];
    ITavoService* service_ = nullptr;
    bool ownsService_ = false;
    char libraryBanner_[kNameChars + 1] = {};
    uint32_t libraryVersion_ = 0;

    uint32_t state_ = kIdle;
    uint32_t lastError_ = 0;
    char status_[kStatusChars + 1] = "Doing nothing";
    uint32_t roomResult_ = kResultIdle;
    uint32_t joinResult_ = kResultIdle;
    uint32_t accountResult_ = kResultIdle;
    uint32_t createResult_ = kResultIdle;
    uint32_t gameVersion_;
    char user_[kCredentialChars] = {};
    char password_[kCredentialChars] = {};
    char serverAddress_[kNameChars + 1] = {};
    OnlineRoom rooms_[kMaxRooms];
    size_t roomCount_ = 0;
    char currentRoom_[kNameChars + 1] = {};
    OnlineUser users_[kMaxUsers];
    OnlineGame games_[kMaxGames];
    size_t gameCount_ = 0;
    bool hosting_ = false;
    bool inGame_ = false;
    bool gameStarted_ = false;
    char chat_[kChatChars] = {};
    size_t chatLength_ = 0;
    char templates_[kTemplates][kTemplateChars + 1] = {};
    uint32_t dataId_ = 0xFFFFFFFFu;
    uint32_t dataKind_ = 0;
    uint32_t dataSize_ = 0;
    uint8_t* data_ = nullptr;
};

// The one client of the process, or null.
OnlineClient* CurrentOnlineClient();
// Destroys the old client and makes a new one, which searches and connects:
// 0, or the client's last error (1: no service interface).
uint32_t CreateOnlineClient();
uint32_t DestroyOnlineClient();
// Frees what the lobby pages hold for the client (their rank-icon picture);
// the menus set it.
void SetOnlineClientReleaseHook(void (*hook)());

// Fills `format`'s "%s" with the texts in order ("%%" is one '%', any other
// '%' stays as it is): at most `out`'s size - 1 characters, never read past
// the texts given.
void FormatChatLine(char* out, size_t size, const char* format, const char* text1, const char* text2);
