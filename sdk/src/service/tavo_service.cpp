/*
 * Puts one lock in front of the lobby client. A call takes lock_ under its own method name, passes
 * its arguments on and returns the client's result unchanged, so calls from several threads run
 * one at a time and a slow one holds up the rest. Arguments are not checked here; null pointers
 * and odd sizes reach the client as they came. Disconnect also resets the game data port, and
 * UnregisterSink goes on to wait after giving up the lock.
 */
#include "sdk/src/service/tavo_service.h"

#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/service/library.h"

// Borrows the client: the library creates it first, and TavoCleanup deletes this object before it.
CTavoService::CTavoService(CLobbyClient& client) : client_(client) {}

CTavoService::~CTavoService() = default;

uint32_t CTavoService::Initialize(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid, uint32_t fileKindMask)
{
    CNamedLockGuard hold(lock_, "Initialize");
    return client_.Initialize(gameId, gameVersion, gameGuid, fileKindMask);
}

uint32_t CTavoService::IsInitialized()
{
    CNamedLockGuard hold(lock_, "IsInitialized");
    return client_.IsInitializedResult();
}

// The lock covers the lookup, not the use of *bitmap, which the caller reads after the guard is
// gone.
uint32_t CTavoService::GetRankIconBitmap(const TavoBitmap** bitmap)
{
    CNamedLockGuard hold(lock_, "GetRankIconBitmap");
    return client_.GetRankIconBitmap(bitmap);
}

uint32_t CTavoService::GetRankIconFile(char* buffer, uint32_t size)
{
    CNamedLockGuard hold(lock_, "GetRankIconFile");
    return client_.GetRankIconFile(buffer, size);
}

uint32_t CTavoService::GetRankIconIndex(uint32_t score, uint32_t* index)
{
    CNamedLockGuard hold(lock_, "GetRankIconIndex");
    return client_.GetRankIconIndex(score, index);
}

uint32_t CTavoService::LookupIcon(const char* name, uint32_t flags, uint32_t* value)
{
    CNamedLockGuard hold(lock_, "LookupIcon");
    return client_.LookupIcon(name, flags, value);
}

// A query takes several calls, from this one through AddPropertyName to SendPropertyQuery, and the
// lock is released between them. Threads that share the service must agree on whose query is being
// built, or another thread's calls can fall in between.
uint32_t CTavoService::BeginPropertyQuery(const char* user)
{
    CNamedLockGuard hold(lock_, "BeginPropertyQuery");
    return client_.BeginPropertyQuery(user);
}

uint32_t CTavoService::AddPropertyName(const char* name)
{
    CNamedLockGuard hold(lock_, "AddPropertyName");
    return client_.AddPropertyName(name);
}

uint32_t CTavoService::SendPropertyQuery()
{
    CNamedLockGuard hold(lock_, "SendPropertyQuery");
    return client_.SendPropertyQuery();
}

uint32_t CTavoService::GetPropertyValue(const char* name, char* buffer, uint32_t size)
{
    CNamedLockGuard hold(lock_, "GetPropertyValue");
    return client_.GetPropertyValue(name, buffer, size);
}

uint32_t CTavoService::SetProperty(const char* name, const char* value)
{
    CNamedLockGuard hold(lock_, "SetProperty");
    return client_.SetProperty(name, value);
}

// The conversion is a static function and uses no state of this client. The lock is taken all the
// same, so the call waits for one in progress.
uint32_t CTavoService::AddressToText(uint32_t address, char* buffer, uint32_t size)
{
    CNamedLockGuard hold(lock_, "AddressToText");
    return CLobbyClient::AddressToText(address, buffer, size);
}

uint32_t CTavoService::StopKeepAlive()
{
    CNamedLockGuard hold(lock_, "StopKeepAlive");
    return client_.StopKeepAlive();
}

uint32_t CTavoService::StartKeepAlive()
{
    CNamedLockGuard hold(lock_, "StartKeepAlive");
    return client_.StartKeepAlive();
}

// The same request as SendRequest41For with gameId 0: SendRequest41(1, 2, 3, 4) reaches the client
// as (0, 1, 2, 3, 4).
uint32_t CTavoService::SendRequest41(uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    CNamedLockGuard hold(lock_, "SendRequest41");
    return client_.SendRequest41(0, a, b, c, d);
}

uint32_t CTavoService::SendRequest33(uint32_t a, uint32_t b, const char* text, uint32_t c)
{
    CNamedLockGuard hold(lock_, "SendRequest33");
    return client_.SendRequest33(a, b, text, c);
}

// The range of index is left to the client to judge, and the lock no longer covers *entry once the
// call returns.
uint32_t CTavoService::GetListEntry(uint32_t index, const CListEntry** entry)
{
    CNamedLockGuard hold(lock_, "GetListEntry");
    return client_.GetListEntry(index, entry);
}

uint32_t CTavoService::RequestCompressedData(const char* name)
{
    CNamedLockGuard hold(lock_, "RequestCompressedData");
    return client_.RequestCompressedData(name);
}

uint32_t CTavoService::StartUpdateDownload(const char* localPath, const char* remoteName)
{
    CNamedLockGuard hold(lock_, "StartUpdateDownload");
    return client_.StartUpdateDownload(localPath, remoteName);
}

uint32_t CTavoService::CancelUpdateDownload()
{
    CNamedLockGuard hold(lock_, "CancelUpdateDownload");
    return client_.CancelUpdateDownload();
}

uint32_t CTavoService::PingAddress(uint32_t id, uint32_t address)
{
    CNamedLockGuard hold(lock_, "PingAddress");
    return client_.PingAddress(id, address);
}

// Passes 0 as the game id; CreateGameFor is the form that names one.
uint32_t CTavoService::CreateGame(uint32_t kind, uint16_t port, const char* title, const char* text, const char* settings)
{
    CNamedLockGuard hold(lock_, "CreateGame");
    return client_.CreateGame(0, kind, port, title, text, settings);
}

// Puts 0 where RequestGameListFor puts the caller's game id.
uint32_t CTavoService::RequestGameList(uint32_t value, const char* text)
{
    CNamedLockGuard hold(lock_, "RequestGameList");
    return client_.RequestGameList(0, value, text);
}

uint32_t CTavoService::GetGameEntry(uint32_t index, const CGameEntry** entry)
{
    CNamedLockGuard hold(lock_, "GetGameEntry");
    return client_.GetGameEntry(index, entry);
}

uint32_t CTavoService::JoinGame(uint32_t gameId)
{
    CNamedLockGuard hold(lock_, "JoinGame");
    return client_.JoinGame(gameId);
}

uint32_t CTavoService::GetCurrentGame(uint32_t* gameId)
{
    CNamedLockGuard hold(lock_, "GetCurrentGame");
    return client_.GetCurrentGame(gameId);
}

uint32_t CTavoService::LeaveGame()
{
    CNamedLockGuard hold(lock_, "LeaveGame");
    return client_.LeaveGame();
}

uint32_t CTavoService::StartGame()
{
    CNamedLockGuard hold(lock_, "StartGame");
    return client_.StartGame();
}

uint32_t CTavoService::SendGameInfo(uint32_t value, const char* text)
{
    CNamedLockGuard hold(lock_, "SendGameInfo");
    return client_.SendGameInfo(value, text);
}

// Opens a list that AddEntry and SendEntryList continue. As each call locks separately, the three
// are not one step: a BeginEntryList from another thread can come in before SendEntryList.
uint32_t CTavoService::BeginEntryList()
{
    CNamedLockGuard hold(lock_, "BeginEntryList");
    return client_.BeginEntryList();
}

uint32_t CTavoService::AddEntry(const char* text, uint32_t value)
{
    CNamedLockGuard hold(lock_, "AddEntry");
    return client_.AddEntry(text, value);
}

uint32_t CTavoService::SendEntryList(const char* closingText)
{
    CNamedLockGuard hold(lock_, "SendEntryList");
    return client_.SendEntryList(closingText);
}

uint32_t CTavoService::SendRequest25(const char* a, const char* b, const char* c)
{
    CNamedLockGuard hold(lock_, "SendRequest25");
    return client_.SendRequest25(a, b, c);
}

// The user name and password are only handed through; this layer keeps no copy.
uint32_t CTavoService::RequestAccount(const char* user, const char* password)
{
    CNamedLockGuard hold(lock_, "RequestAccount");
    return client_.RequestAccount(user, password);
}

uint32_t CTavoService::FindServer()
{
    CNamedLockGuard hold(lock_, "FindServer");
    return client_.FindServer();
}

uint32_t CTavoService::Connect(const char* host)
{
    CNamedLockGuard hold(lock_, "Connect");
    return client_.Connect(host);
}

uint32_t CTavoService::Disconnect()
{
    CNamedLockGuard hold(lock_, "Disconnect");
    // Done first and whatever the client answers: if the port had been set to 7000, GameDataPort()
    // gives 6112 again even when the disconnect fails.
    SetGameDataPort(kStartupGameDataPort);
    return client_.Disconnect();
}

uint32_t CTavoService::Login(const char* user, const char* password)
{
    CNamedLockGuard hold(lock_, "Login");
    return client_.Login(user, password);
}

uint32_t CTavoService::EnterRoom(const char* room, const char* text, uint32_t flag)
{
    CNamedLockGuard hold(lock_, "EnterRoom");
    return client_.EnterRoom(room, text, flag);
}

uint32_t CTavoService::LeaveRoom()
{
    CNamedLockGuard hold(lock_, "LeaveRoom");
    return client_.LeaveRoom();
}

uint32_t CTavoService::RequestRoomList(uint32_t value)
{
    CNamedLockGuard hold(lock_, "RequestRoomList");
    return client_.RequestRoomList(value);
}

// As in GetListEntry, the caller uses *entry without the lock.
uint32_t CTavoService::GetRoomEntry(uint32_t index, const CRoomEntry** entry)
{
    CNamedLockGuard hold(lock_, "GetRoomEntry");
    return client_.GetRoomEntry(index, entry);
}

uint32_t CTavoService::SendChat(const char* text)
{
    CNamedLockGuard hold(lock_, "SendChat");
    return client_.SendChat(text);
}

uint32_t CTavoService::ReportFileChecksum(const char* name, const char* path)
{
    CNamedLockGuard hold(lock_, "ReportFileChecksum");
    return client_.ReportFileChecksum(name, path);
}

// The result is saved in an inner block so that the guard ends before the wait. With lock_ still
// held, a handler calling a method here would wait for this thread while this thread waits for the
// handler. The wait follows even when the client reports a failure.
uint32_t CTavoService::UnregisterSink(ITavoServiceSink** oldSink)
{
    uint32_t result;
    {
        CNamedLockGuard hold(lock_, "UnregisterSink");
        result = client_.UnregisterSink(oldSink);
    }
    // Outside "THP", so a handler that calls in can finish; not from inside an event.
    client_.WaitForDeliveries();
    return result;
}

uint32_t CTavoService::RegisterSink(ITavoServiceSink* sink)
{
    CNamedLockGuard hold(lock_, "RegisterSink");
    return client_.RegisterSink(sink);
}

// The lock is gone when the caller gets the pointer, so another thread may unregister that sink
// before it is used.
uint32_t CTavoService::GetSink(ITavoServiceSink** sink)
{
    CNamedLockGuard hold(lock_, "GetSink");
    return client_.GetSink(sink);
}

// The gameId goes to the client as given; with 0 the call equals CreateGame.
uint32_t CTavoService::CreateGameFor(uint32_t gameId, uint32_t kind, uint16_t port, const char* title, const char* text, const char* settings)
{
    CNamedLockGuard hold(lock_, "CreateGameFor");
    return client_.CreateGame(gameId, kind, port, title, text, settings);
}

// The general form of SendRequest41: the id comes first and the four values follow in order.
uint32_t CTavoService::SendRequest41For(uint32_t gameId, uint32_t a, uint32_t b, uint32_t c, uint32_t d)
{
    CNamedLockGuard hold(lock_, "SendRequest41For");
    return client_.SendRequest41(gameId, a, b, c, d);
}

// With gameId 0 the client gets the same call as from RequestGameList.
uint32_t CTavoService::RequestGameListFor(uint32_t gameId, uint32_t value, const char* text)
{
    CNamedLockGuard hold(lock_, "RequestGameListFor");
    return client_.RequestGameList(gameId, value, text);
}
