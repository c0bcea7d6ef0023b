/*
 * Declares the adapter through which callers of ITavoService reach a CLobbyClient. Each operation
 * returns a uint32_t, so whatever else it yields comes back through a pointer parameter or through
 * a caller's buffer passed along with its size. The object keeps no session data of its own, just
 * the lock and a reference to the client, so its lifetime has to lie inside the client's.
 */
#pragma once
// ITavoService as the library implements it: every operation takes the
// recursive "THP" lock and forwards to the one lobby client.

#include "sdk/src/base/named_lock.h"
#include "tavo/tavo.h"

// A forward declaration is enough because the class stores a reference only; code that calls into
// the client needs its full definition.
class CLobbyClient;

class CTavoService : public ITavoService {
public:
    // The client is borrowed, not owned: whoever creates the service must keep the client alive
    // until the service is destroyed.
    explicit CTavoService(CLobbyClient& client);
    ~CTavoService() override;
    // Copying is ruled out so that there cannot be a second service object, with a lock member of
    // its own, over the same client.
    CTavoService(const CTavoService&) = delete;
    CTavoService& operator=(const CTavoService&) = delete;

    // The override on each operation turns a signature that drifts from the interface into a
    // compile error instead of a silent new method.
    uint32_t Initialize(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid, uint32_t fileKindMask) override;
    uint32_t IsInitialized() override;
    uint32_t GetRankIconBitmap(const TavoBitmap** bitmap) override;
    uint32_t GetRankIconFile(char* buffer, uint32_t size) override;
    uint32_t GetRankIconIndex(uint32_t score, uint32_t* index) override;
    uint32_t LookupIcon(const char* name, uint32_t flags, uint32_t* value) override;
    uint32_t BeginPropertyQuery(const char* user) override;
    uint32_t AddPropertyName(const char* name) override;
    uint32_t SendPropertyQuery() override;
    uint32_t GetPropertyValue(const char* name, char* buffer, uint32_t size) override;
    uint32_t SetProperty(const char* name, const char* value) override;
    uint32_t AddressToText(uint32_t address, char* buffer, uint32_t size) override;
    uint32_t StopKeepAlive() override;
    uint32_t StartKeepAlive() override;
    uint32_t SendRequest41(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    uint32_t SendRequest33(uint32_t a, uint32_t b, const char* text, uint32_t c) override;
    uint32_t GetListEntry(uint32_t index, const CListEntry** entry) override;
    uint32_t RequestCompressedData(const char* name) override;
    uint32_t StartUpdateDownload(const char* localPath, const char* remoteName) override;
    uint32_t CancelUpdateDownload() override;
    uint32_t PingAddress(uint32_t id, uint32_t address) override;
    uint32_t CreateGame(uint32_t kind, uint16_t port, const char* title, const char* text, const char* settings) override;
    uint32_t RequestGameList(uint32_t value, const char* text) override;
    uint32_t GetGameEntry(uint32_t index, const CGameEntry** entry) override;
    uint32_t JoinGame(uint32_t gameId) override;
    uint32_t GetCurrentGame(uint32_t* gameId) override;
    uint32_t LeaveGame() override;
    uint32_t StartGame() override;
    uint32_t SendGameInfo(uint32_t value, const char* text) override;
    uint32_t BeginEntryList() override;
    uint32_t AddEntry(const char* text, uint32_t value) override;
    uint32_t SendEntryList(const char* closingText) override;
    uint32_t SendRequest25(const char* a, const char* b, const char* c) override;
    uint32_t RequestAccount(const char* user, const char* password) override;
    uint32_t FindServer() override;
    uint32_t Connect(const char* host) override;
    uint32_t Disconnect() override;
    uint32_t Login(const char* user, const char* password) override;
    uint32_t EnterRoom(const char* room, const char* text, uint32_t flag) override;
    uint32_t LeaveRoom() override;
    uint32_t RequestRoomList(uint32_t value) override;
    uint32_t GetRoomEntry(uint32_t index, const CRoomEntry** entry) override;
    uint32_t SendChat(const char* text) override;
    uint32_t ReportFileChecksum(const char* name, const char* path) override;
    uint32_t UnregisterSink(ITavoServiceSink** oldSink) override;
    uint32_t RegisterSink(ITavoServiceSink* sink) override;
    uint32_t GetSink(ITavoServiceSink** sink) override;
    uint32_t CreateGameFor(uint32_t gameId, uint32_t kind, uint16_t port, const char* title, const char* text, const char* settings) override;
    uint32_t SendRequest41For(uint32_t gameId, uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
    uint32_t RequestGameListFor(uint32_t gameId, uint32_t value, const char* text) override;

private:
    // Declared before client_, so it is constructed first. Because it is recursive, a thread
    // already inside one operation can enter another without blocking itself.
    CNamedLock lock_{"THP"};
    // A reference cannot be reseated, so the service stays bound to one client for life.
    CLobbyClient& client_;
};
