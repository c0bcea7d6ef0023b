#pragma once
// One member of a game session as this machine sees it: where its datagrams
// go, the datagrams sent to it in sequence that it has not acknowledged yet,
// the order of what it sends here, and the state of one file transfer.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "sdk/src/session/property_container.h"

class CTavoGame;

// Where the datagrams of a session leave this machine.
class CDatagramOutlet {
public:
    virtual bool SendDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) = 0;

protected:
    ~CDatagramOutlet() = default;
};

// A file on its way between this machine and the player.
struct CFileTransfer {
    bool sending = false;
    uint32_t transferId = 0;
    uint32_t checksum = 0;
    uint32_t size = 0;
    uint32_t receiverSlot = 0;
    uint32_t offset = 0;  // received so far
    std::string name;
    std::FILE* file = nullptr;
    std::string destinationPath;
    std::string temporaryPath;
};

class CTavoPlayer : public CTavoPropertyContainer {
public:
    static constexpr uint32_t kFirstResendIntervalMs = 3000;
    static constexpr uint32_t kKeepAliveIntervalMs = 5000;
    static constexpr uint32_t kFirstKeepAliveMs = 1000;
    static constexpr uint32_t kResendLimit = 10;
    static constexpr uint32_t kResendsPerTick = 15;
    // Datagrams kept for later per player, and how far ahead of the expected one they may be.
    static constexpr size_t kEarlyQueueLimit = 1024;
    static constexpr uint32_t kEarlyWindow = 2048;
    static constexpr uint32_t kHostKindBit = 1;

    enum class Order { InTurn, Duplicate, Kept, Refused };

    CTavoPlayer(CTavoGame* game, uint32_t key);
    ~CTavoPlayer() override;

    void SendChange(const CTavoPropertyItem& item) override;
    std::string DiagnosisName() const override;

    // The name is cut to 15 characters; the address stays as first entered.
    void Enter(uint32_t slot, const std::string& name, uint32_t address, uint16_t port, uint32_t now);

    // Fills the header (sequence and keys only when sequenced), packs the body
    // and sends; a sequenced datagram stays queued until it is acknowledged.
    void Send(std::vector<uint8_t> plain, bool sequenced, uint32_t sessionId, uint32_t now, CDatagramOutlet& outlet);

    struct TickOutcome {
        bool timedOut = false;
        uint32_t resent = 0;
    };
    // Keep-alive (when asked for) and resends; a player past its resend limit is reported, not removed here.
    TickOutcome Tick(uint32_t now, uint32_t sessionId, CDatagramOutlet& outlet, bool keepAlive = true);
    void Acknowledged(uint32_t sequence, uint32_t now);

    // Receiving order of a sequenced datagram with this number.
    Order Arrived(uint32_t sequence);
    void Keep(uint32_t sequence, std::vector<uint8_t> datagram);
    // The kept datagram that is next in turn, advancing the expected number; empty when none.
    std::vector<uint8_t> TakeNext();

    uint32_t slot = 0xFFFFFFFFu;
    uint32_t kind = 6;
    uint32_t address = 0;
    uint16_t port = 0;
    uint32_t key = 0;
    uint32_t ownKeyHere = 0;
    uint32_t nextExpected = 1;
    bool confirmed = false;
    bool removed = false;
    bool reportedJoined = false;
    std::string name;

    uint32_t keepAliveDue = 0;
    uint32_t lastRoundTrip = 0;
    uint32_t resendInterval = kFirstResendIntervalMs;
    uint32_t roundTripSum = 0;
    uint32_t bytesSent = 0;
    uint32_t sequencedSent = 0;
    uint32_t sequenceCounter = 0;
    uint32_t acknowledged = 0;

    CFileTransfer transfer;
    bool HasTransfer() const { return transfer.transferId != 0; }
    // Closes the file and deletes a temporary one.
    void EndTransfer();

    size_t ResendQueueLength() const { return resendQueue_.size(); }
    size_t EarlyQueueLength() const { return early_.size(); }

private:
    struct ResendEntry {
        std::vector<uint8_t> wire;
        uint32_t sequence = 0;
        uint32_t lastSend = 0;
        uint32_t due = 0;
        uint32_t sends = 0;
    };

    CTavoGame* game_;
    std::deque<ResendEntry> resendQueue_;
    std::map<uint32_t, std::vector<uint8_t>> early_;
};
