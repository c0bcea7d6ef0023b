/*
 * Checks how the client finds its fastest lobby server: splitting the list, keeping the best time,
 * timing connects and pings on a worker thread, and reporting the outcome as events. The lower
 * tests post requests to a CPingThread and poll TakeResult; the fixture tests go through
 * CLobbyClient, whose sink keeps the events in order. Hosts are loopback addresses that accept,
 * refuse or stay silent. Since the servers all use port 6112, hosts that play different parts need
 * different addresses.
 */
#include "sdk/src/lobby/server_search.h"

#include <gtest/gtest.h>

#include <sstream>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/net/icmp_echo.h"
#include "platform/net/socket_api.h"
#include "platform/registry/registry_store.h"
#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/lobby/ping_thread.h"
#include "sdk/src/net/datagram_receiver.h"
#include "sdk/src/net/game_data_socket.h"
#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/lobby/event_log_sink.h"
#include "tests/sdk/loopback.h"
#include "tests/sdk/wait_until.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr uint32_t kGameId = 0x57545248;
std::string N(uint32_t v) { return std::to_string(v); }

uint32_t Address(const std::string& dotted)
{
    uint32_t a = 0;
    EXPECT_TRUE(net::ParseDottedAddress(dotted, a));
    return a;
}

// A socket listening on the host's port 6112; with `queued` connections made
// to it and never taken, further connects go unanswered.
class Listener {
public:
    // Linux lets backlog + 1 finished connections wait, so backlog 1 with two queued is exactly
    // full and the next handshake gets no answer. Backlog 8 with none queued accepts at once.
    Listener(const std::string& host, int backlog, int queued)
    {
        int error = 0;
        fd_ = net::OpenSocket(SOCK_STREAM, error);
        // Address reuse has to be set before Bind to have an effect on it.
        EXPECT_TRUE(net::SetAddressReuse(fd_, error));
        EXPECT_TRUE(net::Bind(fd_, Address(host), 6112, error)) << error;
        EXPECT_TRUE(net::Listen(fd_, backlog, error));
        for (int i = 0; i < queued; ++i) {
            const int c = net::OpenSocket(SOCK_STREAM, error);
            // The kernel finishes the handshake without an Accept, so one thread can play both
            // ends here.
            EXPECT_TRUE(net::ConnectWithin(c, Address(host), 6112, 2000, error)) << error;
            // The sockets stay open until the destructor.
            fillers_.push_back(c);
        }
    }
    ~Listener()
    {
        for (int c : fillers_) net::CloseSocket(c);
        net::CloseSocket(fd_);
    }
    // Takes one queued connection, which lets one waiting connect through.
    void TakeOne()
    {
        uint32_t a;
        uint16_t p;
        int error;
        // Accepting is what frees the place in the queue; the connection itself has no further use
        // and is closed.
        const int c = net::Accept(fd_, a, p, error);
        if (c >= 0) net::CloseSocket(c);
    }

private:
    int fd_ = -1;
    std::vector<int> fillers_;
};

TEST(ServerListTest, SplitsAtSemicolonsSkippingEmptyEntriesWithinTheFirst255Characters)
{
    EXPECT_EQ(SplitServerList("a.example;;b.example"), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(SplitServerList(";one;"), (std::vector<std::string>{"one"}));
    EXPECT_TRUE(SplitServerList("").empty());
    EXPECT_TRUE(SplitServerList(";;").empty());
    // The 250 letters and the semicolon take 251 characters, which leaves 4 of the 255 for the
    // second entry: "abcd".
    const std::string cut = std::string(250, 'x') + ";abcdefgh";
    EXPECT_EQ(SplitServerList(cut), (std::vector<std::string>{std::string(250, 'x'), "abcd"}));
}

TEST(ServerSearchStateTest, FirstOfEqualTimesStaysAndFailuresNeverWin)
{
    CServerSearch s;
    s.Record(1, 0xFFFFFFFFu);
    s.Record(2, 90000);
    // A time has to be below the starting value of 30000 to win, so 30000 itself loses, as does
    // the failure value 0xFFFFFFFF. Address 0 then still means that no server was chosen.
    s.Record(3, 30000);
    EXPECT_EQ(s.bestAddress, 0u);
    s.Record(4, 12);
    // Address 5 ties with address 4 at 12 ms and does not replace it.
    s.Record(5, 12);
    s.Record(6, 13);
    EXPECT_EQ(s.bestAddress, 4u);
    EXPECT_EQ(s.lowestMs, 12u);
    // All six records count, the failed ones included.
    EXPECT_EQ(s.resultCount, 6u);
    s.Reset();
    EXPECT_EQ(s.bestAddress, 0u);
    EXPECT_EQ(s.lowestMs, 30000u);
    EXPECT_EQ(s.resultCount, 0u);
}

TEST(PingThreadTest, TimesConnectsAndReportsWhatTheHostResolvedTo)
{
    const std::string open = TestLoopbackAddress();
    const std::string refusing = TestLoopbackAddress();
    Listener listener(open, 8, 0);
    CPingThread thread;
    uint32_t address = 0;
    EXPECT_LT(thread.TimeConnect(open.c_str(), address), 1000u);
    EXPECT_EQ(address, Address(open));
    // Nothing listens on this address, so the connect is refused. The address is reported all the
    // same, because the name did resolve.
    EXPECT_EQ(thread.TimeConnect(refusing.c_str(), address), CPingThread::kConnectFailed);
    EXPECT_EQ(address, Address(refusing));
    EXPECT_EQ(thread.TimeConnect("no such host!", address), CPingThread::kConnectFailed);
    // The variable still held the refusing host's address, so this shows that a failed lookup sets
    // it to 0.
    EXPECT_EQ(address, 0u);
}

// Stands in for a machine where no ICMP socket may be opened.
std::unique_ptr<net::IcmpEcho> NoIcmp() { return nullptr; }

TEST(PingThreadTest, WithoutIcmpASearchStillEndsAndOnlyTheAddressPingIsDropped)
{
    const std::string refusing = TestLoopbackAddress();
    CPingThread thread(nullptr, &NoIcmp);
    ASSERT_TRUE(thread.Start());
    // With neither ICMP nor a probe socket this ping gives no result. It is posted first, so a
    // result for it would show up ahead of the two expected ones.
    thread.PostRequest(CPingThread::kPingBase + 5, 0x7F000001, 0, nullptr);
    // The host name travels as a length and bytes, without its closing zero.
    thread.PostRequest(CPingThread::kProbeServer, 0, static_cast<uint32_t>(refusing.size()), refusing.data());
    thread.PostRequest(CPingThread::kEndOfSearch, 0, 0, nullptr);
    std::vector<std::pair<int32_t, uint32_t>> results;
    ASSERT_TRUE(WaitUntil([&] {
        while (auto r = thread.TakeResult()) results.push_back({r->kind, r->result});
        return results.size() >= 2;
    }));
    thread.Stop();
    EXPECT_FALSE(thread.Abandoned());
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0], std::make_pair(int32_t{CPingThread::kProbeServer}, CPingThread::kConnectFailed));
    EXPECT_EQ(results[1].first, CPingThread::kEndOfSearch);
}

TEST(PingThreadTest, WithoutIcmpAnAddressPingIsAUdpProbeWhoseAnswerTheReceiverPosts)
{
    const std::string peerAddress = TestLoopbackAddress();
    const uint32_t peerValue = Address(peerAddress);
    // The peer: a game data socket's port 6112 on an address of the test's own, answering type 1.
    int error = 0;
    const int peer = net::OpenSocket(SOCK_DGRAM, error);
    ASSERT_TRUE(net::Bind(peer, peerValue, CPingThread::kServerPort, error));
    // Without this the ReceiveFrom below would block inside the poll and WaitUntil could not keep
    // its time limit.
    ASSERT_TRUE(net::SetNonBlocking(peer, error));
    CGameDataSocket socket;
    ASSERT_TRUE(socket.BindPort(FreeUdpPort()));
    CPingThread thread(nullptr, &NoIcmp);
    thread.SetProbeSocket(&socket);
    CDatagramReceiver receiver(socket);
    // The ping thread sends the probe, but the receiver hears the answer and posts the result to
    // the thread. That is why the test polls the thread for it.
    receiver.SetPingResults(&thread);
    ASSERT_TRUE(receiver.Start());
    ASSERT_TRUE(thread.Start());
    thread.PostRequest(CPingThread::kPingBase + 5, peerValue, 0, nullptr);

    uint8_t probe[64] = {};
    uint32_t from = 0;
    uint16_t fromPort = 0;
    long n = -1;
    ASSERT_TRUE(WaitUntil([&] { return (n = net::ReceiveFrom(peer, probe, sizeof probe, from, fromPort, error)) >= 0; }));
    ASSERT_EQ(n, static_cast<long>(CPingThread::kProbeBytes));
    EXPECT_EQ(probe[0], 0) << "type 0";
    // The kind is kPingBase + 5 = 1005, or 0x3ED, stored low byte first: 0xED in byte 8 and 0x03
    // in byte 9.
    EXPECT_EQ(probe[8] | (probe[9] << 8), 1005) << "the request kind rides along";
    EXPECT_EQ(fromPort, socket.BoundPort()) << "sent from the game data socket";
    // The probe has already been sent, so this pause sets a floor under the measured time; the
    // check for at least 20 ms below depends on it.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // Only the type byte changes. The rest goes back as it came, so the request kind returns with
    // the answer.
    probe[0] = 1;
    net::SendTo(peer, probe, static_cast<size_t>(n), from, fromPort, error);
    std::optional<CWorkerThread::Result> result;
    ASSERT_TRUE(WaitUntil([&] { return (result = thread.TakeResult()).has_value(); }));
    EXPECT_EQ(result->kind, 1005);
    EXPECT_EQ(result->value, peerValue);
    EXPECT_GE(result->result, 20u);
    EXPECT_LT(result->result, 1000u);
    receiver.Stop();
    thread.Stop();
    net::CloseSocket(peer);
}

TEST(PingThreadTest, EachIcmpMethodTheMachineAllowsTimesAnAddressPing)
{
    struct Case {
        const char* name;
        std::unique_ptr<net::IcmpEcho> (*opener)();
    };
    const Case cases[] = {{"ping socket", &net::IcmpEcho::OpenPingSocket}, {"raw socket", &net::IcmpEcho::OpenRawSocket}};
    int tried = 0;
    for (const Case& c : cases) {
        // The method is tried once beforehand, because a thread whose opener gives nothing would
        // post no result and the wait below would fail.
        if (!c.opener()) continue;
        ++tried;
        const uint32_t address = Address(TestLoopbackAddress());
        CPingThread thread(nullptr, c.opener);
        ASSERT_TRUE(thread.Start()) << c.name;
        thread.PostRequest(CPingThread::kPingBase + 5, address, 0, nullptr);
        std::optional<CWorkerThread::Result> result;
        ASSERT_TRUE(WaitUntil([&] { return (result = thread.TakeResult()).has_value(); })) << c.name;
        thread.Stop();
        EXPECT_EQ(result->kind, CPingThread::kPingBase + 5) << c.name;
        EXPECT_EQ(result->value, address) << c.name;
        EXPECT_LT(result->result, 1000u) << c.name;
    }
    // Without the count, a machine that allows neither method would pass with nothing tested.
    if (tried == 0) GTEST_SKIP() << "no ICMP socket may be opened here";
}

class ServerSearchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!net::IcmpEcho::Open()) GTEST_SKIP() << "no ICMP socket may be opened here";
        // Both roots point into the test's own folder before the client exists, so the server list
        // written by a test stays out of the real settings.
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
        client = std::make_unique<CLobbyClient>();
        client->RegisterSink(&sink);
        ASSERT_EQ(client->InitializeWithSeed(kGameId, 1, nullptr, 4, 1), kTavoOk);
    }
    void TearDown() override
    {
        // GoogleTest runs TearDown even after a skip in SetUp, and then there is no client yet.
        if (client) {
            EXPECT_TRUE(client->StopThreads());
            client.reset();
        }
        registry::ResetFolders();
    }

    TempDir dir;
    // Declared before the client, which holds a pointer to it, so the sink is destroyed after the
    // client.
    EventLogSink sink;
    std::unique_ptr<CLobbyClient> client;
};

TEST_F(ServerSearchTest, FastestOfTheListIsChosenAndTheNextSearchCountsAfresh)
{
    const std::string slow = TestLoopbackAddress();
    const std::string fast = TestLoopbackAddress();
    const std::string refusing = TestLoopbackAddress();
    const std::string silent = TestLoopbackAddress();
    // The slow and silent hosts both start with a full queue; only the slow one gets a place freed
    // later. Nothing listens on the refusing host.
    Listener slowListener(slow, 1, 2);
    Listener fastListener(fast, 8, 0);
    Listener silentListener(silent, 1, 2);
    // Linux repeats an unanswered handshake after about one second. The limit leaves room for that
    // retry on the slow host, while the silent host runs into it.
    client->PingThread()->SetConnectLimit(2500);
    // The empty entry between the two semicolons is skipped, so four servers are counted.
    ASSERT_EQ(WriteServerList(slow + ";" + fast + ";;" + refusing + ";" + silent), 1);

    // The slow server's queue frees a place while its first handshake waits for a retry.
    std::thread freeing([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        slowListener.TakeOne();
    });
    ASSERT_EQ(client->FindServer(), kTavoOk);
    ASSERT_TRUE(sink.WaitFor("ServerChosen", 0, 20000));
    freeing.join();

    const std::vector<std::string> events = sink.Events();
    // Four ServerPinged events and one ServerChosen.
    ASSERT_EQ(events.size(), 5u) << ::testing::PrintToString(events);
    // Returns word n of an event line, counted from 0. For ServerPinged, word 1 is the running
    // number, 2 the total, 3 the address and 4 the time in milliseconds.
    auto field = [](const std::string& line, int n) {
        std::istringstream in(line);
        std::string word;
        for (int i = 0; i <= n; ++i) in >> word;
        return word;
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(field(events[i], 0), "ServerPinged");
        EXPECT_EQ(field(events[i], 1), N(i + 1));
        EXPECT_EQ(field(events[i], 2), "4");
    }
    const uint32_t slowMs = static_cast<uint32_t>(std::stoul(field(events[0], 4)));
    const uint32_t fastMs = static_cast<uint32_t>(std::stoul(field(events[1], 4)));
    // The place is freed after about 300 ms and the connect succeeds on a later retry, so the time
    // lies between that and the limit.
    EXPECT_GE(slowMs, 300u);
    EXPECT_LT(slowMs, 2500u);
    EXPECT_LT(fastMs, slowMs);
    EXPECT_EQ(field(events[1], 3), N(Address(fast)));
    EXPECT_EQ(field(events[2], 4), N(CPingThread::kConnectFailed));
    EXPECT_EQ(field(events[3], 3), N(Address(silent)));
    EXPECT_EQ(field(events[3], 4), N(CPingThread::kConnectFailed));
    EXPECT_EQ(events[4], "ServerChosen \"" + fast + "\"");

    ASSERT_EQ(WriteServerList(refusing), 1);
    ASSERT_EQ(client->FindServer(), kTavoOk);
    // Starts at event 5, past the five events of the first search; otherwise the earlier
    // ServerChosen would satisfy the wait.
    ASSERT_TRUE(sink.WaitFor("ServerChosen", 5, 10000));
    const std::vector<std::string> again = sink.Events();
    ASSERT_EQ(again.size(), 7u);
    // Numbering and total start again at 1. The fast server of the first search is not carried
    // over either: with its only host refusing, this search chooses none.
    EXPECT_EQ(field(again[5], 1), "1");
    EXPECT_EQ(field(again[5], 2), "1");
    EXPECT_EQ(again[6], "ServerChosen null");
}

TEST_F(ServerSearchTest, PingOfAnUnlistedIdIsReportedAsAnAddressPing)
{
    const std::string host = TestLoopbackAddress();
    ASSERT_EQ(client->PingAddress(5, Address(host)), kTavoOk);
    ASSERT_TRUE(sink.WaitFor("AddressPinged", 0, 10000));
    const std::string line = sink.Events().at(0);
    // Searching backwards from position 0 can match only at the start of the line. The time after
    // the last space varies and is left out of the comparison.
    EXPECT_EQ(line.rfind("AddressPinged 5 " + N(Address(host)) + " ", 0), 0u) << line;
    // The largest 32-bit id is turned away with an error; kPingBase added to it would not fit the
    // signed 32-bit request kind.
    EXPECT_EQ(client->PingAddress(0x7FFFFFFF, 1), kTavoOutOfRange);
}

TEST(ServerSearchGateTest, NeedsInitialisation)
{
    CLobbyClient client;
    EXPECT_EQ(client.FindServer(), kTavoNotInitialised);
    EXPECT_EQ(client.PingAddress(1, 1), kTavoNotInitialised);
    // Stopping a client that was never initialised counts as success.
    EXPECT_TRUE(client.StopThreads());
}

} // namespace
