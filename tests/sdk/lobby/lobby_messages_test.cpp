// The lobby client against lobbyd in server mode: malformed answers made by
// lobbyd's faults, the icon table and rank index, and the sink's removal.

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "sdk/src/base/tavo_settings.h"
#include "sdk/src/lobby/lobby_client.h"
#include "sdk/src/net/game_data_socket.h"
#include "sdk/src/service/tavo_service.h"
#include "tests/sdk/lobby/event_log_sink.h"
#include "tests/sdk/lobby/lobbyd_process.h"
#include "tests/sdk/loopback.h"
#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/wait_until.h"

namespace {

// The first letter goes into the low byte, giving 0x57545248, which lies in little-endian memory
// as "HRTW".
constexpr uint32_t kGameId = 'H' | ('R' << 8) | ('T' << 16) | (static_cast<uint32_t>('W') << 24);
const std::string kLobbyData = std::string(HM_TEST_DATA_DIR) + "/lobby";

// Runs a client inside the test process against a real lobbyd whose answers are replaced by
// faults. Events are collected in one log, and tests remember its size before a step to tell the
// new events from the old.
class LobbyMessagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        registry::SetFolder(registry::Root::CurrentUser, dir.File("user"));
        registry::SetFolder(registry::Root::LocalMachine, dir.File("machine"));
        address = TestLoopbackAddress();
    }
    void TearDown() override
    {
        // The sink is removed and the threads stopped while the client is still whole. A test may
        // have dropped its client already, hence the check. The registry goes back last, when
        // nothing of the client is left to use it.
        if (client) {
            client->UnregisterSink(nullptr);
            client->StopThreads();
        }
        client.reset();
        server.Terminate();
        registry::ResetFolders();
    }

    // lobbyd with the data set's lobby, lines added to it and the faults; a client logged in as Alda.
    void Connect(const std::string& faults, const std::string& extraConfig = "")
    {
        Serve(faults, extraConfig);
        // The account is requested only on an established connection, and the login follows it on
        // the same one. Waiting for the room list means that the first message 3 has been answered
        // when this returns, so faults meant for later requests count from 2.
        ASSERT_TRUE(sink.WaitFor("Connected")) << server.Log();
        client->RequestAccount("Alda", "secret1");
        client->Login("Alda", "secret1");
        ASSERT_TRUE(sink.WaitFor("RoomListChanged")) << server.Log();
    }

    void Serve(const std::string& faults, const std::string& extraConfig)
    {
        // Faults and configuration are written first because the server is given their paths when
        // it starts.
        WriteFileBytes(dir.File("faults"), faults);
        WriteFileBytes(dir.File("lobby.cfg"), ReadFileBytes(kLobbyData + "/lobby.cfg") + extraConfig);
        ASSERT_TRUE(server.Serve(address, {"--config", dir.File("lobby.cfg"), "--files", kLobbyData + "/files",
                                           "--hash-iterations", "10", "--faults", dir.File("faults")}))
            << server.Log();
        // The socket gets its port before the client is told of it. The client keeps a pointer, so
        // the socket has to outlive it.
        ASSERT_TRUE(socket.BindPort(FreeUdpPort()));
        client = std::make_unique<CLobbyClient>();
        client->SetGameDataSocket(&socket);
        client->RegisterSink(&sink);
        client->Initialize(kGameId, 1471, nullptr, 4);
        ASSERT_EQ(client->Connect(address.c_str()), kTavoOk);
    }

    // The events one room-list request raises, up to a sentinel answer.
    std::vector<std::string> EventsOfOneRequest()
    {
        // Marks the end of the log, so events of earlier requests are not counted again.
        const size_t mark = sink.Size();
        client->RequestRoomList(0);
        // The second request follows on the same connection, and its answer names the file asked
        // for. Once that event is in the log, the events of the first answer are there too, so
        // even an answer that raises nothing can be checked without a fixed wait.
        client->RequestCompressedData("sentinel");
        const std::string sentinel = "CompressedData \"sentinel\"";
        EXPECT_TRUE(sink.WaitFor(sentinel, mark, 15000)) << server.Log();
        const std::vector<std::string> all = sink.Events();
        std::vector<std::string> between;
        for (size_t i = mark; i < all.size() && all[i].rfind(sentinel, 0) != 0; ++i) between.push_back(all[i]);
        return between;
    }

    // Destroyed in reverse order: the client first, then the sink and the socket it points to,
    // then the server, and the folder last.
    TempDir dir;
    std::string address;
    LobbydProcess server{dir};
    CGameDataSocket socket;
    EventLogSink sink;
    std::unique_ptr<CLobbyClient> client;
};

// The expected texts are beginnings of events, and their number must match exactly. An empty list
// says that the answer raises no event.
struct MalformedCase {
    const char* what;
    std::string frames; // fault actions, one a line
    std::vector<std::string> expected;
};

std::string Repeat(const std::string& text, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

TEST_F(LobbyMessagesTest, MalformedAnswersGiveTheirBoundedEventOrNone)
{
    // Each case replaces the answer to one room-list request. Where a count claims more than was
    // sent, the event carries the number of records present: 300 rooms claimed and 5 sent give 5.
    // Broken compressed data still raises its event, with null data and 2147483648, which is
    // 0x80000000, so whoever asked gets an answer. A bad server list, an unknown notice name and
    // an id above 4095 raise nothing.
    const std::vector<MalformedCase> cases = {
        {"300 rooms claimed, 5 sent", "send 3 u32:300" + Repeat(" u32:0 u32:1 text:Room text:", 5), {"RoomListChanged 5"}},
        {"50 games claimed, 1 sent",
         "send 4 u32:50 u32:256 u32:7 u32:1 u32:0x12345 u32:6 u32:0 u32:0 text:host text:title text:x text:s",
         {"GameListChanged 1"}},
        {"10 list entries claimed, 2 sent",
         "send 16 u32:0 u32:4 u32:10" + Repeat(" u32:1 u32:2 u32:3 u32:4 u32:5 field:16:Name", 2), {"ListReceived 0 4 2"}},
        {"a 100-character notice word",
         "send 4095 u32:1 u32:0 u32:77 zeros:12 text:Eryn text:" + std::string(100, 'w') + "%201%202%203%204",
         {"UserPresent \"Eryn\" 8 77 13 0 "}},
        {"an address past 32 bits", "send 4095 u32:2 u32:0 u32:0 zeros:12 text:Fion text:HRTW%201%202%203%2099999999999",
         {"UserJoined \"Fion\" 0 0 12 0 "}},
        {"notice 9 for a name not listed", "send 4095 u32:9 u32:4 u32:0 zeros:12 text:Nobody text:HRTW", {}},
        {"an unterminated text", "send 4095 u32:5 u32:0 u32:0 zeros:12 hex:616263", {"Notice5 \"abc\" \"\""}},
        {"a 60000 x 60000 bitmap",
         "send 21 hex:424d u32:0 u32:0 u32:54 u32:40 u32:60000 u32:60000 u16:1 u16:24 zeros:24", {"Progress 3"}},
        {"a stream Gunzip rejects", "send 23 u32:0 u32:8 u32:100 text:bad hex:0102030405060708",
         {"CompressedData \"bad\" null 0 2147483648"}},
        {"a packed length past the payload", "send 23 u32:0 u32:5000 u32:100 text:long hex:1f8b",
         {"CompressedData \"long\" null 0 2147483648"}},
        {"an unpacked length above 16 MiB", "send 23 u32:0 u32:2 u32:16777217 text:huge hex:1f8b",
         {"CompressedData \"huge\" null 0 2147483648"}},
        {"a bad server list", "send 22 text:evil;rm%20-rf", {}},
        {"an id above 4095", "send 5000 u32:1", {}},
        {"an icon table claiming 1000 records with 2 sent",
         "send 34 u32:1000 u32:0 field:40:OVX1 u32:20 u32:4 field:40:x u32:30", {}},
    };
    std::string faults;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::istringstream lines(cases[i].frames);
        for (std::string line; std::getline(lines, line);)
            faults += "message:3:" + std::to_string(i + 2) + " " + line + "\n";
    }
    // The answer after the last case: 14 cases take the numbers 2 to 15, so the flood is number
    // 16. It announces 1001 users in one go.
    const size_t flood = cases.size() + 2;
    for (int u = 0; u < 1001; ++u)
        faults += "message:3:" + std::to_string(flood) + " send 4095 u32:2 u32:0 u32:0 zeros:12 text:u" +
                  std::to_string(u) + " text:HRTW\n";
    Connect(faults);
    // A known value for the bad server list to leave alone.
    WriteServerList("localhost");

    for (const MalformedCase& c : cases) {
        // The order of the cases matters. Each call uses up the next fault, so one skipped or
        // extra request would pair all later cases with the wrong answer.
        const std::vector<std::string> got = EventsOfOneRequest();
        ASSERT_EQ(got.size(), c.expected.size()) << c.what << ": " << (got.empty() ? "" : got[0]);
        for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].rfind(c.expected[i], 0), 0u) << c.what << ": " << got[i];
    }
    EXPECT_EQ(ReadServerList(), "localhost") << "the bad list never reaches the setting";
    // Starts as a non-null value, so finding null afterwards shows that the call wrote it.
    const TavoBitmap* bitmap = reinterpret_cast<const TavoBitmap*>(1);
    EXPECT_EQ(client->GetRankIconBitmap(&bitmap), kTavoOk);
    EXPECT_EQ(bitmap, nullptr) << "the huge bitmap is not loaded";
    // The icon table took the two records present.
    uint32_t value = 0;
    // The table holds "OVX1" with value 20 and a second record with mask 4 and value 30. Both
    // match here, and the later one decides.
    EXPECT_EQ(client->LookupIcon("OVX1", 4, &value), kTavoOk);
    EXPECT_EQ(value, 30u) << "the mask match comes later in the walk";
    // Without a mask bit only the name can match, which gives 20.
    client->LookupIcon("OVX1", 0, &value);
    EXPECT_EQ(value, 20u);
    // With neither name nor mask the answer is 8, the cell the next test finds to be the black
    // "none" cell.
    client->LookupIcon(nullptr, 0, &value);
    EXPECT_EQ(value, 8u);
    // 49 gives 20 and 1000 gives eleven more. The next test expects the same step of eleven above
    // 12.
    client->GetRankIconIndex(1000, &value);
    EXPECT_EQ(value, 31u);
    client->GetRankIconIndex(49, &value);
    EXPECT_EQ(value, 20u);

    // Eryn and Fion from the cases above; the unlisted "Nobody" added no entry.
    const size_t before = client->UserCount();
    // The flood would bring the list to 2 + 1001 = 1003, three more than it takes.
    EventsOfOneRequest();
    EXPECT_EQ(before, 2u);
    EXPECT_EQ(client->UserCount(), 1000u) << "the user list stops at 1000";
}

TEST_F(LobbyMessagesTest, TheDataSetsRankPictureBecomesAStripAndARankIndexNeedsATable)
{
    Connect("");
    const TavoBitmap* strip = nullptr;
    ASSERT_EQ(client->GetRankIconBitmap(&strip), kTavoOk);
    ASSERT_NE(strip, nullptr);
    // 24 cells, each 28 pixels wide, lie side by side in a single row 14 high.
    EXPECT_EQ(strip->width, 28 * 24);
    EXPECT_EQ(strip->height, 14);
    // A pixel is found by cell * 28 + x + y * width. For cell 8 at (5, 5) that is 224 + 5 + 5 *
    // 672 = 3589.
    EXPECT_EQ(strip->pixels[28 * 8 + 5 + 5 * strip->width], 0u) << "cell 8 is the black 'none' cell";
    EXPECT_EQ(strip->pixels[1 + 1 * strip->width], 0x3060C0u) << "cell 0 is the first user mark";
    char path[512];
    // Four characters cannot hold the path, and this must be reported instead of a shortened name.
    EXPECT_EQ(client->GetRankIconFile(path, 4), kTavoBufferTooSmall);
    ASSERT_EQ(client->GetRankIconFile(path, sizeof path), kTavoOk);
    EXPECT_NE(std::string(path).find("/TAV"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(kLobbyData + "/files/ranks.bmp"));
    uint32_t index = 0;
    EXPECT_EQ(client->GetRankIconIndex(1000, &index), kTavoOk);
    EXPECT_EQ(index, 12u + 11u);

    // A second client's poll thread sweeps the same sockets: the announced files must be in first.
    ASSERT_TRUE(WaitUntil([&] { return client->TransferCount() == 0; }, 30000));
    // Initialised but never connected, so it has received neither a table nor a picture, and the
    // lookups must say so instead of returning a default index.
    CLobbyClient fresh;
    fresh.Initialize(kGameId, 1471, nullptr, 4);
    EXPECT_EQ(fresh.GetRankIconIndex(49, &index), kTavoNotFound) << "no icon table yet";
    EXPECT_EQ(fresh.LookupIcon("OVX1", 0, &index), kTavoNotFound);
    EXPECT_EQ(fresh.GetRankIconFile(path, sizeof path), kTavoNotFound);
    fresh.StopThreads();
}

TEST_F(LobbyMessagesTest, ARefusedIdentifyClosesWithoutConnectionLostAndAFileCheckCanFail)
{
    Serve("", "library-checksum\t1\n");
    // The configured checksum does not match the client's library, so the server refuses with 3
    // and its text.
    ASSERT_TRUE(sink.WaitFor("Disconnected 3 \"Files do not match\"")) << server.Log();
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("closed after answer") != std::string::npos; }));
    // A wrongly raised ConnectionLost could come a little after the closing, so it gets time to
    // show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (const std::string& e : sink.Events()) EXPECT_EQ(e.rfind("ConnectionLost", 0), std::string::npos) << e;
    EXPECT_FALSE(client->Established());
    // Serve() is about to run a second time on the same members. The old client goes before the
    // socket it points to is closed, and the socket is closed so that it can be bound again.
    server.Terminate();
    client->UnregisterSink(nullptr);
    client->StopThreads();
    client.reset();
    socket.Close();

    address = TestLoopbackAddress();
    Connect("", "file-checksum\tnotes\t1\n");
    const size_t mark = sink.Size();
    EXPECT_EQ(client->ReportFileChecksum("notes", (kLobbyData + "/files/notes.txt").c_str()), kTavoOk);
    EXPECT_EQ(client->ReportFileChecksum("other", (kLobbyData + "/files/notes.txt").c_str()), kTavoOk);
    EXPECT_EQ(client->ReportFileChecksum("gone", dir.File("missing").c_str()), kTavoFileUnreadable);
    // "notes" was asked before "other", so once the acceptance of the second is logged the refusal
    // of the first must be there as well. The unreadable file is reported by the return value.
    ASSERT_TRUE(sink.WaitFor("CheckAccepted", mark));
    const std::vector<std::string> events = sink.Events();
    EXPECT_NE(std::find(events.begin() + static_cast<long>(mark), events.end(), "CheckRefused 1"), events.end());
}

// A sink whose handler of the first poll-thread event sleeps.
TEST_F(LobbyMessagesTest, UnregisterSinkFromAnotherThreadReturnsAfterASleepingHandlerAndAtOnceInsideAnEvent)
{
    std::atomic<bool> handlerEnded{false};
    std::atomic<bool> inside{false};
    // The hook runs on the thread that raises the event, so sleeping in it holds up the poll
    // thread. It is set before the client exists, so no event can come ahead of it.
    sink.during = [&](const std::string& event) {
        if (event != "Progress 1") return;
        inside = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        handlerEnded = true;
    };
    ASSERT_TRUE(server.Serve(address, {"--hash-iterations", "10"})) << server.Log();
    ASSERT_TRUE(socket.BindPort(FreeUdpPort()));
    client = std::make_unique<CLobbyClient>();
    client->SetGameDataSocket(&socket);
    CTavoService service(*client);
    service.RegisterSink(&sink);
    service.Initialize(kGameId, 1471, nullptr, 4);
    ASSERT_EQ(service.Connect(address.c_str()), kTavoOk);
    // Makes sure the handler is already asleep when the sink is removed; otherwise there would be
    // nothing to wait for.
    ASSERT_TRUE(WaitUntil([&] { return inside.load(); }));
    ITavoServiceSink* old = nullptr;
    EXPECT_EQ(service.UnregisterSink(&old), kTavoOk);
    // Removal must wait for a running handler, because a caller may destroy its sink as soon as
    // the call returns.
    EXPECT_TRUE(handlerEnded) << "returned while the handler still ran";
    EXPECT_EQ(old, &sink);

    // From inside an event the wait would never end: it returns at once.
    EventLogSink second;
    std::atomic<bool> unregistered{false};
    // Removes the sink from within its own event. The wait seen above would here be for the very
    // thread that is waiting.
    second.during = [&](const std::string& event) {
        if (event.rfind("Connected", 0) != 0) return;
        service.UnregisterSink(nullptr);
        unregistered = true;
    };
    service.RegisterSink(&second);
    // The first connection has to end before Connect() can raise a fresh Connected event for the
    // new sink.
    service.Disconnect();
    ASSERT_EQ(service.Connect(address.c_str()), kTavoOk);
    EXPECT_TRUE(WaitUntil([&] { return unregistered.load(); }));
    // The event is still writing into `second` after its hook ran; it must end before
    // `second` goes out of scope.
    EXPECT_TRUE(second.WaitFor("Connected"));
    // Set to a non-null value first, so null shows that the call wrote it and that no sink is
    // registered.
    ITavoServiceSink* now = reinterpret_cast<ITavoServiceSink*>(1);
    service.GetSink(&now);
    EXPECT_EQ(now, nullptr);
}

} // namespace
