/*
 * Checks mission goals at two levels: a single Goal::Check against hand-written statistics, and
 * the session's end test, which walks the players' goals and decides between running, won and
 * lost. Most tests call CheckMissionEnd directly, so one call stands for one end test and no ticks
 * pass in between. A met goal empties its slot, and the pass that empties the last victory goal
 * still reports a running game; the win shows at the next one. Type 1 goals drive the instruction
 * sequence, which posts a text, adds a goal for a house and waits for that goal's slot.
 */
#include "tests/world/session/session_fixture.h"

#include "world/players/player_stats.h"
#include "world/session/message_log.h"
#include "world/units/group_pool.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// These are the results of CheckMissionEnd; Pass answers with the GameSession constants instead,
// where going on is 0.
constexpr uint8_t kRunning = 1, kWon = 2, kLost = 3;

// What the two parameters mean depends on the type: counter and threshold for type 0, table row
// and awaited slot for type 1, the watched player in the first one for types 3, 4, 6, 7 and 8. The
// owner is player 0, the local player, and the text id stays 0 unless a test sets it.
Goal MakeGoal(uint8_t type, uint8_t p0 = 0, uint8_t p1 = 0, uint32_t victory = 0, uint32_t lost = 0)
{
    Goal g{};
    g.type = type;
    g.victory = victory;
    g.lost = lost;
    g.owner = 0;
    g.params[0] = p0;
    g.params[1] = p1;
    return g;
}

class GoalTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Removes the fixture's never-met victory goal too, so a test decides alone what keeps the
        // game open.
        for (Goal& g : block(0).goals) g.type = kGoalEmpty;
        for (uint16_t id = 500; id <= 539; ++id) host.texts[id] = "text " + std::to_string(id);
    }

    PlayerBlock& block(uint8_t p) { return g_session->player(p); }
    PlayerStatsRecord& stats(uint8_t p) { return *g_playerStats->Get(p); }

    // The texts of the log in the order they were added.
    std::vector<std::string> Messages() const
    {
        // A message's slot says nothing certain about its age, so the entries are sorted by their
        // order number instead.
        std::vector<std::pair<uint32_t, std::string>> found;
        for (uint16_t i = 0; i < g_messageLog->pool().capacity(); ++i)
            if (const char* t = g_messageLog->Text(i)) found.emplace_back(uint32_t(g_messageLog->Get(i)->order), t);
        std::sort(found.begin(), found.end());
        std::vector<std::string> out;
        for (auto& f : found) out.push_back(f.second);
        return out;
    }

    void FillLog()
    {
        // Adds until the log refuses, so it works from any fill level.
        while (g_messageLog->Add("filler", 1) != MessageLog::kNone) {
        }
    }
};

}  // namespace

TEST_F(GoalTest, EachTypeIsMetByTheStateItNames)
{
    struct Case {
        const char* what;
        Goal goal;
        std::function<void()> state;
        bool met;
    };
    // Keeps the total in step with the single counts. The cast lets it wrap like the 16-bit field:
    // 0x8000 + 0x8000 gives 0.
    auto houses = [this](uint8_t p, std::initializer_list<std::pair<uint8_t, uint16_t>> counts) {
        for (auto [type, n] : counts) {
            stats(p).houses[type] = n;
            stats(p).housesTotal = uint16_t(stats(p).housesTotal + n);
        }
    };
    // The state functions are stored here and run later, after the counters are cleared. Type 0
    // indexes the statistics record as one row of words: 29 is the first word after the houses,
    // 150 is the last one read. Index 151 has threshold 0, which any count would satisfy, so its
    // "not met" can come from the range limit alone.
    const Case cases[] = {
        {"0: counter below threshold", MakeGoal(0, 13, 2), [&] { houses(0, {{13, 1}}); }, false},
        {"0: counter at threshold", MakeGoal(0, 13, 2), [&] { houses(0, {{13, 2}}); }, true},
        {"0: word 58 is the first site count", MakeGoal(0, 29, 1), [&] { stats(0).sites[0] = 1; }, true},
        {"0: word 150 is read", MakeGoal(0, 150, 1), [&] { stats(0).houseBlocked[26] = 1; }, true},
        {"0: word 151 is past the record", MakeGoal(0, 151, 0), [] {}, false},
        {"2: tick not reached", [] { Goal g = MakeGoal(2); g.SetTick(3000); return g; }(), [] { g_session->image.header.tick = 2999; }, false},
        {"2: tick reached", [] { Goal g = MakeGoal(2); g.SetTick(3000); return g; }(), [] { g_session->image.header.tick = 3000; }, true},
        {"3: no house at all", MakeGoal(3, 1), [] {}, true},
        {"3: houses but none of 11, 13, 21", MakeGoal(3, 1), [&] { houses(1, {{4, 3}}); }, true},
        {"3: a school stands", MakeGoal(3, 1), [&] { houses(1, {{13, 1}}); }, false},
        {"3: a player past the table", MakeGoal(3, 8), [] {}, false},
        {"4: a group left", MakeGoal(4, 1), [] { g_groupPool->groupCount[1] = 1; }, false},
        {"4: no group", MakeGoal(4, 1), [] {}, true},
        {"5: never", MakeGoal(5, 1), [] {}, false},
        {"6: a group keeps it open", MakeGoal(6, 1), [] { g_groupPool->groupCount[1] = 1; }, false},
        {"6: a barracks keeps it open", MakeGoal(6, 1), [&] { houses(1, {{21, 1}}); }, false},
        {"6: only houses outside the list", MakeGoal(6, 1), [&] { houses(1, {{11, 1}, {5, 1}}); }, true},
        {"6: the sum wraps to 0 in 16 bits", MakeGoal(6, 1), [&] { houses(1, {{1, 0x8000}, {2, 0x8000}}); }, true},
        {"7: a serf left", MakeGoal(7, 1), [] { g_playerStats->Get(1)->units[0] = 1; }, false},
        {"7: a school left", MakeGoal(7, 1), [&] { houses(1, {{13, 1}}); }, false},
        {"7: neither", MakeGoal(7, 1), [&] { houses(1, {{11, 1}}); }, true},
        {"8: an inn left", MakeGoal(8, 1), [&] { houses(1, {{27, 1}}); }, false},
        {"8: none of 11, 13, 27", MakeGoal(8, 1), [&] { houses(1, {{21, 1}}); }, true},
        {"an unknown type", MakeGoal(9, 1), [] {}, false},
    };
    for (const Case& c : cases) {
        g_playerStats->Clear();
        g_groupPool->ClearCounters();
        g_session->image.header.tick = 0;
        c.state();
        // Check changes the goal it is called on, so the table's entry is copied; the type is
        // compared with the untouched original.
        Goal g = c.goal;
        EXPECT_EQ(g.Check(), c.met) << c.what;
        EXPECT_EQ(g.type, c.met ? kGoalEmpty : c.goal.type) << c.what;
    }
}

TEST_F(GoalTest, MessagesReachOnlyALocalOwnerAndAFullLogStillMeetsTheGoal)
{
    for (uint8_t type : {2, 3, 4}) {
        for (uint8_t owner : {0, 1}) {
            g_messageLog->Init(MessageLog::kSessionCapacity);
            // All three types are met at once: type 2 has tick 0, and types 3 and 4 watch player
            // 1, who has neither houses nor groups.
            Goal g = MakeGoal(type, type == 2 ? 0 : 1);
            g.owner = owner;
            g.textId = 521;
            ASSERT_TRUE(g.Check()) << int(type);
            EXPECT_EQ(Messages(), owner == 0 ? std::vector<std::string>{"text 521"} : std::vector<std::string>{})
                << int(type) << " owner " << int(owner);
            // For the other owner the log is empty, and there is no entry to look at.
            if (owner == 0) {
                EXPECT_EQ(g_messageLog->Get(0)->kind, 0);
                EXPECT_EQ(g_messageLog->Get(0)->x, 255);
                EXPECT_EQ(g_messageLog->Get(0)->y, 255);
            }
        }
        FillLog();
        Goal g = MakeGoal(type, type == 2 ? 0 : 1);
        g.textId = 521;
        EXPECT_TRUE(g.Check()) << "a full log loses the message, not the goal";
    }
    g_messageLog->Init(MessageLog::kSessionCapacity);
    // A threshold of 0 is reached with no house at all.
    Goal counted = MakeGoal(0, 0, 0);
    counted.textId = 521;
    ASSERT_TRUE(counted.Check());
    EXPECT_TRUE(Messages().empty()) << "house-count goals post nothing";
}

TEST_F(GoalTest, ATickGoalIsSeenAtTheFirstEndTestFromItsTick)
{
    Goal g = MakeGoal(2, 0, 0, 1);
    g.SetTick(3000);
    block(0).AddGoal(g);
    // End tests fall on ticks 2920, 3020 and 3120. The first is too early, the second empties the
    // goal but still counts it as open, the third finds nothing open and reports the win.
    g_session->image.header.tick = 2900;
    uint8_t result = GameSession::kGoOn;
    while (result == GameSession::kGoOn && g_session->tick() < 3200) result = Pass();
    EXPECT_EQ(g_session->tick(), 3120u) << "met at 3020, seen as won at the next test";
    EXPECT_EQ(result, GameSession::kWon);
    EXPECT_EQ(block(0).goals[0].type, kGoalEmpty);
}

TEST_F(GoalTest, EndTestResults)
{
    // A lost goal met in the pass of the last victory goal: the victory is seen only later.
    block(0).AddGoal(MakeGoal(4, 1, 0, 1, 0));
    block(1).AddGoal(MakeGoal(3, 1, 0, 0, 1));
    EXPECT_EQ(g_session->CheckMissionEnd(), kLost);

    // Leaves no lost goal behind that could decide the tests below.
    for (Goal& g : block(1).goals) g.type = kGoalEmpty;
    block(0).goals[0] = MakeGoal(2, 0, 0, 1);
    block(0).goals[0].SetTick(10);
    g_session->image.header.tick = 5;
    EXPECT_EQ(g_session->CheckMissionEnd(), kRunning);
    g_session->image.header.tick = 10;
    EXPECT_EQ(g_session->CheckMissionEnd(), kRunning) << "met in this pass, still open";
    EXPECT_EQ(g_session->CheckMissionEnd(), kWon);

    // A waiting type-1 goal becomes ready when the goal in its slot is met.
    block(0).goals[3] = MakeGoal(1, 11, 5);
    block(0).goals[5] = MakeGoal(5);
    g_playerStats->Get(0)->houses[13] = 1;
    block(0).goals[4] = MakeGoal(0, 13, 1);
    // Slot 3 now waits for slot 4, which comes after it, so the ready mark has to reach a lower
    // slot than the one that was met.
    block(0).goals[3].params[1] = 4;
    g_session->CheckMissionEnd();
    EXPECT_EQ(block(0).goals[3].params[1], Goal::kReady);

    g_session->SetPlayerCount(0);
    // Type 5 is never met and would keep the game running if there were a player to check.
    block(0).goals[0] = MakeGoal(5, 0, 0, 1);
    EXPECT_EQ(g_session->CheckMissionEnd(), kWon) << "no players: won";
}

TEST_F(GoalTest, InstructionSequenceIssuesEveryRowInOrderAndWinsAfterTheLast)
{
    block(0).AddGoal(MakeGoal(1, 0, Goal::kReady, 1));
    std::vector<std::string> expected;
    for (int row = 0; row < 11; ++row) {
        // The pass after a house is built sees its goal met; the next one issues the row.
        if (row > 0) {
            // Needed from row 1 on, since the house counted at the end of the previous round has
            // not been seen yet; this pass empties its goal and marks the sequence ready.
            ASSERT_EQ(g_session->CheckMissionEnd(), kRunning) << row;
        }
        ASSERT_EQ(g_session->CheckMissionEnd(), kRunning) << row;
        expected.push_back("text " + std::to_string(kInstructionTable[row].textId));
        ASSERT_EQ(Messages(), expected) << row;
        const uint8_t slot = block(0).goals[0].params[1];
        // Rows 9 and 10 ask for the same house: the last goal is met in the pass that makes it.
        if (row == 10) {
            EXPECT_EQ(slot, Goal::kReady);
            break;
        }
        // A real slot number and not kReady: the sequence is waiting for the goal it has just
        // added.
        ASSERT_LT(slot, 10);
        // The added goals do not count for victory; the sequence goal alone keeps the game open.
        EXPECT_EQ(uint32_t(block(0).goals[slot].victory), 0u);
        PlayerStatsRecord& r = *g_playerStats->Get(0);
        r.houses[kInstructionTable[row].counter] = uint16_t(r.houses[kInstructionTable[row].counter] + 1);
    }
    // The sequence goal empties itself here but was open when the pass began, hence one more pass
    // until the win.
    EXPECT_EQ(g_session->CheckMissionEnd(), kRunning) << "row 11 closes the sequence";
    EXPECT_EQ(block(0).goals[0].type, kGoalEmpty);
    EXPECT_EQ(g_session->CheckMissionEnd(), kWon);
    // The expected list was built from the same table the session reads, so the first three ids
    // are also pinned as literals.
    EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + 3),
              (std::vector<std::string>{"text 501", "text 500", "text 502"}));
}

TEST_F(GoalTest, InstructionSequenceWaitsForRoomInTheLogAndForAFreeSlot)
{
    block(0).AddGoal(MakeGoal(1, 0, Goal::kReady, 1));
    // Row 0 needs a text and a goal together. With no room for the text, the goal is taken back
    // and the row stays, so a later pass can try again.
    FillLog();
    g_session->CheckMissionEnd();
    EXPECT_EQ(block(0).goals[1].type, kGoalEmpty) << "the new goal is removed again";
    EXPECT_EQ(block(0).goals[0].params[0], 0) << "the row is repeated";
    EXPECT_EQ(block(0).goals[0].params[1], Goal::kReady);

    g_messageLog->Init(MessageLog::kSessionCapacity);
    // Nine goals that are never met plus the sequence itself use all ten slots; the log is empty
    // again, so the slots are the one obstacle left.
    for (int i = 1; i < 10; ++i) block(0).AddGoal(MakeGoal(5));
    g_session->CheckMissionEnd();
    EXPECT_EQ(block(0).goals[0].params[0], 0) << "ten used slots wait";
    EXPECT_TRUE(Messages().empty());
    block(0).goals[7].type = kGoalEmpty;
    g_session->CheckMissionEnd();
    EXPECT_EQ(block(0).goals[0].params[0], 1);
    // The sequence stores the slot it waits for, which is the 7 that was just freed.
    EXPECT_EQ(block(0).goals[0].params[1], 7);
    EXPECT_EQ(block(0).goals[7].type, 0);
    EXPECT_EQ(Messages(), std::vector<std::string>{"text 501"});

    // Another player's instruction goal shows nothing on this machine but goes on.
    block(1).AddGoal([] { Goal g = MakeGoal(1, 0, Goal::kReady); g.owner = 1; return g; }());
    g_session->CheckMissionEnd();
    EXPECT_EQ(block(1).goals[0].params[0], 1);
    // Player 0's own sequence adds no text either, as it is still waiting for slot 7.
    EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(GoalTest, NetworkGameEndsWithTheLastPlayerStanding)
{
    g_session->image.header.mode = kModeNetwork;
    // A player stands while it has a house or a group: player 0 has one house, player 1 one group,
    // so both are in the game.
    block(0).present = block(1).present = 1;
    g_playerStats->Get(0)->housesTotal = 1;
    g_groupPool->groupCount[1] = 1;
    for (uint8_t local : {0, 1}) {
        g_session->SetLocalPlayer(local);
        EXPECT_EQ(g_session->CheckMissionEnd(), kRunning) << int(local);
    }
    g_groupPool->groupCount[1] = 0;  // player 1's last group is gone
    // The same world gives opposite results depending on the local player, so each machine reaches
    // its own verdict from shared state.
    g_session->SetLocalPlayer(1);
    EXPECT_EQ(g_session->CheckMissionEnd(), kLost) << "on player 1's machine";
    g_session->SetLocalPlayer(0);
    EXPECT_EQ(g_session->CheckMissionEnd(), kWon) << "on player 0's machine, at the same test";
    g_session->SetPlayerCount(0);
    EXPECT_EQ(g_session->CheckMissionEnd(), kWon);
    g_session->image.header.mode = kModeSingle;
}
