/*
 * Runs a whole game session pass by pass against a recording host and a clock moved by hand, then
 * compares the host's trace and the session's state with what each tick should do. Tests share the
 * session and the pools behind global pointers, so they set up a case by writing header fields,
 * units or houses directly and then call Pass. To reach a distant tick they write the tick counter
 * just below it. Where the order inside one tick matters, a hook on a host call looks at the world
 * in mid-tick. Files are read and written relative to the working directory.
 */
#include "tests/world/session/session_fixture.h"
#include "world/units/group_pool.h"
#include "world/houses/house_pool.h"

#include "tests/support/temp_dir.h"
#include "sys/byte_io.h"
#include "world/core/game_random.h"
#include "world/session/message_log.h"
#include "world/players/player_stats.h"
#include "world/map/terrain_map.h"
#include "world/units/group_pool.h"
#include "world/units/projectile_pool.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"
#include "world/world.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The trace cut into ticks; each tick starts by freeing finished sounds.
std::vector<Lines> Ticks(const Lines& trace)
{
    std::vector<Lines> ticks;
    for (const std::string& line : trace) {
        if (line == "SoundSystem::ReapFinished") ticks.emplace_back();
        // Lines before the first marker belong to no tick and are dropped, which also keeps back()
        // off an empty vector. Lines that follow the last tick's work, such as a redraw at the end
        // of a step, are counted to that last tick.
        if (!ticks.empty()) ticks.back().push_back(line);
    }
    return ticks;
}

// Gives the complete trace of a tick, not a selection, so comparing with it also fails on a host
// call too many.
Lines ExpectedTick(bool withCommand)
{
    Lines l = {"SoundSystem::ReapFinished"};
    if (withCommand) l.push_back("Host::RefreshPlayerLabels");  // an alliance of the local player
    return l;
}

// Whether the last pass wrote the autosave of slot 9 (named "gamem" in a network game); the
// file is removed for the next one.
bool TakeAutosave()
{
    // With an error code, remove returns false for a missing file instead of throwing, so a pass
    // without a save is an ordinary answer.
    std::error_code ec;
    // Both removals run before the results are combined; written as one || expression, a hit on
    // the first name would leave the second file lying there for the next pass.
    bool single = std::filesystem::remove("data/save/game009.sav", ec);
    bool network = std::filesystem::remove("data/save/gamem009.sav", ec);
    return single || network;
}

}  // namespace

TEST_F(SessionTest, EveryTickCallsTheManagersInOrderWithTheResidueWork)
{
    g_session->player(1).computer = 1;
    g_session->ai[1] = Ai::InitForMission(1);
    // A barracks waiting for its worker starts working at the house tick, which runs at residue 0.
    ASSERT_NE(g_housePool, nullptr);
    uint16_t barracks = 0xFFFF;
    // Tries the columns of row 2 from left to right until the pool accepts a site; 0xFFFF is its
    // answer for a refused one and so doubles as the loop's "not yet".
    for (uint8_t x = 2; x < 60 && barracks == 0xFFFF; ++x) barracks = g_housePool->Alloc(x, 2, HouseKind::kBarracks, 0);
    ASSERT_NE(barracks, 0xFFFF);
    for (uint32_t t = 1; t <= 130; ++t) {
        bool command = t % 7 == 0;
        // The last argument alternates between commands: tick 7 sends 1, tick 14 sends 0, tick 21
        // sends 1. Each command is pushed before the pass whose trace must show it.
        if (command) queue().Push(0, 28, 1, t % 2);
        // Put back before each pass, so a barracks found working afterwards was started by this
        // very tick and not by an earlier one.
        g_housePool->Get(barracks)->SetState(HouseState::kWaitingForWorker);
        host.trace.clear();
        ASSERT_EQ(Pass(), GameSession::kGoOn);
        std::vector<Lines> one = Ticks(host.trace);
        ASSERT_EQ(one.size(), 1u) << "tick " << t;
        EXPECT_EQ(one[0], ExpectedTick(command)) << "tick " << t;
        EXPECT_EQ(g_housePool->Get(barracks)->state == HouseState::kWorking, t % 10 == 0) << "tick " << t;
    }
    // Residue 3 falls on ticks 3, 13, 23 and so on up to 123. Stepping on the first of them and on
    // every third after it gives ticks 3, 33, 63, 93 and 123, which are the five steps expected
    // below.
    EXPECT_EQ(g_session->tick(), 130u);
    // Thirteen passes at residue 3; the army steps at every third of them.
    EXPECT_EQ(+g_session->ai[1]->army.phase, 5);
}

// Missiles land before the units move, and groups take their turn after the units: the stone
// kills a citizen the unit tick already counts as dying, and the group's walk starts without a
// step in the same tick.
TEST_F(SessionTest, MissilesThenUnitsThenGroupsBeforeTheHouses)
{
    // The walk order needs ground to cross, so the walkable bit is added to all tiles while their
    // other bits stay as they are.
    for (uint32_t i = 0; i < g_terrainMap->Width() * g_terrainMap->Height(); ++i)
        g_terrainMap->TileAt(i)->passability |= Passability::kWalkable;
    const uint16_t victim = g_unitPool->Create(1, 0, 15, 15);
    const uint16_t soldier = g_unitPool->Create(15, 0, 30, 30);
    ASSERT_NE(victim, kNoUnit);
    ASSERT_NE(soldier, kNoUnit);
    uint16_t stone = g_projectilePool->Launch(15, 25, 15, 15, Projectile::kHouseStone, 1, 0);
    ASSERT_NE(stone, ProjectilePool::kNone);
    // Moves the stone to the end of its flight, so it lands in the one pass this test runs.
    g_projectilePool->Get(stone)->tick = g_projectilePool->Get(stone)->flightTime;
    Group& group = *g_groupPool->Get(g_unitPool->Get(soldier)->GroupId());
    group.Walk(40, 30, kKeepFacing);
    std::vector<std::string> seen;
    queue().Push(0, 28, 1, 1);  // refreshes the labels after the moving things ticked
    // Runs in the middle of the tick, called by the label refresh that the queued command causes.
    // Looking after the pass would be too late, since by then the groups' turn and the units' turn
    // could not be told apart.
    host.onCall = [&](const std::string& line) {
        if (line != "Host::RefreshPlayerLabels") return;
        const Unit* v = g_unitPool->GetUsed(victim);
        // A frame above 0 shows that the unit tick has already advanced the dying animation, so
        // the stone must have struck earlier in the same tick. Had the units moved first, the
        // citizen would be dying at frame 0 and read as untouched.
        seen.push_back(!v ? "victim removed" : v->action == kActionDying && v->frame > 0 ? "victim dying" : "victim untouched");
        const Unit& s = *g_unitPool->Get(soldier);
        // The soldier has the walk action but still stands at x 30 with no step under way: the
        // group gave the order after the units had moved. With groups before units, a step would
        // already have begun.
        seen.push_back(s.action != kActionWalk ? "no walk" : s.stepLeft == 0 && s.x == 30 ? "walk taken" : "walk stepped");
    };
    Pass();
    // The hook refers to locals of this test by reference, so it must be gone before they are.
    host.onCall = nullptr;
    // Must stop the test on failure, because the checks below index into the list. Two entries
    // also mean that the labels were refreshed exactly once.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[0], "victim untouched") << "the unit tick ran before the stone fell";
    EXPECT_EQ(seen[1], "walk taken");
    EXPECT_EQ(+group.runningOrder, kOrderWalk);
}

// Residue 8 grows map row tick / 10: a young field turns into a growing one.
TEST_F(SessionTest, TheEighthTickOfTenGrowsOneMapRow)
{
    ASSERT_NE(g_terrainMap, nullptr);
    for (uint8_t y = 0; y <= 13; ++y) g_terrainMap->Tile(5, y)->terrain = 59;
    // Counts the grown rows among the fourteen prepared in column 5.
    auto grown = [] {
        int rows = 0;
        for (uint8_t y = 0; y <= 13; ++y) rows += g_terrainMap->Tile(5, y)->terrain == 60;
        return rows;
    };
    // Seven ticks stop one short of tick 8, the first with residue 8, so no row may have grown
    // yet.
    for (int t = 1; t <= 7; ++t) Pass();
    EXPECT_EQ(grown(), 0);
    Pass();
    EXPECT_EQ(g_terrainMap->Tile(5, 0)->terrain, 60);
    while (g_session->tick() < 130) Pass();
    // Tick 8 grows row 0, tick 18 row 1, and tick 128 row 12, which makes 13 rows by tick 130. Row
    // 13 would have its turn at tick 138 and serves as the control below.
    EXPECT_EQ(grown(), 13);
    EXPECT_EQ(g_terrainMap->Tile(5, 13)->terrain, 59);
}

TEST_F(SessionTest, ComputerPlayersTickOnlyBelowThePlayerCountAndOutsideNetworkGames)
{
    // Both players are set up alike as computer players, so the player count is what separates
    // them: player 1 lies below it, player 3 does not.
    for (int p : {1, 3}) {
        g_session->player(static_cast<uint8_t>(p)).computer = 1;
        g_session->ai[p] = Ai::InitForMission(static_cast<uint8_t>(p));
    }
    // Tick 3 is the first on which an army steps, so three passes are enough to tell a ticking
    // player from an idle one. The network half of the rule is checked in
    // NetworkTicksRunTheLockstepInPlaceOfTheQueue.
    for (int i = 0; i < 3; ++i) Pass();
    EXPECT_EQ(+g_session->ai[1]->army.phase, 1);
    EXPECT_EQ(+g_session->ai[3]->army.phase, 0);
}

TEST_F(SessionTest, FastSpeedRunsFiveTicksThenRedrawsTheTerrainView)
{
    g_session->ToggleSpeed();
    // The unary plus, here and in other checks, hands the macro a plain value instead of a
    // reference to the field; byte-sized fields also widen to int and print as numbers.
    EXPECT_EQ(+g_session->image.header.ticksPerStep, 5u);
    Pass();
    std::vector<Lines> ticks = Ticks(host.trace);
    ASSERT_EQ(ticks.size(), 5u);
    for (uint32_t t = 1; t <= 5; ++t) {
        Lines expected = ExpectedTick(false);
        // The redraw comes once per step, after its last tick, and Ticks therefore files it under
        // tick 5.
        if (t == 5) expected.push_back("TerrainView::RedrawAll");
        EXPECT_EQ(ticks[t - 1], expected);
    }
    g_session->ToggleSpeed();
    EXPECT_EQ(+g_session->image.header.ticksPerStep, 1u);
    // Toggling is not a swap between two values: from 7, as from 5, it goes back to 1.
    g_session->image.header.ticksPerStep = 7;
    g_session->ToggleSpeed();
    EXPECT_EQ(+g_session->image.header.ticksPerStep, 1u);
    g_session->ToggleSpeed();
    g_session->NormalSpeed();
    EXPECT_EQ(+g_session->image.header.ticksPerStep, 1u);
}

TEST_F(SessionTest, OneStepPerPassHoweverLateAndNoneBefore100ms)
{
    // The first pass comes exactly 100 ms on and already steps, so the limit itself counts as due.
    EXPECT_EQ(Pass(100), 0);
    EXPECT_EQ(g_session->tick(), 1u);
    // A minute late still gives one tick, and the next step is measured from this pass: 99 ms
    // later nothing is due, 100 ms later it is.
    Pass(60000);
    EXPECT_EQ(g_session->tick(), 2u) << "missed steps are not caught up";
    Pass(99);
    EXPECT_EQ(g_session->tick(), 2u);
    Pass(1);
    EXPECT_EQ(g_session->tick(), 3u);
    // Passes shorter than a step add up: ten times 10 ms make one tick.
    for (int i = 0; i < 10; ++i) Pass(10);
    EXPECT_EQ(g_session->tick(), 4u);
}

// Starts the clock at 0xFFFFFE00, which is 512 ms before a 32-bit millisecond counter returns to
// 0.
class SessionAtWrapTest : public SessionTest {
protected:
    SessionAtWrapTest() : SessionTest(0xFFFFFE00u) {}
};

TEST_F(SessionAtWrapTest, StepsKeepTheirPaceAcrossTheClockWrap)
{
    // Settles the starting point: whatever this pass does, the tick count is read after it, and
    // the loop compares with that number.
    Pass(0);
    uint32_t ticks = g_session->tick();
    // Twenty rounds of 50 + 49 + 1 ms cover 2000 ms, so the clock passes through 0 on the way. In
    // each round nothing may happen at 99 ms and one tick must happen at 100 ms; comparing
    // absolute times instead of differences would fail around the wrap.
    for (int i = 0; i < 20; ++i) {
        Pass(50);
        Pass(49);
        EXPECT_EQ(g_session->tick(), ticks) << "pass " << i << " at " << clock.Now();
        Pass(1);
        ++ticks;
        EXPECT_EQ(g_session->tick(), ticks) << "pass " << i << " at " << clock.Now();
    }
}

TEST_F(SessionTest, AutosaveOnlyAtTicks2520And15120Within20000)
{
    host.autosave = true;
    g_session->image.header.ticksPerStep = 5;
    std::vector<uint32_t> at;
    while (g_session->tick() < 20000) {
        Pass();
        // The save file is taken away at once, so one save is noted for one pass and not again for
        // those that follow.
        if (TakeAutosave()) at.push_back(g_session->tick());
    }
    // Ticks per step 5 end every step on a multiple of 5, so the step's last tick is the save's.
    EXPECT_EQ(at, (std::vector<uint32_t>{2520, 15120}));
}

TEST_F(SessionTest, AutosaveNeedsTheOptionAndInANetworkGameTheHost)
{
    struct Case {
        bool option;
        uint8_t mode;
        bool host;
        size_t saves;
    };
    // The cases run one after another in the same session, and each network case starts a new
    // game. Single player with the option on is covered by the test above.
    const Case cases[] = {
        {false, kModeSingle, false, 0},
        {true, kModeNetwork, false, 0},
        {true, kModeNetwork, true, 1},
    };
    for (const Case& c : cases) {
        if (c.mode == kModeNetwork) StartNetworkGame(c.host);
        host.trace.clear();
        host.autosave = c.option;
        // The next tick is 2520, the first autosave tick, so one pass decides the case.
        g_session->image.header.tick = 2519;
        Pass();
        EXPECT_EQ(TakeAutosave() ? 1u : 0u, c.saves);
    }
}

TEST_F(SessionTest, WonEndTestReturnsInMidStep)
{
    // Seventeen single ticks, so that the following step of five would cover ticks 18 to 22 with
    // the end test at tick 20 in the middle.
    for (int i = 0; i < 17; ++i) Pass();
    g_session->image.header.ticksPerStep = 5;
    // Takes away the never-met victory goal that keeps the game open; without an open victory goal
    // the next end test reports a win.
    g_session->player(0).goals[0].type = kGoalEmpty;
    host.autosave = true;
    host.trace.clear();
    EXPECT_EQ(Pass(), GameSession::kWon);
    EXPECT_EQ(g_session->tick(), 20u) << "ticks 21 and 22 of the step do not run";
    Lines tail(host.trace.end() - 2, host.trace.end());
    EXPECT_EQ(tail, (Lines{"Host::MusicFadeOut", "Host::EndGame"}));
    // The redraw belongs to the end of a step, and this step is left before it gets there.
    EXPECT_EQ(host.Count("TerrainView::RedrawAll"), 0);
}

TEST_F(SessionTest, EndTestResultsByKindOfGame)
{
    struct Case {
        uint8_t state;
        uint8_t mode;
        bool netHost;
        bool acknowledged;
        uint8_t result;
        bool endRequest;
    };
    // States are numbered as running 1, won 2 and lost 3. An unacknowledged network host does not
    // report the end it found but raises endRequest and goes on; once acknowledged, the same kind
    // of finding is returned as a result.
    const Case cases[] = {
        {1, kModeSingle, false, false, GameSession::kGoOn, false},
        {3, kModeSingle, false, false, GameSession::kLost, false},
        {2, kModeNetwork, false, false, GameSession::kWon, false},   // client
        {2, kModeNetwork, true, false, GameSession::kGoOn, true},    // host waits for its turn
        {3, kModeNetwork, true, true, GameSession::kLost, false},
    };
    for (const Case& c : cases) {
        if (c.mode == kModeNetwork) StartNetworkGame(c.netHost);
        // Single player: a lost goal met now, or the never-met victory goal. Network: the
        // local player alone with a house wins, without one it loses.
        Goal lost{};
        // Type 2 is met once its tick is reached, and a zeroed goal has tick 0, so it is met at
        // the first check.
        lost.type = 2;
        lost.lost = 1;
        // Read after the network start, because a client plays as player 1 and the goals and
        // houses below must go to the right player.
        const uint8_t me = g_session->localPlayer();
        g_session->player(me).goals[1] = c.state == 3 ? lost : Goal{kGoalEmpty, 0, 0, 0, 0, {}};
        g_playerStats->Get(me)->housesTotal = c.state == 2 ? 1 : 0;
        g_session->endAcknowledged = c.acknowledged;
        g_session->endRequest = false;
        // The pass runs tick 20, where the end test takes place.
        g_session->image.header.tick = 19;
        EXPECT_EQ(Pass(), c.result) << int(c.state) << " mode " << int(c.mode);
        EXPECT_EQ(g_session->endRequest, c.endRequest);
    }
}

TEST_F(SessionTest, LeavingEndsTheGameExceptOnAnUnacknowledgedHost)
{
    host.leaveRequest = true;
    EXPECT_EQ(Pass(), GameSession::kLost);
    EXPECT_EQ(host.Count("Host::EndGame"), 1);

    StartNetworkGame(true);
    host.leaveRequest = true;
    EXPECT_EQ(Pass(), GameSession::kGoOn);
    EXPECT_TRUE(g_session->endRequest);
    EXPECT_EQ(host.Count("Host::EndGame"), 0);
}

TEST_F(SessionTest, NetworkTicksRunTheLockstepInPlaceOfTheQueue)
{
    StartNetworkGame(false);
    g_session->player(1).computer = 1;
    g_session->ai[1] = Ai::InitForMission(1);
    ASSERT_TRUE(queue().Push(1, 26, 0));
    // A single player game has stepped the army once by tick 3, so phase 0 below shows that the
    // computer player was left out, not that it was too early.
    for (int i = 0; i < 3; ++i) Pass();
    // The command waits for its turn; the client packed it into its first block.
    EXPECT_EQ(queue().mainCount(), 0);
    EXPECT_EQ(queue().pendingCount(), 0);
    EXPECT_EQ(+g_session->image.header.slots[0].type, kNetBlock);
    EXPECT_EQ(g_session->localPlayer(), 1);
    EXPECT_EQ(+g_session->ai[1]->army.phase, 0) << "no computer player in a network game";
    EXPECT_EQ(+g_session->image.header.stepMark, clock.Now() + 50);
}

TEST_F(SessionTest, ShutdownFreesEverythingAndStartFindsNothingLeft)
{
    EXPECT_GT(host.liveObjects, 0);
    EXPECT_NE(g_messageLog, nullptr);
    EXPECT_TRUE(World::Exists());
    g_session->Shutdown();
    EXPECT_EQ(host.liveObjects, 0);
    EXPECT_EQ(g_messageLog, nullptr);
    EXPECT_EQ(g_commandQueue, nullptr);
    EXPECT_FALSE(World::Exists());

    ASSERT_TRUE(g_session->Start(kModeSingle, 7));
    EXPECT_EQ(host.liveObjects, 10);
    const GameSessionHeader& h = g_session->image.header;
    EXPECT_EQ(+h.missionNumber, 7);
    EXPECT_EQ(+h.panelState1, 14);
    EXPECT_EQ(+h.ticksPerStep, 1u);
    EXPECT_EQ(+h.remap[3][0], 255);
    EXPECT_EQ(+h.mapColour[7], 255);
    EXPECT_EQ(g_messageLog->pool().capacity(), 50u);
    for (int p = 0; p < kMaxPlayers; ++p) {
        const PlayerBlock& b = g_session->image.players[p];
        // Forms an identity matrix: at the start a player is allied with itself and nobody else.
        for (int q = 0; q < kMaxPlayers; ++q) EXPECT_EQ(+b.allied[q], p == q ? 1u : 0u);
        EXPECT_EQ(+b.goals[9].type, kGoalEmpty);
        EXPECT_EQ(+b.present, 0u);
    }
    // A start over a running game frees the first one.
    ASSERT_TRUE(g_session->Start(kModeSingle, 8));
    // Still ten objects, not twenty: the second start released those of the first before making
    // its own.
    EXPECT_EQ(host.liveObjects, 10);
}

TEST_F(SessionTest, NetworkStartAddsTheTwoStartTexts)
{
    // The texts must be known to the host before the start, which looks them up as it fills the
    // log.
    host.texts[307] = "joined";
    host.texts[305] = "welcome";
    StartNetworkGame(true);
    EXPECT_EQ(+g_session->image.header.nextTurnTick, 6u);
    EXPECT_STREQ(g_messageLog->Text(0), "joined");
    EXPECT_EQ(+g_messageLog->Get(0)->kind, 5);
    EXPECT_STREQ(g_messageLog->Text(1), "welcome");
    EXPECT_EQ(+g_messageLog->Get(1)->kind, 3);
}

TEST_F(SessionTest, ShowMessageTable)
{
    host.texts[40] = "no workers";
    // The result tells whether the caller may regard the message as dealt with, not whether it was
    // shown: a message for another player returns true and leaves the log and the trace empty,
    // while text id 0 and a full log return false.
    EXPECT_FALSE(g_session->ShowMessage(0, 0, 1, 2, 3)) << "text id 0";
    EXPECT_TRUE(g_session->ShowMessage(1, 40, 1, 2, 3)) << "not the local player";
    EXPECT_EQ(g_messageLog->pool().count(), 0u);
    EXPECT_TRUE(host.trace.empty());

    EXPECT_TRUE(g_session->ShowMessage(0, 40, 6, 2, 3));
    EXPECT_STREQ(g_messageLog->Text(0), "no workers");
    EXPECT_EQ(+g_messageLog->Get(0)->kind, 6);
    EXPECT_EQ(+g_messageLog->Get(0)->x, 2);
    EXPECT_EQ(host.trace, (Lines{"Host::RefreshMessageButtons", "Sound 32"}));

    // The message above holds one of the 50 places, so these 49 fill the log exactly.
    for (int i = 1; i < 50; ++i) ASSERT_TRUE(g_session->ShowMessage(0, 40, 0, 0, 0));
    EXPECT_FALSE(g_session->ShowMessage(0, 40, 0, 0, 0)) << "full log";
}

TEST_F(SessionTest, AttackNoticeSpeaksFarAwayAndHoldsOff)
{
    host.view = {0, 0, 20, 20};  // centre (10, 10)
    g_session->image.header.tick = 1000;
    g_session->image.header.ticksPerStep = 5;

    g_session->attackNotice.Notify(1, 30, 30);  // 40 tiles of walk: 28 after the factor
    EXPECT_EQ(host.Lines("Speech"), Lines{}) << "28 or nearer counts as on screen";
    EXPECT_EQ(+g_session->attackNotice.holdOffTick, 0u);

    // One tile further on each axis: 21 + 21 = 42 tiles of walk, which scale to more than the
    // limit of 28.
    g_session->attackNotice.Notify(1, 31, 31);
    Lines speech = host.Lines("Speech");
    ASSERT_EQ(speech.size(), 1u);
    // Either line may be spoken, so both are accepted.
    EXPECT_TRUE(speech[0] == "Speech TOWN00" || speech[0] == "Speech TOWN01") << speech[0];
    // Hold-off runs 300 ticks from the notice: 1000 + 300 = 1300, and that tick is still silent.
    EXPECT_EQ(+g_session->attackNotice.holdOffTick, 1300u);
    EXPECT_EQ(+g_session->image.header.ticksPerStep, 1u);
    EXPECT_EQ(host.Count("TerrainView::RedrawAll"), 1);

    g_session->image.header.tick = 1300;
    g_session->attackNotice.Notify(2, 60, 60);
    EXPECT_EQ(host.Lines("Speech").size(), 1u) << "held off through tick 1300";
    g_session->image.header.tick = 1301;
    g_session->attackNotice.Notify(2, 60, 60);
    EXPECT_EQ(host.Lines("Speech").size(), 2u);

    // Well past the hold-off of the last notice (1301 + 300 = 1601), so the silence below comes
    // from the tactic mission alone.
    g_session->image.header.tick = 5000;
    g_session->image.header.tacticMission = 1;
    g_session->attackNotice.Notify(0, 80, 80);
    EXPECT_EQ(host.Lines("Speech").size(), 2u) << "no unit notices in a tactic mission";

    // The 60 checked below was stored by the notice at tick 1301; position 80 must not replace it
    // when the speech fails to start.
    host.speechStarts = false;
    g_session->attackNotice.Notify(1, 80, 80);
    EXPECT_EQ(+g_session->attackNotice.x, 60) << "a notice that did not sound is not remembered";
}

TEST_F(SessionTest, CenterViewNeedsANoticeInsideTheInnerMap)
{
    host.view = {5, 6, 20, 16};
    EXPECT_FALSE(g_session->attackNotice.CenterView());
    EXPECT_EQ(host.view.x, 5);
    g_session->attackNotice.x = 50;
    g_session->attackNotice.y = 40;
    EXPECT_TRUE(g_session->attackNotice.CenterView());
    // The view's corner is the notice minus half the view: 50 - 20 / 2 = 40 and 40 - 16 / 2 = 32.
    EXPECT_EQ(host.view.x, 40);
    EXPECT_EQ(host.view.y, 32);
    g_session->attackNotice.x = 95;  // last column of the 96-wide map
    EXPECT_FALSE(g_session->attackNotice.CenterView());
}

TEST_F(SessionTest, NotifyPlayerReachesComputerOrLocalPlayer)
{
    host.view = {0, 0, 10, 10};
    g_session->image.header.tick = 500;
    g_session->player(1).computer = 1;
    g_session->ai[1] = Ai::InitForMission(1);
    ASSERT_NE(g_groupPool, nullptr);
    // The group is filled in by hand, without units behind it; a type other than kFreeGroupType
    // makes the slot count as used, and the last line of the test gives it back.
    Group& attacker = *g_groupPool->Get(12);
    attacker.groupType = 0;
    attacker.owner = 0;
    attacker.memberCount = 3;
    // Refers to the live alarm, so the same name shows it being set by the first call and cleared
    // by the last.
    const AiAlarm& alarm = g_session->ai[1]->army.alarms[0];
    g_session->NotifyPlayer(1, 12, 40, 41, 0);
    EXPECT_EQ(+alarm.attacker, 12);
    EXPECT_EQ(+alarm.x, 40);
    EXPECT_EQ(+alarm.y, 41);
    EXPECT_EQ(+alarm.attackerCount, 3);
    g_session->NotifyPlayer(0, 12, 90, 90, 0);
    EXPECT_EQ(host.Lines("Speech").size(), 1u);
    g_session->NotifyPlayer(3, 12, 90, 90, 0);  // not present
    g_session->NotifyPlayer(200, 12, 90, 90, 0);
    // Slot 1 is still empty, so of the four calls the first alone raised an alarm with the
    // computer player.
    EXPECT_EQ(+g_session->ai[1]->army.alarms[1].attacker, 0xFFFF);

    g_session->NotifyAllAi(12);
    EXPECT_EQ(+alarm.attacker, 0xFFFF) << "the alarms of a vanished group go";
    attacker.groupType = kFreeGroupType;
}

TEST_F(SessionTest, PositionedSoundsOnlyForRevealedInnerTiles)
{
    // The two calls that must stay silent use sound 3 and the audible one uses 4, so the trace
    // tells them apart: the first tile is not yet revealed, and column 95 is the edge of the map.
    g_session->PlaySoundAtTile(3, 10, 10);
    g_terrainMap->RevealAll(0);
    g_session->PlaySoundAtTile(3, 95, 10);
    g_session->PlaySoundAtTile(4, 94, 94);
    EXPECT_EQ(host.Lines("SoundAt"), Lines{"SoundAt 4,94,94"});
}

TEST_F(SessionTest, ScreenshotTakesTheFirstMissingOrEmptyName)
{
    TempDir dir;
    std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    // The names are tried in order from 000, and the two files with content are passed over, which
    // leaves 002.
    WriteFileBytes(dir.path() / "shot000.pcx", "x");
    WriteFileBytes(dir.path() / "shot001.pcx", "x");
    EXPECT_EQ(GameSession::NextScreenshotName(), "shot002.pcx");
    // An empty file counts as free, so the search now ends at 001 although that name exists.
    WriteFileBytes(dir.path() / "shot001.pcx", "");
    g_session->image.header.screenshotRequest = 1;
    std::string written;
    EXPECT_TRUE(g_session->Screenshot([&](const std::string& path) {
        written = path;
        return true;
    }));
    EXPECT_EQ(written, "shot001.pcx");
    EXPECT_EQ(+g_session->image.header.screenshotRequest, 0u);
    // The working directory belongs to the whole process and must be put back for the tests that
    // follow.
    ASSERT_EQ(chdir(previous.c_str()), 0);
}

TEST_F(SessionTest, HashFollowsWorldStateAndIgnoresPresentation)
{
    uint64_t start = World::Hash();
    // These fields can differ between the machines of a network game, the local player above all,
    // so hashes that took them in could not be compared.
    GameSessionHeader& h = g_session->image.header;
    h.now = 12345;
    h.stepMark = 999;
    h.savedViewX = 40;
    h.localPlayer = 1;
    h.panelState1 = 3;
    h.interfaceRedraw = 0;
    g_messageLog->Add("hello", 1);
    EXPECT_EQ(World::Hash(), start);

    // A command counts from the moment it is queued, before it has changed anything in the world.
    queue().Push(1, 27, 3, 3, 9);
    uint64_t queued = World::Hash();
    EXPECT_NE(queued, start);
    queue().ExecuteAll();
    EXPECT_NE(World::Hash(), queued);
    uint64_t executed = World::Hash();
    // Drawing a number changes nothing visible, yet it shifts all later draws, so the generator's
    // state has to be part of the hash.
    g_gameRandom->Next();
    EXPECT_NE(World::Hash(), executed);
}

TEST_F(SessionTest, PassOrderAndPeriodicFlags)
{
    // Adds the calls made once per pass to the trace; most tests leave them out and see the ticks
    // alone.
    host.tracePasses = true;
    GameSessionHeader& h = g_session->image.header;
    h.interfaceRedraw = 0;
    h.minimapRedraw = 0;
    uint32_t periods = h.periodCount;
    Pass(100);
    Lines shape;
    for (const std::string& line : host.trace) {
        // Keeps host calls and the start of the tick; rfind with position 0 is a test for the
        // prefix.
        if (line.rfind("Host::", 0) == 0 || line == "SoundSystem::ReapFinished") shape.push_back(line);
    }
    EXPECT_EQ(shape, (Lines{"Host::PollInput", "Host::CyclePalette", "SoundSystem::ReapFinished",
                            "Host::PresentFrame"}));
    EXPECT_EQ(+h.interfaceRedraw, 1);
    EXPECT_EQ(+h.minimapRedraw, 1);
    EXPECT_EQ(+h.periodCount, periods + 1);
    EXPECT_EQ(+h.stepDue, 1u);

    // 50 ms later: no period of 100 ms, and the minimap needs more than 50 ms.
    h.interfaceRedraw = 0;
    h.minimapRedraw = 0;
    host.trace.clear();
    Pass(50);
    EXPECT_EQ(+h.interfaceRedraw, 0);
    EXPECT_EQ(+h.minimapRedraw, 0);
    EXPECT_EQ(host.trace, (Lines{"Host::PollInput", "Host::PresentFrame"})) << "a frame on every pass";
    // Brings the time since the last minimap redraw to 51 ms, the first value above the limit.
    Pass(1);
    EXPECT_EQ(+h.minimapRedraw, 1);
}

TEST_F(SessionTest, AttackNoticeNeverDrawsFromTheGameRandom)
{
    // Notices depend on what the local player is looking at. A draw from the game's generator
    // would move it on one machine and not on another, and a lockstep game would drift apart.
    ByteWriter before;
    g_gameRandom->Save(before);
    host.view = {0, 0, 10, 10};
    // Steps of 301 outlast the hold-off of 300 ticks, so no notice is held back by the one before.
    // The loop makes 14 calls, from tick 1000 to 4913, with all three values of the first
    // argument.
    for (uint32_t t = 1000; t < 5000; t += 301) {
        g_session->image.header.tick = t;
        g_session->attackNotice.Notify(static_cast<uint8_t>(t % 3), 90, 90);
    }
    EXPECT_GT(host.Lines("Speech").size(), 10u);
    ByteWriter after;
    g_gameRandom->Save(after);
    EXPECT_EQ(before.bytes(), after.bytes());
}

// Redraw marks are cleared before the moving things tick and spread after everything else.
TEST_F(SessionTest, RedrawMarksClearFirstAndSpreadLast)
{
    ASSERT_NE(g_terrainMap, nullptr);
    auto mark = [](uint8_t x, uint8_t y) { return +g_terrainMap->Tile(x, y)->redraw; };
    std::vector<std::string> problems;
    host.onCall = [&](const std::string& line) {
        if (line != "Host::RefreshPlayerLabels") return;
        // The marks of the last pass were cleared, and nothing spread yet.
        if (mark(9, 10) || mark(10, 10)) problems.push_back("not cleared, or spread before the tick's work");
        // Set in mid-tick, after the clearing and before the spreading; the value 2 comes out of
        // the pass as 4 on this tile and on its three lower neighbours.
        g_terrainMap->Tile(10, 10)->SetRedraw(2);
    };
    queue().Push(0, 28, 1, 1);  // the labels are refreshed after the moving things ticked
    Pass();
    EXPECT_EQ(mark(10, 10), 4);
    EXPECT_EQ(mark(9, 10), 4);
    EXPECT_EQ(mark(9, 9), 4);
    EXPECT_EQ(mark(10, 9), 4);
    EXPECT_EQ(mark(11, 10), 0) << "marks spread towards lower tiles only";
    // The first pass left marks of 4 behind, so this second one is the real test of the clearing;
    // its command calls the hook again.
    queue().Push(0, 28, 1, 0);
    Pass();
    host.onCall = nullptr;
    // The streamed part is evaluated on failure only, so front() is not called on an empty list.
    EXPECT_TRUE(problems.empty()) << problems.front();
}

namespace {

// Does without the session fixture, because each start has to happen in a working directory
// prepared for its case.
TEST(SessionStart, AShortOrMissingUnitFileStillStartsTheGame)
{
    struct Case {
        const char* name;
        bool present;
        uint16_t firstHitPoints;  // what the table holds for type 0 afterwards
    } cases[] = {{"one byte short", true, 77}, {"missing", false, 1}};
    os::VirtualClock clock(1000, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    RecordingHost host;
    const std::string previous = std::filesystem::current_path().string();
    for (const Case& c : cases) {
        TempDir dir;
        UnitTypes::StaticInit();
        // Marks two entries with values that a fresh table does not have, so they can be
        // recognised after the start.
        UnitTypes::Edit(0)->hitPoints = 77;
        UnitTypes::Edit(40)->speed = 9;
        std::string bytes(UnitTypes::kFileSize, '\0');
        UnitTypes::WriteBytes(reinterpret_cast<uint8_t*>(bytes.data()));
        // One byte below the expected size. The start must still take over the entries it can
        // read, as the 77 and the 9 show.
        bytes.pop_back();
        if (c.present) WriteFileBytes(dir.path() / "data" / "defines" / "unit.dat", bytes);
        // Wipes the marks from memory again; what the table holds after the start can then only
        // have come from the file.
        UnitTypes::StaticInit();
        ASSERT_EQ(chdir(dir.path().c_str()), 0);

        g_session->SetHost(&host);
        EXPECT_TRUE(g_session->Start(kModeSingle, 1)) << c.name;
        ASSERT_NE(g_terrainMap, nullptr) << c.name;
        // The folder has no map either, and the session falls back to an empty one of fixed size.
        EXPECT_EQ(g_terrainMap->Width(), World::kEmptyMapSize) << c.name;
        EXPECT_NE(g_unitPool, nullptr) << c.name;
        EXPECT_EQ(+UnitTypes::Get(0)->hitPoints, c.firstHitPoints) << c.name;
        EXPECT_EQ(+UnitTypes::Get(40)->speed, c.present ? 9 : 0) << c.name;
        for (int i = 0; i < 12; ++i) {
            clock.Advance(100);
            g_session->Run();
        }
        EXPECT_EQ(g_session->tick(), 12u) << c.name;
        g_session->Shutdown();
        // The host is a local of this test, so the session has to let go of it, and after
        // Shutdown, which still releases objects through it.
        g_session->SetHost(nullptr);
        ASSERT_EQ(chdir(previous.c_str()), 0);
    }
    // The unit table is shared by the whole process; later tests must not find the 77 and the 9 in
    // it.
    UnitTypes::StaticInit();
}

}  // namespace
