#pragma once
// Game sessions inside one test process: every member is a real session
// with its interface, its dispatcher and a sink that notes each event as a
// line; their datagrams go through a queue that the test pumps, so what
// happens, and in which order, is up to the test. Time is a virtual clock.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/session/game_session.h"
#include "sdk/src/session/tavo_game.h"
#include "tavo/tavo.h"

constexpr uint32_t kHarnessLoopback = 0x7F000001;
constexpr uint32_t kHarnessAppA = 0x41;
constexpr uint32_t kHarnessAppB = 0x42;
constexpr uint32_t kHarnessSession = 0x5E55;

class LoopNet {
public:
    struct Packet {
        uint32_t fromAddress;
        uint16_t fromPort;
        uint32_t toAddress;
        uint16_t toPort;
        std::vector<uint8_t> bytes;
    };

    CTavoGame::Send SenderFor(uint16_t port);
    void Attach(uint16_t port, CTavoGame* game) { members_[port] = game; }
    // Delivers until nothing is queued; datagrams to ports without a member are kept for Outbox.
    size_t Pump(size_t limit = 1000000);
    // Datagrams sent to a port that no member has, and forgets them.
    std::vector<Packet> TakeOutbox(uint16_t port);
    // Drops what is queued without delivering it.
    void DropQueued();
    // From now on Pump drops, duplicates and reorders datagrams, drawn from the seed.
    void SetFaults(uint32_t dropPercent, uint32_t duplicatePercent, bool reorder, uint64_t seed);
    uint32_t Dropped() const { return dropped_; }

private:
    std::mutex mutex_;
    std::deque<Packet> queue_;
    std::vector<Packet> outbox_;
    std::map<uint16_t, CTavoGame*> members_;
    uint32_t dropPercent_ = 0;
    uint32_t duplicatePercent_ = 0;
    bool reorder_ = false;
    uint64_t random_ = 1;
    uint32_t dropped_ = 0;
    uint32_t Draw();
};

// Notes every event as "Name arg arg ...".
class LineSink : public ITavoGameSink {
public:
    uint32_t approve = 1;
    std::vector<std::string> Lines();
    size_t Count(const std::string& prefix);
    bool WaitFor(const std::string& line, int limitMs = 5000);
    // Waits until the dispatcher has delivered everything posted so far.
    void Clear();

    void OnGamePropertyChanged(uint32_t sender, uint32_t id) override;
    void OnPlayerPropertyChanged(uint32_t sender, uint32_t slot, uint32_t id) override;
    void OnGroupPropertyChanged(uint32_t sender, uint32_t group, uint32_t id) override;
    void OnPrivateChat(uint32_t sender, const char* text) override;
    void OnGroupChat(uint32_t sender, const char* text) override;
    void OnGameChat(uint32_t sender, const char* text) override;
    void OnSessionClosed(uint32_t sender, uint32_t reason) override;
    void OnGameStarted() override;
    void OnPlayerLeft(uint32_t sender, uint32_t slot, uint32_t reason) override;
    void OnPlayerJoined(uint32_t slot, const char* name) override;
    void OnJoinAccepted(uint32_t slot) override;
    void OnJoinRefused(uint32_t code) override;
    uint32_t ApproveJoin(const char* name, uint32_t address) override;
    void OnEnumPlayer(uint32_t slot) override;
    void OnGameData(uint32_t sender, uint32_t flags, const void* data, uint32_t length) override;
    void OnGroupData(uint32_t group, uint32_t sender, uint32_t flags, const void* data, uint32_t length) override;
    void OnPrivateData(uint32_t sender, uint32_t flags, const void* data, uint32_t length) override;
    void OnFileOffered(uint32_t sender, const char* name, uint32_t code) override;
    void OnFileRequested(uint32_t sender, const char* name) override;
    void OnFileTransferNotice(uint32_t sending, uint32_t receiving, const char* name) override;
    void OnFileTransferStatus(uint32_t sending, uint32_t receiving, const char* name, uint32_t percent) override;
    void OnFileTransferResult(uint32_t sender, uint32_t slot, const char* name, uint32_t code) override;

private:
    void Note(const std::string& line);
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

std::string HexCode(uint32_t code);

struct HarnessMember {
    HarnessMember(LoopNet& net, uint16_t port, os::Clock* clock);
    ~HarnessMember();

    uint32_t HostSession(const char* password = "pw");
    uint32_t JoinSession(uint16_t hostPort, const char* player, const char* password = "pw");
    // Lets the dispatcher deliver what the session posted so far.
    void Settle();

    uint16_t port;
    CDispatcherPool dispatcher;
    std::unique_ptr<CTavoGame> game;
    std::unique_ptr<CTavoGameSession> session;
    LineSink sink;
};

// A host and one joined member "bob" in slot 1.
struct JoinedPair {
    explicit JoinedPair(uint32_t start = 100000);
    // Steps the virtual time in ticks until the condition holds.
    bool RunUntil(const std::function<bool()>& done, int ticks = 3000);
    os::VirtualClock clock;
    LoopNet net;
    HarnessMember host;
    HarnessMember bob;
    bool joined = false;
};

// Wire bytes: the header words given, the body gzipped as a sender would.
std::vector<uint8_t> WireOf(std::vector<uint8_t> plain, uint32_t sequence, uint32_t receiverKey, uint32_t senderKey,
                            uint32_t sessionId);
