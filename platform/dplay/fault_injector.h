#pragma once
// Seeded faults for unguaranteed sends: loss, duplication, delay, and per-peer drop windows and
// extra delays. Times are on the os clock, windows counted from the injector's creation.
//
// Fault text, comma separated: seed=N loss=PCT dup=PCT delay=MIN-MAX drop=ID@FROM-TO slow=ID@MS
// (drop and slow may repeat; ID is a player id, sends to and from it are affected).

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace dplay {

struct FaultSpec {
    uint32_t seed = 1;
    uint32_t lossPercent = 0;
    uint32_t duplicatePercent = 0;
    uint32_t delayMin = 0;
    uint32_t delayMax = 0;
    struct DropWindow {
        uint32_t player = 0;
        uint32_t from = 0;
        uint32_t to = 0;
    };
    struct SlowPeer {
        uint32_t player = 0;
        uint32_t delay = 0;
    };
    std::vector<DropWindow> drops;
    std::vector<SlowPeer> slow;

    bool Any() const;
};

// False with a message for text that is not a faults.
bool ParseFaultSpec(const std::string& text, FaultSpec& out, std::string& error);

class FaultInjector {
public:
    explicit FaultInjector(const FaultSpec& faults);

    // The times at which one unguaranteed packet from `from` to `to` sent at `now` arrives:
    // none when it is lost, two when it is duplicated.
    std::vector<uint32_t> Deliveries(uint32_t from, uint32_t to, uint32_t now);

private:
    uint32_t Next();
    uint32_t Delay(uint32_t from, uint32_t to);
    bool InDropWindow(uint32_t player, uint32_t now) const;

    std::mutex mutex_;
    FaultSpec spec_;
    uint32_t start_;
    uint64_t state_;
};

}  // namespace dplay
