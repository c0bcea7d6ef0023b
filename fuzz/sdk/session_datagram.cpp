// Game-session datagrams from the network: a hosting session with one
// joined member takes a run of datagrams, each from the member's address or
// a stranger's, with session ticks between them. Input: repeated
// {sender byte, 16-bit length, bytes}.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/os/clock.h"
#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/tavo_game.h"
#include "fuzz/support/approving_sink.h"
#include "tavo/tavo.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint16_t kHostPort = 6112;
constexpr uint16_t kMemberPort = 7000;
constexpr uint16_t kStrangerPort = 7001;

std::vector<uint8_t> JoinRequest()
{
    session_datagram::JoinRequest request{};
    request.header.type = session_datagram::kJoinRequest;
    request.header.sessionId = 0x5E55;
    request.applicationIdA = 1;
    request.applicationIdB = 2;
    request.libraryVersion = session_datagram::kLibraryVersion;
    session_datagram::SetText(request.sessionName, "Moor");
    session_datagram::SetText(request.playerName, "bob");
    return session_datagram::CompressForWire(session_datagram::Pack(request));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Events are dropped: the dispatcher is never started.
    static CDispatcherPool dispatcher;
    static fuzz::ApprovingSink sink;
    static const std::vector<uint8_t> join = JoinRequest();
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    auto discard = [](const uint8_t*, size_t, uint32_t, uint16_t) { return true; };
    CTavoGame game(dispatcher, discard, kHostPort, &clock);
    game.SetSink(&sink);
    game.SetFileFolder("/nonexistent-hm-fuzz");
    // Keys are then 1000 for the host and 1001 for the member.
    game.Host(2, 1, 0x5E55, "Moor", "", "alice", kLoopback, nullptr, 0);
    game.Receive(join.data(), join.size(), kLoopback, kMemberPort);
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t sender = data[at];
        const size_t length = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
        at += 3;
        const size_t taken = length < size - at ? length : size - at;
        const uint16_t port = sender & 1 ? kStrangerPort : sender & 2 ? kHostPort : kMemberPort;
        game.Receive(data + at, taken, kLoopback, port);
        at += taken;
        if (sender & 4) {
            clock.Advance(3100);
            game.Tick();
        }
    }
    return 0;
}
