/*
 * Runs whole games of two to six machines and compares the command lists that each one executed,
 * turn by turn. Commands are scripted per machine and tick, the network is bent by a fault text or
 * by a hook on one machine's sends, and Network::Run then drives them all to a target tick.
 * Afterwards one machine's recorded turns serve as the reference that the others must equal. Hooks
 * have to be set before Run, since it returns only when the game is over.
 */
#include "tests/world/session/lockstep_net.h"

#include <set>

using locknet::Machine;
using locknet::Network;
using locknet::Turn;

namespace {

constexpr uint8_t kToggleCode = 26;

// Every machine gives a command every few ticks, each one marked with its machine and tick.
void ScriptCommands(Network& net, uint32_t ticks)
{
    // Machine i starts at tick 2 + i and goes on every 7 ticks, so machine 2 gives commands at 4,
    // 11, 18. The argument holds the machine in the high half and the tick in the low half,
    // 0x20004 for the first of these, which makes each command unique as long as ticks stay below
    // 65536.
    for (size_t i = 0; i < net.machines.size(); ++i) {
        for (uint32_t t = 2 + static_cast<uint32_t>(i); t < ticks; t += 7) {
            net.Push(net[i], t, kToggleCode, static_cast<uint32_t>(i) << 16 | t);
        }
    }
}

// Machines keep stepping past their target while others catch up, so their recordings differ in
// length. Cutting them at the same tick makes them comparable.
std::vector<Turn> TurnsUpTo(const Machine& m, uint32_t tick)
{
    std::vector<Turn> out;
    for (const Turn& t : m.executor->turns) {
        if (t.tick <= tick) out.push_back(t);
    }
    return out;
}

// Turns are 6, 9, 12, ... without a gap, and every given command ran exactly once.
void ExpectCompleteTurns(const std::vector<Turn>& turns, uint32_t ticks, const std::set<uint32_t>& given)
{
    ASSERT_FALSE(turns.empty());
    uint32_t expected = 6;
    // A multiset keeps duplicates, so a command that ran twice counts 2 and fails the check below
    // just as a lost one with 0 does.
    std::multiset<uint32_t> seen;
    for (const Turn& t : turns) {
        EXPECT_EQ(t.tick, expected);
        expected += 3;
        for (const Command& c : t.list) seen.insert(uint32_t{c.arg[0]});
    }
    // By now expected is three past the last turn seen. With 3000 ticks and a last turn at 3000 it
    // is 3003; a recording that stopped at 2994 would give 2997 and fail.
    EXPECT_GE(expected, ticks);
    for (uint32_t g : given) EXPECT_EQ(seen.count(g), 1u) << std::hex << g;
}

std::set<uint32_t> GivenUpTo(Network& net, uint32_t lastTick)
{
    // Reads the scripts, not the recordings, so the result is what should have run, independent of
    // what the network did.
    std::set<uint32_t> given;
    for (auto& m : net.machines) {
        for (const auto& [tick, c] : m->script) {
            if (tick <= lastTick) given.insert(uint32_t{c.arg[0]});
        }
    }
    return given;
}

struct FaultCase {
    const char* name;
    int machines;
    std::string faultText;
};

class LockstepUnderFaults : public ::testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(LockstepUnderFaults, EveryMachineRunsTheSameListsAtTheSameTurns)
{
    const FaultCase& c = GetParam();
    dplay::FaultSpec faults;
    std::string error;
    ASSERT_TRUE(dplay::ParseFaultSpec(c.faultText, faults, error)) << error;
    constexpr uint32_t kTicks = 3000;
    Network net(c.machines, faults, kTicks);
    // Scripts end 30 ticks before the target, which leaves the last commands time to reach a turn
    // that is still compared.
    ScriptCommands(net, kTicks - 30);
    ASSERT_TRUE(net.Run());
    std::vector<Turn> reference = TurnsUpTo(net[0], kTicks);
    // Commands given in the last turns may still be on their way when the run stops.
    ExpectCompleteTurns(reference, kTicks, GivenUpTo(net, kTicks - 30));
    // Machine 0 was checked for gaps and lost commands above, so equality with it carries that
    // result over to the others.
    for (size_t i = 1; i < net.machines.size(); ++i) {
        EXPECT_FALSE(net[i].left) << i;
        EXPECT_TRUE(TurnsUpTo(net[i], kTicks) == reference) << "machine " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Hub, LockstepUnderFaults,
    ::testing::Values(FaultCase{"two_clean", 2, ""},
                      FaultCase{"two_lossy", 2, "seed=1,loss=20,dup=10,delay=0-150"},
                      FaultCase{"three_lossy", 3, "seed=2,loss=20,dup=10,delay=0-150"},
                      FaultCase{"four_lossy", 4, "seed=3,loss=20,dup=10,delay=0-150"},
                      FaultCase{"five_lossy", 5, "seed=4,loss=20,dup=10,delay=0-150"},
                      FaultCase{"six_lossy", 6, "seed=5,loss=20,dup=10,delay=0-150"},
                      FaultCase{"four_dropped_and_slow", 4, "seed=6,drop=3@20000-28000,slow=4@300"},
                      FaultCase{"six_dropped_and_slow", 6, "seed=7,loss=5,drop=5@30000-38000,slow=2@300"}),
    [](const ::testing::TestParamInfo<FaultCase>& info) { return std::string(info.param.name); });

TEST(LockstepHub, EmptyExchangesRunAtSixNineAndTwelve)
{
    // A target of 12 covers exactly the turns 6, 9 and 12. Nobody pushes a command, so this also
    // shows that turns go on when there is nothing to send.
    Network net(3, {}, 12);
    ASSERT_TRUE(net.Run());
    for (auto& m : net.machines) {
        std::vector<Turn> turns = TurnsUpTo(*m, 12);
        ASSERT_EQ(turns.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(turns[i].tick, 6 + 3 * i);
            EXPECT_TRUE(turns[i].list.empty());
        }
    }
}

TEST(LockstepHub, ALostBlockIsResentAndItsDuplicateIgnored)
{
    Network net(2, {}, 60);
    net.Push(net[1], 2, kToggleCode, 77);
    int blocks = 0;
    net[1].tap->onSend = [&](const uint8_t* data, size_t size, bool guaranteed) {
        // The first byte is enough to tell the message kinds apart here; it is the low byte of the
        // type at the start of the header.
        uint32_t type = data[0];
        if (type != kNetBlock) return net[1].tap->inner().SendToAll(data, size, guaranteed);
        ++blocks;
        // Returning true without forwarding tells the sender that the send worked, so it can only
        // find out about the loss from what fails to come back. Each later block goes out twice,
        // which tests the resend and the duplicate in one run.
        if (blocks == 1) return true;  // lost
        net[1].tap->inner().SendToAll(data, size, guaranteed);
        return net[1].tap->inner().SendToAll(data, size, guaranteed);  // and duplicated
    };
    ASSERT_TRUE(net.Run());
    EXPECT_GE(blocks, 2);
    int runs = 0;
    for (const Turn& t : net[0].executor->turns) {
        // Counts over all turns of the host, so 0 would mean the lost block was never made good
        // and 2 that the duplicate was taken as new. The comparison below extends this to the
        // other machine.
        for (const Command& c : t.list) runs += c.arg[0] == 77;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(TurnsUpTo(net[0], 60) == TurnsUpTo(net[1], 60));
}

TEST(LockstepHub, AStaleMergedBlockIsIgnored)
{
    Network net(2, {}, 90);
    net.Push(net[0], 2, kToggleCode, 5);
    std::vector<uint8_t> first;
    net[0].tap->onSend = [&](const uint8_t* data, size_t size, bool guaranteed) {
        // Keeps a copy of the bytes, because the pointer is only good during the call. Just the
        // first merged block is kept; by tick 40 the exchange has moved several turns beyond it.
        if (data[0] == kNetMergedBlock && first.empty()) first.assign(data, data + size);
        return net[0].tap->inner().SendToAll(data, size, guaranteed);
    };
    net.beforeTick = [&](Machine& m, uint32_t tick) {
        if (&m == &net[1] && tick == 40) {
            // OnNetMessage is called here directly instead of from a receive pass, so the test
            // takes the lock itself. The host's id as sender makes the old block look genuine in
            // all but its sequence.
            os::LockGuard guard(m.lockstep->lock());
            m.lockstep->OnNetMessage(first.data(), first.size(), net[0].dplay->LocalPlayerId());
        }
        return true;
    };
    ASSERT_TRUE(net.Run());
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(TurnsUpTo(net[0], 90) == TurnsUpTo(net[1], 90));
    EXPECT_TRUE(net[1].executor->notices.empty());
}

TEST(LockstepHub, ChatReachesOnlyTheChosenPlayersAndAFifthUnreadOneIsDropped)
{
    Network net(4, {}, 30);
    const uint32_t toOneAndThree[6] = {0, 1, 0, 1, 0, 0};
    ASSERT_TRUE(net[0].lockstep->SendChat("hello", toOneAndThree));
    const uint32_t toTwo[6] = {0, 0, 1, 0, 0, 0};
    // All five lines are sent before Run, so none can be read in between. Machine 2 holds four
    // unread texts, line0 to line3, and line4 finds no room.
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(net[1].lockstep->SendChat(("line" + std::to_string(i)).c_str(), toTwo));
    ASSERT_TRUE(net.Run());
    std::string text;
    for (size_t i : {size_t{1}, size_t{3}}) {
        ASSERT_TRUE(net[i].lockstep->TakeChatText(text)) << i;
        EXPECT_EQ(text, "player0: hello");
        EXPECT_FALSE(net[i].lockstep->TakeChatText(text));
    }
    EXPECT_FALSE(net[0].lockstep->TakeChatText(text));
    std::vector<std::string> got;
    while (net[2].lockstep->TakeChatText(text)) got.push_back(text);
    EXPECT_EQ(got, (std::vector<std::string>{"player1: line0", "player1: line1", "player1: line2", "player1: line3"}));
}

TEST(LockstepHub, AStallShowsANoticeEverySixSecondsAndF1Leaves)
{
    Network net(2, {}, 200);
    bool silent = false;
    net[1].tap->onSend = [&](const uint8_t* data, size_t size, bool guaranteed) {
        // Once silent, machine 1 believes its sends succeed while nothing leaves it. It still
        // receives, so only the host's side of the exchange starves.
        return silent ? true : net[1].tap->inner().SendToAll(data, size, guaranteed);
    };
    net.beforeTick = [&](Machine& m, uint32_t tick) {
        if (&m == &net[1] && tick == 50) silent = true;
        return true;
    };
    // The executor records a notice before it asks for the answer, so the size is 1, 2 and then 3.
    // The first two answers are true and keep the host waiting; the third is false and makes it
    // leave.
    net[0].executor->answer = [&](uint8_t) { return net[0].executor->notices.size() < 3; };
    // The stall is intended, so reaching the time limit must not be reported as a failure; the
    // checks below judge the outcome.
    net.Run(60000, false);
    const auto& notices = net[0].executor->notices;
    ASSERT_EQ(notices.size(), 3u);
    for (const auto& n : notices) {
        EXPECT_EQ(n.kind, Lockstep::kNoticeStalled);
        EXPECT_EQ(n.text, "waiting");
    }
    EXPECT_EQ(notices[1].time - notices[0].time, 6000u);
    EXPECT_EQ(notices[2].time - notices[1].time, 6000u);
    EXPECT_TRUE(net[0].left);
    // The stalled turn never ran.
    uint32_t stalledAt = net[0].tick();
    EXPECT_EQ(stalledAt % 3, 0u);
    EXPECT_LT(net[0].executor->turns.back().tick, stalledAt);
}

TEST(LockstepHub, AClientDepartureRunsAtOneTurnEverywhere)
{
    constexpr uint32_t kTicks = 600;
    Network net(4, dplay::FaultSpec{3, 10, 5, 0, 40, {}, {}}, kTicks);
    ScriptCommands(net, kTicks - 30);
    net.beforeTick = [&](Machine& m, uint32_t tick) {
        if (&m == &net[2] && tick == 300) net.Close(m);
        return true;
    };
    ASSERT_TRUE(net.Run());
    std::vector<Turn> reference = TurnsUpTo(net[0], kTicks);
    int departures = 0;
    for (const Turn& t : reference) {
        for (const Command& c : t.list) {
            if (c.code == kCommandPlayerLeft) {
                EXPECT_EQ(c.player, 2);
                ++departures;
            }
        }
    }
    // The departure travels as a command inside a list. Found once in the reference, and with the
    // other survivors' lists equal to it, it must have run at the same turn on each of them.
    EXPECT_EQ(departures, 1);
    for (size_t i : {size_t{1}, size_t{3}}) EXPECT_TRUE(TurnsUpTo(net[i], kTicks) == reference) << i;
    for (size_t i : {size_t{0}, size_t{1}, size_t{3}}) {
        ASSERT_EQ(net[i].executor->notices.size(), 1u) << i;
        EXPECT_EQ(net[i].executor->notices[0].kind, Lockstep::kNoticeLeft);
        EXPECT_EQ(net[i].executor->notices[0].text, "player2 has left the game.");
        EXPECT_EQ(uint32_t{net[i].image->players[2].present}, 0u);
    }
}

TEST(LockstepHub, AHostLeavesThroughRequestAcknowledgementAndMigration)
{
    constexpr uint32_t kTicks = 600;
    Network net(4, {}, kTicks);
    ScriptCommands(net, kTicks - 30);
    // The host asks to end before tick 300 but goes on playing until the acknowledgement is in,
    // and only then closes. Closing straight after the request would skip the handover under test.
    // Returning false once it is gone keeps the closed machine from starting the tick.
    net.beforeTick = [&](Machine& m, uint32_t tick) {
        if (&m == &net[0] && tick == 300) m.lockstep->RequestEnd();
        if (&m == &net[0] && m.lockstep->endAcknowledged() && !m.gone) net.Close(m);
        return !m.gone;
    };
    ASSERT_TRUE(net.Run());
    EXPECT_TRUE(net[0].lockstep->endAcknowledged());
    EXPECT_TRUE(net[1].tap->IsHost());
    std::vector<Turn> reference = TurnsUpTo(net[1], kTicks);
    for (size_t i : {size_t{2}, size_t{3}}) {
        EXPECT_FALSE(net[i].left);
        EXPECT_TRUE(TurnsUpTo(net[i], kTicks) == reference) << i;
    }
    int departures = 0;
    for (const Turn& t : reference) {
        for (const Command& c : t.list) departures += c.code == kCommandPlayerLeft && c.player == 0;
    }
    EXPECT_EQ(departures, 1);
    // The old host's turns are the survivors' up to where it stopped.
    std::vector<Turn> hostTurns = net[0].executor->turns;
    ASSERT_FALSE(hostTurns.empty());
    EXPECT_TRUE(std::equal(hostTurns.begin(), hostTurns.end(), reference.begin()));
    EXPECT_EQ(reference.back().tick, kTicks);
}

TEST(LockstepHub, TheOldHostsLastListReachingOneSurvivorGivesOutOfStepNotTwoWorlds)
{
    constexpr uint32_t kTicks = 400;
    Network net(3, {}, kTicks);
    ScriptCommands(net, kTicks - 30);
    bool armed = false;
    bool dying = false;
    uint32_t lastSequence = 0;
    // Passes everything on until armed, then sends the first list with a new sequence to machine 1
    // alone. Other message kinds leave sequence at 0, which is never above lastSequence, so they
    // still go to everybody.
    net[0].tap->onSend = [&](const uint8_t* data, size_t size, bool guaranteed) {
        uint32_t sequence = 0;
        if (data[0] == kNetMergedBlock) std::memcpy(&sequence, data + 4, 4);
        bool fresh = sequence > lastSequence;
        if (data[0] == kNetMergedBlock) lastSequence = std::max(lastSequence, sequence);
        // A new list, not a resend of one that everybody may already have.
        if (armed && fresh) {
            dying = true;
            return net[0].tap->inner().dplay().SendTo(data, size, net[1].dplay->LocalPlayerId(), guaranteed);
        }
        return net[0].tap->inner().SendToAll(data, size, guaranteed);
    };
    net.beforeTick = [&](Machine& m, uint32_t tick) {
        if (&m == &net[0] && tick == 200) armed = true;
        return true;
    };
    // The host is closed here, after all machines have stepped, and not inside onSend, where its
    // transport would be shut down in the middle of its own send.
    net.onMs = [&](uint32_t) {
        if (dying && !net[0].gone) net.Close(net[0]);
    };
    ASSERT_TRUE(net.Run());
    EXPECT_TRUE(net[1].tap->IsHost());
    EXPECT_FALSE(net[1].left);
    ASSERT_TRUE(net[2].left);
    const auto& notices = net[2].executor->notices;
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(notices.back().kind, Lockstep::kNoticeOutOfStep);
    EXPECT_EQ(notices.back().text, "out of step");
    // What the machine that left ran is what the survivor ran, turn for turn.
    const auto& left = net[2].executor->turns;
    const auto& survivor = net[1].executor->turns;
    // std::equal reads as many survivor turns as the left machine has, so the survivor's recording
    // must be at least that long. A shorter one would be read past its end.
    ASSERT_LE(left.size(), survivor.size());
    EXPECT_TRUE(std::equal(left.begin(), left.end(), survivor.begin()));
    for (const auto& n : net[1].executor->notices) EXPECT_NE(n.kind, Lockstep::kNoticeOutOfStep);
}
