// Two game-session peers in one process on loopback sockets, each with its
// own receiver thread and dispatcher: the time from a join request to the
// host's "player joined", and sequenced user datagrams per second from the
// member to the host, over a clean path and over one that drops 20 %,
// duplicates 10 % and swaps 20 % of the datagrams with the next.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include "sdk/src/base/dispatcher_pool.h"
#include "sdk/src/net/datagram_receiver.h"
#include "sdk/src/net/game_data_socket.h"
#include "sdk/src/session/game_session.h"
#include "sdk/src/session/tavo_game.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;

// The counters are atomic because the benchmark thread polls them in WaitFor while the session's
// callbacks raise them from other threads. They are never reset, so a waiter must compare against
// running totals.
class CountingSink final : public ITavoGameSink {
public:
    std::atomic<uint32_t> data{0};
    std::atomic<uint32_t> joined{0};
    std::atomic<uint32_t> accepted{0};
    void OnGamePropertyChanged(uint32_t, uint32_t) override {}
    void OnPlayerPropertyChanged(uint32_t, uint32_t, uint32_t) override {}
    void OnGroupPropertyChanged(uint32_t, uint32_t, uint32_t) override {}
    void OnPrivateChat(uint32_t, const char*) override {}
    void OnGroupChat(uint32_t, const char*) override {}
    void OnGameChat(uint32_t, const char*) override {}
    void OnSessionClosed(uint32_t, uint32_t) override {}
    void OnGameStarted() override {}
    void OnPlayerLeft(uint32_t, uint32_t, uint32_t) override {}
    // The comparison adds 0 or 1, so a report for slot 0 leaves the count alone.
    void OnPlayerJoined(uint32_t slot, const char*) override { joined += slot != 0; }
    void OnJoinAccepted(uint32_t) override { ++accepted; }
    void OnJoinRefused(uint32_t) override {}
    uint32_t ApproveJoin(const char*, uint32_t) override { return 1; }
    void OnEnumPlayer(uint32_t) override {}
    void OnGameData(uint32_t, uint32_t, const void*, uint32_t) override { ++data; }
    void OnGroupData(uint32_t, uint32_t, uint32_t, const void*, uint32_t) override {}
    void OnPrivateData(uint32_t, uint32_t, const void*, uint32_t) override {}
    void OnFileOffered(uint32_t, const char*, uint32_t) override {}
    void OnFileRequested(uint32_t, const char*) override {}
    void OnFileTransferNotice(uint32_t, uint32_t, const char*) override {}
    void OnFileTransferStatus(uint32_t, uint32_t, const char*, uint32_t) override {}
    void OnFileTransferResult(uint32_t, uint32_t, const char*, uint32_t) override {}
};

// Drops, duplicates and swaps datagrams on their way out, from a seed.
class LossyPath {
public:
    explicit LossyPath(bool lossy) : lossy_(lossy) {}
    bool Send(CGameDataSocket& socket, const uint8_t* bytes, size_t length, uint32_t address, uint16_t port)
    {
        // One lock covers the generator and the held datagram, since the ticker thread and the
        // benchmark thread can both cause sends through the same path.
        std::lock_guard<std::mutex> hold(mutex_);
        if (!lossy_) return socket.SendToAddress(bytes, length, port, address) >= 0;
        // A dropped datagram is still reported as sent, so the caller can't learn of the loss from
        // the result.
        if (random_() % 100 < 20) return true;
        std::vector<uint8_t> datagram(bytes, bytes + length);
        const int copies = random_() % 100 < 10 ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            // At most one datagram is held back, and it leaves right after the next copy that is
            // really sent: with A held, sending B puts B and then A on the wire. When A itself has
            // two copies and the first is held, the second goes out and releases it at once. With
            // no later send, a held datagram stays here.
            if (held_.empty() && random_() % 100 < 20) {
                held_ = datagram;
                heldTo_ = {address, port};
                continue;
            }
            socket.SendToAddress(datagram.data(), datagram.size(), port, address);
            if (!held_.empty()) {
                // heldTo_ stores address then port, while SendToAddress takes the port first,
                // hence second before first.
                socket.SendToAddress(held_.data(), held_.size(), heldTo_.second, heldTo_.first);
                held_.clear();
            }
        }
        return true;
    }

private:
    bool lossy_;
    std::mutex mutex_;
    // The fixed seed gives each path the same sequence of draws in each run; which datagram meets
    // which draw still depends on the order in which threads send.
    std::mt19937 random_{20};
    std::vector<uint8_t> held_;
    std::pair<uint32_t, uint16_t> heldTo_;
};

// One complete endpoint. Outgoing datagrams pass from the game through the send lambda and path to
// the socket; incoming ones pass from the receiver through taker to the game. The lambda captures
// this, so a Peer must stay at its address.
struct Peer {
    explicit Peer(bool lossy) : path(lossy)
    {
        // Port 0 lets the system choose a free port, so two peers fit in one process; BoundPort
        // then tells which one it was.
        socket.BindPort(0);
        dispatcher.Start();
        auto send = [this](const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) {
            return path.Send(socket, bytes, length, address, port);
        };
        game = std::make_unique<CTavoGame>(dispatcher, send, socket.BoundPort());
        session = std::make_unique<CTavoGameSession>(*game, dispatcher);
        session->SetSink(&sink);
        receiver = new CDatagramReceiver(socket);
        receiver->SetTaker(&taker);
        taker.game = game.get();
        // Started last, because from here on datagrams can arrive and taker.game must already
        // point to the game.
        receiver->Start();
    }
    ~Peer()
    {
        // The order matters: the socket closes and the receiver goes first, so that nothing calls
        // into the game through taker any more. The session refers to the game and is released
        // before it, and the dispatcher both were given stops last.
        socket.Close();
        CWorkerThread::Destroy(receiver);
        session.reset();
        game.reset();
        dispatcher.Stop();
    }
    struct Taker : CDatagramTaker {
        CTavoGame* game = nullptr;
        void TakeDatagram(const uint8_t* bytes, size_t length, uint32_t address, uint16_t port) override
        {
            game->Receive(bytes, length, address, port);
        }
    } taker;
    LossyPath path;
    CGameDataSocket socket;
    CDispatcherPool dispatcher;
    std::unique_ptr<CTavoGame> game;
    std::unique_ptr<CTavoGameSession> session;
    CDatagramReceiver* receiver = nullptr;
    CountingSink sink;
};

// A host and a joined member, and the session tick every 100 ms.
struct Pair {
    explicit Pair(bool lossy) : host(lossy), member(lossy)
    {
        // Started in the body, when both peers are fully built, since the thread uses their games
        // at once.
        ticker = std::thread([this] {
            while (!stop) {
                host.game->Tick();
                member.game->Tick();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
    }
    ~Pair()
    {
        // The ticker is joined before the members are destroyed, or it could tick a game that is
        // gone. It may first finish its sleep, so this can take about 100 ms.
        stop = true;
        ticker.join();
    }
    bool Join()
    {
        host.session->Host(1, 2, 3, "Moor", "", "alice", "127.0.0.1", 0, nullptr, 0);
        member.session->Join(1, 2, 3, "127.0.0.1", host.socket.BoundPort(), "bob", "Moor", "");
        // Joining is complete when both sides have reported it: the host exactly one player with a
        // nonzero slot, the member at least one. A failed Host or Join call shows up here as a
        // timeout.
        return WaitFor([&] { return host.sink.joined.load() == 1 && member.sink.joined.load() >= 1; });
    }
    // Checks the condition before the deadline, so one that already holds returns at once. The 200
    // microsecond sleep between checks bounds how finely callers can time an event; after 120
    // seconds the answer is false.
    static bool WaitFor(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }
    Peer host;
    Peer member;
    std::atomic<bool> stop{false};
    std::thread ticker;
};

// Manual time keeps the building and teardown of the pair, including the ticker's last sleep, out
// of the result. Each iteration needs a new pair because a join is counted from zero.
void BM_JoinRequestToPlayerJoined(benchmark::State& state)
{
    for (auto _ : state) {
        Pair pair(false);
        const auto start = std::chrono::steady_clock::now();
        if (!pair.Join()) state.SkipWithError("the join did not complete");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
}
BENCHMARK(BM_JoinRequestToPlayerJoined)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_SequencedMessages(benchmark::State& state)
{
    const bool lossy = state.range(0) != 0;
    Pair pair(lossy);
    if (!pair.Join()) {
        state.SkipWithError("the join did not complete");
        return;
    }
    constexpr uint32_t kMessages = 1000;
    uint32_t expected = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kMessages; ++i) {
            const std::string text = "m" + std::to_string(i);
            pair.member.session->SendData(kTavoInSequence, static_cast<uint32_t>(text.size()), text.data());
        }
        // The host's counter runs on across iterations, so the target does too: 1000 after the
        // first batch, 2000 after the second.
        expected += kMessages;
        if (!Pair::WaitFor([&] { return pair.host.sink.data.load() >= expected; }))
            state.SkipWithError("messages were lost");
    }
    state.SetItemsProcessed(static_cast<int64_t>(expected));
}
// Real time is used because this thread mostly sleeps in WaitFor, which CPU time would not show.
// Five iterations send 5000 messages here; the lossy run below sends a single batch of 1000.
BENCHMARK(BM_SequencedMessages)->ArgName("lossy")->Arg(0)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequencedMessages)->ArgName("lossy")->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
