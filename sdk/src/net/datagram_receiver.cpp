/*
 * Waits on the game data socket and a stop event together, and empties the socket whenever it
 * becomes ready. Pings are sent back as answers, ping answers become timed results of the ping
 * thread, and other datagrams go to the taker.
 */
#include "sdk/src/net/datagram_receiver.h"

#include <cerrno>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/net/socket_api.h"
#include "platform/os/clock.h"
#include "sdk/src/net/game_data_socket.h"

namespace {

// Reads a little-endian word: bytes 10 27 00 00 (hex) give 0x2710. The caller must make sure that
// four bytes exist from that offset.
uint32_t WordAt(const uint8_t* bytes, size_t at)
{
    return static_cast<uint32_t>(bytes[at]) | (static_cast<uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<uint32_t>(bytes[at + 2]) << 16) | (static_cast<uint32_t>(bytes[at + 3]) << 24);
}

} // namespace

CDatagramReceiver::CDatagramReceiver(CGameDataSocket& socket)
    : socket_(socket), stopFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

CDatagramReceiver::~CDatagramReceiver()
{
    if (stopFd_ >= 0) close(stopFd_);
}

// The event is signalled before the base Stop because Run polls without a timeout and a quiet
// socket would never wake it. Nothing reads the event back, so it stays signalled.
void CDatagramReceiver::Stop()
{
    if (stopFd_ >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
    }
    CWorkerThread::Stop();
}

void CDatagramReceiver::Run()
{
    // The handle is taken once: the socket is closed only after this thread stopped.
    const int fd = socket_.Handle();
    if (fd < 0 || stopFd_ < 0) return;
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        if (poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents) return;
        // A handle that is not open would make every poll return at once, so the loop ends.
        if (waits[0].revents & (POLLNVAL)) return;
        if (waits[0].revents) ReceiveWaiting(fd);
    }
}

void CDatagramReceiver::ReceiveWaiting(int fd)
{
    uint8_t datagram[kDatagramBytes];
    for (;;) {
        uint32_t address = 0;
        uint16_t port = 0;
        int error = 0;
        const long n = net::ReceiveFrom(fd, datagram, sizeof datagram, address, port, error);
        if (n < 0) {
            // A refused earlier send is reported once; anything else ends this drain.
            if (error == ECONNREFUSED) continue;
            return;
        }
        // Guarantees that the words at 0, 4 and 8 lie inside what was received.
        if (static_cast<size_t>(n) < kHeaderBytes) continue;
        const uint32_t type = WordAt(datagram, 0);
        if (type == kPingAnswer) {
            const uint32_t sent = WordAt(datagram, 4);
            const uint32_t kind = WordAt(datagram, 8);
            // The answer carries back the sending tick, so 5000 sent and 5045 now gives 45 ms. The
            // upper bound keeps the signed kind from turning negative.
            if (pingThread_ && kind >= kFirstPingKind && kind <= 0x7FFFFFFFu)
                pingThread_->PostResult(static_cast<int32_t>(kind), address, os::TickCount() - sent);
        } else if (type == kPing) {
            // The type word is known to be 0, so changing its low byte makes it 1; the rest is
            // echoed unchanged.
            datagram[0] = static_cast<uint8_t>(kPingAnswer);
            net::SendTo(fd, datagram, static_cast<size_t>(n), address, port, error);
            pingsAnswered_.fetch_add(1);
        } else if (taker_) {
            taker_->TakeDatagram(datagram, static_cast<size_t>(n), address, port);
        }
    }
}
