#include "sdk/src/net/datagram_receiver.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>

#include "platform/net/socket_api.h"
#include "sdk/src/net/game_data_socket.h"
#include "tests/sdk/service/loaded_tavo.h"

namespace {

// The answer within the wait, or an empty vector.
std::vector<uint8_t> Answer(int fd, int waitMs)
{
    pollfd p{fd, POLLIN, 0};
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
    for (size_t i = 4; i < ping.size(); ++i) ping[i] = static_cast<uint8_t>(i);
    std::vector<uint8_t> other = ping;
    other[0] = 7;
    std::vector<uint8_t> tooShort(19, 0);
    for (const auto* datagram : {&tooShort, &other, &ping})
        net::SendTo(peer, datagram->data(), datagram->size(), 0x7F000001, socket.BoundPort(), error);

    std::vector<uint8_t> expected = ping;
    expected[0] = 1;
    EXPECT_EQ(Answer(peer, 3000), expected);
    EXPECT_TRUE(Answer(peer, 100).empty()) << "only the ping is answered";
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
