#pragma once
// A UDP forwarder between one peer and another on loopback that drops,
// duplicates, delays and reorders datagrams, all drawn from a seed, and can
// flip a byte in chosen datagrams. The near peer sends to Port(); what
// arrives there goes on to the far address, and the far side's answers go
// back to whoever last sent to Port().

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

struct RelayFaults {
    uint32_t dropPercent = 0;
    uint32_t duplicatePercent = 0;
    // A delayed datagram is held back 1 to maxDelayMs, so later ones overtake it.
    uint32_t delayPercent = 0;
    uint32_t maxDelayMs = 0;
};

class LossyRelay {
public:
    LossyRelay(uint16_t farPort, RelayFaults faults, uint32_t seed);
    ~LossyRelay();
    LossyRelay(const LossyRelay&) = delete;
    LossyRelay& operator=(const LossyRelay&) = delete;

    uint16_t Port() const { return nearPort_; }
    // Flips one byte in each datagram that `pick` chooses (either way).
    void CorruptWhen(std::function<bool(const std::vector<uint8_t>& datagram)> pick);
    uint32_t Dropped() const { return dropped_.load(); }
    uint32_t Duplicated() const { return duplicated_.load(); }
    uint32_t Delayed() const { return delayed_.load(); }
    uint32_t Corrupted() const { return corrupted_.load(); }

private:
    struct Held {
        uint64_t dueMs;
        int fromFd;
        std::vector<uint8_t> bytes;
    };
    void Run();
    void Forward(int fromFd, std::vector<uint8_t> bytes);
    void SendOn(int fromFd, const std::vector<uint8_t>& bytes);
    uint32_t Draw();

    RelayFaults faults_;
    uint64_t state_;
    int nearFd_ = -1;
    int farFd_ = -1;
    int stopFd_ = -1;
    uint16_t nearPort_ = 0;
    uint16_t farPort_;
    uint32_t nearAddress_ = 0;
    uint16_t nearPeerPort_ = 0;
    std::vector<Held> held_;
    std::mutex pickMutex_;
    std::function<bool(const std::vector<uint8_t>&)> pick_;
    std::atomic<uint32_t> dropped_{0}, duplicated_{0}, delayed_{0}, corrupted_{0};
    std::thread thread_;
};
