// Game sessions between separate hmpeer processes on loopback.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>

#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/session/lossy_relay.h"
#include "tests/sdk/session/peer_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A process together with the UDP port chosen for it. The port is picked when the Peer is made, so
// its endpoint can be handed to other processes before this one starts.
struct Peer {
    Peer(const TempDir& dir, const std::string& name) : process(dir, name), port(FreeUdpPort()) {}
    PeerProcess process;
    uint16_t port;
    std::string Endpoint() const { return LoopbackEndpoint(port); }
};

// Returns once the host has printed that it is ready, so a joiner started afterwards finds it
// listening. The extra arguments come after the standard ones.
bool StartHost(Peer& host, const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args{"host", "--bind", host.Endpoint(), "--name", "Moor", "--password", "Secret",
                                  "--player", "alice"};
    args.insert(args.end(), extra.begin(), extra.end());
    return host.process.Start(args) && host.process.WaitForLine("ready host 0x00000000");
}

// Returns as soon as the process is launched; the caller waits for the line that tells how the
// join ended. Name and password differ from the host's in case ("moor" against "Moor"), so each
// accepted join also shows that case doesn't matter. Extra arguments come last, and the refusal
// rows rely on a repeated option such as --password replacing the earlier one.
bool StartJoiner(Peer& joiner, const std::string& to, const std::string& player,
                 const std::vector<std::string>& extra = {})
{
    std::vector<std::string> args{"join", "--bind", joiner.Endpoint(), "--to", to, "--name", "moor", "--password",
                                  "secret", "--player", player};
    args.insert(args.end(), extra.begin(), extra.end());
    return joiner.process.Start(args);
}

// Every line of the prefix that mentions the text.
size_t CountOf(const PeerProcess& peer, const std::string& prefix, const std::string& text)
{
    size_t count = 0;
    // The comparison adds 1 for a line that holds the text and 0 for one that doesn't.
    for (const std::string& line : peer.LinesStarting(prefix)) count += line.find(text) != std::string::npos;
    return count;
}

TEST(PeerSession, AHostAndTwoJoinersSeeTheSameJoinsAndEachMessageOnce)
{
    TempDir dir;
    Peer host(dir, "host"), bob(dir, "bob"), carol(dir, "carol");
    ASSERT_TRUE(StartHost(host));
    const auto joinStart = Clock::now();
    ASSERT_TRUE(StartJoiner(bob, host.Endpoint(), "bob"));
    // Bob has to be in before carol starts. Started together, either could get slot 1, and the
    // fixed slot numbers below would not hold.
    ASSERT_TRUE(bob.process.WaitForLine("OnPlayerJoined slot=1 name=bob")) << bob.process.Output();
    ASSERT_TRUE(host.process.WaitForLine("OnPlayerJoined slot=1 name=bob")) << host.process.Output();
    const double joinSeconds = SecondsSince(joinStart);
    ASSERT_TRUE(StartJoiner(carol, host.Endpoint(), "carol"));
    for (Peer* peer : {&host, &bob, &carol})
        ASSERT_TRUE(peer->process.WaitForLine("OnPlayerJoined slot=2 name=carol")) << peer->process.Output();
    RecordProperty("join_to_player_joined_ms", static_cast<int>(joinSeconds * 1000));

    EXPECT_EQ(bob.process.LinesStarting("OnJoinAccepted"), std::vector<std::string>{"OnJoinAccepted slot=1"});
    EXPECT_EQ(carol.process.LinesStarting("OnJoinAccepted"), std::vector<std::string>{"OnJoinAccepted slot=2"});
    const std::vector<std::string> everyone{"OnPlayerJoined slot=0 name=alice", "OnPlayerJoined slot=1 name=bob",
                                            "OnPlayerJoined slot=2 name=carol"};
    EXPECT_EQ(bob.process.LinesStarting("OnPlayerJoined"), everyone);
    EXPECT_EQ(carol.process.LinesStarting("OnPlayerJoined"), everyone);
    // The host prints no join line for itself, so its list starts at slot 1, while both joiners
    // are also told of slot 0.
    EXPECT_EQ(host.process.LinesStarting("OnPlayerJoined"),
              std::vector<std::string>(everyone.begin() + 1, everyone.end()));

    host.process.Send("chat to-all-from-host");
    bob.process.Send("chat-to 2 bob-to-carol");
    bob.process.Send("data-host bob-to-host");
    host.process.Send("data host-data-to-all");
    carol.process.Send("data-to 1 carol-to-bob");
    carol.process.Send("chat to-all-from-carol");
    // Carol's chat reaching everyone says nothing about messages from other senders, so the
    // private and data messages are waited for one by one below.
    for (Peer* peer : {&host, &bob, &carol})
        ASSERT_TRUE(peer->process.WaitForLine("OnGameChat from=2 text=to-all-from-carol")) << peer->process.Output();
    ASSERT_TRUE(bob.process.WaitForLine("carol-to-bob"));
    ASSERT_TRUE(host.process.WaitForLine("bob-to-host"));
    ASSERT_TRUE(carol.process.WaitForLine("host-data-to-all"));
    ASSERT_TRUE(bob.process.WaitForLine("host-data-to-all"));
    ASSERT_TRUE(carol.process.WaitForLine("bob-to-carol"));
    // Late copies would arrive within the resend interval.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // How many times each process must print a line that starts with the event and contains the
    // text. A 0 matters as much as a 1, since it shows that a message didn't reach the wrong peer.
    struct Expected {
        const char* event;
        const char* text;
        size_t host, bob, carol;
    };
    // A chat to all comes back to its sender, so carol's chat counts 1, 1, 1. Data to all does
    // not, so the host's own count is 0 there. The private rows have a single 1, at the addressee:
    // bob-to-carol gives 0, 0, 1.
    const Expected table[] = {
        {"OnGameChat from=0", "to-all-from-host", 1, 1, 1},
        {"OnGameChat from=2", "to-all-from-carol", 1, 1, 1},
        {"OnPrivateChat from=1", "bob-to-carol", 0, 0, 1},
        {"OnGameData from=1", "bob-to-host", 1, 0, 0},
        {"OnGameData from=0", "host-data-to-all", 0, 1, 1},
        {"OnPrivateData from=2", "carol-to-bob", 0, 1, 0},
    };
    for (const Expected& row : table) {
        EXPECT_EQ(CountOf(host.process, row.event, row.text), row.host) << row.text;
        EXPECT_EQ(CountOf(bob.process, row.event, row.text), row.bob) << row.text;
        EXPECT_EQ(CountOf(carol.process, row.event, row.text), row.carol) << row.text;
    }
    // A session property sent to all, in sequence; a player property of carol's own.
    host.process.Send("prop 0x21100001 42");
    carol.process.Send("prop 0x22100002 7");
    for (Peer* peer : {&bob, &carol})
        EXPECT_TRUE(peer->process.WaitForLine("OnGamePropertyChanged from=0 id=0x21100001 value=42")) << peer->process.Output();
    for (Peer* peer : {&host, &bob})
        EXPECT_TRUE(peer->process.WaitForLine("OnPlayerPropertyChanged from=2 slot=2 id=0x22100002 value=7"))
            << peer->process.Output();
    // The joiners leave before the host does. An exit code of 0 also rules out a timeout or death
    // by a signal, both of which Quit reports as -1.
    for (Peer* peer : {&carol, &bob, &host}) EXPECT_EQ(peer->process.Quit(), 0);
}

TEST(PeerSession, RefusedJoinsGetTheirCodeAndLeaveTheHostAsItWas)
{
    TempDir dir;
    Peer host(dir, "host"), refusing(dir, "refusing");
    ASSERT_TRUE(StartHost(host));
    ASSERT_TRUE(StartHost(refusing, {"--refuse"}));
    // One refused join: the host it goes to, the arguments that differ from a good join, and the
    // code the joiner must print.
    struct Row {
        const char* label;
        Peer* host;
        std::vector<std::string> args;
        const char* code;
    };
    Peer wrongPassword(dir, "p"), wrongName(dir, "n"), notApproved(dir, "a"), closedToNewPlayers(dir, "s");
    const std::vector<Row> rows = {
        {"wrong password", &host, {"--password", "guess"}, "0x80000009"},
        {"wrong session name", &host, {"--name", "Fen"}, "0x80000008"},
        {"ApproveJoin answers 0", &refusing, {}, "0x80000010"},
    };
    // joiners[i] goes with rows[i]. Each attempt has its own process and output file, so a refusal
    // line can't be left over from an earlier row.
    std::vector<Peer*> joiners{&wrongPassword, &wrongName, &notApproved};
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_TRUE(StartJoiner(*joiners[i], rows[i].host->Endpoint(), "eve", rows[i].args));
        EXPECT_TRUE(joiners[i]->process.WaitForLine(std::string("OnJoinRefused code=") + rows[i].code))
            << rows[i].label << "\n" << joiners[i]->process.Output();
    }
    // Comes after the rows above, because from here on this host turns away even a joiner with the
    // right name and password. Waiting for the result line makes sure the new state holds before
    // the next joiner starts.
    host.process.Send("state 6");
    ASSERT_TRUE(host.process.WaitForLine("result state 0x00000000"));
    ASSERT_TRUE(StartJoiner(closedToNewPlayers, host.Endpoint(), "eve"));
    EXPECT_TRUE(closedToNewPlayers.process.WaitForLine("OnJoinRefused code=0x8000000f"))
        << closedToNewPlayers.process.Output();
    // After all the refusals both hosts must still list just themselves at slot 0 and must have
    // printed no join.
    for (Peer* peer : {&host, &refusing}) {
        peer->process.Send("players");
        ASSERT_TRUE(peer->process.WaitForLine("result players"));
        EXPECT_EQ(peer->process.LinesStarting("OnEnumPlayer"), std::vector<std::string>{"OnEnumPlayer slot=0"});
        EXPECT_EQ(peer->process.Count("OnPlayerJoined"), 0u);
    }
    // The refusing host got one attempt with the right name and password, so its application was
    // asked once. The other host's three attempts failed on password, name and state, without a
    // question.
    EXPECT_EQ(refusing.process.Count("ApproveJoin name=eve"), 1u);
    EXPECT_EQ(host.process.Count("ApproveJoin"), 0u) << "refused before the application is asked";
}

TEST(PeerSession, AJoinThatNobodyAnswersTimesOut)
{
    TempDir dir;
    Peer joiner(dir, "joiner");
    const auto start = Clock::now();
    // The port is a free one with no process started on it, so the join request gets no answer.
    ASSERT_TRUE(StartJoiner(joiner, LoopbackEndpoint(FreeUdpPort()), "bob"));
    ASSERT_TRUE(joiner.process.WaitForLine("OnJoinRefused code=0x8000000e", 30000)) << joiner.process.Output();
    // The lower bound shows that the joiner kept trying instead of giving up at once; the 30 s
    // limit on the wait above is the upper bound.
    EXPECT_GE(SecondsSince(start), 14.5);
    EXPECT_EQ(joiner.process.Quit(), 0);
}

TEST(PeerSession, ASilentPeerIsRemovedAtItsTimeOut)
{
    TempDir dir;
    Peer host(dir, "host"), bob(dir, "bob");
    ASSERT_TRUE(StartHost(host));
    ASSERT_TRUE(StartJoiner(bob, host.Endpoint(), "bob"));
    ASSERT_TRUE(host.process.WaitForLine("OnPlayerJoined slot=1 name=bob"));
    // Kill ends bob without a word to the host, which can then notice the loss only by missing
    // answers. The clock starts after the kill.
    bob.process.Kill();
    const auto start = Clock::now();
    // A keep-alive within 5 s, then ten sends 3 s apart.
    ASSERT_TRUE(host.process.WaitForLine("OnPlayerLeft from=0 slot=1 reason=0x8000000e", 60000)) << host.process.Output();
    // Ten sends have nine gaps of 3 s between them, which makes 27 s. A player dropped sooner
    // would have had fewer sends.
    EXPECT_GE(SecondsSince(start), 27.0);
    host.process.Send("players");
    ASSERT_TRUE(host.process.WaitForLine("result players"));
    EXPECT_EQ(host.process.LinesStarting("OnEnumPlayer"), std::vector<std::string>{"OnEnumPlayer slot=0"});
}

// Sends a thousand sequenced user datagrams from the joiner to the host; the seconds it took.
double ThousandMessages(Peer& host, Peer& joiner, const std::string& to)
{
    // The checks here are EXPECT and not ASSERT, because a fatal gtest assertion needs a function
    // that returns void and this one returns the seconds. The joiner's target is a parameter so
    // that the same run can go straight to the host or through a relay.
    EXPECT_TRUE(StartHost(host));
    EXPECT_TRUE(StartJoiner(joiner, to, "bob"));
    EXPECT_TRUE(host.process.WaitForLine("OnPlayerJoined slot=1 name=bob", 60000)) << host.process.Output();
    EXPECT_TRUE(joiner.process.WaitForLine("OnPlayerJoined slot=1 name=bob", 60000)) << joiner.process.Output();
    const auto start = Clock::now();
    joiner.process.Send("burst 1000");
    EXPECT_TRUE(host.process.WaitForCount("OnGameData from=1", 1000, 180000))
        << host.process.Count("OnGameData from=1") << " arrived";
    const double seconds = SecondsSince(start);
    // The time is taken before this pause, so it doesn't count towards the rate. The pause gives a
    // late second copy the chance to show up before the comparison.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> expected;
    for (int i = 0; i < 1000; ++i) expected.push_back("OnGameData from=1 flags=0x20000000 text=m" + std::to_string(i));
    // Comparing the whole list, from text=m0 to text=m999, catches a missing, a repeated and a
    // misplaced message alike.
    EXPECT_EQ(host.process.LinesStarting("OnGameData"), expected) << "each once, in order";
    return seconds;
}

TEST(PeerSession, AThousandSequencedMessagesArriveOnceEachAndInOrder)
{
    TempDir dir;
    Peer host(dir, "host"), bob(dir, "bob");
    const double seconds = ThousandMessages(host, bob, LoopbackEndpoint(host.port));
    RecordProperty("messages_per_second_direct", static_cast<int>(1000 / seconds));
    std::printf("direct: 1000 messages in %.3f s\n", seconds);
}

TEST(PeerSession, AThousandSequencedMessagesCrossALossyRelayOnceEachAndInOrder)
{
    TempDir dir;
    Peer host(dir, "host"), bob(dir, "bob");
    RelayFaults faults;
    faults.dropPercent = 20;
    faults.duplicatePercent = 10;
    faults.delayPercent = 20;
    faults.maxDelayMs = 40;
    // The joiner is pointed at the relay's port and the relay at the host's, so the faults hit
    // both directions, answers included.
    LossyRelay relay(host.port, faults, 30);
    const double seconds = ThousandMessages(host, bob, LoopbackEndpoint(relay.Port()));
    // With a thousand or more datagrams crossing, a 20 percent drop is around 200 and 10 percent
    // duplicates around 100. The bounds lie well below that; they are there to show that the
    // faults really took place, since a relay that passed everything on would prove nothing.
    EXPECT_GT(relay.Dropped(), 100u);
    EXPECT_GT(relay.Duplicated(), 50u);
    EXPECT_GT(relay.Delayed(), 50u);
    RecordProperty("messages_per_second_lossy", static_cast<int>(1000 / seconds));
    std::printf("lossy: 1000 messages in %.3f s (dropped %u, duplicated %u, delayed %u)\n", seconds, relay.Dropped(),
                relay.Duplicated(), relay.Delayed());
}

std::string RandomBytes(size_t size, uint32_t seed)
{
    // A fixed seed gives the same bytes on each run. The cast keeps the low 8 bits of each number,
    // so zero bytes and line ends occur in the contents too.
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

TEST(PeerSession, FilesOfEverySizeArriveByteIdenticalAndACorruptedPieceIsSentAgain)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("out"));
    std::filesystem::create_directories(dir.File("in"));
    Peer host(dir, "host"), bob(dir, "bob");
    ASSERT_TRUE(StartHost(host, {"--folder", dir.File("out")}));
    // Starts with no faults at all, so the single flipped byte chosen below is the only damage on
    // the way.
    LossyRelay relay(host.port, RelayFaults{}, 1);
    // The first long datagram after the start of the 100 KB file gets one byte flipped.
    std::atomic<bool> armed{false};
    relay.CorruptWhen([&](const std::vector<uint8_t>& datagram) {
        // The exchange stands last so that a short datagram, or one with another first byte,
        // leaves the flag set. The first match clears it, which limits the damage to one datagram.
        // The flag is atomic because the relay runs on a thread of its own while the test sets it.
        return datagram.size() > 400 && datagram[0] == 18 && armed.exchange(false);
    });
    ASSERT_TRUE(StartJoiner(bob, LoopbackEndpoint(relay.Port()), "bob", {"--folder", dir.File("in")}));
    ASSERT_TRUE(bob.process.WaitForLine("OnPlayerJoined slot=1 name=bob")) << bob.process.Output();
    struct File {
        const char* name;
        size_t size;
    };
    const File files[] = {{"empty.bin", 0}, {"one.bin", 1}, {"middle.bin", 100 * 1024}, {"large.bin", 5 << 20}};
    for (const File& file : files) {
        // Using the size as the seed gives each file contents of its own, so one file delivered
        // under another's name would not pass.
        const std::string bytes = RandomBytes(file.size, static_cast<uint32_t>(file.size));
        WriteFileBytes(dir.File("out/") + file.name, bytes);
        // Set before the command is sent, so that the first piece can't slip past. Just the 102400
        // byte file arms it.
        armed = file.size == 100 * 1024;
        const auto start = Clock::now();
        host.process.Send(std::string("send-file 1 ") + file.name);
        // Both sides print the same result line. It carries the file name, so the result of an
        // earlier file can't satisfy the wait.
        const std::string done = std::string("OnFileTransferResult from=0 to=1 name=") + file.name + " code=0x00000000";
        ASSERT_TRUE(bob.process.WaitForLine(done, 240000)) << bob.process.Output();
        ASSERT_TRUE(host.process.WaitForLine(done, 10000)) << host.process.Output();
        std::printf("%s: %zu bytes in %.3f s\n", file.name, file.size, SecondsSince(start));
        EXPECT_EQ(ReadFileBytes(dir.File("in/") + file.name), bytes) << file.name;
    }
    // Without this a predicate that never matched would leave the test passing with nothing sent
    // again.
    EXPECT_EQ(relay.Corrupted(), 1u);
    // Nothing but the received files: no temporary file stays behind.
    size_t entries = 0;
    // A path from the iterator is not empty, so this adds 1 per entry. Four files were sent, so a
    // fifth entry would be a leftover.
    for (const auto& entry : std::filesystem::directory_iterator(dir.File("in"))) entries += !entry.path().empty();
    EXPECT_EQ(entries, 4u);
}

TEST(PeerSession, ASecondProcessFindsTheHostByQuery)
{
    TempDir dir;
    Peer host(dir, "host"), seeker(dir, "seeker");
    ASSERT_TRUE(StartHost(host));
    ASSERT_TRUE(seeker.process.Start({"query", "--bind", seeker.Endpoint(), "--to", host.Endpoint()}));
    // The seeker never joins, so players=1 is the host alone. The name comes back in the host's
    // own spelling, and the port must be the host's, not the seeker's.
    ASSERT_TRUE(seeker.process.WaitForLine("OnGameFound name=Moor host=alice players=1 address=127.0.0.1 port=" +
                                           std::to_string(host.port)))
        << seeker.process.Output();
    EXPECT_EQ(seeker.process.Quit(), 0);
}

TEST(PeerSession, APeerThatCannotBindItsPortSaysSoAndFails)
{
    TempDir dir;
    Peer host(dir, "host"), second(dir, "second");
    // The first host has to be ready, and so hold the port, before the second one tries to bind
    // the same endpoint.
    ASSERT_TRUE(StartHost(host));
    ASSERT_TRUE(second.process.Start({"host", "--bind", host.Endpoint(), "--name", "Moor"}));
    // Quit hands back the process's own exit code, so 1 is a failure it reported itself; a hang or
    // a signal would give -1.
    EXPECT_EQ(second.process.Quit(), 1);
    EXPECT_NE(second.process.Output().find("could not start"), std::string::npos) << second.process.Output();
}

} // namespace
