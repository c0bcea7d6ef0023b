/*
 * Carries out the sequenced exchange with one player. Send numbers a datagram and queues its
 * packed bytes until Acknowledged removes them, while Tick resends what is overdue and reports a
 * player who does not answer. In the other direction Arrived judges a number, Keep stores a
 * datagram that came too soon, and TakeNext hands it out once the gap has closed.
 */
#include "sdk/src/session/tavo_player.h"

#include <cstring>

#include "platform/os/clock.h"
#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_game.h"

namespace {

// Lowest byte first: 0x12345678 becomes 78 56 34 12. The caller makes sure four bytes exist at
// that offset.
void PutWord(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace

CTavoPlayer::CTavoPlayer(CTavoGame* game, uint32_t playerKey) : key(playerKey), game_(game) {}

CTavoPlayer::~CTavoPlayer() { EndTransfer(); }

std::string CTavoPlayer::DiagnosisName() const { return "CTavoPlayer #" + std::to_string(static_cast<int32_t>(slot)); }

void CTavoPlayer::SendChange(const CTavoPropertyItem& item)
{
    if (game_) game_->SendPlayerProperty(*this, item);
}

void CTavoPlayer::Enter(uint32_t newSlot, const std::string& newName, uint32_t newAddress, uint16_t newPort,
                        uint32_t now)
{
    CTavoPropertyLockGuard hold(*this);
    name = newName.substr(0, session_datagram::kPlayerNameLength - 1);
    if (address == 0 && port == 0) {
        address = newAddress;
        port = newPort;
    }
    slot = newSlot;
    keepAliveDue = now + kFirstKeepAliveMs;
    confirmed = false;
    removed = false;
}

void CTavoPlayer::Send(std::vector<uint8_t> plain, bool sequenced, uint32_t sessionId, uint32_t now,
                       CDatagramOutlet& outlet)
{
    if (plain.size() < session_datagram::kHeaderLength) return;
    CTavoPropertyLockGuard hold(*this);
    if (removed) return;
    bytesSent += static_cast<uint32_t>(plain.size());
    uint32_t sequence = 0;
    // With 3 datagrams sent and a round-trip sum of 12000 the average is 4000, which replaces an
    // interval of 3000. Numbers start at 1, as nextExpected does; 0 is left for unsequenced
    // datagrams.
    if (sequenced) {
        // The interval follows the average round trip upwards, never down.
        if (roundTripSum && sequencedSent && roundTripSum / sequencedSent > resendInterval)
            resendInterval = roundTripSum / sequencedSent;
        ++sequencedSent;
        sequence = ++sequenceCounter;
    }
    PutWord(plain, 4, sequence);
    PutWord(plain, 8, sequenced ? key : 0);
    PutWord(plain, 12, sequenced ? ownKeyHere : 0);
    PutWord(plain, 16, sessionId);
    std::vector<uint8_t> wire = session_datagram::CompressForWire(plain);
    if (wire.empty()) return;
    if (sequenced) {
        // Queued whether or not the send below succeeds, so a failed one is simply tried again by
        // Tick.
        resendQueue_.push_back(ResendEntry{wire, sequence, now, now + resendInterval, 1});
        keepAliveDue = now + resendInterval;
    }
    outlet.SendDatagram(wire.data(), wire.size(), address, port);
}

CTavoPlayer::TickOutcome CTavoPlayer::Tick(uint32_t now, uint32_t sessionId, CDatagramOutlet& outlet, bool keepAlive)
{
    TickOutcome outcome;
    CTavoPropertyLockGuard hold(*this);
    if (removed) return outcome;
    // The keep-alive is sequenced, so a peer that has gone silent runs into the resend limit even
    // when nothing else is sent.
    if (keepAlive && os::Reached(now, keepAliveDue)) {
        std::vector<uint8_t> keepAlive(session_datagram::kHeaderLength, 0);
        PutWord(keepAlive, 0, session_datagram::kKeepAlive);
        Send(std::move(keepAlive), true, sessionId, now, outlet);
        // Overrides the due time Send has just set, so it has to come after that call.
        keepAliveDue = now + kKeepAliveIntervalMs;
    }
    for (ResendEntry& entry : resendQueue_) {
        if (!os::Reached(now, entry.due)) continue;
        if (outcome.resent == kResendsPerTick) break;
        // The first send counts as 1. At a steady 3000 ms the ninth resend goes out at 27 s, and
        // at 30 s the player is reported.
        if (entry.sends >= kResendLimit) {
            outcome.timedOut = true;
            break;
        }
        outlet.SendDatagram(entry.wire.data(), entry.wire.size(), address, port);
        entry.lastSend = now;
        entry.due = now + resendInterval;
        ++entry.sends;
        ++outcome.resent;
    }
    return outcome;
}

void CTavoPlayer::Acknowledged(uint32_t sequence, uint32_t now)
{
    CTavoPropertyLockGuard hold(*this);
    for (auto it = resendQueue_.begin(); it != resendQueue_.end(); ++it) {
        if (it->sequence != sequence) continue;
        lastRoundTrip = os::Elapsed(it->lastSend, now);
        roundTripSum += lastRoundTrip;
        ++acknowledged;
        resendQueue_.erase(it);
        return;
    }
}

CTavoPlayer::Order CTavoPlayer::Arrived(uint32_t sequence)
{
    CTavoPropertyLockGuard hold(*this);
    // The signed difference survives wrap-around: when 0xFFFFFFFF is expected, number 1 is 2
    // ahead.
    const int32_t ahead = static_cast<int32_t>(sequence - nextExpected);
    if (ahead == 0) {
        ++nextExpected;
        return Order::InTurn;
    }
    if (ahead < 0) return Order::Duplicate;
    if (early_.count(sequence)) return Order::Duplicate;
    // Left unacknowledged, so the sender tries again once the queue has room.
    if (static_cast<uint32_t>(ahead) > kEarlyWindow || early_.size() >= kEarlyQueueLimit) return Order::Refused;
    return Order::Kept;
}

void CTavoPlayer::Keep(uint32_t sequence, std::vector<uint8_t> datagram)
{
    CTavoPropertyLockGuard hold(*this);
    early_.emplace(sequence, std::move(datagram));
}

// Call after an InTurn arrival until it returns empty: with 7 kept, the arrival of 6 makes 7 the
// expected number, and this hands out 7 and moves on to 8.
std::vector<uint8_t> CTavoPlayer::TakeNext()
{
    CTavoPropertyLockGuard hold(*this);
    auto it = early_.find(nextExpected);
    if (it == early_.end()) return {};
    std::vector<uint8_t> datagram = std::move(it->second);
    early_.erase(it);
    ++nextExpected;
    return datagram;
}

void CTavoPlayer::EndTransfer()
{
    // Closed before deletion, since some platforms refuse to delete an open file.
    if (transfer.file) std::fclose(transfer.file);
    if (!transfer.temporaryPath.empty()) std::remove(transfer.temporaryPath.c_str());
    transfer = CFileTransfer{};
}
