#pragma once
// The library's one connection to a lobby server: a TCP stream to port 6112
// carrying framed messages whose payloads are enciphered under a key derived
// from a seed sent in the clear at the start.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "sdk/src/lobby/lobby_cipher.h"
#include "sdk/src/lobby/lobby_message.h"
#include "platform/os/sync.h"
#include "sdk/src/net/socket_base.h"
#include "tavo/tavo.h"

class CNetworkPollThread;

class CLobbyClient : public CSocketBase {
public:
    static constexpr uint16_t kLobbyPort = 6112;
    static constexpr size_t kSendBufferBytes = 32768;
    static constexpr size_t kReceiveBufferBytes = 65535;
    static constexpr uint8_t kOpeningByte = 0x19;
    static constexpr uint16_t kHelloId = 0xFFFE;
    static constexpr uint32_t kKeepAliveMs = 30000;
    static constexpr uint32_t kStatusMs = 90000;

    // Starts the network poll thread, which drives this client.
    explicit CLobbyClient(os::Clock* clock = nullptr);
    // Owners call StopThreads first: a poll thread that would not stop may
    // still return into this object, which must then be left allocated.
    ~CLobbyClient() override;
    // False when the poll thread did not stop within its limit.
    bool StopThreads();

    // Keeps the game's values, resets the connection and draws a new seed.
    uint32_t Initialize(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid, uint32_t fileKindMask);
    uint32_t InitializeWithSeed(uint32_t gameId, uint32_t gameVersion, const uint8_t* gameGuid,
                                uint32_t fileKindMask, uint32_t seed);
    bool IsInitialised() const { return gameId_.load() != 0; }

    uint32_t Connect(const char* host);
    uint32_t Disconnect();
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

    void SetSink(ITavoServiceSink* sink) { sink_.store(sink); }
    ITavoServiceSink* Sink() const { return sink_.load(); }
    CNetworkPollThread* PollThread() const { return pollThread_; }
    void SetKeepAlive(bool on);

    bool Established() const { return established_.load(); }
    uint32_t Seed() const { return seed_; }
    const char* GameIdText() const { return gameIdText_; }
    std::string UpdateServer();
    size_t SendBufferedBytes();

private:
    void EndConnection(int code);
    // The socket is shut down and dropped, then the connection ends. An event
    // of a socket that a new Connect has replaced meanwhile changes nothing.
    void Fail(int code, uint32_t serial);
    void HandleIdentifyAnswer(const CLobbyMessage& frame);
    void SendEmpty(uint16_t id);

    char gameIdText_[5] = {};
    uint32_t gameVersion_ = 0;
    std::atomic<uint32_t> gameId_{0};
    uint8_t gameGuid_[16] = {};
    uint8_t installationGuid_[16] = {};
    uint32_t fileKindMask_ = 0;
    uint32_t seed_ = 0;
    std::atomic<bool> established_{false};
    std::atomic<bool> helloSent_{false};
    std::atomic<bool> keepAlive_{false};
    uint32_t lastKeepAliveMs_ = 0;
    uint32_t lastStatusMs_ = 0;
    uint32_t lobbyUdpPort_ = 6112;
    std::atomic<ITavoServiceSink*> sink_{nullptr};

    os::RecursiveLock lobbyLock_;
    char updateServer_[256] = {};
    size_t sendLength_ = 0;
    size_t receiveCount_ = 0;
    uint8_t sendBuffer_[kSendBufferBytes];
    uint8_t receiveBuffer_[kReceiveBufferBytes];
    CLobbyKeySchedule key_;
    CNetworkPollThread* pollThread_ = nullptr;
    bool threadsAbandoned_ = false;
};
