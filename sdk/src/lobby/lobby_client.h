#pragma once
// The library's one connection to a lobby server: a TCP stream to port 6112
// carrying framed messages whose payloads are enciphered under a key derived
// from a seed sent in the clear at the start.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sdk/src/lobby/icon_table.h"
#include "sdk/src/lobby/lobby_cipher.h"
#include "sdk/src/lobby/lobby_lists.h"
#include "sdk/src/lobby/lobby_message.h"
#include "sdk/src/lobby/server_search.h"
#include "sdk/src/lobby/service_slots.h"
#include "sdk/src/lobby/transfer_list.h"
#include "platform/os/bitmap_file.h"
#include "platform/os/sync.h"
#include "sdk/src/net/socket_base.h"
#include "tavo/tavo.h"

class CNetworkPollThread;
class CGameDataSocket;
class CPingThread;

class CLobbyClient : public CSocketBase, public CTransferHost {
public:
    static constexpr uint16_t kLobbyPort = 6112;
    static constexpr size_t kSendBufferBytes = 32768;
    static constexpr size_t kReceiveBufferBytes = 65535;
    static constexpr uint8_t kOpeningByte = 0x19;
    static constexpr uint16_t kHelloId = 0xFFFE;
    static constexpr uint32_t kKeepAliveMs = 30000;
    static constexpr uint32_t kStatusMs = 90000;
    static constexpr uint32_t kUserPingMs = 60000;
    static constexpr size_t kMaxUsers = 1000;
    static constexpr uint32_t kMaxUnpackedBytes = 16u << 20;

    // Starts the network poll thread, which drives this client.
    explicit CLobbyClient(os::Clock* clock = nullptr);
    // Owners call StopThreads first: a poll thread that would not stop may
    // still return into this object, which must then be left allocated.
    ~CLobbyClient() override;
    // False when the poll thread did not stop within its limit.
    bool StopThreads();

    // Where the UDP probes leave from; none until start-up gives one.
    void SetGameDataSocket(CGameDataSocket* socket);

    // The operations of ITavoService, slot by slot (the caller holds "THP").
    uint32_t Initialize(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid, uint32_t fileKindMask);
    uint32_t InitializeWithSeed(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid,
                                uint32_t fileKindMask, uint32_t seed);
    bool IsInitialised() const { return gameId_.load() != 0; }
    uint32_t IsInitializedResult() const { return IsInitialised() ? kTavoOk : kTavoNotInitialised; }
    uint32_t GetRankIconBitmap(const TavoBitmap** bitmap);
    uint32_t GetRankIconFile(char* buffer, uint32_t size);
    uint32_t GetRankIconIndex(uint32_t score, uint32_t* index);
    uint32_t LookupIcon(const char* name, uint32_t flags, uint32_t* value);
    uint32_t BeginPropertyQuery(const char* user);
    uint32_t AddPropertyName(const char* name);
    uint32_t SendPropertyQuery();
    uint32_t GetPropertyValue(const char* name, char* buffer, uint32_t size);
    uint32_t SetProperty(const char* name, const char* value);
    static uint32_t AddressToText(uint32_t address, char* buffer, uint32_t size);
    uint32_t StopKeepAlive();
    uint32_t StartKeepAlive();
    uint32_t SendRequest41(uint32_t gameId, uint32_t a, uint32_t b, uint32_t c, uint32_t d);
    uint32_t SendRequest33(uint32_t a, uint32_t b, const char* text, uint32_t c);
    uint32_t GetListEntry(uint32_t index, const CListEntry** entry);
    uint32_t RequestCompressedData(const char* name);
    uint32_t StartUpdateDownload(const char* localPath, const char* remoteName);
    uint32_t CancelUpdateDownload();
    uint32_t PingAddress(uint32_t id, uint32_t address);
    uint32_t CreateGame(uint32_t gameId, uint32_t kind, uint16_t port, const char* title, const char* text,
                        const char* settings);
    uint32_t RequestGameList(uint32_t gameId, uint32_t value, const char* text);
    uint32_t GetGameEntry(uint32_t index, const CGameEntry** entry);
    uint32_t JoinGame(uint32_t gameId);
    uint32_t GetCurrentGame(uint32_t* gameId);
    uint32_t LeaveGame();
    uint32_t StartGame();
    uint32_t SendGameInfo(uint32_t value, const char* text);
    uint32_t BeginEntryList();
    uint32_t AddEntry(const char* text, uint32_t value);
    uint32_t SendEntryList(const char* closingText);
    uint32_t SendRequest25(const char* a, const char* b, const char* c);
    uint32_t RequestAccount(const char* user, const char* password);
    uint32_t FindServer();
    uint32_t Connect(const char* host);
    uint32_t Disconnect();
    uint32_t Login(const char* user, const char* password);
    uint32_t EnterRoom(const char* room, const char* text, uint32_t flag);
    uint32_t LeaveRoom();
    uint32_t RequestRoomList(uint32_t value);
    uint32_t GetRoomEntry(uint32_t index, const CRoomEntry** entry);
    uint32_t SendChat(const char* text);
    uint32_t ReportFileChecksum(const char* name, const char* path);
    // Clears the sink; the caller then waits for deliveries in flight.
    uint32_t UnregisterSink(ITavoServiceSink** oldSink);
    uint32_t RegisterSink(ITavoServiceSink* sink);
    uint32_t GetSink(ITavoServiceSink** sink);

    // Returns when no event is being delivered on another thread; at once
    // when called from inside an event.
    void WaitForDeliveries();
    static bool InsideEvent();

    void Reset();
    // Enciphers the caller's message in place, queues it and flushes at once.
    uint32_t SendMessage(CLobbyMessage& message);
    uint32_t Flush();

    void Tick() override;
    void OnConnect(int error) override;
    void OnRead(int error) override;
    void OnWrite(int error) override;
    void OnClose(int error) override;

    // 1 when a whole frame was taken, 0 when none is buffered, -1 when the
    // connection ended while receiving or on a broken frame.
    int TakeFrame(CLobbyMessage& frame, bool receiveFirst);
    int TakeFrame(CLobbyMessage& frame, bool receiveFirst, uint32_t serial);
    virtual void HandleMessage(const CLobbyMessage& frame);

    ITavoServiceSink* Sink() const { return sink_.load(); }
    CNetworkPollThread* PollThread() const { return pollThread_; }
    CPingThread* PingThread() const { return pingThread_; }
    // Turns the ping thread's waiting results into events, in order.
    void ProcessPingResults();
    void SetKeepAlive(bool on);

    // File transfers: fetches of announced files and update downloads.
    void StartFileFetch(const std::string& name, const std::string& text, uint32_t size);
    void DeliverFile(const std::string& text, uint32_t kind, const std::vector<uint8_t>& data) override;
    void ReportUpdateProgress(uint32_t percent, uint32_t received) override;
    void ReportUpdateDone(uint32_t success) override;
    void EndTransfer(CSocketBase* transfer) override { transfers_.Finish(transfer); }
    size_t TransferCount() { return transfers_.Count(); }

    bool Established() const { return established_.load(); }
    uint32_t Seed() const { return seed_; }
    const char* GameIdText() const { return gameIdText_; }
    std::string UpdateServer();
    size_t SendBufferedBytes();
    size_t UserCount();

private:
    // Every event leaves through here: it counts deliveries in flight and
    // holds no lock of the library.
    template <typename Call>
    void Deliver(Call&& call);

    uint32_t Gate(ServiceSlot slot) const { return IsInitialised() ? kTavoOk : NotInitialisedCode(slot); }
    uint32_t OwnGame(uint32_t gameId) const { return gameId ? gameId : gameId_.load(); }
    uint32_t SendCredentials(uint16_t id, const char* user, const char* password);

    void EndConnection(int code);
    // The socket is shut down and dropped, then the connection ends. An event
    // of a socket that a new Connect has replaced meanwhile changes nothing.
    void Fail(int code, uint32_t serial);
    void SendEmpty(uint16_t id);
    void SendUdpProbe(uint32_t type, uint32_t value);
    void SendIdentify();
    void PingRoomUsers(uint32_t nowSeconds);
    void ReportPing(uint32_t id, uint32_t address, uint32_t ms);

    void HandleIdentifyAnswer(const CLobbyMessage& frame);
    void HandleLoginAnswer(const CLobbyMessage& frame);
    void HandleRoomList(const CLobbyMessage& frame);
    void HandleGameList(const CLobbyMessage& frame);
    void HandleProperties(const CLobbyMessage& frame);
    void HandleEntryList(const CLobbyMessage& frame);
    void HandleRankPicture(const CLobbyMessage& frame);
    void HandleServerList(const CLobbyMessage& frame);
    void HandleCompressedData(const CLobbyMessage& frame);
    void HandleIconTable(const CLobbyMessage& frame);
    void HandleUdpCheck(const CLobbyMessage& frame);
    void HandleNotice(const CLobbyMessage& frame);
    void HandleUserNotice(uint32_t code, uint32_t flags, uint32_t number, const std::string& text1,
                          const std::string& text2);
    void ClearRankPicture();

    char gameIdText_[5] = {};
    uint32_t gameVersion_ = 0;
    std::atomic<uint32_t> gameId_{0};
    uint8_t gameGuid_[16] = {};
    uint8_t installationGuid_[16] = {};
    char countryCode_[4] = {};
    uint32_t fileKindMask_ = 0;
    uint32_t programChecksum_ = 0;
    uint32_t libraryChecksum_ = 0;
    uint32_t seed_ = 0;
    std::atomic<bool> established_{false};
    std::atomic<bool> helloSent_{false};
    std::atomic<bool> keepAlive_{false};
    // Set by the game's thread when keep-alive starts, read by the poll thread.
    std::atomic<uint32_t> lastKeepAliveMs_{0};
    uint32_t lastStatusMs_ = 0;
    std::atomic<uint32_t> lobbyUdpPort_{6112};
    std::atomic<uint32_t> lobbyAddress_{0};
    std::atomic<uint32_t> currentGame_{0};
    std::atomic<ITavoServiceSink*> sink_{nullptr};
    std::atomic<int> deliveriesInFlight_{0};
    CGameDataSocket* gameDataSocket_ = nullptr;

    os::RecursiveLock lobbyLock_;
    char updateServer_[256] = {};
    size_t sendLength_ = 0;
    size_t receiveCount_ = 0;
    uint8_t sendBuffer_[kSendBufferBytes];
    uint8_t receiveBuffer_[kReceiveBufferBytes];
    CLobbyKeySchedule key_;
    CLobbyLists lists_;
    CIconTable icons_;
    std::string rankIconPath_;
    os::BitmapImage rankStrip_;
    TavoBitmap rankBitmap_{0, 0, nullptr};
    bool hasRankBitmap_ = false;
    char queryUser_[32] = {};
    char ownUser_[32] = {};
    std::unique_ptr<CLobbyMessage> entryList_;
    uint32_t entryCount_ = 0;
    CNetworkPollThread* pollThread_ = nullptr;
    CPingThread* pingThread_ = nullptr;
    CServerSearch search_;
    std::atomic<uint32_t> serverCount_{0};
    bool threadsAbandoned_ = false;
    CTransferList transfers_;
};

namespace lobby_events {
// Marks the calling thread as inside an event while a sink handler runs.
void Enter();
void Leave();
} // namespace lobby_events

template <typename Call>
void CLobbyClient::Deliver(Call&& call)
{
    deliveriesInFlight_.fetch_add(1);
    if (ITavoServiceSink* sink = sink_.load()) {
        lobby_events::Enter();
        call(*sink);
        lobby_events::Leave();
    }
    deliveriesInFlight_.fetch_sub(1);
}
