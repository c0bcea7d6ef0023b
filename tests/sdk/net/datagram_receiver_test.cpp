/*
 * Sends real UDP datagrams over loopback to a bound CGameDataSocket and checks what comes of them.
 * In the first two tests a CDatagramReceiver works on that socket while a plain peer socket plays
 * the remote side: pings come back to the peer through Answer, and ping answers end up as results
 * in a worker thread object. The receiver is stopped before the socket it was built on goes. The
 * last test needs no receiver and checks that a port has one owner.
 */
#include "sdk/src/net/datagram_receiver.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "sdk/src/net/game_data_socket.h"
#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/wait_until.h"

namespace {

// The answer within the wait, or an empty vector.
std::vector<uint8_t> Answer(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
    // A timeout gives 0 and a failure -1; both count as no answer.
    if (poll(&p, 1, waitMs) <= 0) return {};
    std::vector<uint8_t> bytes(4096);
    uint32_t address = 0;
    uint16_t port = 0;
    int error = 0;
    const long n = net::ReceiveFrom(fd, bytes.data(), bytes.size(), address, port, error);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

TEST(DatagramReceiver, AnswersPingsWithTheirBytesAndDropsTheRest)
{
    CGameDataSocket socket;
    ASSERT_TRUE(socket.BindPort(FreeUdpPort()));
    CDatagramReceiver receiver(socket);
    ASSERT_TRUE(receiver.Start());

    int error = 0;
    const int peer = net::OpenSocket(SOCK_DGRAM, error);
    ASSERT_TRUE(net::Bind(peer, 0x7F000001, 0, error));
    std::vector<uint8_t> ping(24, 0);
    // Every byte after the first four holds its own index, so a lost or shifted byte shows in the
    // comparison.
    for (size_t i = 4; i < ping.size(); ++i) ping[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> other = ping;
    other[0] = 7;
    std::vector<uint8_t> tooShort(19, 0);
    // The ping goes last: if its answer is the first to arrive, the two before it got none.
    for (const auto* datagram : {&tooShort, &other, &ping})
        net::SendTo(peer, datagram->data(), datagram->size(), 0x7F000001, socket.BoundPort(), error);

    std::vector<uint8_t> expected = ping;
    expected[0] = 1;
    EXPECT_EQ(Answer(peer, 3000), expected);
    EXPECT_TRUE(Answer(peer, 100).empty()) << "only the ping is answered";
    receiver.Stop();
    net::CloseSocket(peer);
}

// Never started; it serves only as the queue and event that take the results.
class ResultCollector : public CWorkerThread {
public:
    void OnStart() override {}
    void OnStop() override {}
};

TEST(DatagramReceiver, PingAnswersOfAddressPingKindsBecomePingResults)
{
    CGameDataSocket socket;
    ASSERT_TRUE(socket.BindPort(FreeUdpPort()));
    CDatagramReceiver receiver(socket);
    ResultCollector pings;
    receiver.SetPingResults(&pings);
    ASSERT_TRUE(receiver.Start());
    int error = 0;
    const int peer = net::OpenSocket(SOCK_DGRAM, error);
    ASSERT_TRUE(net::Bind(peer, 0x7F000001, 0, error));
    // Kinds below 1000 are the lobby's own requests: an answer from outside may not fake them.
    for (uint32_t kind : {2u, 999u, 1000u}) {
        std::vector<uint8_t> answer(20, 0);
        answer[0] = 1;
        // Five ticks in the past, so the measured time must be at least 5.
        const uint32_t sent = os::TickCount() - 5;
        for (int i = 0; i < 4; ++i) {
            // Lowest byte first: kind 1000 is 0x3E8 and goes out as E8 03 00 00.
            answer[4 + i] = static_cast<uint8_t>(sent >> (8 * i));
            answer[8 + i] = static_cast<uint8_t>(kind >> (8 * i));
        }
        net::SendTo(peer, answer.data(), answer.size(), 0x7F000001, socket.BoundPort(), error);
    }
    ASSERT_TRUE(WaitUntil([&] { return pings.ResultEvent().IsSet(); }, 3000));
    // The event is set by the first result; the pause lets a wrong second one arrive before the
    // queue is checked.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto result = pings.TakeResult();
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind, 1000);
    EXPECT_EQ(result->value, 0x7F000001u);
    EXPECT_GE(result->result, 5u);
    EXPECT_FALSE(pings.TakeResult().has_value());
    receiver.Stop();
    net::CloseSocket(peer);
}

TEST(GameDataSocket, BindsWithoutSharingItsPort)
{
    CGameDataSocket first;
    const uint16_t port = FreeUdpPort();
    ASSERT_TRUE(first.BindPort(port));
    CGameDataSocket second;
    EXPECT_FALSE(second.BindPort(port));
    EXPECT_EQ(first.BoundPort(), port);
}

} // namespace
