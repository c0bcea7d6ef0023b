/*
 * Sends one ICMP echo request at a time and waits for the matching reply. Open tries a ping socket
 * and then a raw socket, and the choice stays in raw_, because the two deliver replies
 * differently. Echo builds and sends the packet, then reads packets until one has the right
 * sender, type and sequence number or the time is up. The sequence number lives in the object, so
 * successive calls can be told apart.
 */
#include "platform/net/icmp_echo.h"

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace net {
namespace {

constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;
constexpr size_t kHeaderBytes = 8;
// With the 8-byte ICMP header and the largest IPv4 header, 60 bytes, this makes 65068, below
// IPv4's limit of 65535.
constexpr size_t kMaxPayload = 65000;

// Ones' complement sum of big-endian 16-bit words, where an odd last byte counts as a high byte. A
// request without payload, with id 1 and sequence 1, sums to 0x0802 and gives 0xF7FD.
uint16_t InternetChecksum(const uint8_t* bytes, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < length; i += 2) sum += static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]);
    if (length & 1) sum += static_cast<uint32_t>(bytes[length - 1] << 8);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

uint32_t MillisecondsSince(std::chrono::steady_clock::time_point start)
{
    const auto elapsed = std::chrono::steady_clock::now() - start;
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

uint16_t Get16(const uint8_t* at) { return static_cast<uint16_t>(at[0] << 8 | at[1]); }

} // namespace

std::unique_ptr<IcmpEcho> IcmpEcho::Open()
{
    if (auto echo = OpenWith(Method::kPingSocket)) return echo;
    return OpenWith(Method::kRawSocket);
}

std::unique_ptr<IcmpEcho> IcmpEcho::OpenWith(Method method)
{
    if (method == Method::kAny) return Open();
    const bool raw = method == Method::kRawSocket;
    const int fd = socket(AF_INET, (raw ? SOCK_RAW : SOCK_DGRAM) | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0) return nullptr;
    return std::unique_ptr<IcmpEcho>(new IcmpEcho(fd, raw));
}

IcmpEcho::~IcmpEcho() { close(fd_); }

bool IcmpEcho::Echo(uint32_t address, const void* data, size_t length, uint32_t timeoutMs, uint32_t& roundTripMs)
{
    if (length > kMaxPayload) return false;
    const uint16_t id = static_cast<uint16_t>(getpid());
    // A late reply to an earlier echo carries an older number and is dropped below.
    const uint16_t sequence = ++sequence_;
    // Zero-filled, because the checksum field has to be zero while the sum is taken.
    std::vector<uint8_t> packet(kHeaderBytes + length, 0);
    packet[0] = kEchoRequest;
    packet[4] = static_cast<uint8_t>(id >> 8);
    packet[5] = static_cast<uint8_t>(id);
    packet[6] = static_cast<uint8_t>(sequence >> 8);
    packet[7] = static_cast<uint8_t>(sequence);
    if (length) std::memcpy(packet.data() + kHeaderBytes, data, length);
    const uint16_t checksum = InternetChecksum(packet.data(), packet.size());
    packet[2] = static_cast<uint8_t>(checksum >> 8);
    packet[3] = static_cast<uint8_t>(checksum);

    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(address);
    const auto start = std::chrono::steady_clock::now();
    if (sendto(fd_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) < 0) return false;

    // Leaves room for the IP header, up to 60 bytes, that a raw socket delivers in front of the
    // reply.
    std::vector<uint8_t> reply(packet.size() + 60 + 20);
    for (;;) {
        // The time left is worked out anew on each pass, so unrelated packets do not extend the
        // limit.
        const uint32_t spent = MillisecondsSince(start);
        if (spent >= timeoutMs) return false;
        pollfd item{fd_, POLLIN, 0};
        if (poll(&item, 1, static_cast<int>(timeoutMs - spent)) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // Readiness does not guarantee a packet; without MSG_DONTWAIT the call could block past
        // the limit.
        const ssize_t got = recvfrom(fd_, reply.data(), reply.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from),
                                     &fromLength);
        if (got <= 0 || ntohl(from.sin_addr.s_addr) != address) continue;
        size_t at = 0;
        if (raw_) {
            // The low four bits give the IP header's length in 32-bit words: 0x45 means 5 * 4 = 20
            // bytes.
            at = static_cast<size_t>(reply[0] & 0x0F) * 4;
            if (static_cast<size_t>(got) < at) continue;
        }
        // A raw socket also sees other ICMP traffic, including our own request when the host pings
        // itself.
        if (static_cast<size_t>(got) < at + kHeaderBytes || reply[at] != kEchoReply) continue;
        // A ping socket puts its own id into the header; a raw one keeps ours.
        if (raw_ && Get16(&reply[at + 4]) != id) continue;
        if (Get16(&reply[at + 6]) != sequence) continue;
        roundTripMs = MillisecondsSince(start);
        return true;
    }
}

} // namespace net
