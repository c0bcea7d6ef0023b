/*
 * Relays UDP datagrams between a near peer and a far port on loopback, and drops, doubles, delays
 * or damages some of them on the way. A worker thread polls both sockets and passes what arrives
 * to Forward, which either sends it on at once or holds it until it is due. The worker uses the
 * held list, the generator state and the near peer's address without a lock, while the pick
 * function set from outside is guarded by a mutex.
 */
#include "tests/sdk/session/lossy_relay.h"

#include <chrono>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/net/socket_api.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

uint64_t NowMs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

int OpenBound(uint16_t& port)
{
    int error = 0;
    const int fd = net::OpenSocket(SOCK_DGRAM, error);
    uint32_t address = 0;
    if (fd < 0 || !net::Bind(fd, kLoopback, 0, error) || !net::LocalAddress(fd, address, port)) return -1;
    net::SetNonBlocking(fd, error);
    return fd;
}

} // namespace

// The sockets and the stop event must exist before the thread starts, as Run polls them at once.
// Adding 1 keeps the generator state from being zero, even for seed 0; a zero state would yield
// zeros forever.
LossyRelay::LossyRelay(uint16_t farPort, RelayFaults faults, uint32_t seed)
    : faults_(faults), state_(seed * 2654435761ull + 1), farPort_(farPort)
{
    uint16_t unused = 0;
    nearFd_ = OpenBound(nearPort_);
    farFd_ = OpenBound(unused);
    stopFd_ = eventfd(0, EFD_CLOEXEC);
    thread_ = std::thread([this] { Run(); });
}

// The write makes the stop event readable and wakes the poll. Joining before closing keeps the
// worker off closed descriptors; datagrams still held are discarded.
LossyRelay::~LossyRelay()
{
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(stopFd_, &one, sizeof one);
    thread_.join();
    for (int fd : {nearFd_, farFd_}) net::CloseSocket(fd);
    close(stopFd_);
}

void LossyRelay::CorruptWhen(std::function<bool(const std::vector<uint8_t>&)> pick)
{
    std::lock_guard<std::mutex> hold(pickMutex_);
    pick_ = std::move(pick);
}

uint32_t LossyRelay::Draw()
{
    // xorshift64*: the same seed gives the same faults for the same traffic.
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return static_cast<uint32_t>((state_ * 2685821657736338717ull) >> 32);
}

void LossyRelay::Run()
{
    for (;;) {
        // With nothing held, -1 lets poll wait without limit; otherwise it wakes for the earliest
        // due datagram, or at once if one is overdue.
        int waitMs = -1;
        const uint64_t now = NowMs();
        for (const Held& held : held_) {
            const int left = held.dueMs > now ? static_cast<int>(held.dueMs - now) : 0;
            waitMs = waitMs < 0 ? left : std::min(waitMs, left);
        }
        pollfd waits[3] = {{nearFd_, POLLIN, 0}, {farFd_, POLLIN, 0}, {stopFd_, POLLIN, 0}};
        poll(waits, 3, waitMs);
        if (waits[2].revents) return;
        for (int side = 0; side < 2; ++side) {
            if (!waits[side].revents) continue;
            const int fd = side == 0 ? nearFd_ : farFd_;
            for (;;) {
                std::vector<uint8_t> bytes(4096);
                uint32_t address = 0;
                uint16_t port = 0;
                int error = 0;
                const long n = net::ReceiveFrom(fd, bytes.data(), bytes.size(), address, port, error);
                if (n < 0) break;
                bytes.resize(static_cast<size_t>(n));
                if (fd == nearFd_) {
                    // Remembers the latest sender, and traffic from the far side goes back to that
                    // address.
                    nearAddress_ = address;
                    nearPeerPort_ = port;
                }
                Forward(fd, std::move(bytes));
            }
        }
        const uint64_t later = NowMs();
        for (size_t i = 0; i < held_.size();) {
            if (held_[i].dueMs > later) {
                ++i;
                continue;
            }
            SendOn(held_[i].fromFd, held_[i].bytes);
            // The next entry moves into this index, so i stays. Due times are not sorted, hence
            // the full pass.
            held_.erase(held_.begin() + static_cast<long>(i));
        }
    }
}

void LossyRelay::Forward(int fromFd, std::vector<uint8_t> bytes)
{
    {
        std::lock_guard<std::mutex> hold(pickMutex_);
        // Runs the pick function under the lock, so it must not call CorruptWhen itself. A 60-byte
        // datagram gets byte 30 altered.
        if (pick_ && pick_(bytes) && bytes.size() > 24) {
            bytes[bytes.size() / 2] ^= 0x5A;
            corrupted_.fetch_add(1);
        }
    }
    if (Draw() % 100 < faults_.dropPercent) {
        dropped_.fetch_add(1);
        return;
    }
    const int copies = Draw() % 100 < faults_.duplicatePercent ? 2 : 1;
    if (copies == 2) duplicated_.fetch_add(1);
    for (int i = 0; i < copies; ++i) {
        if (faults_.maxDelayMs && Draw() % 100 < faults_.delayPercent) {
            delayed_.fetch_add(1);
            // A maximum of 20 gives a delay of 1 to 20 ms. Copies draw separately, so they can
            // overtake one another.
            held_.push_back(Held{NowMs() + 1 + Draw() % faults_.maxDelayMs, fromFd, bytes});
        } else {
            SendOn(fromFd, bytes);
        }
    }
}

void LossyRelay::SendOn(int fromFd, const std::vector<uint8_t>& bytes)
{
    int error = 0;
    if (fromFd == nearFd_) net::SendTo(farFd_, bytes.data(), bytes.size(), kLoopback, farPort_, error);
    else if (nearPeerPort_) net::SendTo(nearFd_, bytes.data(), bytes.size(), nearAddress_, nearPeerPort_, error);
}
