// The online client against a fake service that answers from a thread of
// its own, on a clock that moves only when the client sleeps.

#include <gtest/gtest.h>

#include <cstring>

#include "game/online/online_client.h"
#include "game/online/tavo_library.h"
#include "game/shell/shell.h"
#include "platform/os/clock.h"
#include "tests/game/online/fake_service.h"

namespace {

// Time that passes only by the client's sleeps; a hook sees each one.
class SleepClock final : public os::Clock {
public:
    uint32_t Now() override { return now; }
    // The hook runs after the time has moved and on the sleeping thread, so a test can raise an
    // event in the middle of a client's wait.
    void Sleep(uint32_t ms) override
    {
        now += ms;
        if (onSleep) onSleep(now);
    }
    // Neither the lock nor the condition variable is used: the lock stays held, and the condition
    // is tested once before and once after a single jump of the whole time.
    bool WaitFor(std::unique_lock<std::mutex>&, std::condition_variable&, uint32_t ms,
                 const std::function<bool()>& done) override
    {
        if (done()) return true;
        // An endless wait has no length to add to the clock, so it counts as one second and then
        // returns whatever done says.
        Sleep(ms == os::kWaitForever ? 1000 : ms);
        return done();
    }
    uint32_t now = 0;
    std::function<void(uint32_t)> onSleep;
};

// The exports are plain function pointers and carry no context, so FakeQuery finds the fixture's
// service through this global.
FakeService* g_fake = nullptr;
// Startup and Cleanup calls in order, across all clients of a test; SetUp empties it.
std::vector<std::string> g_exportCalls;

void FakeStartup() { g_exportCalls.push_back("Startup"); }
void FakeCleanup() { g_exportCalls.push_back("Cleanup"); }
const char* FakeName() { return "fake service"; }
uint32_t FakeVersion() { return 7; }
uint32_t FakeQuery(ITavoService** service, ITavoGameSession**, ITavoGameQuery**)
{
    *service = g_fake;
    // A null g_fake makes the query fail, which is how a test gets a client without a service.
    return g_fake ? kTavoOk : kTavoFailed;
}

// Puts the fake exports and the clock in place before a test makes a client, and removes them
// after the clients are gone.
class OnlineClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_fake = &fake;
        g_exportCalls.clear();
        const online::TavoExports exports{&FakeStartup, &FakeQuery, &FakeName, &FakeVersion, &FakeCleanup};
        online::InstallTavoExports(&exports);
        // Must precede the first client, whose constructor already sleeps for the startup pause.
        os::SetCurrentClock(&clock);
    }
    void TearDown() override
    {
        // Clients go first: their destruction still calls UnregisterSink on the fake and the
        // Cleanup export, so both must still be in place.
        client.reset();
        // Covers a client made by CreateOnlineClient, which the fixture's own pointer does not
        // hold.
        DestroyOnlineClient();
        os::SetCurrentClock(nullptr);
        online::InstallTavoExports(nullptr);
        g_fake = nullptr;
    }

    // A client connected to the fake, as after a search that found it.
    void Connected()
    {
        client = std::make_unique<OnlineClient>();
        // The event is raised directly, so neither FindServer nor Connect appears in the call log.
        fake.Raise([](ITavoServiceSink& s) { s.OnConnected(0); });
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(client->ConnectionState(), OnlineClient::kConnected);
    }

    FakeService fake;
    SleepClock clock;
    std::unique_ptr<OnlineClient> client;
};

TEST_F(OnlineClientTest, StartsTheLibraryInitialisesAndStopsItAgain)
{
    client = std::make_unique<OnlineClient>();
    // The clock moves by sleeps alone, so the constructor slept for exactly this long.
    EXPECT_EQ(clock.now, OnlineClient::kStartupPauseMs);
    EXPECT_STREQ(client->LibraryBanner(), "fake service");
    EXPECT_EQ(client->LibraryVersion(), 7u);
    const uint32_t id = OnlineClient::kGameId;
    // Compares the bytes as they lie in memory, so it holds on a little-endian machine, where 'H'
    // is the lowest byte of the id.
    EXPECT_EQ(std::memcmp(&id, "HRTW", 4), 0);
    // Comparing the whole log also proves that nothing else was requested and that the sink is
    // registered after Initialize.
    EXPECT_EQ(fake.calls,
              (std::vector<std::string>{"Initialize " + std::to_string(id) + " 1471 null 4", "RegisterSink"}));
    EXPECT_EQ(g_app.onlineService, &fake);
    // A second client finds the service taken and stays without it.
    {
        OnlineClient second;
        EXPECT_EQ(second.Service(), nullptr);
        // 0 means that no login was sent; a client with a connection gets 1.
        EXPECT_EQ(second.Login("x", "y"), 0u);
    }
    EXPECT_EQ(g_app.onlineService, &fake) << "the second client leaves the first one's service alone";
    client.reset();
    EXPECT_EQ(fake.calls.back(), "UnregisterSink");
    EXPECT_EQ(fake.sink, nullptr);
    EXPECT_EQ(g_app.onlineService, nullptr);
    // The second client also ran Startup, although it got no service, and its Cleanup came when
    // its block ended. The calls pair up per client.
    EXPECT_EQ(g_exportCalls, (std::vector<std::string>{"Startup", "Startup", "Cleanup", "Cleanup"}));
}

TEST_F(OnlineClientTest, CreateOnlineClientConnectsToTheServerFoundOrFallsBackWithoutAnError)
{
    // The answer arrives inside FindServer, so the search has its result before the client starts
    // to wait.
    fake.AnswerWith("FindServer", [](ITavoServiceSink& s) { s.OnServerChosen("127.0.0.9"); });
    EXPECT_EQ(CreateOnlineClient(), 0u);
    ASSERT_NE(CurrentOnlineClient(), nullptr);
    EXPECT_EQ(fake.calls.back(), "Connect \"127.0.0.9\"");
    // Nothing answers Connect here, so the state stays at connecting.
    EXPECT_EQ(CurrentOnlineClient()->ConnectionState(), OnlineClient::kConnecting);

    // Without this the earlier answer would run as well, before the new one.
    fake.answers.clear();
    fake.AnswerWith("FindServer", [](ITavoServiceSink& s) { s.OnServerChosen(nullptr); });
    fake.connectResult = kTavoConnectFailed;
    // The search ends without a host, so localhost is tried, and that fails too. The call still
    // returns 0 and leaves a client that is not connected.
    EXPECT_EQ(CreateOnlineClient(), 0u) << "a fallback is no error";
    EXPECT_EQ(fake.calls.back(), "Connect \"localhost\"");
    char status[100];
    EXPECT_EQ(CurrentOnlineClient()->GetStatus(status, sizeof status), OnlineClient::kNotConnected);
    EXPECT_STREQ(status, "Doing nothing");

    // From here on FakeQuery fails, so the new client gets no interface.
    g_fake = nullptr;
    EXPECT_EQ(CreateOnlineClient(), 1u) << "no service interface";
    EXPECT_EQ(DestroyOnlineClient(), 1u);
    EXPECT_EQ(CurrentOnlineClient(), nullptr);
}

TEST_F(OnlineClientTest, RefusalCodesOfTheServiceBecomeTheClientsCodes)
{
    Connected();
    // Each row is {service code, client code}. A number means different things per request: 2
    // becomes 3 for a login but 14 for an account. Codes 9 and 99 have no meaning of their own
    // here and become the general 1.
    const uint32_t login[][2] = {{2, 3}, {3, 4}, {4, 5}, {7, 6}, {9, 1}};
    for (const auto& [service, mine] : login) {
        fake.answers.clear();
        // The init capture copies the code, since C++17 does not let a lambda capture a structured
        // binding by name.
        fake.AnswerWith("Login", [code = service](ITavoServiceSink& s) { s.OnLoginRefused(code); });
        // 1 says only that the request went out; the outcome is fetched with PollLogin.
        ASSERT_EQ(client->Login("Alda", "secret1"), 1u);
        EXPECT_EQ(client->PollLogin(), mine) << "login code " << service;
        EXPECT_EQ(client->ConnectionState(), OnlineClient::kConnected) << "a new login may be tried";
        // An outcome is handed over once. After that the poll reports waiting again, until a new
        // login is answered.
        EXPECT_EQ(client->PollLogin(), OnlineClient::kWaiting);
    }
    EXPECT_EQ(fake.lastPassword, "secret1");

    const uint32_t account[][2] = {{2, 14}, {3, 15}, {5, 4}, {6, 16}, {9, 1}, {0, 0}};
    for (const auto& [service, mine] : account) {
        fake.answers.clear();
        fake.AnswerWith("RequestAccount", [code = service](ITavoServiceSink& s) { s.OnAccountResult(code); });
        // Unlike Login, this call waits for the answer and returns the translated code itself.
        EXPECT_EQ(client->RequestAccount("Alda", "secret1"), mine) << "account code " << service;
    }

    const uint32_t room[][2] = {{13, 10}, {14, 11}, {15, 12}, {99, 1}};
    for (const auto& [service, mine] : room) {
        fake.answers.clear();
        fake.AnswerWith("EnterRoom", [code = service](ITavoServiceSink& s) { s.OnRoomRefused(code); });
        char name[64] = "Moot Hall";
        EXPECT_EQ(client->EnterRoom(name, sizeof name), mine) << "room code " << service;
    }

    fake.answers.clear();
    fake.AnswerWith("Login", [](ITavoServiceSink& s) { s.OnLoginAccepted(); });
    ASSERT_EQ(client->Login("Alda", "secret1"), 1u);
    EXPECT_EQ(client->PollLogin(), OnlineClient::kOk);
    // The accepted login has moved the state on from connected, so this one is not sent and
    // returns 0.
    EXPECT_EQ(client->Login("Alda", "secret1"), 0u) << "only a connected client logs in";
}

TEST_F(OnlineClientTest, WaitsEndAtTheirLimitsAndTellTheServiceToLeave)
{
    Connected();
    char name[64] = "Hearthmoor";
    uint32_t start = clock.now;
    // No answer is set for EnterRoom, so the wait runs to its end. The exact time checked next
    // shows that the sleeps add up to the limit without overshooting.
    EXPECT_EQ(client->EnterRoom(name, sizeof name), OnlineClient::kTimedOut);
    EXPECT_EQ(clock.now - start, OnlineClient::kWaitLimitMs);
    EXPECT_EQ(fake.calls.back(), "LeaveRoom");

    fake.games.resize(1);
    // The client sends this word as the game's id, hence "JoinGame 4242" below.
    fake.games[0].words[1] = 4242;
    std::strcpy(fake.games[0].title, "HRT");
    std::strcpy(fake.games[0].host, "Bran");
    // JoinGameAt takes an index into the client's own table, so the client must first hear that
    // there is a game.
    fake.Raise([](ITavoServiceSink& s) { s.OnGameListChanged(1); });
    char title[64];
    start = clock.now;
    EXPECT_EQ(client->JoinGameAt(0, title, sizeof title), OnlineClient::kTimedOut);
    EXPECT_EQ(clock.now - start, OnlineClient::kWaitLimitMs);
    // The title is built from the entry as title, space and host in brackets, and is written even
    // though the join times out.
    EXPECT_STREQ(title, "HRT [Bran]");
    // One request for the whole wait; it is not repeated while the time runs.
    EXPECT_EQ(fake.Count("JoinGame 4242"), 1u);
    EXPECT_EQ(fake.calls.back(), "LeaveRoom");
    EXPECT_FALSE(client->InGame());

    start = clock.now;
    // An account request has a code and a time limit of its own.
    EXPECT_EQ(client->RequestAccount("Alda", "secret1"), OnlineClient::kAccountTimedOut);
    EXPECT_EQ(clock.now - start, OnlineClient::kAccountLimitMs);
}

TEST_F(OnlineClientTest, ALossDuringAWaitEndsItAtTheNextStep)
{
    Connected();
    const uint32_t start = clock.now;
    clock.onSleep = [&](uint32_t now) {
        // The equality holds at one moment only, so the client's sleeps must add up to exactly 300
        // ms. Raise waits for its thread, so the client must not sleep while holding a lock that
        // OnConnectionLost needs.
        if (now - start == 300) fake.Raise([](ITavoServiceSink& s) { s.OnConnectionLost(0); });
    };
    char name[64] = "Hearthmoor";
    EXPECT_EQ(client->EnterRoom(name, sizeof name), OnlineClient::kNotConnected);
    EXPECT_EQ(clock.now - start, 300u);
    EXPECT_EQ(client->GetLastError(), OnlineClient::kNotConnected);
    // The hook refers to start, a local of this test, while the clock lives on into TearDown.
    clock.onSleep = nullptr;
    // Requests made while disconnected do not wait; the account request still goes out.
    EXPECT_EQ(client->EnterRoomAt(0, name, sizeof name), OnlineClient::kNoSuchRoom);
    char title[64];
    EXPECT_EQ(client->CreateGame(256, "HRT", nullptr, " ", title, sizeof title), OnlineClient::kNotConnected);
    const size_t accounts = fake.Count("RequestAccount");
    EXPECT_EQ(client->RequestAccount("Alda", "x"), OnlineClient::kNotConnected);
    // The request is sent without a connection, yet its result is still the missing connection.
    EXPECT_EQ(fake.Count("RequestAccount"), accounts + 1);
    // The loss is still there to be polled, although the wait above has already reported it.
    EXPECT_EQ(client->Poll(name, sizeof name), OnlineClient::kPollLost);
}

TEST_F(OnlineClientTest, GamesAreCreatedJoinedAndLeftWithTheirTitles)
{
    Connected();
    fake.AnswerWith("Login", [](ITavoServiceSink& s) { s.OnLoginAccepted(); });
    // The name given here becomes the host part of the title below, "HRT [Alda]". The accepted
    // login is enough; no poll is needed before a game is created.
    client->Login("Alda", "secret1");
    fake.AnswerWith("CreateGame", [](ITavoServiceSink& s) { s.OnCreateGameResult(0); });
    fake.AnswerWith("EnterRoom", [](ITavoServiceSink& s) { s.OnRoomEntered("Hearthmoor"); });
    char title[64];
    ASSERT_EQ(client->CreateGame(256, "HRT", nullptr, " ", title, sizeof title), OnlineClient::kOk);
    EXPECT_STREQ(title, "HRT [Alda]");
    // Kind 256, port 0, the finished title, the text of one space, and a null pointer for the
    // settings.
    EXPECT_EQ(fake.Count("CreateGame 256 0 \"HRT [Alda]\" \" \" null"), 1u);
    EXPECT_TRUE(client->Hosting());
    EXPECT_EQ(client->StartGame(), OnlineClient::kOk);
    // Sent without a matching request, so Poll is the way the game learns of it.
    fake.Raise([](ITavoServiceSink& s) { s.OnGameStarted(0); });
    char name[64];
    EXPECT_EQ(client->Poll(name, sizeof name), OnlineClient::kPollGameStarted);

    char room[64] = "Hearthmoor";
    EXPECT_EQ(client->LeaveGame(room, sizeof room), OnlineClient::kOk);
    EXPECT_EQ(fake.Count("LeaveGame"), 1u) << "the host closes its game";
    EXPECT_FALSE(client->Hosting());
    EXPECT_EQ(client->StartGame(), OnlineClient::kRefused);

    fake.games.resize(1);
    fake.games[0].words[1] = 77;
    fake.Raise([](ITavoServiceSink& s) { s.OnGameListChanged(1); });
    // A result other than 0, here 3, comes back as kRefused and leaves the client outside the
    // game.
    fake.AnswerWith("JoinGame", [](ITavoServiceSink& s) { s.OnJoinGameResult(3); });
    EXPECT_EQ(client->JoinGameAt(0, title, sizeof title), OnlineClient::kRefused);
    EXPECT_FALSE(client->InGame());
    EXPECT_EQ(client->JoinGameAt(5, title, sizeof title), OnlineClient::kRefused) << "no game at that index";

    // A room entry nobody waited for is polled once.
    fake.Raise([](ITavoServiceSink& s) { s.OnRoomEntered("Riverside"); });
    EXPECT_EQ(client->Poll(name, sizeof name), OnlineClient::kPollRoomEntered);
    EXPECT_STREQ(name, "Riverside");
    EXPECT_EQ(client->Poll(name, sizeof name), OnlineClient::kPollNothing);
}

TEST_F(OnlineClientTest, TablesKeepWhatFitsAndWhatCouldBeRead)
{
    Connected();
    // More than the client's table holds: rows 0 to 255 are kept, and the last 44 are dropped.
    fake.rooms.resize(300);
    for (size_t i = 0; i < fake.rooms.size(); ++i) std::snprintf(fake.rooms[i].name, 64, "Room %zu", i);
    fake.rooms[3].flags = OnlineRoom::kNeedsText;
    std::strcpy(fake.rooms[3].text, "oak");
    fake.Raise([](ITavoServiceSink& s) { s.OnRoomListChanged(300); });
    std::vector<OnlineRoom> rooms(300);
    size_t count = 0;
    ASSERT_EQ(client->CopyRooms(rooms.data(), rooms.size(), count, 0), OnlineClient::kOk);
    EXPECT_EQ(count, 256u);
    EXPECT_STREQ(rooms[255].name, "Room 255");
    EXPECT_EQ(fake.calls.back(), "RequestRoomList");
    // Ten are asked for from row 250, but only 256 - 250 = 6 are left.
    EXPECT_EQ(client->CopyRooms(rooms.data(), 10, count, 250), OnlineClient::kOk);
    EXPECT_EQ(count, 6u);

    // Reading stops at the first row that fails: rows 0 to 8 stay, and the good rows after 9 are
    // not taken.
    fake.failingRoom = 9;
    fake.Raise([](ITavoServiceSink& s) { s.OnRoomListChanged(300); });
    EXPECT_EQ(client->CopyRooms(rooms.data(), rooms.size(), count, 0), OnlineClient::kOk);
    EXPECT_EQ(count, 9u);

    // The room that needs its text is entered with it.
    fake.AnswerWith("EnterRoom", [](ITavoServiceSink& s) { s.OnRoomEntered("Room 3"); });
    char name[64];
    EXPECT_EQ(client->EnterRoomAt(3, name, sizeof name), OnlineClient::kOk);
    // The client adds the text and the flag 1 from its own table; the caller gave only the index.
    EXPECT_EQ(fake.Count("EnterRoom \"Room 3\" \"oak\" 1"), 1u);
    EXPECT_STREQ(name, "Room 3");
    // The client's table now ends at row 8, although the fake still has 300 rooms.
    EXPECT_EQ(client->EnterRoomAt(9, name, sizeof name), OnlineClient::kNoSuchRoom);
}

TEST_F(OnlineClientTest, UsersAreListedOnceByNameAndAnnouncedInTheChat)
{
    Connected();
    // Template 8 is used for a user who joins and 9 for one who leaves; the bar at the end is part
    // of the text.
    client->SetTemplate(8, "<COL 2>%s comes in.|");
    client->SetTemplate(9, "<COL 2>%s goes.|");
    // Present and changed users make no chat line. "ALDA" matches Alda without regard to case, so
    // it adds neither row nor line, and unknown Eryn leaves silently. "bran" frees row 1, which
    // Dara takes while Cade stays in row 2.
    fake.Raise([](ITavoServiceSink& s) {
        s.OnUserPresent("Alda", 1, 0, 12, 0, 10);
        s.OnUserJoined("Bran", 2, 0, 13, 0, 11);
        s.OnUserJoined("ALDA", 3, 0, 14, 0, 12);
        s.OnUserLeft("Eryn");
        s.OnUserPresent("Cade", 1, 0, 12, 0, 13);
        s.OnUserLeft("bran");
        s.OnUserJoined("Dara", 1, 0, 12, 0, 14);
        s.OnUserChanged("Cade", 5, 99, 20, 1, 13);
    });
    std::vector<OnlineUser> users(60);
    size_t count = 0;
    ASSERT_EQ(client->CopyUsers(users.data(), users.size(), count, 0), OnlineClient::kOk);
    ASSERT_EQ(count, 3u);
    // Dara took the row Bran left: table order, not arrival order.
    EXPECT_STREQ(users[0].name, "Alda");
    EXPECT_STREQ(users[1].name, "Dara");
    EXPECT_STREQ(users[2].name, "Cade");
    EXPECT_EQ(users[2].number, 99u);
    EXPECT_EQ(users[2].icon, 5u);
    EXPECT_EQ(client->CopyUsers(users.data(), users.size(), count, 10), OnlineClient::kOk);
    EXPECT_EQ(count, 1u) << "a first beyond the last row is the last";

    char chat[200];
    ASSERT_EQ(client->TakeChatText(chat, sizeof chat), 1u);
    // The leaving line spells the name as the event did, "bran", not as the table had it.
    EXPECT_STREQ(chat, "<COL 2>Bran comes in.|<COL 2>bran goes.|<COL 2>Dara comes in.|");
}

TEST_F(OnlineClientTest, ChatTextComesOutInPiecesAndTemplatesTakeOnlyTheirTexts)
{
    Connected();
    client->SetTemplate(0, "%s: %s|");
    // Only %s is filled in. OnNotice6 has one text, so the second %s becomes empty, which leaves
    // two spaces, while %d, %n and %x stay as written.
    client->SetTemplate(7, "%s %d %n %s %x|");
    fake.Raise([](ITavoServiceSink& s) {
        // The percent signs in a user's text come out unchanged: inserted text is not read as a
        // template again.
        s.OnNotice5("Bran", "%s%s%n hello");
        s.OnNotice6("stats");
    });
    // Room for seven characters and the terminator, so the piece ends inside the line and the next
    // call goes on from there.
    char small[8];
    ASSERT_EQ(client->TakeChatText(small, sizeof small), 1u);
    EXPECT_STREQ(small, "Bran: %");
    char rest[200];
    ASSERT_EQ(client->TakeChatText(rest, sizeof rest), 1u);
    EXPECT_STREQ(rest, "s%s%n hello|stats %d %n  %x|");
    EXPECT_EQ(client->TakeChatText(rest, sizeof rest), 0u);
    // With nothing left, the caller's buffer is emptied too, so no old text remains in it.
    EXPECT_STREQ(rest, "");
    EXPECT_EQ(client->TakeChatText(nullptr, 10), 0u);

    char line[12];
    FormatChatLine(line, sizeof line, "%s and %s and %s", "first", "second");
    // Cut at eleven characters plus the terminator.
    EXPECT_STREQ(line, "first and s");
    FormatChatLine(line, sizeof line, "100%% %", nullptr, nullptr);
    // A doubled percent sign gives one, and a single one at the end is kept.
    EXPECT_STREQ(line, "100% %");
}

TEST_F(OnlineClientTest, TheChatBufferDropsLinesThatWouldFillIt)
{
    Connected();
    client->SetTemplate(4, "%s");
    // With the bare "%s" template each line takes 999 characters, so 50 lines make 49950. The 51st
    // is left out whole, not cut to fit.
    const std::string piece(999, 'x');
    fake.Raise([&](ITavoServiceSink& s) {
        for (int i = 0; i < 51; ++i) s.OnNotice16(piece.c_str());
    });
    // Larger than all 51 lines together, so one call takes everything and the length shows what
    // was kept.
    std::vector<char> all(60000);
    ASSERT_EQ(client->TakeChatText(all.data(), all.size()), 1u);
    EXPECT_EQ(std::strlen(all.data()), 50u * 999u);
}

TEST_F(OnlineClientTest, OnlyTheFirstBannerIsKept)
{
    Connected();
    const uint8_t first[4] = {1, 2, 3, 4};
    const uint8_t second[2] = {9, 9};
    fake.Raise([&](ITavoServiceSink& s) {
        // Three files arrive: one that is no banner, the banner, and a second banner. The kind 4
        // and size 4 read back below belong to the middle one.
        s.OnFileReceived("notes", 1, 1, 4, first);
        s.OnFileReceived("banner", 1, 4, 4, first);
        s.OnFileReceived("banner", 1, 4, 2, second);
    });
    EXPECT_EQ(client->GetDataId(), 1u);
    uint32_t size = 0;
    ASSERT_EQ(client->GetDataSize(size), 1u);
    EXPECT_EQ(size, 4u);
    uint8_t out[4] = {};
    uint32_t kind = 0;
    EXPECT_EQ(client->CopyData(kind, out, 3), 0u) << "only a buffer of the held size";
    ASSERT_EQ(client->CopyData(kind, out, 4), 1u);
    EXPECT_EQ(kind, 4u);
    EXPECT_EQ(std::memcmp(out, first, 4), 0);
}

} // namespace
