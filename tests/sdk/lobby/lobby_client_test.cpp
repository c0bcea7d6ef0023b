/*
 * Drives a lobby client against a scripted server process, or against a bare listening socket, and
 * checks the bytes sent, the frames taken in and the events raised. The fixture points the
 * registry at a temporary folder, then starts a client with a fixed seed and a speeded-up clock.
 * Most tests hand the server a script, connect, wait for the server to log the hello, and then
 * compare the server's log or the recording sink with exact expectations. Events come from the
 * client's poll thread, so the tests poll for a condition before they read results, and a client
 * must go before the sink and the clock it points to.
 */
#include "sdk/src/lobby/lobby_client.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <sys/socket.h>

#include "tests/sdk/loopback.h"
#include "tests/sdk/lobby/lobbyd_process.h"
#include "sdk/src/net/network_poll_thread.h"
#include "platform/net/socket_api.h"
#include "tests/sdk/recording_sink.h"
#include "sdk/src/base/registry_key.h"
#include "sdk/src/net/socket_registry.h"
#include "tests/sdk/wait_until.h"

namespace {

// The same four bytes read from the high end give the "WTRH" that GameIdText() is expected to
// return further down.
constexpr uint32_t kGameId = 0x57545248; // "HRTW" in memory
// A fixed seed makes the enciphered bytes repeatable, so tests can compare them with literals. In
// little-endian order it is 78563412, as the hello carries it.
constexpr uint32_t kSeed = 0x12345678;

// Notes every frame it takes, with the read event it came in.
class TestClient : public CLobbyClient {
public:
    explicit TestClient(os::Clock* clock = nullptr) : CLobbyClient(clock) {}
    // The poll thread calls this object's operations: it stops before they go.
    ~TestClient() override { StopThreads(); }

    struct Taken {
        uint16_t id;
        std::vector<uint8_t> payload;
        int readEvent;
    };

    void OnRead(int error) override
    {
        // Counted before the base class reads, so each frame handled within that call carries this
        // event's number. Two frames with equal numbers therefore arrived in one read.
        ++readEvents;
        CLobbyClient::OnRead(error);
    }
    void HandleMessage(const CLobbyMessage& frame) override
    {
        {
            // The lock covers only the append. The base class then handles the frame, and whatever
            // it calls in turn, without this mutex held. The payload is copied, so the note does
            // not depend on the frame's buffer afterwards.
            std::lock_guard<std::mutex> hold(mutex);
            taken.push_back(Taken{frame.Id(), std::vector<uint8_t>(frame.Payload(), frame.Payload() + frame.PayloadLength()),
                                  readEvents.load()});
        }
        CLobbyClient::HandleMessage(frame);
    }
    std::vector<Taken> Frames()
    {
        // Returns a copy made under the lock, because the poll thread may still be appending.
        std::lock_guard<std::mutex> hold(mutex);
        return taken;
    }

    std::atomic<int> readEvents{0};
    std::mutex mutex;
    std::vector<Taken> taken;
};

// Two lowercase digits a byte, high nibble first: 0x1f becomes "1f".
std::string Hex(const std::vector<uint8_t>& bytes)
{
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (uint8_t b : bytes) {
        s.push_back(d[b >> 4]);
        s.push_back(d[b & 15]);
    }
    return s;
}

// Accepts the client: result 0, then the number 5 that comes back as "connected 5", a text, and
// the update server that UpdateServer() later returns. Tests that need an established connection
// put this first.
const char* const kAccept = "send 1 u32:0 u32:5 field:256:welcome field:256:upd.example\nflush\n";

class LobbyClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both roots are redirected before the client is made, so settings are read from and
        // written to the temporary folder instead of the user's own.
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
        client = std::make_unique<TestClient>(&fast);
        client->UnregisterSink(nullptr);
        client->RegisterSink(&sink);
        ASSERT_EQ(client->InitializeWithSeed(kGameId, 1471, nullptr, 4, kSeed), kTavoOk);
        address = TestLoopbackAddress();
    }
    void TearDown() override
    {
        // The client goes first, which stops its threads, and only then do the registry roots
        // return to their normal place. The other order could let a running thread touch the real
        // settings.
        client.reset();
        registry::ResetFolders();
    }

    // Connects to a lobbyd playing `script` and waits for its hello.
    void ConnectTo(const std::string& script, LobbydProcess& server)
    {
        // A failed ASSERT leaves this helper only; the calling test runs on. Waiting for the hello
        // matters because frames sent before it are dropped.
        ASSERT_TRUE(server.Start(address, script)) << server.Log();
        ASSERT_EQ(client->Connect(address.c_str()), kTavoOk);
        ASSERT_TRUE(server.WaitForLine("hello")) << server.Log();
    }

    void SendPayload(uint16_t id, size_t length)
    {
        CLobbyMessage m(id);
        std::vector<uint8_t> bytes(length);
        // Counts up from 1, so a length of 3 gives 01 02 03 and a misplaced or missing byte shows
        // at once.
        for (size_t i = 0; i < length; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
        m.AppendBytes(bytes.data(), bytes.size());
        EXPECT_EQ(client->SendMessage(m), kTavoOk);
    }

    // Runs one scripted lobby session to its end (`endLine` in lobbyd's log) and returns the
    // events the client raised during it.
    std::vector<std::string> RunSession(const std::string& script, const char* endLine)
    {
        // The sink is local to this session, so it is taken out again before the return; the
        // client would otherwise keep a pointer to a dead object. After this call the client has
        // no sink.
        RecordingSink caseSink;
        client->UnregisterSink(nullptr);
        client->RegisterSink(&caseSink);
        LobbydProcess server(dir);
        address = TestLoopbackAddress();
        ConnectTo(script, server);
        EXPECT_TRUE(server.WaitForLine(endLine)) << server.Log();
        // Events are read only after the drop has settled. A loss that is raised late would
        // otherwise be missed, and the cases that expect none would pass by luck.
        WaitUntilDropped();
        client->UnregisterSink(nullptr);
        return caseSink.Events();
    }

    // Waits until the client's socket is gone and a few sweeps have passed.
    void WaitUntilDropped()
    {
        ASSERT_TRUE(WaitUntil([&] { return !client->IsOpen(); }));
        // Needs at least three further sweeps: with 10 seen, the wait ends at 13. That leaves the
        // poll thread time to raise whatever follows the closing.
        const uint32_t seen = client->PollThread()->Sweeps();
        ASSERT_TRUE(WaitUntil([&] { return client->PollThread()->Sweeps() > seen + 2; }));
    }

    // Declaration order counts here. Members are destroyed in reverse, so the client goes before
    // the sink and the clock it holds pointers to.
    TempDir dir;
    // Quiet sweeps come every 1000 ms of this clock, 50 ms of real time.
    os::ScaledClock fast{20};
    RecordingSink sink;
    std::unique_ptr<TestClient> client;
    std::string address;
};

TEST_F(LobbyClientTest, PayloadsOfSevenEightAndThirteenBytesOnTheWire)
{
    LobbydProcess server(dir);
    ConnectTo("expect 14\nexpect 14\nexpect 14\nclose\n", server);
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"progress 0"});
    // Lengths on both sides of the cipher's eight-byte block: one byte short of a block, exactly
    // one block, and a block with five bytes left over.
    for (size_t length : {7, 8, 13}) SendPayload(14, length);
    ASSERT_TRUE(server.WaitForLine("session end")) << server.Log();
    std::vector<std::string> wire;
    std::vector<std::string> frames;
    for (const std::string& line : server.LogLines()) {
        // "wire" lines hold the bytes as received, "frame" lines the id, the length and the
        // deciphered payload. Keeping both shows that the payload was enciphered and that the
        // server could read it.
        if (line.rfind("wire ", 0) == 0) wire.push_back(line.substr(5));
        if (line.rfind("frame ", 0) == 0) frames.push_back(line.substr(6));
    }
    // The header is the id and the whole frame's length, two little-endian bytes each and never
    // enciphered: 7 + 4 = 11 gives 0b00. Seven bytes travel plain. Eight become c6f997f31f62cb2f,
    // and of thirteen the last five, 09 to 0d, stay plain. The block is the same in both frames,
    // so nothing carries over from one frame to the next.
    const std::vector<std::string> expectedWire = {
        "0e000b0001020304050607",
        "0e000c00c6f997f31f62cb2f",
        "0e001100c6f997f31f62cb2f090a0b0c0d",
    };
    EXPECT_EQ(wire, expectedWire);
    const std::vector<std::string> expectedFrames = {
        "14 11 01020304050607",
        "14 12 0102030405060708",
        "14 17 0102030405060708090a0b0c0d",
    };
    EXPECT_EQ(frames, expectedFrames);
    // Searched in both byte orders, as the number is written and as it lies on the wire.
    EXPECT_EQ(server.Log().find("12345678"), std::string::npos) << "the seed is never logged";
    EXPECT_EQ(server.Log().find("78563412"), std::string::npos) << "the seed is never logged";
}

TEST_F(LobbyClientTest, TwoFramesInOneSegmentAndOneFrameSplitOverTwo)
{
    LobbydProcess server(dir);
    // The first flush carries two frames together. The pause keeps the third apart from them, and
    // its split after 7 bytes cuts behind the 4-byte header and three payload bytes, so the client
    // knows the length but must wait for the rest.
    ConnectTo("send 100 hex:0102030405060708090a\n"
              "send 101 u32:7\n"
              "flush\n"
              "sleep 150\n"
              "send 102 hex:1112131415161718191a1b1c\n"
              "flush-split 7 150\n"
              "wait-close 5000\n",
              server);
    ASSERT_TRUE(WaitUntil([&] { return client->Frames().size() == 3; }));
    const std::vector<TestClient::Taken> frames = client->Frames();
    EXPECT_EQ(frames[0].id, 100);
    EXPECT_EQ(Hex(frames[0].payload), "0102030405060708090a");
    EXPECT_EQ(frames[1].id, 101);
    EXPECT_EQ(Hex(frames[1].payload), "07000000");
    EXPECT_EQ(frames[0].readEvent, frames[1].readEvent) << "one segment, one read event";
    EXPECT_EQ(frames[2].id, 102);
    EXPECT_EQ(Hex(frames[2].payload), "1112131415161718191a1b1c");
    // The first part costs one read event and the second another: if frames 100 and 101 came in
    // event 1, frame 102 cannot be complete before event 3.
    EXPECT_GE(frames[2].readEvent, frames[1].readEvent + 2) << "the frame waits for its second part";
    EXPECT_EQ(client->Disconnect(), kTavoOk);
    EXPECT_TRUE(server.WaitForLine("client closed")) << server.Log();
    // The client closed the connection itself and had never been accepted, so neither a loss nor a
    // disconnect is reported.
    EXPECT_EQ(sink.Events(), std::vector<std::string>{"progress 0"});
}

TEST_F(LobbyClientTest, ServerClosingRaisesConnectionLostOnlyOnceEstablished)
{
    struct Case {
        const char* script;
        std::vector<std::string> events;
    };
    // The first two cases close before any acceptance, at once and after a pause, and raise no
    // loss. The third accepts the client first, so the same closing is reported as "lost 0".
    const Case cases[] = {
        {"close\n", {"progress 0"}},
        {"sleep 50\nclose\n", {"progress 0"}},
        {"send 1 u32:0 u32:5 field:256:welcome field:256:upd.example\nflush\nsleep 200\nclose\n",
         {"progress 0", "progress 4", "connected 5", "lost 0"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RunSession(c.script, "session end"), c.events) << c.script;
        EXPECT_FALSE(client->Established());
    }
    // Holds only because the accepting case runs last. The name survives the end of the connection
    // that brought it.
    EXPECT_EQ(client->UpdateServer(), "upd.example");
}

TEST_F(LobbyClientTest, BrokenFrameOrRefusedIdentifyEndsTheConnection)
{
    // The error number a broken frame is reported with differs by platform, so it is asked for
    // instead of written down.
    const int protocolError = net::ProtocolError();
    struct Case {
        std::string script;
        std::vector<std::string> events;
    };
    // Both raw frames have id 5 and a length, 2 and then 0, below the four header bytes. No next
    // frame could be found from such a length, so the client ends the connection. The pause before
    // them lets "connected 5" be raised first.
    const Case cases[] = {
        // A length field below the header's own size.
        {std::string(kAccept) + "sleep 100\nraw 05000200\nflush\nwait-close 5000\n",
         {"progress 0", "progress 4", "connected 5", "lost " + std::to_string(protocolError)}},
        {std::string(kAccept) + "sleep 100\nraw 0500000000\nflush\nwait-close 5000\n",
         {"progress 0", "progress 4", "connected 5", "lost " + std::to_string(protocolError)}},
        // A refusal closes without a loss: the connection was never established.
        {"send 1 u32:3 u32:0 field:256:go%20away field:256:x\nflush\nwait-close 5000\n",
         {"progress 0", "disconnected 3 go away"}},
    };
    // Waiting for "client closed" instead of "session end" shows that the client did the closing;
    // the script itself just waits.
    for (const Case& c : cases) EXPECT_EQ(RunSession(c.script, "client closed"), c.events) << c.script;
}

TEST_F(LobbyClientTest, ConnectFailuresAsTheGameSeesThem)
{
    // Nothing listens on this test's address.
    EXPECT_EQ(client->Connect(address.c_str()), kTavoOk);
    // Connect() has returned success already, since the refusal is learnt only later on the poll
    // thread and arrives as an event.
    ASSERT_TRUE(WaitUntil([&] { return sink.Events().size() == 2; }));
    EXPECT_EQ(sink.Events(), (std::vector<std::string>{"progress 0", "disconnected " + std::to_string(ECONNREFUSED)}));
    EXPECT_FALSE(client->IsOpen());

    // From here the failures are reported by return value alone, so this sink must stay empty to
    // the end.
    RecordingSink quiet;
    client->UnregisterSink(nullptr);
        client->RegisterSink(&quiet);
    EXPECT_EQ(client->Connect("no such host"), kTavoConnectFailed);
    EXPECT_EQ(client->Connect(""), kTavoConnectFailed);
    // Letters are taken from the high byte down: 0x57 'W', 0x54 'T', 0x52 'R', 0x48 'H'.
    EXPECT_STREQ(client->GameIdText(), "WTRH");
    // Never initialised, so both calls must be turned down before any network work. Declared after
    // the sink, it is also destroyed before it.
    TestClient fresh;
    fresh.UnregisterSink(nullptr);
        fresh.RegisterSink(&quiet);
    EXPECT_EQ(fresh.Connect(address.c_str()), kTavoNotInitialised);
    EXPECT_EQ(fresh.Disconnect(), kTavoNotInitialised);
    // Gives a late event time to arrive before the sink is checked for silence.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(quiet.Events().empty());
    // The sink is a local that dies here, while the client lives on until TearDown().
    client->UnregisterSink(nullptr);
}

TEST_F(LobbyClientTest, KeyGeneratorSettingIsSharedWithTheServer)
{
    CRegistryValue multiplier;
    multiplier.FromNumber(22695477);
    CRegistryValue increment;
    increment.FromNumber(1);
    CRegistryKey machine(registry::Root::LocalMachine);
    ASSERT_EQ(machine.Write("Software\\Orvane\\TAVO", "KeyMultiplier", multiplier), 1);
    ASSERT_EQ(machine.Write("Software\\Orvane\\TAVO", "KeyIncrement", increment), 1);
    // Initialised a second time so that the key is made from the settings just written; SetUp()
    // had done it without them.
    ASSERT_EQ(client->InitializeWithSeed(kGameId, 1471, nullptr, 4, kSeed), kTavoOk);
    // lobbyd finds the same store through its environment.
    setenv("HEARTHMOOR_MACHINE_REGISTRY", dir.File("machine").c_str(), 1);
    LobbydProcess server(dir);
    ConnectTo("expect 14\nclose\n", server);
    unsetenv("HEARTHMOOR_MACHINE_REGISTRY");
    // Eight bytes is the shortest payload that gets enciphered. Seven would travel plain and pass
    // whatever the key was.
    SendPayload(14, 8);
    ASSERT_TRUE(server.WaitForLine("session end")) << server.Log();
    const std::string log = server.Log();
    EXPECT_NE(log.find("frame 14 12 0102030405060708"), std::string::npos) << log;
    // A readable frame shows only that both sides agree. That the default key's block for this
    // payload is absent shows that the setting was used.
    EXPECT_EQ(log.find("c6f997f31f62cb2f"), std::string::npos) << "not the default key";
}

TEST_F(LobbyClientTest, FrameThatDoesNotFitIsRefusedWholeAndAFullSocketIsNoFailure)
{
    // A plain listener replaces lobbyd, so the test alone decides when the peer reads and the
    // socket can be made to fill up.
    CSocketBase listener;
    ASSERT_EQ(listener.Create(CLobbyClient::kLobbyPort, SOCK_STREAM, address.c_str(), 0), 1);
    int error = 0;
    ASSERT_TRUE(net::Listen(listener.Handle(), 1, error));
    // Frames before the hello are dropped, so enciphered bytes never come first.
    CLobbyMessage early(14);
    early.AppendU32(0xDEADBEEF);
    EXPECT_EQ(client->SendMessage(early), kTavoOk);
    EXPECT_EQ(client->SendBufferedBytes(), 0u);
    ASSERT_EQ(client->Connect(address.c_str()), kTavoOk);
    int peer = -1;
    ASSERT_TRUE(WaitUntil([&] {
        uint32_t a;
        uint16_t p;
        peer = net::Accept(listener.Handle(), a, p, error);
        return peer >= 0;
    }));
    // The opening byte and the hello, then nothing until this test reads.
    std::vector<uint8_t> head(9);
    // Peeking leaves the nine bytes in the socket, so they are counted again when everything is
    // read at the end.
    ASSERT_TRUE(WaitUntil([&] { return recv(peer, head.data(), 9, MSG_PEEK | MSG_DONTWAIT) == 9; }));
    // After the opening byte 19 comes the frame: id 0xfffe, length 8, and the seed in
    // little-endian order.
    EXPECT_EQ(Hex(head), "19feff080078563412") << "opening byte, then the plain hello with the seed";
    // The buffer has to be empty first, or a zero after the refused frame would not show that none
    // of it was stored.
    ASSERT_TRUE(WaitUntil([&] { return client->SendBufferedBytes() == 0; }));

    CLobbyMessage tooBig(14);
    std::vector<uint8_t> filler(40000, 0x5A);
    tooBig.AppendBytes(filler.data(), filler.size());
    EXPECT_EQ(client->SendMessage(tooBig), kTavoFailed);
    EXPECT_EQ(client->SendBufferedBytes(), 0u);

    // Fill the socket until frames wait in the client's own buffer.
    size_t sent = 0;
    uint32_t result = kTavoOk;
    // The bound of 5000 frames, about 100 MB, ends the loop even if the client never refuses.
    for (int i = 0; i < 5000 && result == kTavoOk; ++i) {
        CLobbyMessage m(14);
        m.AppendBytes(filler.data(), 20000);
        result = client->SendMessage(m);
        if (result == kTavoOk) ++sent;
    }
    EXPECT_EQ(result, kTavoFailed) << "the buffer fills and then refuses";
    const size_t waiting = client->SendBufferedBytes();
    EXPECT_GT(waiting, 0u);
    // 20004 is the 20000-byte payload plus its 4-byte header. What waits and one more frame must
    // exceed the buffer, otherwise the refusal came too early.
    EXPECT_GT(waiting + 20004, CLobbyClient::kSendBufferBytes) << "refused only when it did not fit";
    EXPECT_TRUE(client->IsOpen()) << "a full socket does not end the connection";

    // Everything that was accepted arrives, in whole frames only.
    std::vector<uint8_t> all;
    // The opening byte and hello make 9, then come the accepted frames: 100 of them would give 9 +
    // 2000400 = 2000409 bytes.
    const size_t expected = 9 + sent * 20004;
    ASSERT_TRUE(WaitUntil([&] {
        uint8_t chunk[65536];
        const ssize_t n = recv(peer, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n > 0) all.insert(all.end(), chunk, chunk + n);
        return all.size() >= expected;
    }, 20000));
    EXPECT_EQ(all.size(), expected);
    // Steps from header to header. A frame stored in part would shift all later ones, and the id
    // or length would stop matching.
    for (size_t at = 9; at + 4 <= all.size(); at += 20004) {
        ASSERT_EQ(all[at], 14);
        ASSERT_EQ(all[at + 2] | (all[at + 3] << 8), 20004);
    }
    net::CloseSocket(peer);
}

TEST_F(LobbyClientTest, PeriodicWorkSendsKeepAliveAndStatusFrames)
{
    // Replaces the fixture's clock, under which 30 s would take 1.5 s. This one is local, so its
    // client has to go before the test returns.
    os::ScaledClock faster(300); // 30 s in 100 ms
    client = std::make_unique<TestClient>(&faster);
    client->UnregisterSink(nullptr);
        client->RegisterSink(&sink);
    ASSERT_EQ(client->InitializeWithSeed(kGameId, 1471, nullptr, 4, kSeed), kTavoOk);
    LobbydProcess server(dir);
    ConnectTo(std::string(kAccept) + "expect 19\nexpect 19\nexpect 20\nclose\n", server);
    ASSERT_TRUE(WaitUntil([&] { return client->Established(); }));
    client->PollThread()->PostRequest(CNetworkPollThread::kEnablePeriodicWork, 0, 0, nullptr);
    client->SetKeepAlive(true); // the first keep-alive goes at once
    ASSERT_TRUE(server.WaitForLine("session end")) << server.Log();
    const std::string log = server.Log();
    EXPECT_EQ(log.find("missing"), std::string::npos) << log;
    // A length of 4 means that the status frame is a header without payload.
    EXPECT_NE(log.find("frame 20 4 "), std::string::npos) << log;
    client.reset(); // before its clock goes
}

} // namespace
