/*
 * Tests hmsim from the outside: each run is a new process, judged by its exit code, its printed
 * lines and the world hash on its last line. RunHmsim starts it and collects the output, LastLine
 * and HashOf take the hash from it, and equal hashes stand for equal worlds. Most of the work is
 * comparing runs that must agree, such as repeated, recorded and replayed, or saved and loaded
 * ones. HashOf gives an empty string for a malformed line, so a hash is checked for being
 * non-empty before it serves as the reference.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Result {
    int code = -1;
    std::string out;
    std::string err;
};

// Runs hmsim with the arguments (already quoted as needed) and collects what it printed.
Result RunHmsim(const TempDir& dir, const std::string& args)
{
    std::string out = dir.File("stdout.txt");
    std::string err = dir.File("stderr.txt");
    // The data folder is part of args here, so a test can also leave it out or name a wrong one.
    // Each call in the same folder overwrites both files, which is why their text is copied into
    // the Result before returning.
    std::string line = std::string(HM_HMSIM) + " " + args + " >" + out + " 2>" + err + " </dev/null";
    int status = std::system(line.c_str());
    Result r;
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = ReadFileBytes(out);
    r.err = ReadFileBytes(err);
    return r;
}

// Skips newlines at the end, then takes the text after the newline before that. For "a\nb\n" the
// last other character is at 2 and the newline before it at 1, so one character from 2 is
// returned: "b". Text that is empty or all newlines gives an empty string.
std::string LastLine(const std::string& text)
{
    size_t end = text.find_last_not_of('\n');
    if (end == std::string::npos) return {};
    size_t start = text.rfind('\n', end);
    return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

// The hash of a last line "ticks=T hash=<16 hex digits> ticks_per_s=R", or empty.
std::string HashOf(const std::string& line)
{
    unsigned ticks = 0;
    char hash[17] = {};
    double rate = -1;
    int used = 0;
    // %n stores how many characters were read and is not counted in the result, so 3 means that
    // tick, hash and rate were all found. A hash of 17 digits fails here, because the scan takes
    // 16 and then meets a digit where the rate's name should be.
    if (std::sscanf(line.c_str(), "ticks=%u hash=%16[0-9a-f] ticks_per_s=%lf%n", &ticks, hash, &rate, &used) != 3)
        return {};
    // Catches what sscanf lets through: a hash shorter than 16 digits, a negative rate, or more
    // text after the rate.
    if (std::string(hash).size() != 16 || rate < 0 || static_cast<size_t>(used) != line.size()) return {};
    return hash;
}

}  // namespace

TEST(Hmsim, TheEmptyWorldHasNoPlayersAndIsWonAtTheFirstEndTest)
{
    TempDir dir;
    std::string data = (dir.path() / "data").string();
    std::filesystem::create_directories(data);
    // The folder exists but is empty, which the program accepts. The limit is far above 20, so the
    // run has to stop through the win and not by running out of ticks.
    Result a = RunHmsim(dir, data + " --ticks 100000");
    ASSERT_EQ(a.code, 0) << a.err;
    // The newline belongs to the match; without it tick=200 would pass as well.
    EXPECT_NE(a.out.find("ended=won tick=20\n"), std::string::npos) << a.out;
    EXPECT_EQ(LastLine(a.out).rfind("ticks=20 hash=", 0), 0u) << a.out;
    ASSERT_FALSE(HashOf(LastLine(a.out)).empty()) << a.out;
}

TEST(Hmsim, AMissionWithoutEndRunsToItsTickWithTheSameHashTwice)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    Result a = RunHmsim(dir, data + " --mission 109 --ticks 20000");
    Result b = RunHmsim(dir, data + " --mission 109 --ticks 20000");
    ASSERT_EQ(a.code, 0) << a.err;
    ASSERT_EQ(b.code, 0) << b.err;
    const std::string lineA = LastLine(a.out);
    EXPECT_EQ(lineA.rfind("ticks=20000 hash=", 0), 0u) << lineA;
    EXPECT_EQ(a.out.find("ended="), std::string::npos) << "free play never ends";
    ASSERT_FALSE(HashOf(lineA).empty()) << lineA;
    EXPECT_EQ(HashOf(lineA), HashOf(LastLine(b.out)));
    // One tick less must change the hash. This shows that the equality above does not come from a
    // hash that ignores the world.
    Result shorter = RunHmsim(dir, data + " --mission 109 --ticks 19999");
    ASSERT_EQ(shorter.code, 0) << shorter.err;
    EXPECT_NE(HashOf(LastLine(shorter.out)), HashOf(lineA)) << "the tick counter is world state";
}

TEST(Hmsim, CommandFilesAreReadAndRefusedCommandsLeaveTheWorld)
{
    TempDir dir;
    std::string data = (dir.path() / "data").string();
    std::filesystem::create_directories(data);
    // The empty world has no players, so every command is refused as the game would.
    WriteFileBytes(dir.path() / "commands.txt", "# tick player code a0 a1 a2 a3\n\n5 0 27 1 2 3 0\n3,0,1,-1,0,0,0\n");
    // The file mixes a comment, a blank line, and fields split by spaces and by commas, with tick
    // 5 listed before tick 3. Exit code 0 shows that all of it was read.
    Result with = RunHmsim(dir, data + " --ticks 50 --commands " + dir.File("commands.txt"));
    Result without = RunHmsim(dir, data + " --ticks 50 --stats");
    ASSERT_EQ(with.code, 0) << with.err;
    ASSERT_EQ(without.code, 0) << without.err;
    EXPECT_EQ(HashOf(LastLine(with.out)), HashOf(LastLine(without.out)));
}

// A walk of the drill's militia and two road plans: the record lists them at the ticks they ran,
// and replaying the record gives the hash of the recorded run, not that of a run without them.
TEST(Hmsim, ARecordedRunReplaysToTheSameHash)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    // Each line is tick, player, code and four arguments. The third uses commas so that the record
    // can be seen to write one form.
    const std::string commands = "30 0 7 0 20 30 2\n40 0 29 17 28 1 0\n40,0,29,18,28,1,0\n";
    WriteFileBytes(dir.path() / "commands.txt", commands);
    Result recorded = RunHmsim(dir, data + " --mission 6 --ticks 400 --commands " + dir.File("commands.txt") +
                                        " --record " + dir.File("record.txt"));
    ASSERT_EQ(recorded.code, 0) << recorded.err;
    // The record has the same three commands in the same order, with the commas turned into
    // spaces. That makes it a valid command file, which the next run reads.
    EXPECT_EQ(ReadFileBytes(dir.path() / "record.txt"), "30 0 7 0 20 30 2\n40 0 29 17 28 1 0\n40 0 29 18 28 1 0\n");
    Result replayed = RunHmsim(dir, data + " --mission 6 --ticks 400 --commands " + dir.File("record.txt"));
    Result plain = RunHmsim(dir, data + " --mission 6 --ticks 400");
    ASSERT_EQ(replayed.code, 0) << replayed.err;
    ASSERT_FALSE(HashOf(LastLine(recorded.out)).empty()) << recorded.out;
    EXPECT_EQ(HashOf(LastLine(replayed.out)), HashOf(LastLine(recorded.out)));
    // Without this, commands that had no effect would also let the replay match the recording.
    EXPECT_NE(HashOf(LastLine(plain.out)), HashOf(LastLine(recorded.out)));
}

TEST(Hmsim, BadArgumentsAndFilesExitWithTwoAndAMessage)
{
    TempDir dir;
    std::string data = (dir.path() / "data").string();
    std::filesystem::create_directories(data);
    // Each of these files has one mistake in its first line: five fields instead of seven, a
    // letter where a number belongs, and player 300, above the limit of 255.
    WriteFileBytes(dir.path() / "short.txt", "5 0 27 1 2\n");
    WriteFileBytes(dir.path() / "text.txt", "5 0 27 1 2 x 0\n");
    WriteFileBytes(dir.path() / "big.txt", "1 300 1 0 0 0 0\n");
    WriteFileBytes(dir.path() / "empty.sav", "");
    // args is everything after the program name; message is a part of the expected error text, so
    // the rest of the wording may change freely.
    struct Case {
        std::string args;
        std::string message;
    };
    // The data folder is empty, so --mission 3 finds no mission file. With --mission and --load
    // together the expected message is about the clash, although the save is empty too, so the
    // options are judged before the save. The tick count 99999999999 is too large for 32 bits, and
    // a save at tick 20 cannot happen in a run that stops at 10.
    const Case cases[] = {
        {"", "no data folder"},
        {dir.File("missing"), "not a data folder"},
        {data + " --bogus 3", "unknown argument"},
        {data + " --speed 3", "network options need --net"},
        {data + " --net host nowhere:1", "bad --net"},
        {data + " --ticks", "needs a tick count"},
        {data + " --ticks -5", "bad tick count"},
        {data + " --ticks 99999999999", "bad tick count"},
        {data + " --mission 1 --load " + dir.File("empty.sav"), "exclude each other"},
        {data + " --mission 3", "mission file missing"},
        {data + " --load " + dir.File("empty.sav"), "missing or empty"},
        {data + " --commands " + dir.File("none.txt"), "cannot read"},
        {data + " --commands " + dir.File("short.txt"), "short.txt:1:"},
        {data + " --commands " + dir.File("text.txt"), "text.txt:1:"},
        {data + " --commands " + dir.File("big.txt"), "0..255"},
        {data + " --ticks 10 --save-at 20 " + dir.File("x.sav"), "was not run"},
        {data + " --save-at 20", "needs a file after the tick"},
        {data + " --record " + dir.File("no/folder/r.txt"), "cannot write"},
        {data + " --net host 127.0.0.1:1 --record " + dir.File("r.txt"), "only outside network games"},
    };
    for (const Case& c : cases) {
        Result r = RunHmsim(dir, c.args);
        EXPECT_EQ(r.code, 2) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        // A refused run prints no hash, so a script that looks for one cannot take it for a
        // finished run.
        EXPECT_EQ(r.out.find("hash="), std::string::npos) << c.args;
    }
}

TEST(Hmsim, ASavedMissionLoadsInAFreshProcessAndEndsWithTheSameHash)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    // --ticks names the tick to stop at, not how many to run: the loaded game starts at 250 and
    // runs 450 more to reach 700.
    const unsigned saveTick = 250, endTick = 700;
    for (int mission : {1, 2, 3}) {
        const std::string m = " --mission " + std::to_string(mission);
        const std::string save = dir.File("m" + std::to_string(mission) + ".sav");
        Result straight = RunHmsim(dir, data + m + " --ticks " + std::to_string(endTick));
        Result saving = RunHmsim(dir, data + m + " --ticks " + std::to_string(endTick) + " --save-at " +
                                          std::to_string(saveTick) + " " + save);
        // Takes no --mission, since the two options exclude each other; the save alone has to
        // bring the mission back.
        Result loaded = RunHmsim(dir, data + " --load " + save + " --ticks " + std::to_string(endTick));
        for (const Result* r : {&straight, &saving, &loaded}) ASSERT_EQ(r->code, 0) << mission << ": " << r->err;
        const std::string hash = HashOf(LastLine(straight.out));
        ASSERT_FALSE(hash.empty()) << straight.out;
        EXPECT_EQ(HashOf(LastLine(saving.out)), hash) << "saving does not change the game, mission " << mission;
        EXPECT_EQ(HashOf(LastLine(loaded.out)), hash) << "mission " << mission;
        EXPECT_EQ(LastLine(loaded.out).rfind("ticks=" + std::to_string(endTick) + " ", 0), 0u) << loaded.out;

        // Stops at 251, one tick after the save. Had the load put the game at its end state, this
        // hash would equal the one of tick 700.
        Result early = RunHmsim(dir, data + " --load " + save + " --ticks " + std::to_string(saveTick + 1));
        ASSERT_EQ(early.code, 0) << early.err;
        EXPECT_NE(HashOf(LastLine(early.out)), hash) << "the loaded game starts at the saved tick";
    }
}

TEST(Hmsim, AMissionPlacesThePlayersUnitsAndADamagedSaveIsRefused)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    // Saving at the very tick where the run stops is allowed, while a save after it is refused.
    Result r = RunHmsim(dir, data + " --mission 3 --ticks 10 --stats --save-at 10 " + dir.File("m.sav"));
    ASSERT_EQ(r.code, 0) << r.err;
    // The space after the numbers ends the match, so houses=4/0 cannot match a longer number such
    // as 4/05.
    EXPECT_NE(r.out.find("player=0 houses=4/0 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("player=4 houses=1/0 "), std::string::npos) << "the ally's town" << r.out;
    EXPECT_NE(r.out.find("player=2 "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("player=5 "), std::string::npos) << r.out;

    std::string bytes = ReadFileBytes(dir.path() / "m.sav");
    // Makes sure that half the file is still a sizeable piece, so the refusal below concerns a
    // damaged save and not an empty one.
    ASSERT_GT(bytes.size(), 1000u);
    WriteFileBytes(dir.path() / "cut.sav", bytes.substr(0, bytes.size() / 2));
    Result cut = RunHmsim(dir, data + " --load " + dir.File("cut.sav"));
    EXPECT_EQ(cut.code, 2);
    EXPECT_NE(cut.err.find("cannot load save file"), std::string::npos) << cut.err;
}

// The generated towns: the same hash on every run and across a save in a fresh process, and
// in the eight-player town every player produces and delivers.
TEST(Hmsim, TownsKeepTheirHashAcrossRunsAndASaveAndEveryPlayerWorks)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    const std::string town = " --load " + data + "/data/save/game100.sav";
    const std::string save = dir.File("town.sav");
    Result first = RunHmsim(dir, data + town + " --ticks 5000");
    Result second = RunHmsim(dir, data + town + " --ticks 5000");
    // This run ends at 2500, where it saves, so its hash is not compared with the others, which
    // all reach 5000.
    Result saving = RunHmsim(dir, data + town + " --ticks 2500 --save-at 2500 " + save);
    Result loaded = RunHmsim(dir, data + " --load " + save + " --ticks 5000");
    for (const Result* r : {&first, &second, &saving, &loaded}) ASSERT_EQ(r->code, 0) << r->err;
    const std::string hash = HashOf(LastLine(first.out));
    ASSERT_FALSE(hash.empty()) << first.out;
    EXPECT_EQ(HashOf(LastLine(second.out)), hash);
    EXPECT_EQ(HashOf(LastLine(loaded.out)), hash) << "saved at 2500, loaded in a fresh process";

    Result busy = RunHmsim(dir, data + " --load " + data + "/data/save/game101.sav --ticks 5000 --stats");
    ASSERT_EQ(busy.code, 0) << busy.err;
    int players = 0;
    size_t at = 0;
    // Visits each player's line of the statistics. Moving on by the line's length puts the search
    // at its newline, so no line is counted twice.
    while ((at = busy.out.find("player=", at)) != std::string::npos) {
        const std::string line = busy.out.substr(at, busy.out.find('\n', at) - at);
        unsigned p = 0, produced = 0, delivered = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "player=%u", &p), 1) << line;
        // The fields are found by name, so others may be added or moved. The two checks below must
        // come before the offsets are used, as npos would point outside the text.
        const size_t pr = line.find("produced="), de = line.find("delivered=");
        ASSERT_NE(pr, std::string::npos) << line;
        ASSERT_NE(de, std::string::npos) << line;
        // If no number follows the name, produced stays 0 and the check below fails.
        std::sscanf(line.c_str() + pr, "produced=%u", &produced);
        std::sscanf(line.c_str() + de, "delivered=%u", &delivered);
        EXPECT_GT(produced, 0u) << line;
        EXPECT_GT(delivered, 0u) << line;
        EXPECT_NE(line.find("carrying="), std::string::npos) << line;
        ++players;
        at += line.size();
    }
    // Also guards the loop itself, which would pass without a single check if the output had no
    // player lines.
    EXPECT_EQ(players, 8);
}

TEST(Hmsim, AGeneratedMissionEndsByItselfAndSaysWhen)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    // The mission has to end by itself well before the limit of 50000. Its closing message comes
    // at 35920, 100 ticks before the win at 36020.
    Result held = RunHmsim(dir, data + " --mission 1 --ticks 50000 --messages");
    ASSERT_EQ(held.code, 0) << held.err;
    EXPECT_NE(held.out.find("ended=won tick=36020\n"), std::string::npos) << held.out;
    EXPECT_NE(held.out.find("message tick=35920 kind=0 The time has come: you have held out.\n"), std::string::npos)
        << held.out;
    EXPECT_EQ(LastLine(held.out).rfind("ticks=36020 ", 0), 0u);

    // The first town's instructions come one by one; a run that stops early says nothing of an end.
    Result first = RunHmsim(dir, data + " --mission 0 --ticks 300 --messages");
    ASSERT_EQ(first.code, 0) << first.err;
    EXPECT_NE(first.out.find("message tick=20 kind=0 Build a school"), std::string::npos) << first.out;
    EXPECT_EQ(first.out.find("ended="), std::string::npos) << first.out;
}

TEST(Hmsim, AMissionSavedOnTheWayEndsAtTheSameTickAndHashInAFreshProcess)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    const std::string save = dir.File("m1.sav");
    Result straight = RunHmsim(dir, data + " --mission 1 --ticks 50000");
    Result saving = RunHmsim(dir, data + " --mission 1 --ticks 50000 --save-at 20000 " + save);
    // Goes on from tick 20000, so the remaining 16020 ticks to the win run from what the save
    // holds. Ending at 36020 again requires the mission's own progress to be in the save, not just
    // the units.
    Result loaded = RunHmsim(dir, data + " --load " + save + " --ticks 50000");
    for (const Result* r : {&straight, &saving, &loaded}) ASSERT_EQ(r->code, 0) << r->err;
    for (const Result* r : {&straight, &saving, &loaded})
        EXPECT_NE(r->out.find("ended=won tick=36020\n"), std::string::npos) << r->out;
    const std::string hash = HashOf(LastLine(straight.out));
    ASSERT_FALSE(hash.empty());
    EXPECT_EQ(HashOf(LastLine(saving.out)), hash);
    EXPECT_EQ(HashOf(LastLine(loaded.out)), hash);
}

// The battle and the raid end by their scripted orders, alike on every run; the battle saved
// while the armies fight ends at the same tick and hash in a fresh process.
TEST(Hmsim, TheBattleAndTheRaidEndByThemselvesAndAMidBattleSaveEndsAlike)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    for (int mission : {4, 5}) {
        SCOPED_TRACE("mission " + std::to_string(mission));
        const std::string args = data + " --mission " + std::to_string(mission) + " --ticks 20000";
        Result a = RunHmsim(dir, args);
        Result b = RunHmsim(dir, args);
        ASSERT_EQ(a.code, 0) << a.err;
        ASSERT_EQ(b.code, 0) << b.err;
        unsigned tick = 0;
        // The end tick is read from the first run and then looked for in the second, so a change
        // in the fighting needs no new number here; it must just stay below the limit.
        const size_t at = a.out.find("ended=won tick=");
        ASSERT_NE(at, std::string::npos) << a.out;
        ASSERT_EQ(std::sscanf(a.out.c_str() + at, "ended=won tick=%u", &tick), 1);
        EXPECT_LT(tick, 20000u);
        ASSERT_FALSE(HashOf(LastLine(a.out)).empty()) << a.out;
        EXPECT_EQ(HashOf(LastLine(a.out)), HashOf(LastLine(b.out)));
        EXPECT_NE(b.out.find("ended=won tick=" + std::to_string(tick) + "\n"), std::string::npos) << b.out;
    }
    const std::string save = dir.File("m4.sav");
    Result straight = RunHmsim(dir, data + " --mission 4 --ticks 20000 --stats");
    // Stops at the save, so its statistics show the armies at tick 700. They confirm that the
    // fight was under way when the save was made.
    Result saving = RunHmsim(dir, data + " --mission 4 --ticks 700 --save-at 700 " + save + " --stats");
    Result loaded = RunHmsim(dir, data + " --load " + save + " --ticks 20000");
    for (const Result* r : {&straight, &saving, &loaded}) ASSERT_EQ(r->code, 0) << r->err;
    // Mid-battle: player 1 has lost soldiers but not all of them.
    EXPECT_EQ(saving.out.find("player=1 houses=0/0 units=9 "), std::string::npos) << saving.out;
    // Searching for the whole start of the line with a space after the 0 tells no units at all
    // apart from a count that merely begins with 0.
    EXPECT_EQ(saving.out.find("player=1 houses=0/0 units=0 "), std::string::npos) << saving.out;
    const size_t end = straight.out.find("ended=won tick=");
    ASSERT_NE(end, std::string::npos);
    // Takes the whole line with its tick from the unbroken run; the newline added below makes the
    // loaded run match it to the end.
    const std::string ended = straight.out.substr(end, straight.out.find('\n', end) - end);
    EXPECT_NE(loaded.out.find(ended + "\n"), std::string::npos) << loaded.out;
    EXPECT_EQ(HashOf(LastLine(loaded.out)), HashOf(LastLine(straight.out)));
}

namespace {

// The report lines of a run without their pace, which differs from run to run.
std::string Reports(const std::string& out)
{
    std::string kept;
    size_t at = 0;
    while ((at = out.find("report tick=", at)) != std::string::npos) {
        const size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        const size_t pace = line.find(" ticks_per_s=");
        const size_t after = line.find(' ', pace + 1);
        // Removes the pace together with the space before it, up to the next space: "report tick=1
        // ticks_per_s=9 units=2" has them at 13 and 27 and becomes "report tick=1 units=2". A line
        // without a pace is kept as it is.
        if (pace != std::string::npos && after != std::string::npos) line.erase(pace, after - pace);
        kept += line + "\n";
        // If the last line has no newline, end is npos; a search from there finds nothing and the
        // loop ends.
        at = end;
    }
    return kept;
}

}  // namespace

TEST(Hmsim, EightComputerPlayersPlayTheSameGameOnEveryRunAndAcrossASave)
{
    TempDir dir;
    const std::string data = HM_TEST_DATA_DIR;
    const std::string save = dir.File("eight.sav");
    Result a = RunHmsim(dir, data + " --mission 50 --ticks 20000 --report-every 10000");
    // Saves halfway but plays on to 20000, so the same run shows that saving leaves both the hash
    // and the reports unchanged. The loaded run asks for no reports and is compared by hash alone.
    Result b = RunHmsim(dir, data + " --mission 50 --ticks 20000 --report-every 10000 --save-at 10000 " + save);
    Result loaded = RunHmsim(dir, data + " --load " + save + " --ticks 20000");
    for (const Result* r : {&a, &b, &loaded}) ASSERT_EQ(r->code, 0) << r->err;
    const std::string hash = HashOf(LastLine(a.out));
    ASSERT_FALSE(hash.empty()) << a.out;
    EXPECT_EQ(HashOf(LastLine(b.out)), hash);
    EXPECT_EQ(HashOf(LastLine(loaded.out)), hash) << "the saved game goes on as it would have";
    EXPECT_EQ(Reports(a.out), Reports(b.out));
    // Shows that reports were printed up to the last tick; two empty texts would also have passed
    // the comparison above.
    EXPECT_NE(Reports(a.out).find("report tick=20000 units="), std::string::npos) << a.out;
    EXPECT_EQ(a.out.find("ended="), std::string::npos) << "the goal keeps the game running";
}
