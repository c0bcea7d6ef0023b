// Game sessions inside one process, through a pumped queue of datagrams:
// joins and their refusals, what a hostile datagram can and cannot do, the
// interface's answers, properties, file names and the query's address rule.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "sdk/src/net/local_address.h"
#include "sdk/src/session/datagram_codec.h"
#include "tests/sdk/session/session_harness.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace session_datagram;

// Compares whole lists of lines, so an extra, missing or misplaced event fails as well. The joiner
// hears of its acceptance first, then of the players by slot, itself included; the host gets no
// join event for itself.
TEST(GameSession, AJoinedMemberAndTheHostSeeEachOther)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.joined) << ::testing::PrintToString(pair.bob.sink.Lines());
    EXPECT_EQ(pair.bob.sink.Lines(), (std::vector<std::string>{"OnJoinAccepted 1", "OnPlayerJoined 0 alice",
                                                                "OnPlayerJoined 1 bob"}));
    EXPECT_EQ(pair.host.sink.Lines(), (std::vector<std::string>{"ApproveJoin bob", "OnPlayerJoined 1 bob"}));
    uint32_t count = 0;
    ASSERT_EQ(pair.host.session->GetPlayerCount(&count), kTavoOk);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(pair.host.session->IsHost(), kTavoOk);
    // IsHost answers with a result code: kTavoOk means yes and kTavoFailed means no.
    EXPECT_EQ(pair.bob.session->IsHost(), kTavoFailed);
    const char* name = nullptr;
    ASSERT_EQ(pair.bob.session->GetPlayerName(0, &name), kTavoOk);
    EXPECT_STREQ(name, "alice");
}

// A join request as a stranger would send it.
std::vector<uint8_t> JoinRequestWire(uint32_t version = kLibraryVersion, const char* password = "pw",
                                     const char* player = "eve")
{
    // The fields not set below stay zero. Sent straight to Receive, the request lets a test choose
    // the version, password and source port, which a real member would not.
    JoinRequest request{};
    request.header.type = kJoinRequest;
    request.header.sessionId = kHarnessSession;
    request.applicationIdA = kHarnessAppA;
    request.applicationIdB = kHarnessAppB;
    request.libraryVersion = version;
    // The host's session is called "Moor", so a request that is accepted also shows that case does
    // not matter in the name.
    session_datagram::SetText(request.sessionName, "MOOR");
    session_datagram::SetText(request.password, password);
    session_datagram::SetText(request.playerName, player);
    return CompressForWire(Pack(request));
}

// The result of the join reply sent to the port, or -1 when none came.
int64_t ReplyTo(LoopNet& net, uint16_t port)
{
    // Takes the packets out of the net, so a second call sees just what was sent since.
    std::vector<LoopNet::Packet> packets = net.TakeOutbox(port);
    for (const LoopNet::Packet& packet : packets) {
        // Datagrams that fail to decode or have another type are passed over; the first join reply
        // decides. The wide return type keeps -1 apart from the unsigned codes.
        Received received = ReceiveFromWire(packet.bytes.data(), packet.bytes.size(), kHarnessSession);
        if (received.fault == Fault::None && Unpack<Header>(received.bytes).type == kJoinReply)
            return Unpack<JoinReply>(received.bytes).result;
    }
    return -1;
}

// Sends one request per row to a host and compares the reply's code. The rows share that host, so
// the counts at the end cover all four together.
TEST(GameSession, JoinRequestsThatFailATestAreRefusedWithTheirCode)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember host(net, 6112, &clock);
    ASSERT_EQ(host.HostSession(), kTavoOk);
    struct Row {
        const char* label;
        std::vector<uint8_t> wire;
        uint16_t fromPort;
        int64_t code;
    };
    // "PX" is wrong but "PW" is accepted for "pw": the password is compared without regard to
    // case. The last row has the host's own port as its source and expects no reply.
    const Row rows[] = {
        {"another library version", JoinRequestWire(0x10020421), 7000, kTavoWrongVersion},
        {"wrong password", JoinRequestWire(kLibraryVersion, "PX"), 7001, kTavoWrongPassword},
        {"password in another case", JoinRequestWire(kLibraryVersion, "PW"), 7002, 0},
        {"from the host's own socket", JoinRequestWire(), 6112, -1},
    };
    for (const Row& row : rows) {
        host.game->Receive(row.wire.data(), row.wire.size(), kHarnessLoopback, row.fromPort);
        // Ports 7000 to 7002 have no member, so their replies land in the outbox that ReplyTo
        // reads. A reply to 6112 would go to the host instead, so for that row the counts below
        // are the real proof.
        net.Pump();
        EXPECT_EQ(ReplyTo(net, row.fromPort), row.code) << row.label;
    }
    // The request from its own port would be answered to itself: it is refused, not accepted.
    host.Settle();
    // One approval for four requests: a wrong version or password is refused before the sink is
    // asked.
    EXPECT_EQ(host.sink.Count("ApproveJoin"), 1u);
    uint32_t count = 0;
    host.session->GetPlayerCount(&count);
    // The host and the one accepted stranger.
    EXPECT_EQ(count, 2u);
}

// Fills the session with 63 strangers beside the host, each request arriving twice, and then tries
// one more.
TEST(GameSession, TheSixtyFifthPlayerIsRefusedAndACopyOfARequestIsNotASecondPlayer)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember host(net, 6112, &clock);
    ASSERT_EQ(host.HostSession(), kTavoOk);
    for (uint16_t i = 0; i < 63; ++i) {
        const std::vector<uint8_t> wire = JoinRequestWire(kLibraryVersion, "pw", ("p" + std::to_string(i)).c_str());
        host.game->Receive(wire.data(), wire.size(), kHarnessLoopback, static_cast<uint16_t>(7000 + i));
        // The same bytes from the same port, before any reply has gone out, as when a network
        // doubles a datagram.
        host.game->Receive(wire.data(), wire.size(), kHarnessLoopback, static_cast<uint16_t>(7000 + i));
        net.Pump();
        ASSERT_EQ(ReplyTo(net, static_cast<uint16_t>(7000 + i)), 0) << i;
    }
    uint32_t count = 0;
    host.session->GetPlayerCount(&count);
    // 126 requests have come in, yet there are 63 new players and the host.
    EXPECT_EQ(count, 64u);
    const std::vector<uint8_t> wire = JoinRequestWire(kLibraryVersion, "pw", "late");
    // Port 8000 lies outside the used range of 7000 to 7062, so this cannot pass for a copy of an
    // earlier request.
    host.game->Receive(wire.data(), wire.size(), kHarnessLoopback, 8000);
    net.Pump();
    EXPECT_EQ(ReplyTo(net, 8000), kTavoSessionFull);
    // The refused player must not have taken a place.
    host.session->GetPlayerCount(&count);
    EXPECT_EQ(count, 64u);
}

// No member has port 9999, so the request ends in the outbox and no reply ever comes.
TEST(GameSession, AJoinWithoutAnswerTimesOutAfterFifteenSeconds)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember bob(net, 6113, &clock);
    bob.JoinSession(9999, "bob");
    net.Pump();
    // The join began at 1000. At 15900 it must still be waiting, and at 16000, after the full
    // 15000 ms, it must be refused.
    clock.Advance(14900);
    bob.game->Tick();
    // Gives an event that came too early the chance to be noted, so that a count of zero means
    // something.
    bob.Settle();
    EXPECT_EQ(bob.sink.Count("OnJoinRefused"), 0u);
    clock.Advance(100);
    bob.game->Tick();
    ASSERT_TRUE(bob.sink.WaitFor("OnJoinRefused 0x8000000e"));
    // Back in the idle state, not left half joined.
    EXPECT_EQ(bob.game->State(), CTavoGame::kIdle);
}

// Needs three members, so that a kick is seen by the one who is kicked and by one who is not.
TEST(GameSession, StartKickAndLeaveReachEveryMember)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    HarnessMember carol(pair.net, 6114, &pair.clock);
    carol.JoinSession(6112, "carol");
    ASSERT_TRUE(pair.RunUntil([&] { return carol.sink.Count("OnPlayerJoined 2 carol") == 1; }));
    EXPECT_EQ(pair.bob.session->StartGame(), kTavoFailed) << "host only";
    EXPECT_EQ(pair.bob.session->KickPlayer(2, 5), kTavoFailed) << "host only";
    ASSERT_EQ(pair.host.session->StartGame(), kTavoOk);
    ASSERT_TRUE(pair.RunUntil([&] {
        return pair.bob.sink.Count("OnGameStarted") == 1 && carol.sink.Count("OnGameStarted") == 1;
    }));
    EXPECT_EQ(pair.host.session->SetGameState(3), kTavoFailed) << "a started game keeps its state";
    // Slot 2 is carol and 5 is the reason, so the line reads sender 0, slot 2, code 0x00000005.
    ASSERT_EQ(pair.host.session->KickPlayer(2, 5), kTavoOk);
    ASSERT_TRUE(pair.RunUntil([&] {
        return pair.bob.sink.Count("OnPlayerLeft 0 2 0x00000005") == 1 && carol.sink.Count("OnPlayerLeft 0 2 0x00000005") == 1;
    }));
    // The null pointer does no harm here, because the call must fail on the missing session first.
    EXPECT_EQ(carol.session->GetPlayerCount(nullptr), kTavoNotInitialised) << "the kicked member's session is over";
    // Whoever leaves is both sender and slot, hence "1 1", with reason 0.
    ASSERT_EQ(pair.bob.session->Leave(), kTavoOk);
    ASSERT_TRUE(pair.RunUntil([&] { return pair.host.sink.Count("OnPlayerLeft 1 1 0x00000000") == 1; }));
    // Waited for separately, since the event alone does not show that the player's entry is gone.
    ASSERT_TRUE(pair.RunUntil([&] { return pair.host.game->Players().Count() == 1; }));
    EXPECT_EQ(pair.bob.sink.Count("OnPlayerLeft 1 1 0x00000000"), 1u) << "the leaver hears of it too";
}

// Covers three cases for one request: the same bytes on both sides, different bytes, and a file
// that just the asking side has.
TEST(GameSession, AFileCheckTellsWhetherTheOtherSideHasTheSameFile)
{
    TempDir dir;
    std::filesystem::create_directories(dir.File("host"));
    std::filesystem::create_directories(dir.File("bob"));
    WriteFileBytes(dir.File("host/same.map"), "one map");
    WriteFileBytes(dir.File("bob/same.map"), "one map");
    // Both contents are eight bytes long, so a comparison of sizes would not tell them apart.
    WriteFileBytes(dir.File("host/other.map"), "this map");
    WriteFileBytes(dir.File("bob/other.map"), "that map");
    WriteFileBytes(dir.File("host/only.map"), "here only");
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    // No folder has been set yet, so this fails before the file is looked for.
    EXPECT_EQ(pair.host.session->RequestFile(1, "same.map"), kTavoNoFileFolder);
    ASSERT_EQ(pair.host.session->SetFileFolder(dir.File("host").c_str()), kTavoOk);
    ASSERT_EQ(pair.bob.session->SetFileFolder(dir.File("bob").c_str()), kTavoOk);
    // The asker must have the file itself, as its own copy is what the other side is compared
    // with.
    EXPECT_EQ(pair.host.session->RequestFile(1, "missing.map"), kTavoFileNotReadable);
    EXPECT_EQ(pair.host.session->RequestFile(7, "same.map"), kTavoNotFound);
    for (const char* name : {"same.map", "other.map", "only.map"}) ASSERT_EQ(pair.host.session->RequestFile(1, name), kTavoOk);
    // The join left two lines in the host's sink, the approval and bob's arrival; three answers
    // make five.
    ASSERT_TRUE(pair.RunUntil([&] { return pair.host.sink.Lines().size() >= 5; }));
    EXPECT_EQ(pair.host.sink.Count("OnFileRequested 1 same.map"), 1u);
    EXPECT_EQ(pair.host.sink.Count("OnFileOffered 1 other.map " + HexCode(kTavoChecksumsDiffer)), 1u);
    // A file that the other side lacks is reported with the same code as one that differs.
    EXPECT_EQ(pair.host.sink.Count("OnFileOffered 1 only.map " + HexCode(kTavoChecksumsDiffer)), 1u);
}

// The close notice must get through despite loss, and after that neither side may send anything
// more.
TEST(GameSession, AClosedSessionFinishesItsLastWordsThenFallsSilent)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    // Faults begin after the join, so they affect just the closing. The fixed seed repeats the
    // same draws in each run.
    pair.net.SetFaults(50, 0, false, 3);
    ASSERT_EQ(pair.host.session->CloseSession(9), kTavoOk);
    ASSERT_TRUE(pair.RunUntil([&] { return pair.bob.sink.Count("OnSessionClosed 0 0x00000009") == 1; }))
        << "resent until it arrives";
    pair.net.SetFaults(0, 0, false, 3);
    // Each side is left with its own entry alone, which shows that neither waits for the other any
    // longer.
    ASSERT_TRUE(pair.RunUntil([&] {
        return pair.host.game->Players().Count() == 1 && pair.bob.game->Players().Count() == 1;
    }));
    // Ten virtual seconds pass without pumping, so whatever a tick sends stays queued, and the
    // pump below would count it.
    for (int i = 0; i < 100; ++i) {
        pair.clock.Advance(100);
        pair.host.game->Tick();
        pair.bob.game->Tick();
    }
    EXPECT_EQ(pair.net.Pump(), 0u) << "no keep-alives after the close";
    // The close has its own event; the members must not be reported as leaving as well.
    EXPECT_EQ(pair.host.sink.Count("OnPlayerLeft"), 0u);
    EXPECT_EQ(pair.bob.sink.Count("OnPlayerLeft"), 0u);
}

// Sends a thousand numbered messages through a net that loses 20 percent, doubles 10 percent and
// reorders, and expects exactly the list that was sent.
TEST(GameSession, UnderLossAThousandSequencedMessagesArriveOnceEachInOrder)
{
    // Three seeds give three different patterns of loss, and the seed is printed when one fails.
    for (uint64_t seed : {7, 8, 9}) {
        JoinedPair pair;
        ASSERT_TRUE(pair.joined);
        pair.net.SetFaults(20, 10, true, seed);
        for (int i = 0; i < 1000; ++i) {
            const std::string text = "m" + std::to_string(i);
            // All messages are handed over before the first pump, so the sender has a long backlog
            // to work through.
            ASSERT_EQ(pair.bob.session->SendData(kTavoInSequence, static_cast<uint32_t>(text.size()), text.data()),
                      kTavoOk);
        }
        uint32_t mostResends = 0;
        ASSERT_TRUE(pair.RunUntil([&] {
            // The condition runs once per round, before the tick, so it sees the resends of the
            // tick before and keeps the highest number.
            mostResends = std::max(mostResends, pair.bob.game->ResendsInLastTick());
            // Accepts more than a thousand, so that a message delivered twice ends the wait and is
            // then caught by the comparison of the lists.
            return pair.host.sink.Count("OnGameData") >= 1000;
        })) << "seed " << seed << ": " << pair.host.sink.Count("OnGameData") << " arrived";
        // Makes sure the faults were at work: at 20 percent, a thousand datagrams lose about 200.
        EXPECT_GT(pair.net.Dropped(), 100u);
        EXPECT_LE(mostResends, CTavoPlayer::kResendsPerTick);
        std::vector<std::string> expected;
        // Bob is sender 1, so the first line is "OnGameData 1 m0" and the last "OnGameData 1
        // m999".
        for (int i = 0; i < 1000; ++i) expected.push_back("OnGameData 1 m" + std::to_string(i));
        std::vector<std::string> data;
        for (const std::string& line : pair.host.sink.Lines())
            if (line.rfind("OnGameData", 0) == 0) data.push_back(line);
        EXPECT_EQ(data, expected) << "seed " << seed;
        // Heavy loss must not make the host take a member for gone.
        EXPECT_EQ(pair.host.sink.Count("OnPlayerLeft"), 0u);
    }
}

} // namespace
