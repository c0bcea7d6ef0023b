// One player's side of reliable delivery: resends, their limit and pace,
// acknowledgements, and the order of what it sends here.

#include <gtest/gtest.h>

#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_player.h"

namespace {

// Stands in for the network: it keeps a copy of each datagram in sending order and reports
// success, so the tests can count sends without a socket.
class CountingOutlet : public CDatagramOutlet {
public:
    bool SendDatagram(const uint8_t* bytes, size_t length, uint32_t, uint16_t) override
    {
        sent.emplace_back(bytes, bytes + length);
        return true;
    }
    // Sends of the datagram with this sequence number.
    size_t SendsOf(uint32_t sequence) const
    {
        size_t count = 0;
        // Compares just the low byte of the sequence number, so 257 would count as 1; the test
        // here asks for 1. The size check comes first and keeps the index within the datagram.
        for (const auto& datagram : sent) count += datagram.size() >= 8 && datagram[4] == (sequence & 255) && datagram[0] == 5;
        return count;
    }
    std::vector<std::vector<uint8_t>> sent;
};

std::vector<uint8_t> Chat()
{
    session_datagram::Chat chat{};
    chat.header.type = session_datagram::kChat;
    return session_datagram::Pack(chat);
}

// A player already entered at the given time, with the outlet its datagrams go to. The 77 passed
// here comes back as the receiver key of sequenced datagrams in the last test.
struct PlayerAt {
    explicit PlayerAt(uint32_t now) : player(nullptr, 77)
    {
        player.Enter(1, "bob", 0x7F000001, 5000, now);
        // Keep-alives stay out of the way unless a test wants them.
        player.keepAliveDue = now + 1000000;
    }
    CTavoPlayer player;
    CountingOutlet outlet;
};

TEST(ReliableDelivery, AnUnansweredDatagramIsSentTenTimesThenThePlayerIsReported)
{
    PlayerAt at(1000);
    at.player.Send(Chat(), true, 9, 1000, at.outlet);
    uint32_t timedOutAt = 0;
    // Time is simulated in steps of 100 ms and the loop ends at the first report. The bound of
    // 40000 stops it if no report comes, which leaves timedOutAt at 0.
    for (uint32_t now = 1100; now <= 40000 && !timedOutAt; now += 100) {
        at.player.keepAliveDue = now + 1000000;
        if (at.player.Tick(now, 9, at.outlet).timedOut) timedOutAt = now;
    }
    EXPECT_EQ(at.outlet.SendsOf(1), 10u);
    // The tenth send went at 1000 + 9 * 3000; the player is reported when that one comes due.
    EXPECT_EQ(timedOutAt, 1000u + 10 * 3000);
}

TEST(ReliableDelivery, ATickResendsAtMostFifteenDueDatagrams)
{
    PlayerAt at(1000);
    for (int i = 0; i < 20; ++i) at.player.Send(Chat(), true, 9, 1000, at.outlet);
    at.player.keepAliveDue = 1000000;
    // Drops the 20 first sends from the record, so the final count of 20 is made up of resends
    // alone.
    at.outlet.sent.clear();
    // All 20 were sent at 1000 and fall due together at 4000. The 5 over the limit go out on the
    // next tick, and the 15 already resent are not due again by then.
    EXPECT_EQ(at.player.Tick(4000, 9, at.outlet).resent, 15u);
    EXPECT_EQ(at.player.Tick(4100, 9, at.outlet).resent, 5u);
    EXPECT_EQ(at.player.Tick(4200, 9, at.outlet).resent, 0u);
    EXPECT_EQ(at.outlet.sent.size(), 20u);
}

TEST(ReliableDelivery, AcknowledgedDatagramsStopAndOnlyASlowAverageRaisesTheInterval)
{
    PlayerAt at(1000);
    at.player.Send(Chat(), true, 9, 1000, at.outlet);
    at.player.Acknowledged(1, 1200);
    at.player.Acknowledged(1, 1300);   // a second acknowledgement changes nothing
    at.player.Acknowledged(42, 1300);  // nor does one for a number never sent
    EXPECT_EQ(at.player.ResendQueueLength(), 0u);
    // Sent at 1000 and first acknowledged at 1200. Had the second acknowledgement at 1300 counted,
    // this would be 300.
    EXPECT_EQ(at.player.lastRoundTrip, 200u);
    at.player.Send(Chat(), true, 9, 2000, at.outlet);
    EXPECT_EQ(at.player.resendInterval, 3000u) << "an average of 200 ms leaves it";
    // The second datagram left at 2000, so this is a round trip of 9800 ms. The average with the
    // first is (200 + 9800) / 2 = 5000, above the 3000 in use, so the interval rises to it.
    at.player.Acknowledged(2, 2000 + 9800);
    at.player.Send(Chat(), true, 9, 12000, at.outlet);
    EXPECT_EQ(at.player.resendInterval, (200u + 9800u) / 2);
    // The datagram sent at 12000 now falls due at 17000: nothing goes out at 16999, and one resend
    // at 17000.
    EXPECT_EQ(at.player.Tick(12000 + 4999, 9, at.outlet).resent, 0u);
    EXPECT_EQ(at.player.Tick(12000 + 5000, 9, at.outlet).resent, 1u);
}

TEST(ReliableDelivery, ReceivedDatagramsAreTakenInTheirOrder)
{
    PlayerAt at(1000);
    using Order = CTavoPlayer::Order;
    EXPECT_EQ(at.player.Arrived(1), Order::InTurn);
    EXPECT_EQ(at.player.Arrived(3), Order::Kept);
    // Arrived only judges the number; after Kept the caller has to hand over the bytes itself, or
    // there is nothing for TakeNext to return later.
    at.player.Keep(3, {3});
    EXPECT_EQ(at.player.Arrived(3), Order::Duplicate) << "already kept";
    EXPECT_TRUE(at.player.TakeNext().empty()) << "2 is still missing";
    EXPECT_EQ(at.player.Arrived(2), Order::InTurn);
    // With 2 arrived, the kept 3 is next in turn. Taking it moves nextExpected on to 4, so the
    // queue is empty afterwards.
    EXPECT_EQ(at.player.TakeNext(), std::vector<uint8_t>{3});
    EXPECT_TRUE(at.player.TakeNext().empty());
    EXPECT_EQ(at.player.nextExpected, 4u);
    EXPECT_EQ(at.player.Arrived(2), Order::Duplicate);
    EXPECT_EQ(at.player.Arrived(4 + CTavoPlayer::kEarlyWindow + 1), Order::Refused) << "too far ahead to keep";
}

TEST(ReliableDelivery, TheEarlyQueueIsCapped)
{
    PlayerAt at(1000);
    // Number 1 never arrives, so all of these are early and none can be taken out. Once the limit
    // is reached the next one is refused, and the queue keeps its length.
    for (uint32_t sequence = 2; sequence < 2 + CTavoPlayer::kEarlyQueueLimit; ++sequence) {
        ASSERT_EQ(at.player.Arrived(sequence), CTavoPlayer::Order::Kept);
        at.player.Keep(sequence, {1});
    }
    EXPECT_EQ(at.player.Arrived(2 + CTavoPlayer::kEarlyQueueLimit), CTavoPlayer::Order::Refused);
    EXPECT_EQ(at.player.EarlyQueueLength(), CTavoPlayer::kEarlyQueueLimit);
}

TEST(ReliableDelivery, ARemovedPlayerIsSentNothing)
{
    PlayerAt at(1000);
    at.player.removed = true;
    at.player.Send(Chat(), true, 9, 1000, at.outlet);
    // The tick lies far beyond 4000, when a resend would have been due, so a datagram queued in
    // spite of the removal would show up here.
    at.player.Tick(100000, 9, at.outlet);
    EXPECT_TRUE(at.outlet.sent.empty());
}

TEST(ReliableDelivery, SequencedDatagramsCarryNumbersAndKeysAndTheOthersDoNot)
{
    PlayerAt at(1000);
    at.player.ownKeyHere = 55;
    at.player.Send(Chat(), true, 9, 1000, at.outlet);
    at.player.Send(Chat(), false, 9, 1000, at.outlet);
    ASSERT_EQ(at.outlet.sent.size(), 2u);
    // The datagrams are read back with the same 9 that was given to Send, and that number also
    // appears as the session id in both headers.
    const auto first = session_datagram::ReceiveFromWire(at.outlet.sent[0].data(), at.outlet.sent[0].size(), 9);
    const auto second = session_datagram::ReceiveFromWire(at.outlet.sent[1].data(), at.outlet.sent[1].size(), 9);
    const auto a = session_datagram::Unpack<session_datagram::Header>(first.bytes);
    const auto b = session_datagram::Unpack<session_datagram::Header>(second.bytes);
    EXPECT_EQ(std::vector<uint32_t>({a.sequence, a.receiverKey, a.senderKey, a.sessionId}),
              std::vector<uint32_t>({1, 77, 55, 9}));
    // Without sequencing the number and both keys are zero, while the session id is still filled
    // in.
    EXPECT_EQ(std::vector<uint32_t>({b.sequence, b.receiverKey, b.senderKey, b.sessionId}),
              std::vector<uint32_t>({0, 0, 0, 9}));
}

} // namespace
