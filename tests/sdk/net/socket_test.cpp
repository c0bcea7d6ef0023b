/*
 * Drives sockets through real loopback traffic and checks which events a sweep hands them. The
 * events come either from a CNetworkPollThread, started by the fixture, or from a direct call of
 * the global registry's Sweep on a thread the test controls. CountingSocket records the events in
 * atomics, and tests wait on those counters or on the thread's sweep count. Whoever sweeps must be
 * done before the sockets are destroyed, as an event may still be running in one. The last tests
 * need no sweep: they cover failing calls and the rules for host names.
 */
#include "sdk/src/net/network_poll_thread.h"
#include "sdk/src/net/socket_base.h"
#include "sdk/src/net/socket_registry.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>

#include "tests/sdk/loopback.h"
#include "platform/net/socket_api.h"
#include "platform/os/clock.h"
#include "tests/sdk/wait_until.h"

namespace {

// Counts the events it gets.
class CountingSocket : public CSocketBase {
public:
    void OnConnect(int error) override
    {
        // The error is stored before the count goes up, so a test that has seen the count reads
        // the right error.
        connectError = error;
        ++connects;
    }
    void OnRead(int) override
    {
        ++reads;
        char buffer[256];
        // Takes up to 256 waiting bytes off the socket; left there, they would make it readable
        // again in the next sweep.
        Receive(buffer, sizeof buffer, 0);
        // Must stay the last statement: the callback may delete this object.
        if (onRead) onRead(this);
    }
    void OnWrite(int) override { ++writes; }
    void OnClose(int error) override
    {
        closeError = error;
        ++closes;
    }
    void OnTimeout() override { ++timeouts; }
    void OnAccept() override
    {
        uint32_t address;
        uint16_t port;
        int error = 0;
        int fd = net::Accept(Handle(), address, port, error);
        // Stored before accepts is raised, so a test that sees the count can use the descriptor. A
        // failed accept still counts but leaves accepted as it was.
        if (fd >= 0) accepted.store(fd);
        ++accepts;
    }

    // Atomic because the poll thread writes them while the test thread reads.
    std::atomic<int> connects{0}, reads{0}, writes{0}, closes{0}, timeouts{0}, accepts{0};
    // These start at -1, which tells "no event yet" from error 0, a success.
    std::atomic<int> connectError{-1}, closeError{-1}, accepted{-1};
    std::function<void(CountingSocket*)> onRead;
};

// The port the system picked for a socket created with port 0; stays 0 if the lookup does not fill
// it in.
uint16_t LocalPort(const CSocketBase& s)
{
    uint32_t address;
    uint16_t port = 0;
    net::LocalAddress(s.Handle(), address, port);
    return port;
}

class PollThreadTest : public ::testing::Test {
protected:
    void StartPollThread(CSocketBase* lobby = nullptr)
    {
        poll = new CNetworkPollThread(lobby, &clock);
        // A short wait per sweep keeps the tests that count sweeps quick.
        poll->SetSweepWait(10);
        ASSERT_TRUE(poll->Start());
    }
    // Tests stop the thread before their sockets go: it may be in one of their events.
    void StopPollThread()
    {
        CWorkerThread::Destroy(poll);
        // TearDown comes here again after a Stopper has run, and must not find the pointer to the
        // destroyed thread.
        poll = nullptr;
    }
    void TearDown() override { StopPollThread(); }
    // Declared after a test's sockets, so it ends the thread before they go, on every way out.
    struct Stopper {
        PollThreadTest* test;
        ~Stopper() { test->StopPollThread(); }
    };

    // Runs a hundred times as fast as real time, so deadlines in seconds pass within milliseconds.
    os::ScaledClock clock{100};
    CNetworkPollThread* poll = nullptr;
};

TEST_F(PollThreadTest, ConnectToClosedPortGivesConnectEventWithTheRefusal)
{
    const std::string address = TestLoopbackAddress();
    CountingSocket s;
    ASSERT_EQ(s.Create(0, SOCK_STREAM, nullptr, CSocketBase::kInterestRead | CSocketBase::kInterestWrite), 1);
    ASSERT_EQ(s.ConnectTo(address.c_str(), 6112), 1);
    EXPECT_TRUE(s.InterestFlags() & CSocketBase::kInterestConnect);
    const Stopper stopper{this};
    StartPollThread();
    ASSERT_TRUE(WaitUntil([&] { return s.connects.load() > 0; }));
    EXPECT_EQ(s.connectError.load(), ECONNREFUSED);
    EXPECT_FALSE(s.InterestFlags() & CSocketBase::kInterestConnect);
    // More than three further sweeps give a repeated connect event the chance to show; the count
    // must stay at 1.
    const uint32_t seen = poll->Sweeps();
    ASSERT_TRUE(WaitUntil([&] { return poll->Sweeps() > seen + 3; }));
    EXPECT_EQ(s.connects.load(), 1);
}

TEST_F(PollThreadTest, ConnectAcceptAndASendToAClosedPeerRaisesNoSignal)
{
    const std::string address = TestLoopbackAddress();
    CountingSocket listener;
    ASSERT_EQ(listener.Create(0, SOCK_STREAM, address.c_str(), 0), 1);
    ASSERT_EQ(listener.Listen(4), 1);
    CountingSocket client;
    ASSERT_EQ(client.Create(0, SOCK_STREAM, nullptr, CSocketBase::kInterestRead), 1);
    ASSERT_EQ(client.ConnectTo(address.c_str(), LocalPort(listener)), 1);
    const Stopper stopper{this};
    StartPollThread();
    ASSERT_TRUE(WaitUntil([&] { return client.connects.load() == 1 && listener.accepts.load() == 1; }));
    EXPECT_EQ(client.connectError.load(), 0);
    char peer[32];
    uint16_t port = 0;
    ASSERT_EQ(client.PeerAddress(peer, sizeof peer, &port), 1);
    EXPECT_EQ(std::string(peer), address);
    EXPECT_EQ(port, LocalPort(listener));

    net::CloseSocket(listener.accepted.load());
    // The first send may still be taken; the later ones meet the reset.
    long last = 0;
    // Tries for about 250 ms at most and stops at the first failure. An unblocked SIGPIPE would
    // end the whole test program, so getting past the loop is part of the check.
    for (int i = 0; i < 50 && last >= 0; ++i) {
        last = client.Send("x", 1);
        if (last >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(last, -1);
    // Which of the two codes appears depends on how far the reset has been handled when the send
    // is made.
    EXPECT_TRUE(client.LastError() == EPIPE || client.LastError() == ECONNRESET) << client.LastError();
}

TEST(SocketSweep, HandlerThatDeletesAnotherListedSocketCausesNoVisitOfIt)
{
    const std::string address = TestLoopbackAddress();
    // Plain pointers, because the handlers below delete two of the sockets themselves.
    auto* first = new CountingSocket;
    auto* second = new CountingSocket;
    auto* third = new CountingSocket;
    for (CountingSocket* s : {first, second, third})
        ASSERT_EQ(s->Create(0, SOCK_DGRAM, address.c_str(), CSocketBase::kInterestRead), 1);
    // Static, so the count outlives the second socket and its callback; it is set back to zero for
    // repeated runs in one process.
    static std::atomic<int> secondReads{0};
    secondReads = 0;
    second->onRead = [](CountingSocket*) { ++secondReads; };
    // The first deletes the second (listed after it) and then itself.
    first->onRead = [&](CountingSocket* self) {
        delete second;
        second = nullptr;
        first = nullptr;
        delete self; // last: this closure lives in the deleted object
    };
    CountingSocket sender;
    ASSERT_EQ(sender.Create(0, SOCK_DGRAM, address.c_str(), 0), 1);
    // All three have a datagram waiting before the first sweep, so the second is due for a visit
    // when the first one's handler deletes it.
    for (CountingSocket* s : {first, second, third})
        ASSERT_EQ(sender.SendTo("ping", 4, LocalPort(*s), address.c_str()), 4);
    ASSERT_TRUE(WaitUntil([&] {
        // Sweeps on the test's own thread, so the handlers can change first and second without a
        // lock.
        CSocketRegistry::Global().Sweep(10);
        return third->reads.load() > 0;
    }));
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(secondReads.load(), 0);
    EXPECT_EQ(third->reads.load(), 1);
    delete third;
    sender.Close();
    EXPECT_EQ(CSocketRegistry::Global().Count(), 0u);
}

TEST(SocketSweep, HandleClosedByAnotherThreadStaysOpenUntilTheSweepEnds)
{
    const std::string address = TestLoopbackAddress();
    CountingSocket quiet;
    CountingSocket closing;
    ASSERT_EQ(quiet.Create(0, SOCK_DGRAM, address.c_str(), CSocketBase::kInterestRead), 1);
    ASSERT_EQ(closing.Create(0, SOCK_DGRAM, address.c_str(), CSocketBase::kInterestRead), 1);
    const int fd = closing.Handle();
    CSocketRegistry::Global().Sweep(0); // takes the wake-ups of the two adds
    std::atomic<bool> swept{false};
    std::thread sweeper([&] {
        CSocketRegistry::Global().Sweep(1000); // nothing is ready: waits the whole bound
        swept = true;
    });
    ASSERT_TRUE(WaitUntil([] { return CSocketRegistry::Global().SweepInProgress(); }));
    EXPECT_EQ(closing.Close(), 0);
    EXPECT_FALSE(closing.IsOpen());
    // fcntl gives -1 for a number that is not open. Were it freed now, a new descriptor could take
    // the same number and be polled in its place.
    EXPECT_NE(fcntl(fd, F_GETFD), -1) << "the sweep may still poll this number";
    // Shows that the checks above really ran while the sweep was waiting.
    EXPECT_FALSE(swept.load());
    sweeper.join();
    // The delayed close has happened by the time the sweep returns.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    quiet.Close();
}

TEST_F(PollThreadTest, PassedDeadlineGivesExactlyOneTimeout)
{
    const std::string address = TestLoopbackAddress();
    std::unique_ptr<CountingSocket> s;
    {
        // Only the constructor runs inside this scope, yet the deadline set later is measured on
        // the scaled clock.
        os::ScopedClock scoped(clock);
        s = std::make_unique<CountingSocket>();
    }
    ASSERT_EQ(s->Create(0, SOCK_DGRAM, address.c_str(), CSocketBase::kInterestRead), 1);
    s->SetDeadline(3); // 30 ms on this clock
    const Stopper stopper{this};
    StartPollThread();
    ASSERT_TRUE(WaitUntil([&] { return s->timeouts.load() > 0; }));
    // A deadline that stayed set after its timeout would fire again within these sweeps.
    const uint32_t seen = poll->Sweeps();
    ASSERT_TRUE(WaitUntil([&] { return poll->Sweeps() > seen + 5; }));
    EXPECT_EQ(s->timeouts.load(), 1);
}

// Stands in for the lobby client: only its periodic work matters here.
class TickCounter : public CSocketBase {
public:
    void Tick() override { ++ticks; }
    std::atomic<int> ticks{0};
};

TEST_F(PollThreadTest, PeriodicWorkRunsOnlyWhileEnabledAlsoWithoutSockets)
{
    // The lobby object below is never created as a socket, so the thread has to keep sweeping with
    // an empty registry.
    ASSERT_EQ(CSocketRegistry::Global().Count(), 0u);
    TickCounter lobby;
    const Stopper stopper{this};
    StartPollThread(&lobby);
    EXPECT_FALSE(poll->PeriodicWorkEnabled());
    ASSERT_TRUE(WaitUntil([&] { return poll->Sweeps() >= 3; }));
    EXPECT_EQ(lobby.ticks.load(), 0);
    // The request is carried out on the poll thread, so its effect has to be waited for.
    poll->PostRequest(CNetworkPollThread::kEnablePeriodicWork, 0, 0, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return lobby.ticks.load() >= 3; }));
    poll->PostRequest(CNetworkPollThread::kDisablePeriodicWork, 0, 0, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !poll->PeriodicWorkEnabled(); }));
    const uint32_t sweeps = poll->Sweeps();
    const int ticks = lobby.ticks.load();
    ASSERT_TRUE(WaitUntil([&] { return poll->Sweeps() > sweeps + 3; }));
    // One extra tick is allowed, as it may have been under way when the count was read.
    EXPECT_LE(lobby.ticks.load(), ticks + 1);
}

TEST(SocketBase, BadLocalAddressOrHostFailsCleanly)
{
    CountingSocket s;
    EXPECT_EQ(s.Create(0, SOCK_DGRAM, "not an address", CSocketBase::kInterestRead), 0);
    EXPECT_EQ(s.LastError(), EINVAL);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_EQ(s.Close(), -1);
    ASSERT_EQ(s.Create(0, SOCK_STREAM, nullptr, 0), 1);
    // Names that are not host names are never looked up.
    EXPECT_EQ(s.ConnectTo("no such host", 6112), 0);
    EXPECT_EQ(s.ConnectTo("", 6112), 0);
    EXPECT_EQ(s.ConnectTo(std::string(300, 'a').c_str(), 6112), 0);
    // A refused name must not leave the socket waiting for a connect event.
    EXPECT_FALSE(s.InterestFlags() & CSocketBase::kInterestConnect);
    EXPECT_EQ(s.Close(), 0);
}

TEST(HostNames, OnlyWellFormedNamesAreLookedUp)
{
    struct Case { const char* host; bool valid; };
    const Case cases[] = {
        {"localhost", true}, {"lobby-1.example.org", true}, {"a.b.", true},
        {"", false}, {"no such host", false}, {"a..b", false}, {".a", false},
        {"bad/char", false}, {"semi;colon", false},
    };
    for (const Case& c : cases) EXPECT_EQ(net::IsValidHostName(c.host), c.valid) << c.host;
    // A label may have 63 characters but not 64; these two lines test both sides of that limit.
    EXPECT_FALSE(net::IsValidHostName(std::string(64, 'x') + ".org"));
    EXPECT_TRUE(net::IsValidHostName(std::string(63, 'x') + ".org"));
    uint32_t address = 0;
    ASSERT_TRUE(net::ResolveHost("127.1.2.3", address));
    // The first number is in the highest byte: 127, 1, 2, 3 become 7F 01 02 03.
    EXPECT_EQ(address, 0x7F010203u);
    EXPECT_EQ(net::DottedAddress(address), "127.1.2.3");
    ASSERT_TRUE(net::ResolveHost("localhost", address)); // from the hosts file
    // Only the first number is checked, as a hosts file may map the name to another 127 address.
    EXPECT_EQ(address >> 24, 127u);
}

} // namespace
