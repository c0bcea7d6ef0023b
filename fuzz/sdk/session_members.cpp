// Game-session datagrams among three real sessions: a host and two members that joined it over
// an in-process wire, whose own traffic (announcements, acknowledgements, resends, a file
// transfer) flows between the fuzzed datagrams. Each fuzzed datagram reaches the host or a
// member from the host, a member or a stranger.
// Input: repeated {control byte, 16-bit length, bytes}. Control bits 0-1 pick the receiver,
// bits 2-3 the sender, bit 4 packs the bytes for the wire first (a plain record), bit 5 lets the
// sessions' own traffic and a tick run afterwards, bit 6 has the host offer member A a file
// before the datagram.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/os/clock.h"
#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_game.h"
#include "fuzz/support/approving_sink.h"
#include "tavo/tavo.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kSessionId = 0x5E55;
constexpr uint16_t kPorts[] = {6112, 7000, 7002, 7009};  // host, member A, member B, a stranger
constexpr size_t kMaxDeliveries = 400;

struct Datagram {
    uint16_t from;
    uint16_t to;
    std::vector<uint8_t> bytes;
};

// Folders of the three sessions: the host's holds a file to offer.
std::string g_folders[3];

class Wire {
public:
    explicit Wire(os::Clock& clock)
    {
        for (int i = 0; i < 3; ++i) {
            const uint16_t own = kPorts[i];
            auto send = [this, own](const uint8_t* bytes, size_t size, uint32_t, uint16_t port) {
                if (queue_.size() < kMaxDeliveries) queue_.push_back({own, port, std::vector<uint8_t>(bytes, bytes + size)});
                return true;
            };
            games[i] = std::make_unique<CTavoGame>(dispatcher_, send, own, &clock);
            games[i]->SetSink(&sink_);
            games[i]->SetFileFolder(g_folders[i]);
        }
    }

    // Delivers what the sessions sent, and what that raised, up to a bound.
    void Pump()
    {
        for (size_t n = 0; n < kMaxDeliveries && !queue_.empty(); ++n) {
            Datagram d = std::move(queue_.front());
            queue_.pop_front();
            for (int i = 0; i < 3; ++i) {
                if (kPorts[i] == d.to) games[i]->Receive(d.bytes.data(), d.bytes.size(), kLoopback, d.from);
            }
        }
        queue_.clear();
    }

    std::unique_ptr<CTavoGame> games[3];

private:
    // Events are dropped: the dispatcher is never started.
    CDispatcherPool dispatcher_;
    fuzz::ApprovingSink sink_;
    std::deque<Datagram> queue_;
};

void Tick(Wire& wire, os::VirtualClock& clock)
{
    clock.Advance(500);
    for (auto& game : wire.games) game->Tick();
    wire.Pump();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // In memory where the system has it: a loaded disk would stall a run past its time limit.
    const std::filesystem::path base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    const auto root = base / ("hm-fuzz-session-" + std::to_string(getpid()));
    for (int i = 0; i < 3; ++i) {
        g_folders[i] = (root / std::to_string(i)).string();
        std::filesystem::create_directories(g_folders[i]);
    }
    std::ofstream file(g_folders[0] + "/map.dat", std::ios::binary);
    for (int i = 0; i < 1500; ++i) file.put(static_cast<char>(i * 7));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // What an earlier input transferred is gone, so each input starts alike.
    for (int i = 1; i < 3; ++i) {
        std::filesystem::remove_all(g_folders[i]);
        std::filesystem::create_directories(g_folders[i]);
    }
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    Wire wire(clock);
    CTavoGame& host = *wire.games[0];
    host.Host(2, 1, kSessionId, "Moor", "", "alice", kLoopback, nullptr, 0);
    wire.games[1]->Join(2, 1, kSessionId, kLoopback, kPorts[0], "bob", "Moor", "");
    wire.Pump();
    wire.games[2]->Join(2, 1, kSessionId, kLoopback, kPorts[0], "cara", "Moor", "");
    wire.Pump();
    Tick(wire, clock);

    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t control = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        std::vector<uint8_t> bytes(data + at, data + at + taken);
        at += taken;
        if (control & 64) {
            host.OfferFile(wire.games[1]->OwnSlot(), "map.dat");
            wire.Pump();
        }
        // The packer takes whole records of the program's own; shorter bytes go as they are.
        if (control & 16 && bytes.size() >= session_datagram::kHeaderLength) bytes = session_datagram::CompressForWire(bytes);
        const int receiver = (control & 3) == 3 ? 0 : control & 3;
        wire.games[receiver]->Receive(bytes.data(), bytes.size(), kLoopback, kPorts[(control >> 2) & 3]);
        wire.Pump();
        if (control & 32) Tick(wire, clock);
    }
    for (int i = 0; i < 4; ++i) Tick(wire, clock);
    return 0;
}
