/*
 * Runs the small battle through the hmsim program and once inside the test process, and checks
 * that it finds a winner, repeats exactly and goes on correctly from a save. The process tests
 * call Hmsim for the exit code and both streams, pick a line with Line and read its numbers with
 * sscanf. Two runs are compared by text up to the rate, which depends on the machine's speed. The
 * last test drives the global session itself: host, Start and SetUp first, then orders, clock, Run
 * and rule check for each tick.
 */
#include "tests/support/temp_dir.h"
#include "tests/world/world_invariants.h"
#include "tools/hmsim/battle.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>

#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "world/session/game_session.h"

namespace {

struct Output {
    int code = -1;
    std::string out;
    std::string err;
};

Output Hmsim(const TempDir& dir, const std::string& args)
{
    const std::string out = dir.File("out.txt"), err = dir.File("err.txt");
    // The data folder is already in the line, so args holds options alone. Standard input is
    // /dev/null so the program cannot wait for a terminal.
    const std::string line = std::string(HM_HMSIM) + " " + HM_TEST_DATA_DIR + " " + args + " >" + out + " 2>" + err + " </dev/null";
    const int status = std::system(line.c_str());
    Output r;
    // An end other than a normal exit becomes -1, which differs from the 0 and 2 the tests expect.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    return r;
}

// The last line that starts with the prefix; empty when there is none.
std::string Line(const std::string& text, const std::string& prefix)
{
    std::string found;
    for (size_t start = 0; start < text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, prefix.size(), prefix) == 0) found = text.substr(start, end - start);
        start = end + 1;
    }
    return found;
}

// What stays the same from run to run: the battle's lines and the hash, not the rate.
std::string Outcome(const std::string& out)
{
    // Cuts before the rate, so the tick count and hash remain. With no rate in the line, find
    // gives npos and substr keeps the whole line.
    const std::string last = Line(out, "ticks=");
    return Line(out, "battle deaths") + "|" + Line(out, "battle winner") + "|" + last.substr(0, last.find(" ticks_per_s"));
}

}  // namespace

TEST(Battle, TheSmallBattleEndsWithAWinnerByBlowsAndMissilesAlikeOnEveryRun)
{
    TempDir dir;
    const Output a = Hmsim(dir, "--battle small --ticks 12000");
    ASSERT_EQ(a.code, 0) << a.err;
    unsigned blows = 0, missiles = 0, left0 = 0, left1 = 0, tick = 0;
    char winner[8] = {};
    ASSERT_EQ(std::sscanf(Line(a.out, "battle deaths").c_str(), "battle deaths blows=%u missiles=%u", &blows, &missiles), 2) << a.out;
    // All four conversions must succeed: "battle winner=none soldiers=96/96 tick=200" would give
    // "none", 96, 96 and 200. %7 leaves room for the terminator in winner[8].
    ASSERT_EQ(std::sscanf(Line(a.out, "battle winner").c_str(), "battle winner=%7[^ ] soldiers=%u/%u tick=%u", winner, &left0,
                          &left1, &tick),
              4)
        << a.out;
    EXPECT_NE(std::string(winner), "none");
    EXPECT_LT(tick, 12000u);
    EXPECT_TRUE(left0 == 0 || left1 == 0);
    EXPECT_GT(blows, 0u);
    EXPECT_GT(missiles, 0u);
    const Output b = Hmsim(dir, "--battle small --ticks 12000");
    ASSERT_EQ(b.code, 0) << b.err;
    EXPECT_EQ(Outcome(a.out), Outcome(b.out));
    // Cut short, it has no winner yet.
    const Output shortRun = Hmsim(dir, "--battle small --ticks 200");
    // rfind with position 0 can match at the start alone, so a result of 0 means the line begins
    // with this text.
    EXPECT_EQ(Line(shortRun.out, "battle winner").rfind("battle winner=none soldiers=96/96 tick=200", 0), 0u) << shortRun.out;
}

TEST(Battle, ASaveWithMissilesInFlightLoadsToTheSameEnd)
{
    TempDir dir;
    const std::string save = dir.File("flight.sav");
    const Output whole = Hmsim(dir, "--battle small --ticks 12000 --save-in-flight 800 " + save);
    ASSERT_EQ(whole.code, 0) << whole.err;
    unsigned savedAt = 0, missiles = 0;
    ASSERT_EQ(std::sscanf(Line(whole.out, "saved").c_str(), "saved tick=%u missiles=%u", &savedAt, &missiles), 2) << whole.out;
    // The save may fall later than tick 800, as it has to catch missiles in the air; the count
    // above zero proves that it did.
    EXPECT_GE(savedAt, 800u);
    EXPECT_GT(missiles, 0u);
    const Output resumed = Hmsim(dir, "--load " + save + " --battle small --ticks 12000");
    ASSERT_EQ(resumed.code, 0) << resumed.err;
    EXPECT_EQ(Line(whole.out, "battle winner"), Line(resumed.out, "battle winner"));
    const std::string a = Line(whole.out, "ticks="), b = Line(resumed.out, "ticks=");
    EXPECT_EQ(a.substr(0, a.find(" ticks_per_s")), b.substr(0, b.find(" ticks_per_s")));
}

TEST(Battle, BadBattleArgumentsAreRefused)
{
    TempDir dir;
    // In turn: an unknown battle name, a battle together with a mission, an in-flight save without
    // a battle, and a missing name.
    for (const char* args : {"--battle huge", "--battle small --mission 1", "--save-in-flight 10 x.sav", "--battle"}) {
        const Output r = Hmsim(dir, args);
        EXPECT_EQ(r.code, 2) << args;
        EXPECT_FALSE(r.err.empty()) << args;
    }
}

// The whole small battle in this process, the world's rules checked after every tick.
TEST(Battle, EveryTickOfTheSmallBattleKeepsTheWorldsRules)
{
    const std::string previous = std::filesystem::current_path().string();
    ASSERT_EQ(chdir(HM_TEST_DATA_DIR), 0);
    os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    os::ScopedClock scoped(clock);
    SpriteHost host;
    // The session is given the address of a local object, so the host is set before Start and
    // cleared after Shutdown, before it goes out of scope.
    g_session->SetHost(&host);
    ASSERT_TRUE(g_session->Start(kModeSingle, 0));
    std::string error;
    ASSERT_TRUE(battle::SetUp("small", error)) << error;
    std::string broken;
    int winner = -1;
    // Stops at the first broken rule, so the reported tick is the earliest one. A negative winner
    // means the battle is undecided.
    for (uint32_t tick = 1; tick <= 12000 && broken.empty() && winner < 0; ++tick) {
        battle::Direct("small", tick);
        clock.Advance(100);
        ASSERT_EQ(g_session->Run(), GameSession::kGoOn);
        broken = invariants::Check();
        if (!broken.empty()) broken = "tick " + std::to_string(tick) + ": " + broken;
        winner = battle::CountSoldiers().Winner();
    }
    // Comparing with an empty string, not testing for one, makes a failure print the tick and the
    // broken rule.
    EXPECT_EQ(broken, "");
    EXPECT_GE(winner, 0);
    g_session->Shutdown();
    g_session->SetHost(nullptr);
    ASSERT_EQ(chdir(previous.c_str()), 0);
}
