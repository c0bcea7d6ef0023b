#pragma once
// The one reader of the game data socket: it drains the socket at every
// wake-up, answers pings and hands everything else to its taker.

#include <cstdint>

#include "sdk/src/base/worker_thread.h"

class CGameDataSocket;

// Where every datagram but a ping goes once the receiver has read it.
class CDatagramTaker {
public:
    virtual void TakeDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) = 0;

protected:
    ~CDatagramTaker() = default;
};

class CDatagramReceiver : public CWorkerThread {
public:
    static constexpr size_t kDatagramBytes = 4096;
    static constexpr size_t kHeaderBytes = 20;
    static constexpr uint32_t kPing = 0;
    static constexpr uint32_t kPingAnswer = 1;

    explicit CDatagramReceiver(CGameDataSocket& socket);
    ~CDatagramReceiver() override;

    void Run() override;
    void Stop() override;
    void OnStart() override {}
    void OnStop() override {}

    uint32_t PingsAnswered() const { return pingsAnswered_.load(); }
    // Set before the thread starts; null drops what is not a ping.
    void SetTaker(CDatagramTaker* taker) { taker_ = taker; }
    // Answers to the lobby's address pings become results of this thread (set before the start).
    void SetPingResults(CWorkerThread* pingThread) { pingThread_ = pingThread; }
    // Only address pings carry kinds from here on; the lower ones are the lobby's own requests.
    static constexpr uint32_t kFirstPingKind = 1000;

private:
    void ReceiveWaiting(int fd);

    CGameDataSocket& socket_;
    int stopFd_ = -1;
    std::atomic<uint32_t> pingsAnswered_{0};
    CDatagramTaker* taker_ = nullptr;
    CWorkerThread* pingThread_ = nullptr;
};
