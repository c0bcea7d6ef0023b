/*
 * Defines the binary boundary between a game and the service library: abstract classes, result
 * codes, plain structs and C functions. The game obtains three interfaces through
 * Tavo_QueryInterface and calls into them; events and answers come back through sink objects that
 * it implements and registers. Both sides call through method tables laid out by this header, so a
 * moved, inserted or changed method breaks a partner built against the former layout. Data crosses
 * as fixed-width integers, zero-terminated texts and pointers to blocks, and the interfaces are
 * usable only until Tavo_Cleanup.
 */
#pragma once
// The service library's public face: the exports the game imports at load
// and the interfaces that cross between the two. Slot order is the contract.

#include <cstdint>

// C linkage keeps the names unmangled, so that they can be looked up by name; default visibility
// keeps them exported even when the library is built with hidden symbols.
#define TAVO_EXPORT extern "C" __attribute__((visibility("default")))

// The game's side of the online service: events of the lobby connection.
// Texts passed in are valid only during the call.
class ITavoServiceSink {
public:
    // Being virtual and first, the destructor takes the front of the method table and moves the
    // events behind it. ITavoGameSink has no virtual destructor, so its first event stands at the
    // very front.
    virtual ~ITavoServiceSink() = default;
    virtual void OnServerPinged(uint32_t results, uint32_t servers, uint32_t address, uint32_t milliseconds) = 0;
    // The address is a text here but a number in OnServerPinged and OnAddressPinged;
    // ITavoService::AddressToText is the call for turning a number into text.
    virtual void OnServerChosen(const char* address) = 0;
    virtual void OnProgress(uint32_t step) = 0;
    virtual void OnUdpCheckPassed() = 0;
    virtual void OnDisconnected(uint32_t code, const char* text) = 0;
    virtual void OnConnected(uint32_t value) = 0;
    virtual void OnConnectionLost(uint32_t code) = 0;
    virtual void OnLoginAccepted() = 0;
    virtual void OnLoginRefused(uint32_t code) = 0;
    virtual void OnRequest25Result(uint32_t code) = 0;
    virtual void OnAccountResult(uint32_t code) = 0;
    virtual void OnPropertiesReceived(const char* user) = 0;
    // The id is the counterpart of the one given to ITavoService::PingAddress, which lets several
    // pings be told apart.
    virtual void OnAddressPinged(uint32_t id, uint32_t address, uint32_t milliseconds) = 0;
    // The block's end is given by length alone; it may contain zero bytes, so it must not be
    // handled as a text.
    virtual void OnCompressedData(const char* name, const void* data, uint32_t length, uint32_t code) = 0;
    virtual void OnUpdateProgress(uint32_t percent, uint32_t received) = 0;
    virtual void OnUpdateDone(uint32_t success) = 0;
    virtual void OnCreateGameResult(uint32_t code) = 0;
    virtual void OnGameStarted(uint32_t code) = 0;
    virtual void OnGameInfo(uint32_t value, const char* text) = 0;
    // Only a range is announced. The entries themselves are read one by one through
    // ITavoService::GetListEntry.
    virtual void OnListReceived(uint32_t code, uint32_t first, uint32_t count) = 0;
    // Carries the count but no rooms; those are read by index through GetRoomEntry. Room pointers
    // kept from an earlier list are no longer valid once a new one has arrived. OnGameListChanged
    // and GetGameEntry work as the same kind of pair.
    virtual void OnRoomListChanged(uint32_t count) = 0;
    virtual void OnGameListChanged(uint32_t count) = 0;
    // OnUserPresent, OnUserJoined and OnUserChanged take the same six arguments in the same order,
    // so one routine can store the user for all three.
    virtual void OnUserPresent(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                               uint32_t flags, uint32_t userId) = 0;
    virtual void OnUserJoined(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                              uint32_t flags, uint32_t userId) = 0;
    // Only the name is given, not the userId, so a user list must be searchable by name to remove
    // the right entry.
    virtual void OnUserLeft(const char* name) = 0;
    // Notices 4, 5, 10 and 23 carry two texts. Notices 6, 16, 19 and 255 carry one, and it is the
    // second of the pair, text2.
    virtual void OnNotice4(const char* text1, const char* text2) = 0;
    virtual void OnNotice5(const char* text1, const char* text2) = 0;
    virtual void OnNotice6(const char* text2) = 0;
    virtual void OnRoomEntered(const char* room) = 0;
    virtual void OnUserChanged(const char* name, uint32_t icon, uint32_t number, uint32_t numberIcon,
                               uint32_t flags, uint32_t userId) = 0;
    virtual void OnNotice10(const char* text1, const char* text2) = 0;
    virtual void OnNotice16(const char* text2) = 0;
    virtual void OnNotice19(const char* text2) = 0;
    virtual void OnNotice23(const char* text1, const char* text2) = 0;
    virtual void OnNotice255(const char* text2) = 0;
    virtual void OnRoomRefused(uint32_t code) = 0;
    virtual void OnCheckRefused(uint32_t code) = 0;
    virtual void OnCheckAccepted() = 0;
    virtual void OnFileReceived(const char* text, uint32_t one, uint32_t kind, uint32_t size, const void* data) = 0;
    virtual void OnJoinGameResult(uint32_t code) = 0;
};

// Result codes of ITavoService; 0 is success.
constexpr uint32_t kTavoOk = 0;
// Every failure code in this header has the top bit set. The type is unsigned, so a test for less
// than zero never succeeds; compare with kTavoOk instead.
constexpr uint32_t kTavoFailed = 0x80000000u;
constexpr uint32_t kTavoNotInitialised = 0x80000001u;
constexpr uint32_t kTavoConnectFailed = 0x80000002u;
constexpr uint32_t kTavoOutOfRange = 0x80000003u;
constexpr uint32_t kTavoNotFound = 0x80000004u;
// Not the same as kTavoBufferShort (0x8000000d) of the game-session interfaces; a test for one
// misses the other.
constexpr uint32_t kTavoBufferTooSmall = 0x80000005u;
constexpr uint32_t kTavoSinkTaken = 0x80000006u;
// Three codes have similar names: this one, kTavoUnreadable (0x80000014) and kTavoFileNotReadable
// (0x81000005) of the file transfers.
constexpr uint32_t kTavoFileUnreadable = 0x80000013u;

// Compiled into callers as well, so comparing it with the result of Tavo_QueryInterfaceVersion
// shows whether the loaded library matches the header.
constexpr uint32_t kTavoLibraryVersion = 0x10020422u;

// The rank-icon strip: 0x00RRGGBB pixels, top row first, width * height of them.
struct TavoBitmap {
    int32_t width;
    int32_t height;
    // Rows follow each other without padding, so pixel (x, y) is at y * width + x: with a width of
    // 64, pixel (3, 2) is number 131.
    const uint32_t* pixels;
};

// Entries the service hands out by pointer; they stay valid until the next
// list of their kind arrives. Callers read them and never delete them.
class CRoomEntry {
public:
    // The virtual destructor puts a method table pointer ahead of the fields, so name is not at
    // offset 0. Clearing or copying the object as raw bytes would overwrite that pointer.
    virtual ~CRoomEntry() = default;
    // Room for 63 characters and the terminating zero; text below holds 31.
    char name[64] = {};
    char text[32] = {};
    int32_t flags = 0;
    int32_t users = 0;
};

class CGameEntry {
public:
    virtual ~CGameEntry() = default;
    // Seven numbers told apart only by their position, so their order is part of the layout.
    uint32_t words[7] = {};
    char host[16] = {};
    char title[32] = {};
    char text[16] = {};
    char settings[512] = {};
};

class CListEntry {
public:
    virtual ~CListEntry() = default;
    uint32_t values[5] = {};
    char name[16] = {};
    char text[16] = {};
};

// Further result codes of the game-session interfaces.
constexpr uint32_t kTavoBufferShort = 0x8000000du;
constexpr uint32_t kTavoNotApproved = 0x80000010u;
constexpr uint32_t kTavoUnreadable = 0x80000014u;
// Join refusals and removals.
constexpr uint32_t kTavoWrongSession = 0x80000008u;
constexpr uint32_t kTavoWrongPassword = 0x80000009u;
constexpr uint32_t kTavoWrongVersion = 0x8000000au;
constexpr uint32_t kTavoNotPartOfSession = 0x8000000bu;
constexpr uint32_t kTavoTimedOut = 0x8000000eu;
constexpr uint32_t kTavoSessionFull = 0x8000000fu;
// File transfers.
constexpr uint32_t kTavoTransferRunning = 0x81000001u;
// Transfer codes have 0x81 in the top byte and the other failures 0x80, so code >> 24 tells the
// two groups apart.
constexpr uint32_t kTavoNoFileFolder = 0x81000002u;
constexpr uint32_t kTavoBadFileName = 0x81000003u;     // not a bare name, or larger than the receiver takes
constexpr uint32_t kTavoNoTemporaryFile = 0x81000004u;
constexpr uint32_t kTavoFileNotReadable = 0x81000005u;
constexpr uint32_t kTavoChecksumsDiffer = 0x81000006u;
constexpr uint32_t kTavoFileCorrupted = 0x81000007u;
constexpr uint32_t kTavoWriteFailed = 0x81000008u;

// Routing bits of property ids and send flags.
constexpr uint32_t kTavoToSession = 0x1000000u;
// Each of these constants is a different single bit, so they combine with OR: kTavoToPlayer |
// kTavoInSequence is 0x22000000. The lowest one is bit 20, so a number up to 0xFFFFF can share the
// word without touching them.
constexpr uint32_t kTavoToPlayer = 0x2000000u;
constexpr uint32_t kTavoToGroup = 0x4000000u;
constexpr uint32_t kTavoSendToAll = 0x100000u;
constexpr uint32_t kTavoSendToHost = 0x400000u;
constexpr uint32_t kTavoInSequence = 0x20000000u;
// The same number as kTavoFailed, but a flag here; whether a value is an id or a result decides
// which is meant. It also makes an id negative if stored in a signed integer.
constexpr uint32_t kTavoNeverSent = 0x80000000u;

// The application's side of a game session. Events come from the library's
// dispatcher thread, one at a time and in order, except the three marked
// "direct", which come on the thread that caused them. Texts and data are
// valid only during the call.
class ITavoGameSink {
public:
    // Property events say which property changed, not its new value or type. The application reads
    // the value through the matching Get call of ITavoGameSession and must know from the id
    // whether it is a number, a text or a blob.
    virtual void OnGamePropertyChanged(uint32_t sender, uint32_t propertyId) = 0;                     // 0
    virtual void OnPlayerPropertyChanged(uint32_t sender, uint32_t slot, uint32_t propertyId) = 0;    // 1
    virtual void OnGroupPropertyChanged(uint32_t sender, uint32_t group, uint32_t propertyId) = 0;    // 2
    virtual void OnPrivateChat(uint32_t sender, const char* text) = 0;                                // 3
    // The group is not passed, only the sender. OnGroupData does pass it, ahead of the sender, so
    // the first argument means something else there.
    virtual void OnGroupChat(uint32_t sender, const char* text) = 0;                                  // 4
    virtual void OnGameChat(uint32_t sender, const char* text) = 0;                                   // 5
    virtual void OnSessionClosed(uint32_t sender, uint32_t reason) = 0;                               // 6
    virtual void OnGameStarted() = 0;                                                                 // 7
    virtual void OnPlayerLeft(uint32_t sender, uint32_t slot, uint32_t reason) = 0;                   // 8
    virtual void OnPlayerJoined(uint32_t slot, const char* name) = 0;                                 // 9
    // The slot given here is how later session calls and events refer to this player.
    virtual void OnJoinAccepted(uint32_t ownSlot) = 0;                                                // 10
    // It can arrive on the thread that is still inside a session call. A handler that takes a
    // non-recursive lock held around that call would deadlock.
    virtual void OnJoinRefused(uint32_t code) = 0;                                                    // 11 (also direct)
    // The only event that returns a value. The library needs the answer before it can go on, so a
    // slow handler holds up the thread it runs on.
    virtual uint32_t ApproveJoin(const char* name, uint32_t address) = 0;                             // 12 direct
    // Comes on the thread that called EnumPlayers, so the players are reported within that call.
    virtual void OnEnumPlayer(uint32_t slot) = 0;                                                     // 13 direct
    // The handler runs on the dispatcher thread and the data is gone when it returns; to hand it
    // to another thread, copy the bytes, not the pointer.
    virtual void OnGameData(uint32_t sender, uint32_t flags, const void* data, uint32_t length) = 0;  // 14
    virtual void OnGroupData(uint32_t group, uint32_t sender, uint32_t flags, const void* data,
                             uint32_t length) = 0;                                                    // 15
    virtual void OnPrivateData(uint32_t sender, uint32_t flags, const void* data, uint32_t length) = 0; // 16
    virtual void OnFileOffered(uint32_t sender, const char* name, uint32_t code) = 0;                // 17
    virtual void OnFileRequested(uint32_t sender, const char* name) = 0;                              // 18
    virtual void OnFileTransferNotice(uint32_t sending, uint32_t receiving, const char* name) = 0;    // 19
    virtual void OnFileTransferStatus(uint32_t sending, uint32_t receiving, const char* name,
                                      uint32_t percent) = 0;                                          // 20
    virtual void OnFileTransferResult(uint32_t sender, uint32_t slot, const char* name, uint32_t code) = 0; // 21

protected:
    // Protected and not virtual: the library cannot delete a sink through this type, and the
    // destructor takes no place in the method table. The sink stays the application's to destroy.
    ~ITavoGameSink() = default;
};

// Peer-to-peer game sessions: host or join one, then players, properties,
// chat, user data and files. Addresses are dotted texts; slots are 0 to 63.
class ITavoGameSession {
public:
    // The numbers at the line ends are places in the method table. Swapping two methods with the
    // same signature, such as SendGroupChat and SendPrivateChat, would still compile and then call
    // the wrong one. The destructor stands last, which lets the methods start at 0.
    virtual uint32_t SetIntProperty(uint32_t slot, uint32_t propertyId, int32_t value) = 0;           // 0
    virtual uint32_t GetIntProperty(uint32_t slot, uint32_t propertyId, int32_t* value) = 0;          // 1
    virtual uint32_t SetStringProperty(uint32_t slot, uint32_t propertyId, const char* text) = 0;     // 2
    // Hands out a pointer instead of filling a buffer, so the caller does not own the text and
    // must not free it; copy it to keep it.
    virtual uint32_t GetStringProperty(uint32_t slot, uint32_t propertyId, const char** text) = 0;    // 3
    // Raw bytes with a given length, so zeros inside are part of the value. When reading back, set
    // the length again before each GetBlobProperty: after a 12-byte value in a 256-byte buffer it
    // holds 12, and the next call would take that as the buffer's size.
    virtual uint32_t SetBlobProperty(uint32_t slot, uint32_t propertyId, const void* data,
                                     uint32_t length) = 0;                                            // 4
    // `length` holds the buffer's size on entry and the value's length on return.
    virtual uint32_t GetBlobProperty(uint32_t slot, uint32_t propertyId, void* buffer, uint32_t* length) = 0; // 5
    virtual uint32_t FindPlayer(const char* name, uint32_t* slot) = 0;                                // 6
    virtual uint32_t GetPlayerName(uint32_t slot, const char** name) = 0;                             // 7
    virtual uint32_t SendGroupChat(uint32_t group, const char* text) = 0;                             // 8
    virtual uint32_t SendPrivateChat(uint32_t slot, const char* text) = 0;                            // 9
    virtual uint32_t SendGameChat(const char* text) = 0;                                              // 10
    virtual uint32_t CloseSession(uint32_t reason) = 0;                                               // 11
    virtual uint32_t StartGame() = 0;                                                                 // 12
    virtual uint32_t Leave() = 0;                                                                     // 13
    virtual uint32_t KickPlayer(uint32_t slot, uint32_t reason) = 0;                                  // 14
    // applicationB comes before applicationA, while ITavoGameQuery::Query and TavoGameFound put A
    // first. Both are plain numbers, so the compiler does not notice a swap.
    virtual uint32_t Join(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, const char* hostAddress,
                          uint32_t hostPort, const char* playerName, const char* sessionName,
                          const char* password) = 0;                                                  // 15
    // The texts are ordered differently from Join: session name, password, player name here, but
    // player name, session name, password there. The `unused` argument still has to be passed. An
    // answer in TavoGameFound has room for 2048 bytes of user data.
    virtual uint32_t Host(uint32_t applicationB, uint32_t applicationA, uint32_t sessionId, const char* sessionName,
                          const char* password, const char* playerName, const char* ownAddress, uint32_t unused,
                          const void* userData, uint32_t userDataLength) = 0;                         // 16
    virtual uint32_t GetPlayerCount(uint32_t* count) = 0;                                             // 17
    virtual uint32_t EnumPlayers() = 0;                                                               // 18
    virtual uint32_t IsHost() = 0;                                                                    // 19
    // The sink remains the application's object and must live for as long as it is registered;
    // take it back with RemoveSink before destroying it.
    virtual uint32_t SetSink(ITavoGameSink* sink) = 0;                                                // 20
    // Fills a 104-byte block (TavoPlayerInfo).
    virtual uint32_t GetPlayerInfo(uint32_t slot, void* info) = 0;                                    // 21
    virtual uint32_t RemoveSink(ITavoGameSink** oldSink) = 0;                                         // 22
    // In the three send calls the length comes before the data, whereas SetBlobProperty,
    // SetUserData and the data events put the pointer first.
    virtual uint32_t SendData(uint32_t flags, uint32_t length, const void* data) = 0;                 // 23
    // Despite its name it takes a group, as the first argument and ahead of the flags.
    virtual uint32_t SendDataToAll(uint32_t group, uint32_t flags, uint32_t length, const void* data) = 0; // 24
    virtual uint32_t SendDataTo(uint32_t slot, uint32_t flags, uint32_t length, const void* data) = 0; // 25
    virtual uint32_t SetGameState(uint32_t value) = 0;                                                // 26
    // RequestFile and OfferFile take bare file names without a path, so the place on disk has to
    // come from this folder.
    virtual uint32_t SetFileFolder(const char* folder) = 0;                                           // 27
    virtual uint32_t RequestFile(uint32_t slot, const char* name) = 0;                                // 28
    virtual uint32_t OfferFile(uint32_t slot, const char* name) = 0;                                  // 29
    virtual uint32_t SetUserData(const void* data, uint32_t length) = 0;                              // 30
    // Only Tavo_Cleanup deletes the session interface.
    virtual ~ITavoGameSession() = default;                                                            // 31
};

// What GetPlayerInfo fills in.
struct TavoPlayerInfo {
    uint32_t slot;
    uint32_t kind;
    uint32_t address;
    uint32_t port;
    uint32_t keepAliveDue;
    uint32_t lastRoundTrip;
    uint32_t resendInterval;
    uint32_t roundTripSum;
    uint32_t bytesSent;
    uint32_t sequencedSent;
    uint32_t acknowledged;
    uint32_t key;
    // Keeps name at offset 80: twelve numbers before it take 48 bytes and these eight take 32.
    uint32_t reserved[8];
    char name[24];
};
// Twenty 32-bit numbers and 24 characters make 80 + 24 = 104 without padding. GetPlayerInfo takes
// an untyped pointer, so the compiler cannot notice a block that is too small; a changed field
// size at least fails here.
static_assert(sizeof(TavoPlayerInfo) == 104);

// The answer of a host found on the local network, from its game state on.
struct TavoGameFound {
    uint32_t gameState;
    uint32_t sessionId;
    // A stands before B here, the reverse of the argument order in Join, so copying the two across
    // in sequence would swap them.
    uint32_t applicationIdA;
    uint32_t applicationIdB;
    // The first octet is address >> 24. On a little-endian machine this is not the byte order that
    // socket structures expect, so convert it with htonl first.
    uint32_t address;       // of the host, first octet in the most significant byte
    uint32_t port;
    uint32_t playerCount;
    uint32_t creationTime;
    uint32_t roundTripMs;
    char sessionName[32];
    char hostName[16];
    // Tells how much of userData is meaningful. The block is raw bytes with no terminating zero to
    // rely on.
    uint32_t userDataLength;
    uint8_t userData[2048];
};

class ITavoGameQuerySink {
public:
    // OnGameFound runs on the network thread, so a handler should copy what it needs and return
    // soon, and guard anything it shares with the game's own threads.
    virtual ~ITavoGameQuerySink() = default;
    // On the library's network thread; the answer is valid only during the call.
    virtual void OnGameFound(const TavoGameFound* answer) = 0;
};

// Finds sessions on the local network.
class ITavoGameQuery {
public:
    // Only Tavo_Cleanup deletes the query interface.
    virtual ~ITavoGameQuery() = default;
    // Returns only a result code; hosts are reported one by one through OnGameFound. Set the sink
    // before asking, or there is nobody to receive the answers.
    virtual uint32_t Query(uint32_t applicationIdA, uint32_t applicationIdB) = 0;
    virtual uint32_t SetSink(ITavoGameQuerySink* sink) = 0;
    // Hands the sink back. Do this before destroying the sink, since answers arrive on another
    // thread.
    virtual uint32_t TakeSink(ITavoGameQuerySink** sink) = 0;
};

// The one interface through which the game uses the online service.
// Texts passed in are copied before a call returns.
class ITavoService {
public:
    // The numbers beside the methods count the destructor as 0. In the C++ ABI that GCC and Clang
    // use on Linux, a virtual destructor takes two table entries, so Initialize is really at index
    // 2 there.
    virtual ~ITavoService() = default;
    // The GUID pointer comes without a length; a GUID is 16 bytes, and the caller must supply them
    // all.
    virtual uint32_t Initialize(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid,
                                uint32_t fileKindMask) = 0;                                   // 1
    virtual uint32_t IsInitialized() = 0;                                                     // 2
    // The bitmap is lent as a const pointer, so the caller must not free or change it.
    // GetRankIconFile instead writes into a buffer of the caller's.
    virtual uint32_t GetRankIconBitmap(const TavoBitmap** bitmap) = 0;                        // 3
    virtual uint32_t GetRankIconFile(char* buffer, uint32_t size) = 0;                        // 4
    virtual uint32_t GetRankIconIndex(uint32_t score, uint32_t* index) = 0;                   // 5
    virtual uint32_t LookupIcon(const char* name, uint32_t flags, uint32_t* value) = 0;       // 6
    // A property query is built in steps: begin it for one user, add each property name, then send
    // it. OnPropertiesReceived names the user whose values have come, and GetPropertyValue then
    // reads them by property name.
    virtual uint32_t BeginPropertyQuery(const char* user) = 0;                                // 7
    virtual uint32_t AddPropertyName(const char* name) = 0;                                   // 8
    virtual uint32_t SendPropertyQuery() = 0;                                                 // 9
    // Takes no user, so read the values before beginning a query for someone else.
    virtual uint32_t GetPropertyValue(const char* name, char* buffer, uint32_t size) = 0;     // 10
    virtual uint32_t SetProperty(const char* name, const char* value) = 0;                    // 11
    virtual uint32_t AddressToText(uint32_t address, char* buffer, uint32_t size) = 0;        // 12
    // Stop stands before Start in the table. Both have the same signature, so putting them in the
    // more usual order would compile and exchange their effects.
    virtual uint32_t StopKeepAlive() = 0;                                                     // 13
    virtual uint32_t StartKeepAlive() = 0;                                                    // 14
    virtual uint32_t SendRequest41(uint32_t a, uint32_t b, uint32_t c, uint32_t d) = 0;       // 15
    virtual uint32_t SendRequest33(uint32_t a, uint32_t b, const char* text, uint32_t c) = 0; // 16
    virtual uint32_t GetListEntry(uint32_t index, const CListEntry** entry) = 0;              // 17
    virtual uint32_t RequestCompressedData(const char* name) = 0;                             // 18
    // Progress and outcome reach the sink through OnUpdateProgress and OnUpdateDone.
    virtual uint32_t StartUpdateDownload(const char* localPath, const char* remoteName) = 0;  // 19
    virtual uint32_t CancelUpdateDownload() = 0;                                              // 20
    virtual uint32_t PingAddress(uint32_t id, uint32_t address) = 0;                          // 21
    // CGameEntry has fields of the same names that hold 31 characters of title, 15 of text and 511
    // of settings beside the terminating zero.
    virtual uint32_t CreateGame(uint32_t kind, uint16_t port, const char* title, const char* text,
                                const char* settings) = 0;                                    // 22
    virtual uint32_t RequestGameList(uint32_t value, const char* text) = 0;                   // 23
    virtual uint32_t GetGameEntry(uint32_t index, const CGameEntry** entry) = 0;              // 24
    virtual uint32_t JoinGame(uint32_t gameId) = 0;                                           // 25
    virtual uint32_t GetCurrentGame(uint32_t* gameId) = 0;                                    // 26
    virtual uint32_t LeaveGame() = 0;                                                         // 27
    // ITavoGameSession has a StartGame too, for the peer-to-peer session. The sinks differ
    // likewise: the service's OnGameStarted carries a code, the session's carries nothing.
    virtual uint32_t StartGame() = 0;                                                         // 28
    virtual uint32_t SendGameInfo(uint32_t value, const char* text) = 0;                      // 29
    // Built like the property query: begin, add entries one at a time, then send with the closing
    // text.
    virtual uint32_t BeginEntryList() = 0;                                                    // 30
    virtual uint32_t AddEntry(const char* text, uint32_t value) = 0;                          // 31
    virtual uint32_t SendEntryList(const char* closingText) = 0;                              // 32
    virtual uint32_t SendRequest25(const char* a, const char* b, const char* c) = 0;          // 33
    virtual uint32_t RequestAccount(const char* user, const char* password) = 0;              // 34
    virtual uint32_t FindServer() = 0;                                                        // 35
    // Takes the host as text, the form in which OnServerChosen gives an address.
    virtual uint32_t Connect(const char* host) = 0;                                           // 36
    virtual uint32_t Disconnect() = 0;                                                        // 37
    // A result of 0 here is not yet an accepted login; that is told by OnLoginAccepted or
    // OnLoginRefused.
    virtual uint32_t Login(const char* user, const char* password) = 0;                       // 38
    virtual uint32_t EnterRoom(const char* room, const char* text, uint32_t flag) = 0;        // 39
    virtual uint32_t LeaveRoom() = 0;                                                         // 40
    virtual uint32_t RequestRoomList(uint32_t value) = 0;                                     // 41
    virtual uint32_t GetRoomEntry(uint32_t index, const CRoomEntry** entry) = 0;              // 42
    virtual uint32_t SendChat(const char* text) = 0;                                          // 43
    virtual uint32_t ReportFileChecksum(const char* name, const char* path) = 0;              // 44
    // Gives the old sink back to the caller, who can destroy it afterwards.
    virtual uint32_t UnregisterSink(ITavoServiceSink** oldSink) = 0;                          // 45
    // There is one place for a sink, as GetSink and UnregisterSink each hand out a single pointer;
    // kTavoSinkTaken is the code for a place already filled.
    virtual uint32_t RegisterSink(ITavoServiceSink* sink) = 0;                                // 46
    virtual uint32_t GetSink(ITavoServiceSink** sink) = 0;                                    // 47
    // The three calls ending in For repeat CreateGame, SendRequest41 and RequestGameList with a
    // gameId put in front. Standing at the end, they leave numbers 1 to 47 as they are.
    virtual uint32_t CreateGameFor(uint32_t gameId, uint32_t kind, uint16_t port, const char* title,
                                   const char* text, const char* settings) = 0;               // 48
    virtual uint32_t SendRequest41For(uint32_t gameId, uint32_t a, uint32_t b, uint32_t c,
                                      uint32_t d) = 0;                                        // 49
    virtual uint32_t RequestGameListFor(uint32_t gameId, uint32_t value, const char* text) = 0; // 50
};

// The ten exports. The game calls the first five.
TAVO_EXPORT void Tavo_Startup();
// Hands out all three interfaces in one call, through pointers to the caller's variables; the
// return value is only the result.
TAVO_EXPORT uint32_t Tavo_QueryInterface(ITavoService** service, ITavoGameSession** session,
                                         ITavoGameQuery** query);
TAVO_EXPORT const char* Tavo_QueryInterfaceName();
TAVO_EXPORT uint32_t Tavo_QueryInterfaceVersion();
// Deletes the session and query interfaces, so their pointers must not be used afterwards.
TAVO_EXPORT void Tavo_Cleanup();
TAVO_EXPORT uint32_t Tavo_IsNetworkActive();
// The caller keeps one opaque pointer per lock and passes that variable's address, not its value,
// to each of the four lock functions.
TAVO_EXPORT void* TAVO_InitCriticalSection(void** handle);
TAVO_EXPORT void TAVO_EnterCriticalSection(void** handle, const char* label);
TAVO_EXPORT void TAVO_LeaveCriticalSection(void** handle, const char* label);
TAVO_EXPORT void TAVO_DeleteCriticalSection(void** handle);

// Types of the exports, for callers that resolve them by name.
using TavoStartupFn = void (*)();
using TavoQueryInterfaceFn = uint32_t (*)(ITavoService**, ITavoGameSession**, ITavoGameQuery**);
using TavoQueryInterfaceNameFn = const char* (*)();
using TavoQueryInterfaceVersionFn = uint32_t (*)();
using TavoCleanupFn = void (*)();
using TavoIsNetworkActiveFn = uint32_t (*)();
using TavoInitCriticalSectionFn = void* (*)(void**);
using TavoEnterCriticalSectionFn = void (*)(void**, const char*);
using TavoLeaveCriticalSectionFn = void (*)(void**, const char*);
using TavoDeleteCriticalSectionFn = void (*)(void**);
