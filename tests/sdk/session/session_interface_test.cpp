// The session and query interfaces as an application sees them: their
// answers before and after a session, their limits, properties between
// members, the event-to-sink table, file names and the query's address rule.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <functional>

#include "platform/net/socket_api.h"
#include "sdk/src/net/local_address.h"
#include "sdk/src/session/datagram_codec.h"
#include "sdk/src/session/game_query.h"
#include "sdk/src/session/game_sink_target.h"
#include "tests/sdk/session/session_harness.h"
#include "tests/sdk/wait_until.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace session_datagram;

// Like JoinedPair::RunUntil but without settling the dispatchers: the real sleep of a millisecond
// gives their threads time to note events. It gives up after 400 rounds, which is 40 virtual
// seconds.
bool Pumped(JoinedPair& pair, const std::function<bool()>& done)
{
    for (int i = 0; i < 400; ++i) {
        pair.net.Pump();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        pair.clock.Advance(100);
        pair.host.game->Tick();
        pair.bob.game->Tick();
    }
    return false;
}

// Runs one table of calls twice, before hosting and after closing, and expects the same code from
// each. The calls are stored as functions so that they are evaluated anew in each pass.
TEST(GameSessionInterface, OperationsNeedAnOpenSession)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember host(net, 6112, &clock);
    // The calls go through the interface type, as an application would make them.
    ITavoGameSession& session = *host.session;
    int32_t value = 0;
    uint32_t count = 0;
    const std::vector<std::pair<const char*, std::function<uint32_t()>>> calls = {
        {"SetIntProperty", [&] { return session.SetIntProperty(0, kTavoToSession | 1, 5); }},
        {"GetIntProperty", [&] { return session.GetIntProperty(0, kTavoToSession | 1, &value); }},
        {"SendGameChat", [&] { return session.SendGameChat("hi"); }},
        {"SendData", [&] { return session.SendData(0, 2, "hi"); }},
        {"GetPlayerCount", [&] { return session.GetPlayerCount(&count); }},
        {"EnumPlayers", [&] { return session.EnumPlayers(); }},
        {"IsHost", [&] { return session.IsHost(); }},
        {"StartGame", [&] { return session.StartGame(); }},
        {"CloseSession", [&] { return session.CloseSession(0); }},
        {"OfferFile", [&] { return session.OfferFile(1, "a"); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), kTavoNotInitialised) << name << " before hosting";
    ASSERT_EQ(host.HostSession(), kTavoOk);
    EXPECT_EQ(session.GetPlayerCount(&count), kTavoOk);
    // The host counts as a player of its own session.
    EXPECT_EQ(count, 1u);
    // The reason 7 is what the sink reports below as 0x00000007, with sender slot 0.
    EXPECT_EQ(session.CloseSession(7), kTavoOk);
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), kTavoNotInitialised) << name << " after closing";
    // The event comes through the dispatcher, after CloseSession has returned, so it has to be
    // waited for.
    ASSERT_TRUE(host.sink.WaitFor("OnSessionClosed 0 0x00000007"));
    EXPECT_EQ(host.HostSession(), kTavoOk) << "a closed session can be hosted again";
}

// Each limit is tried from both sides where it matters: 2048 bytes of user data pass and 2049 do
// not, 1024 bytes of game data pass and 1025 do not.
TEST(GameSessionInterface, UserDataAndHostDataHaveTheirLimits)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember host(net, 6112, &clock);
    // One byte more than the largest accepted length, so even the calls that must be refused
    // describe memory that exists.
    std::vector<uint8_t> big(2049, 1);
    EXPECT_EQ(host.session->Host(1, 2, 3, "n", "p", "a", "127.0.0.1", 0, big.data(), 2049), kTavoOutOfRange);
    // A null pointer with a length of 10 gets a code of its own, apart from the one for a wrong
    // length.
    EXPECT_EQ(host.session->Host(1, 2, 3, "n", "p", "a", "127.0.0.1", 0, nullptr, 10), kTavoUnreadable);
    // Hosting works after the two refusals, which shows that a refused Host leaves no half-open
    // session behind.
    ASSERT_EQ(host.HostSession(), kTavoOk);
    EXPECT_EQ(host.session->SendData(0, 1025, big.data()), kTavoOutOfRange);
    // Empty data is a failure and not a length out of range.
    EXPECT_EQ(host.session->SendData(0, 0, big.data()), kTavoFailed);
    EXPECT_EQ(host.session->SendData(0, 1024, big.data()), kTavoOk);
    // Slot 9 is merely empty and gives not found, for data as for chat. The number 65 lies beyond
    // the 64 players a session can hold and gives a different code.
    EXPECT_EQ(host.session->SendDataTo(9, 0, 4, big.data()), kTavoNotFound);
    EXPECT_EQ(host.session->SendPrivateChat(9, "x"), kTavoNotFound);
    EXPECT_EQ(host.session->SendPrivateChat(65, "x"), kTavoFailed);
    EXPECT_EQ(host.session->SetUserData(big.data(), 2049), kTavoOutOfRange);
    EXPECT_EQ(host.session->SetUserData(big.data(), 2048), kTavoOk);
}

// A property id is a small number combined with bits that say whom it belongs to and how it
// travels. The test sets four that differ in those bits or in size, then looks at which of them
// arrive at the other member.
TEST(GameSessionInterface, PropertiesReachTheMembersTheirBitsName)
{
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    const uint32_t shared = kTavoToSession | kTavoSendToAll | kTavoInSequence | 1;
    const uint32_t own = kTavoToPlayer | kTavoSendToAll | kTavoInSequence | 2;
    // Has the same routing bits as own, plus the one that keeps it on the machine where it was
    // set.
    const uint32_t secret = kTavoToPlayer | kTavoSendToAll | kTavoInSequence | kTavoNeverSent | 3;
    const uint32_t large = kTavoToSession | kTavoSendToAll | kTavoInSequence | 4;
    ASSERT_EQ(pair.host.session->SetIntProperty(0, shared, 42), kTavoOk);
    // Bob sits in slot 1 and sets a property of his own slot, so the host's event names 1 twice:
    // as the sender and as the slot.
    ASSERT_EQ(pair.bob.session->SetIntProperty(1, own, 7), kTavoOk);
    ASSERT_EQ(pair.bob.session->SetIntProperty(1, secret, 9), kTavoOk);
    const std::vector<uint8_t> value(2000, 'v');
    // Setting succeeds although the value is too long to send; the host can still read it back
    // further down.
    ASSERT_EQ(pair.host.session->SetBlobProperty(0, large, value.data(), 2000), kTavoOk);
    // Waits for one property in each direction before anything is read, since a read does not wait
    // for datagrams.
    ASSERT_TRUE(Pumped(pair, [&] {
        return pair.bob.sink.Count("OnGamePropertyChanged 0 " + HexCode(shared)) &&
               pair.host.sink.Count("OnPlayerPropertyChanged 1 1 " + HexCode(own));
    }));
    int32_t read = 0;
    EXPECT_EQ(pair.bob.session->GetIntProperty(0, shared, &read), kTavoOk);
    EXPECT_EQ(read, 42);
    EXPECT_EQ(pair.host.session->GetIntProperty(1, own, &read), kTavoOk);
    EXPECT_EQ(read, 7);
    // Nobody is in slot 5, so the slot is what is not found, although the id is known for slot 1.
    EXPECT_EQ(pair.host.session->GetIntProperty(5, own, &read), kTavoNotFound);
    EXPECT_EQ(pair.host.sink.Count("OnPlayerPropertyChanged 1 1 " + HexCode(secret)), 0u) << "never sent";
    EXPECT_EQ(pair.bob.sink.Count("OnGamePropertyChanged 0 " + HexCode(large)), 0u) << "too long to send";
    uint32_t length = 0;
    // With a null buffer the call just reports the length, which lets a caller size its buffer
    // first.
    EXPECT_EQ(pair.host.session->GetBlobProperty(0, large, nullptr, &length), kTavoOk);
    EXPECT_EQ(length, 2000u);
    std::vector<uint8_t> buffer(1999);
    // The length goes in as the size of the buffer and comes back as the size of the value, so it
    // is set again before each call. One byte too few is refused; exactly 2000 is enough.
    length = 1999;
    EXPECT_EQ(pair.host.session->GetBlobProperty(0, large, buffer.data(), &length), kTavoBufferShort);
    buffer.resize(2000);
    length = 2000;
    EXPECT_EQ(pair.host.session->GetBlobProperty(0, large, buffer.data(), &length), kTavoOk);
    EXPECT_EQ(buffer, value);

    // A newcomer is sent what was set before it came.
    HarnessMember carol(pair.net, 6114, &pair.clock);
    // She takes the next slot, 2. Being declared after the pair, she is destroyed before the net
    // and the clock that she uses.
    carol.JoinSession(6112, "carol");
    ASSERT_TRUE(Pumped(pair, [&] { return carol.sink.Count("OnPlayerJoined 2 carol") > 0; }));
    ASSERT_TRUE(carol.sink.WaitFor("OnGamePropertyChanged 0 " + HexCode(shared)));
    // This property was set by bob, not by the host, and is readable for the newcomer too.
    EXPECT_EQ(carol.session->GetIntProperty(1, own, &read), kTavoOk);
    EXPECT_EQ(read, 7);
}

// One thread is held inside the sink's ApproveJoin while a second removes that sink. RemoveSink
// must not return until the call is over, because the application may destroy the sink right
// afterwards.
TEST(GameSessionInterface, RemovingTheSinkWaitsForAnApprovalInProgress)
{
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember host(net, 6112, &clock);
    ASSERT_EQ(host.HostSession(), kTavoOk);
    struct SlowApprover : LineSink {
        // The flags are atomic as they pass between threads: inside tells the test that the call
        // has begun, and release lets it end.
        std::atomic<bool> inside{false}, release{false};
        uint32_t ApproveJoin(const char*, uint32_t) override
        {
            inside = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return 1;
        }
    } approver;
    // Takes the place of the LineSink that the member installed when it was built.
    ASSERT_EQ(host.session->SetSink(&approver), kTavoOk);
    // Built by hand, so that the test decides which thread hands the request to the host. Ids,
    // version, session name and password must all match, or the host would refuse before asking
    // the sink.
    session_datagram::JoinRequest request{};
    request.header.type = kJoinRequest;
    request.header.sessionId = kHarnessSession;
    request.applicationIdA = kHarnessAppA;
    request.applicationIdB = kHarnessAppB;
    request.libraryVersion = kLibraryVersion;
    session_datagram::SetText(request.sessionName, "Moor");
    session_datagram::SetText(request.password, "pw");
    const std::vector<uint8_t> wire = CompressForWire(Pack(request));
    // Receive needs the sink's answer before it can reply, so it stays blocked until release is
    // set. On the test's own thread this would never end.
    std::thread receiver([&] { host.game->Receive(wire.data(), wire.size(), kHarnessLoopback, 7000); });
    // The remover may start only when the approval is known to be running; otherwise it could take
    // the sink away first and the test would show nothing.
    ASSERT_TRUE(WaitUntil([&] { return approver.inside.load(); }, 5000));
    std::atomic<bool> removed{false};
    std::thread remover([&] {
        ITavoGameSink* old = nullptr;
        host.session->RemoveSink(&old);
        removed = true;
    });
    // Time enough for a RemoveSink that did not wait to finish and set removed.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(removed.load()) << "the sink is still being called";
    // Release comes before both joins: the receiver waits for it directly, and the remover waits
    // for the receiver's call to end.
    approver.release = true;
    receiver.join();
    // After this the session no longer holds the approver, which is destroyed before the host as
    // it was declared later.
    remover.join();
    EXPECT_TRUE(removed.load());
}

// Hands records straight to the target, without session or dispatcher, so the lines depend on
// nothing but the mapping from event code to sink call.
TEST(GameSessionInterface, EventCodesBecomeTheirSinkCalls)
{
    LineSink sink;
    CGameSinkTarget target(&sink);
    auto deliver = [&](uint32_t code, uint32_t v1, uint32_t v2, uint32_t v3, uint32_t v4, const char* text,
                       const char* blob) {
        CEventRecord record(code, v1, v2, v3, v4);
        // Both text positions get the same string, so a row need not know which one its event
        // reads.
        record.SetText(2, text);
        record.SetText(3, text);
        if (blob) record.SetBlob(blob, static_cast<uint32_t>(std::strlen(blob)));
        target.OnEvent(record);
    };
    deliver(kEventFileOffer, 1, 0, 0, 0, "map", nullptr);
    // The same event code leads to two calls. A third value of zero, as in the row before, becomes
    // OnFileRequested; a nonzero one becomes OnFileOffered and is passed on as the code.
    deliver(kEventFileOffer, 1, 0, kTavoChecksumsDiffer, 0, "map", nullptr);
    // The group comes from the third value and the sender from the first, hence "3 1" in the line;
    // LineSink leaves out the flags.
    deliver(kEventGroupData, 1, 2, 3, 0, "", "xy");
    deliver(kEventFileTransferStatus, 1, 2, 0, 50, "map", nullptr);
    // Code 110 has no sink call, so this record adds no line to the expected four.
    deliver(110, 1, 2, 3, 4, "nobody", nullptr);
    EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"OnFileRequested 1 map", "OnFileOffered 1 map 0x81000006",
                                                       "OnGroupData 3 1 xy", "OnFileTransferStatus 1 2 map 50"}));
}

// Sends file announcements whose names are paths, empty or dots, and expects each to be refused by
// the receiver itself.
TEST(GameSessionInterface, ReceivedFileNamesNeverLeaveTheFolder)
{
    TempDir dir;
    // The folder is one level down, so a file written for "../x" would land in the temporary
    // directory, where the test can look for it.
    std::filesystem::create_directories(dir.File("in"));
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    ASSERT_EQ(pair.host.session->SetFileFolder(dir.File("in").c_str()), kTavoOk);
    uint32_t id = 100;
    for (const char* name : {"../x", "/etc/hm-peer-x", "a\\b", "", ".", ".."}) {
        FileTransferStart start{};
        start.header.type = kFileTransferStart;
        start.senderSlot = 1;
        start.receiverSlot = 0;
        // Each announcement has a new id, from 101 on, so none can be taken for a repeat of the
        // last.
        start.transferId = ++id;
        start.size = 1;
        session_datagram::SetText(start.fileName, name);
        // Goes through bob's entry for the host and not through OfferFile, which checks the name
        // on the sending side and would never let it out.
        pair.bob.game->Players().Get(0)->Send(Pack(start), true, kHarnessSession, pair.clock.Now(), *pair.bob.game);
        // The code after the name matters because Count matches prefixes: without it the line for
        // "." would also match the one for "..".
        const std::string refused = std::string("OnFileTransferResult 1 0 ") + name + " " + HexCode(kTavoBadFileName);
        EXPECT_TRUE(Pumped(pair, [&] { return pair.host.sink.Count(refused) == 1; })) << name;
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.File("in")));
    EXPECT_FALSE(std::filesystem::exists(dir.File("x")));
    EXPECT_FALSE(std::filesystem::exists("/etc/hm-peer-x"));
    // Without a folder the call stops at that, before the name is judged. Once bob has a folder,
    // the same name gives the name's own code.
    EXPECT_EQ(pair.bob.session->OfferFile(0, "../x"), kTavoNoFileFolder);
    ASSERT_EQ(pair.bob.session->SetFileFolder(dir.File("in").c_str()), kTavoOk);
    EXPECT_EQ(pair.bob.session->OfferFile(0, "../x"), kTavoBadFileName);
}

// Just the announcement is sent, with no data after it, so the refusal must rest on the announced
// size.
TEST(GameSessionInterface, AFileLargerThanTheLimitIsRefusedBeforeAnyByteIsWritten)
{
    TempDir dir;
    JoinedPair pair;
    ASSERT_TRUE(pair.joined);
    ASSERT_EQ(pair.host.session->SetFileFolder(dir.path().c_str()), kTavoOk);
    FileTransferStart start{};
    start.header.type = kFileTransferStart;
    start.senderSlot = 1;
    start.transferId = 5;
    // The limit is 64 * 1048576 = 67108864 bytes, and this is one more. The refusal carries the
    // same code as a bad name.
    start.size = (64u << 20) + 1;
    session_datagram::SetText(start.fileName, "huge.bin");
    pair.bob.game->Players().Get(0)->Send(Pack(start), true, kHarnessSession, pair.clock.Now(), *pair.bob.game);
    EXPECT_TRUE(Pumped(pair, [&] {
        return pair.host.sink.Count("OnFileTransferResult 1 0 huge.bin " + HexCode(kTavoBadFileName)) == 1;
    }));
    // Not even an empty file may be left behind.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Tests the address rule by itself with a table, then through a hosting game that gets the same
// query from a far and a near address.
TEST(GameQuery, AnswersGoOnlyToSendersOnTheLocalNetwork)
{
    struct Row {
        const char* address;
        bool local;
    };
    const std::vector<CSubnet> subnets{{0xC6336400, 0xFFFFFF00}};  // 198.51.100.0/24
    const Row rows[] = {{"127.0.0.1", true},   {"127.200.1.9", true},   {"10.9.8.7", true},   {"172.16.0.1", true},
                        {"172.31.255.1", true}, {"172.32.0.1", false},   {"192.168.4.4", true}, {"169.254.1.1", true},
                        {"8.8.8.8", false},     {"198.51.100.77", true}, {"198.51.101.1", false}};
    for (const Row& row : rows) {
        uint32_t address = 0;
        ASSERT_TRUE(::net::ParseDottedAddress(row.address, address));
        EXPECT_EQ(IsLocalNetworkSender(address, subnets), row.local) << row.address;
    }

    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    LoopNet net;
    HarnessMember host(net, 6112, &clock);
    ASSERT_EQ(host.HostSession(), kTavoOk);
    Query query{kQuery, kHarnessAppA, kHarnessAppB, 900, 0};
    // A query travels as the plain structure, unlike the session datagrams, which go through
    // CompressForWire.
    const std::vector<uint8_t> bytes = Pack(query);
    uint32_t far = 0;
    ::net::ParseDottedAddress("8.8.8.8", far);
    // The bytes are the same in both calls. The ports differ, so that each sender's answers can be
    // told apart in the outbox.
    host.game->Receive(bytes.data(), bytes.size(), far, 7000);
    host.game->Receive(bytes.data(), bytes.size(), kHarnessLoopback, 7001);
    // No member has port 7000 or 7001, so pumping moves any answer to the outbox.
    net.Pump();
    EXPECT_TRUE(net.TakeOutbox(7000).empty()) << "a forged far sender gets nothing";
    const std::vector<LoopNet::Packet> answers = net.TakeOutbox(7001);
    ASSERT_EQ(answers.size(), 1u);
    ASSERT_EQ(answers[0].bytes.size(), sizeof(QueryAnswer));
    const QueryAnswer answer = Unpack<QueryAnswer>(answers[0].bytes);
    EXPECT_EQ(TextOf(answer.sessionName), "Moor");
    // The tick comes back as it was sent, which lets the asker work out the round trip.
    EXPECT_EQ(answer.queryTick, 900u);
    // The four bytes are the "info" that HostSession passes as user data.
    EXPECT_EQ(answer.userDataLength, 4u);
}

// Drives the asking side alone: the send function just counts, and the answers are made by hand.
TEST(GameQuery, AQueryNeedsASinkAndAnswersReachIt)
{
    size_t sent = 0;
    os::VirtualClock clock(5000, os::VirtualClock::Mode::Manual);
    CTavoGameQuery query([&](const uint8_t*, size_t, uint32_t, uint16_t) { return ++sent > 0; }, &clock);
    // Without a sink nobody could hear an answer, so nothing may be sent; the counter stays at 0.
    EXPECT_EQ(query.Query(1, 2), kTavoFailed);
    EXPECT_EQ(sent, 0u);
    struct Found : ITavoGameQuerySink {
        std::vector<TavoGameFound> answers;
        // Copies the answer, so the test does not depend on how long the pointer stays valid.
        void OnGameFound(const TavoGameFound* answer) override { answers.push_back(*answer); }
    } found;
    EXPECT_EQ(query.SetSink(&found), kTavoOk);
    EXPECT_EQ(query.SetSink(&found), kTavoFailed) << "one sink at a time";
    EXPECT_EQ(query.Query(1, 2), kTavoOk);
    EXPECT_EQ(sent, 1u);
    QueryAnswer answer{};
    answer.type = kQueryAnswer;
    answer.senderAddress = kHarnessLoopback;
    // The clock stands at 5000, so a query sent at 4900 has taken 100 ms.
    answer.queryTick = 4900;
    session_datagram::SetText(answer.sessionName, "Moor");
    query.OnQueryAnswer(Pack(answer));
    ASSERT_EQ(found.answers.size(), 1u);
    EXPECT_EQ(found.answers[0].roundTripMs, 100u);
    EXPECT_STREQ(found.answers[0].sessionName, "Moor");
    ITavoGameQuerySink* taken = nullptr;
    EXPECT_EQ(query.TakeSink(&taken), kTavoOk);
    EXPECT_EQ(taken, &found);
    // The sink has been handed back, so the same answer must no longer reach it.
    query.OnQueryAnswer(Pack(answer));
    EXPECT_EQ(found.answers.size(), 1u);
}

} // namespace
