// A whole lobby conversation: lobbyd serving, two tavoprobe processes that
// load libtavo.so as the game does, event by event with their arguments.

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/sdk/lobby/lobbyd_process.h"
#include "tests/sdk/lobby/probe_process.h"
#include "tests/sdk/loopback.h"
#include "tests/sdk/wait_until.h"

namespace {

// Read only: each test works on a copy of the configuration in its own temporary folder.
const std::string kLobbyData = std::string(HM_TEST_DATA_DIR) + "/lobby";

// The search goes on behind the inserted text, so a replacement that contains the pattern is not
// replaced again. The pattern must not be empty, since an empty one is found at each position and
// the loop would not end.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// The events a probe printed, in order, as "Name args".
std::vector<std::string> Events(const ProbeProcess& probe)
{
    std::vector<std::string> events;
    for (const std::string& line : probe.Lines())
        if (line.rfind("event ", 0) == 0) events.push_back(line.substr(6));
    return events;
}

// True when the lines appear in this order (others may lie between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted, std::string& missing)
{
    // Wanted lines are prefixes, and each uses up one event, so a line wanted twice must occur
    // twice. With events A1, B, A2 the list {A, A} matches A1 and A2, while {B, A1} fails and
    // names A1. On success the output argument is left as it was.
    size_t at = 0;
    for (const std::string& w : wanted) {
        while (at < events.size() && events[at].rfind(w, 0) != 0) ++at;
        if (at == events.size()) {
            missing = w;
            return false;
        }
        ++at;
    }
    return true;
}

// Counts by prefix, so "OnNotice1" would count "OnNotice10" as well.
size_t CountStarting(const std::vector<std::string>& events, const std::string& prefix)
{
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [&](const std::string& e) { return e.rfind(prefix, 0) == 0; }));
}

// An "expect" names an event, the longest wait in milliseconds and the start of its arguments; %20
// stands for a space. The two scripts keep in step through private messages. Alda waits for Bran's
// "in full" before she tries the room Full, so that it is taken and refuses her with 15. "come"
// then calls him over, and "game" is sent only once the game exists. Request 33 comes last because
// the server's fault closes her connection on it.
const char* const kAlda = R"(start
init
register
call Connect @ADDR@
expect OnConnected 15000
call RequestAccount Alda secret1
expect OnAccountResult 5000 0
call RequestAccount Alda other2
expect OnAccountResult 5000 2
call Login Alda wrong
expect OnLoginRefused 5000 3
call Login Alda secret1
expect OnLoginAccepted 5000
expect OnRoomListChanged 5000
call EnterRoom Hearthmoor - 0
expect OnRoomEntered 5000 "Hearthmoor"
expect OnUserPresent 5000 "Alda"
call EnterRoom Moot%20Hall - 64
expect OnRoomRefused 5000 14
expect OnNotice4 30000 "Bran" "in full"
call EnterRoom Full - 0
expect OnRoomRefused 5000 15
call SendChat /msg Bran come
expect OnNotice10 5000 "Bran" "come"
expect OnUserJoined 15000 "Bran"
expect OnNotice5 15000 "Bran" "hello from bran"
call SendChat hello from alda
expect OnNotice5 5000 "Alda" "hello from alda"
call SendChat /stats Bran
expect OnNotice6 5000 "Bran: score 0
call CreateGame 512 Alda's%20game open four-players
expect OnCreateGameResult 5000 0 current=
call SendChat /msg Bran game
expect OnUserJoined 15000 "Bran"
call StartGame
expect OnGameStarted 5000 0
call SendGameInfo 7 map ready
call SetProperty Profile\Location Riverside
call BeginPropertyQuery Alda
call AddPropertyName Profile\Location
call SendPropertyQuery
expect OnPropertiesReceived 5000 "Alda" Profile\Location="Riverside"
call RequestCompressedData notes.txt
expect OnCompressedData 5000 "notes.txt" data 60 0 "Hearthmoor lobby"
call RequestCompressedData ../lobby.cfg
expect OnCompressedData 5000 "../lobby.cfg" null 0 2147483648
call ReportFileChecksum notes @NOTES@
expect OnCheckAccepted 5000
expect OnUserLeft 20000 "Bran"
call SendRequest33 1 2 3 farewell
expect OnConnectionLost 10000
cleanup
)";

// The other half of the exchange. He occupies Full before he writes to Alda, stays there until
// "come", and asks for the game list only after "game". His cleanup after OnGameInfo gives Alda
// the OnUserLeft she waits for, so he has to finish first.
const char* const kBran = R"(start
init
register
call Connect @ADDR@
expect OnConnected 15000
call RequestAccount Bran secret2
expect OnAccountResult 5000 0
call Login Bran secret2
expect OnLoginAccepted 5000
call EnterRoom Full - 0
expect OnRoomEntered 5000 "Full"
call SendChat /msg Alda in full
expect OnNotice4 15000 "Alda" "come"
call EnterRoom Hearthmoor - 0
expect OnRoomEntered 5000 "Hearthmoor"
expect OnUserPresent 5000 "Alda"
expect OnUserPresent 5000 "Bran"
call SendChat hello from bran
expect OnNotice5 5000 "Bran" "hello from bran"
expect OnNotice5 10000 "Alda" "hello from alda"
expect OnNotice4 15000 "Alda" "game"
call RequestGameList 0
expect OnGameListChanged 5000 1
call JoinGame $game
expect OnJoinGameResult 5000 0
expect OnGameStarted 15000 0
expect OnGameInfo 10000 7 "map ready"
cleanup
)";

// Keeps the configuration, fault list and account store of a test in one temporary folder. The
// store outlives a server process, so a second server started from the same folder finds the
// accounts of the first.
class LobbyConversation : public ::testing::Test {
protected:
    void SetUp() override { address = TestLoopbackAddress(); }

    // The data set's lobby, with the given lines added.
    std::string Config(const std::string& extra)
    {
        const std::string path = dir.File("lobby.cfg");
        // Appended to a fresh copy, so calling this again replaces the earlier additions.
        WriteFileBytes(path, ReadFileBytes(kLobbyData + "/lobby.cfg") + extra);
        return path;
    }

    std::vector<std::string> ServeArgs(const std::string& config, const std::string& faults = "")
    {
        // Ten hash iterations keep account work quick. The number is also written into each
        // account line, where the restart test looks for it.
        std::vector<std::string> args = {"--config", config, "--files", kLobbyData + "/files", "--store",
                                         dir.File("store"), "--hash-iterations", "10"};
        // Without faults the option is left out altogether, and the server answers normally.
        if (!faults.empty()) {
            WriteFileBytes(dir.File("faults"), faults);
            args.push_back("--faults");
            args.push_back(dir.File("faults"));
        }
        return args;
    }

    std::string Script(const char* text)
    {
        // The address is known only at run time, so the scripts carry placeholders that are filled
        // in here, just before a probe starts.
        return Replace(Replace(text, "@ADDR@", address), "@NOTES@", kLobbyData + "/files/notes.txt");
    }

    TempDir dir;
    std::string address;
};

TEST_F(LobbyConversation, TwoUsersHoldAWholeConversationUntilOneLeavesAndTheOtherIsDropped)
{
    // The probes are made before the server because the configuration needs Alda's game data port.
    ProbeProcess alda(dir, "alda");
    ProbeProcess bran(dir, "bran");
    LobbydProcess server(dir);
    // Only one port can be named as expected. It is Alda's, so her UDP check passes, while Bran's
    // run has to reach OnConnected without one.
    const std::string config =
        Config("udp-expected-port\t" + std::to_string(alda.GameDataPort()) + "\necho-interval\t1500\n");
    ASSERT_TRUE(server.Serve(address, ServeArgs(config, "user:Alda message:33 close\n"))) << server.Log();
    ASSERT_TRUE(alda.Start(Script(kAlda)));
    // By this refusal Alda is logged in and about to wait for Bran's first message. Started
    // sooner, he could write to her before she was there to receive it.
    ASSERT_TRUE(alda.WaitForLine("event OnRoomRefused 14")) << alda.Output() << server.Log();
    ASSERT_TRUE(bran.Start(Script(kBran)));
    EXPECT_EQ(bran.Wait(60000), 0) << bran.Output() << server.Log();
    EXPECT_EQ(alda.Wait(60000), 0) << alda.Output() << server.Log();

    const std::vector<std::string> a = Events(alda);
    const std::vector<std::string> b = Events(bran);
    std::string missing;
    // The first progress event is marked as raised on the caller's own thread, inside Connect().
    // The later ones carry no such mark in the list.
    EXPECT_TRUE(InOrder(a, {"OnProgress 0 [caller]", "OnProgress 1", "OnUdpCheckPassed", "OnProgress 2",
                            "OnProgress 3", "OnProgress 4", "OnConnected"},
                        missing))
        << missing << "\n" << alda.Output();
    // Bran's probes come from another port: lobbyd names it, so no check passes.
    EXPECT_TRUE(InOrder(b, {"OnProgress 0 [caller]", "OnProgress 1", "OnProgress 2", "OnProgress 3",
                            "OnProgress 4", "OnConnected"},
                        missing))
        << missing;
    // The ordered list above cannot show that something is absent, so the missing check is
    // counted.
    EXPECT_EQ(CountStarting(b, "OnUdpCheckPassed"), 0u);
    // Rooms are listed with name, a second text and two numbers. "Moot Hall" with "oak" and 64 is
    // the room that was tried without its word and refused with 14.
    EXPECT_TRUE(InOrder(a, {"OnAccountResult 0", "OnAccountResult 2", "OnLoginRefused 3", "OnLoginAccepted",
                            "OnRoomListChanged 6 \"Hearthmoor\"/\"\"/0/0 \"Market Square\"/\"\"/0/0 "
                            "\"Riverside\"/\"\"/0/0 \"Moot Hall\"/\"oak\"/64/0 \"Watchtower\"/\"\"/4/0 \"Full\"/\"\"/0/0",
                            "OnRoomEntered \"Hearthmoor\"", "OnUserPresent \"Alda\" 0 0 12 0 id=1",
                            "OnRoomRefused 14", "OnRoomRefused 15", "OnUserJoined \"Bran\" 0 0 12 0 id=2",
                            "OnNotice5 \"Bran\" \"hello from bran\"", "OnNotice5 \"Alda\" \"hello from alda\"",
                            "OnNotice6 \"Bran: score 0, games 0, wins 0, losses 0\"", "OnCreateGameResult 0 current=1000",
                            "OnGameStarted 0", "OnPropertiesReceived \"Alda\" Profile\\Location=\"Riverside\"",
                            "OnCompressedData \"notes.txt\" data 60 0", "OnCheckAccepted", "OnConnectionLost 0"},
                        missing))
        << missing << "\n" << alda.Output();
    // Bran leaves while Alda works on: only his leaving before her drop is fixed.
    EXPECT_TRUE(InOrder(a, {"OnGameStarted 0", "OnUserLeft \"Bran\"", "OnConnectionLost 0"}, missing)) << missing;
    // User ids count on across rooms, never reused.
    EXPECT_TRUE(InOrder(b, {"OnLoginAccepted", "OnRoomEntered \"Full\"", "OnUserPresent \"Bran\" 0 0 12 0 id=1",
                            "OnNotice10 \"Alda\" \"in full\"", "OnNotice4 \"Alda\" \"come\"",
                            "OnRoomEntered \"Hearthmoor\"", "OnUserPresent \"Alda\" 0 0 12 0 id=2",
                            "OnUserPresent \"Bran\" 0 0 12 0 id=3",
                            "OnGameListChanged 1 512,1000,1,6,0,", "OnJoinGameResult 0", "OnGameStarted 0",
                            "OnGameInfo 7 \"map ready\""},
                        missing))
        << missing << "\n" << bran.Output();
    // The server closed Alda's connection without an error, and that must be reported once and not
    // again during cleanup.
    EXPECT_EQ(CountStarting(a, "OnConnectionLost"), 1u);
    EXPECT_EQ(CountStarting(b, "OnConnectionLost"), 0u) << "Bran left by himself";
    EXPECT_NE(server.Log().find("echo 1 from"), std::string::npos) << "message 18 echoed";
    EXPECT_NE(server.Log().find("fault line 1 on client 1"), std::string::npos) << "lobbyd dropped Alda";
    // The server has to end before its store is read below, so that the files are complete.
    EXPECT_EQ(server.Terminate(), 0);

    // No password, nor its hex, is kept or logged anywhere.
    for (const std::string& file : {dir.File("store/accounts.tsv"), dir.File("store/properties.tsv")}) {
        const std::string bytes = ReadFileBytes(file);
        // The last entry is "secret1" as hex digits: 73 65 63 72 65 74 31.
        for (const char* secret : {"secret1", "secret2", "73656372657431"})
            EXPECT_EQ(bytes.find(secret), std::string::npos) << file;
    }
    // The probes' output is searched too, so a probe must not print the passwords its script gives
    // it.
    for (const std::string& log : {server.Log(), alda.Output(), bran.Output()}) {
        EXPECT_EQ(log.find("secret1"), std::string::npos);
        EXPECT_EQ(log.find("secret2"), std::string::npos);
    }
}

TEST_F(LobbyConversation, ARestartedServerLogsInFromItsStoreAndSkipsADamagedLine)
{
    // Both servers get this same configuration, which makes the edited store the only difference
    // between them.
    const std::string config = Config("");
    {
        // The inner scope ends the first server and its probe before the store is edited; a
        // running server could write over the change.
        LobbydProcess server(dir);
        ASSERT_TRUE(server.Serve(address, ServeArgs(config))) << server.Log();
        ProbeProcess first(dir, "first");
        ASSERT_TRUE(first.Start(Script("start\ninit\nregister\ncall Connect @ADDR@\nexpect OnConnected 15000\n"
                                       "call RequestAccount Cadoc pass3\nexpect OnAccountResult 5000 0\n"
                                       "call RequestAccount Dwyn pass4\nexpect OnAccountResult 5000 0\ncleanup\n")));
        EXPECT_EQ(first.Wait(), 0) << first.Output();
        EXPECT_EQ(server.Terminate(), 0);
    }
    std::string accounts = ReadFileBytes(dir.File("store/accounts.tsv"));
    // Checked before the replacement, because std::string::replace throws when find() has returned
    // npos.
    ASSERT_NE(accounts.find("Cadoc\t10\t"), std::string::npos) << accounts;
    // Damage Cadoc's line; Dwyn's stays.
    accounts.replace(accounts.find("Cadoc\t10\t"), 9, "Cadoc\tx\t");
    WriteFileBytes(dir.File("store/accounts.tsv"), accounts);

    LobbydProcess server(dir);
    ASSERT_TRUE(server.Serve(address, ServeArgs(config))) << server.Log();
    ProbeProcess second(dir, "second");
    // Dwyn's login shows that the lines after a damaged one are still loaded. Cadoc is tried on a
    // second connection and gets 2, not the 3 that a wrong password gives, because the account is
    // now unknown.
    ASSERT_TRUE(second.Start(Script("start\ninit\nregister\ncall Connect @ADDR@\nexpect OnConnected 15000\n"
                                    "call Login Dwyn pass4\nexpect OnLoginAccepted 5000\n"
                                    "call Disconnect\ncall Connect @ADDR@\nexpect OnConnected 15000\n"
                                    "call Login Cadoc pass3\nexpect OnLoginRefused 5000 2\ncleanup\n")));
    EXPECT_EQ(second.Wait(), 0) << second.Output() << server.Log();
    EXPECT_NE(server.Log().find("accounts.tsv line 1 is damaged; skipped"), std::string::npos) << server.Log();
    EXPECT_EQ(server.Terminate(), 0);
}

} // namespace
