/*
 * Runs whole mission scripts through the loader and checks what they leave in the session, the
 * pools and the host's call trace. RunScript scrambles plain text, writes it as a mission file and
 * loads it, so decoding, parsing and command handling are exercised together. Many tests use goals
 * as markers: a command that must run adds a goal with a known text id, and Marks lists the goals
 * found afterwards. The keyword, file name and player count tests call static loader functions and
 * need no session.
 */
#include "tests/world/session/session_fixture.h"

#include "sys/byte_io.h"
#include "sys/sys_file.h"
#include "world/core/game_random.h"
#include "world/map/map_cursor.h"
#include "world/mission/mission_keywords.h"
#include "world/houses/house_pool.h"
#include "world/mission/mission_loader.h"
#include "world/players/player_stats.h"
#include "world/map/terrain_map.h"

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Scramble works in place and keeps the length, which RunScript relies on when it pairs this data
// with the size of the plain text.
std::vector<uint8_t> Pack(const std::string& text)
{
    std::vector<uint8_t> bytes(text.begin(), text.end());
    MissionLoader::Scramble(bytes);
    return bytes;
}

class MissionTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        // Goals already in the table would show up in Marks beside those of the script.
        for (Goal& g : g_session->player(0).goals) g.type = kGoalEmpty;
    }

    void TearDown() override
    {
        // The loader is global and outlives the test, so a wares option left set would switch
        // blocks on in later scripts.
        g_missionLoader->waresOption = 0;
        SessionTest::TearDown();
    }

    // Writes the script scrambled as a mission file and runs it as the shell does.
    bool RunScript(const std::string& text)
    {
        std::filesystem::create_directories("data/mission");
        // The length is passed explicitly because scrambled bytes may contain zeros. The temporary
        // from Pack lives until the end of the full expression, so its data pointer is still valid
        // while the string is built.
        WriteFileBytes("data/mission/mission7.dat", std::string(reinterpret_cast<const char*>(Pack(text).data()), text.size()));
        // Host calls made during setup are dropped, so the trace holds only what this script
        // causes.
        host.trace.clear();
        return g_missionLoader->LoadFile("data\\mission\\mission7.dat");
    }

    // Goals serve as marks of which commands ran: "player:text id" in slot order.
    static Lines Marks()
    {
        // The result is ordered by player and then by slot, not by time: goals of player 0 come
        // first even if player 1 got his earlier.
        Lines out;
        for (uint8_t p = 0; p < kMaxPlayers; ++p)
            for (const Goal& g : g_session->player(p).goals)
                if (g.type != kGoalEmpty) out.push_back(std::to_string(p) + ":" + std::to_string(uint32_t(g.textId)));
        return out;
    }

    // Needed between several runs in one test, since marks from the run before would otherwise be
    // counted again.
    static void ClearGoals()
    {
        for (uint8_t p = 0; p < kMaxPlayers; ++p)
            for (Goal& g : g_session->player(p).goals) g.type = kGoalEmpty;
    }
};

}  // namespace

TEST(MissionKeywords, TableOrderPutsIdsTwoAndOneSwappedAndLooksUpWholeWords)
{
    EXPECT_EQ(mission::kKeywords[0].id, 0);
    EXPECT_STREQ(mission::kKeywords[1].name, "SET_CURR_PLAYER");
    EXPECT_EQ(mission::kKeywords[1].id, 2);
    EXPECT_STREQ(mission::kKeywords[2].name, "SET_MAX_PLAYER");
    EXPECT_EQ(mission::kKeywords[2].id, 1);
    // Each entry up to the end marker is looked up both ways, from name to id and from id to name.
    for (const mission::KeywordEntry& k : mission::kKeywords) {
        if (k.id == mission::kEnd) break;
        EXPECT_EQ(MissionLoader::LookupKeyword(k.name), k.id) << k.name;
        EXPECT_STREQ(mission::KeywordName(k.id), k.name);
    }
    // Wrong case, a longer word, a shorter word and the empty word must all miss; the end id
    // doubles as the answer for not found.
    for (const char* word : {"set_house", "SET_HOUSES", "SET_HOUS", "end", "", "NONSENSE"})
        EXPECT_EQ(MissionLoader::LookupKeyword(word), mission::kEnd) << word;
    EXPECT_EQ(MissionLoader::LookupKeyword("ENDIF"), mission::kEndif);
    EXPECT_EQ(MissionLoader::LookupKeyword("TAKEALL"), mission::kTakeAll);
}

TEST(MissionKeywords, ScriptFileFollowsTheMissionNumber)
{
    // The cases sit on the borders of the ranges: 49 is the last plain mission, 50 to 99 count
    // from 1 again (99 - 49 = 50), and from 100 on the count starts at 0.
    const std::pair<uint32_t, const char*> single[] = {
        {1, "data\\mission\\mission1.dat"},    {49, "data\\mission\\mission49.dat"},
        {50, "data\\mission\\smission1.dat"},  {99, "data\\mission\\smission50.dat"},
        {100, "data\\mission\\dmission0.dat"}, {105, "data\\mission\\dmission5.dat"},
    };
    for (const auto& [n, name] : single) EXPECT_EQ(MissionLoader::SinglePlayerFile(n), name) << n;
    EXPECT_EQ(MissionLoader::NetworkFile(3), "data\\mission\\mmission3.dat");
    EXPECT_EQ(MissionLoader::NetworkFile(50), "") << "a resumed saved game runs no script";
}

TEST_F(MissionTest, CommandsReachTheirHandlersInFileOrderWithTheirArguments)
{
    const std::string script =
        "; a comment before the first command with numbers 1 2 3\r\n"
        "!SET_MAX_PLAYER 3\r\n"
        "!SET_CURR_PLAYER 1 ignored text\r\n"
        "!ADD_GOAL 5 0\r\n  21\r\n"  // arguments may run over lines
        "!add_goal 5 0 9\r\n"       // keywords are case-sensitive
        "!BUILD_TOWER 1 2 3\r\n"     // not a keyword
        "!ADD_GOAL 5 0 7\r\n"
        "!TOWN_DEFENSE 5\r\n"        // a sub-keyword alone does nothing
        "!SET_CURR_PLAYER 0\r\n"
        "!ADD_GOAL 2 0 30 31 !ADD_GOAL 5 0 40\r\n";
    ASSERT_TRUE(RunScript(script));
    // Text ids 9 and 31 are absent: the first belongs to the lower-case keyword, and the second is
    // not a text id but the tick of the goal with id 30.
    EXPECT_EQ(Marks(), (Lines{"0:30", "0:40", "1:21", "1:7"}));
    EXPECT_EQ(g_session->player(0).goals[0].Tick(), 31u);
    EXPECT_EQ(g_session->playerCount(), 3);
    // The unary plus yields a plain value and widens small integers, so gtest prints a number and
    // not a character.
    EXPECT_EQ(+g_missionLoader->currentPlayer, 0) << "reset after the run";
    // The player colours are applied once the commands are done, which makes this the last host
    // call of a run.
    EXPECT_EQ(host.trace.back(), "Host::ApplyPlayerColours");
}

TEST_F(MissionTest, ConditionalBlocksFollowTheWaresOptionAndNest)
{
    const std::string script =
        "!ADD_GOAL 5 0 100\r\n"
        "!IF MEDIUM_WARES\r\n"
        "  !ADD_GOAL 5 0 101\r\n"
        "  !IF MANY_WARES\r\n"
        "    !ADD_GOAL 5 0 102\r\n"
        "  !ENDIF\r\n"
        "  !ADD_GOAL 5 0 103\r\n"
        "!ENDIF\r\n"
        "!IF MANY_WARES\r\n"
        "  !IF MEDIUM_WARES !ADD_GOAL 5 0 104 !ENDIF\r\n"  // inside a disabled block: no test, no enabling
        "  !ADD_GOAL 5 0 105\r\n"
        "!ENDIF\r\n"
        "!ADD_GOAL 5 0 106\r\n";
    // One wares option with the marks expected from the same script.
    struct Case {
        uint8_t option;
        Lines calls;
    };
    // Option 1 meets MEDIUM_WARES but not MANY_WARES. It runs 101, skips 102 and resumes with 103
    // after the inner ENDIF. In the second block the inner ENDIF closes only the inner IF, so 105
    // stays skipped until the outer one ends. Option 2 meets both conditions.
    const Case cases[] = {
        {0, {"0:100", "0:106"}},
        {1, {"0:100", "0:101", "0:103", "0:106"}},
        {2, {"0:100", "0:101", "0:102", "0:103", "0:104", "0:105", "0:106"}},
    };
    for (const Case& c : cases) {
        g_missionLoader->waresOption = c.option;
        ClearGoals();
        ASSERT_TRUE(RunScript(script));
        EXPECT_EQ(Marks(), c.calls) << "wares option " << int(c.option);
    }
}

TEST_F(MissionTest, ValidPlayerAndStrayBlockWordsKeepTheRestOfTheScript)
{
    const std::string script =
        "!SET_MAX_PLAYER 2\r\n"
        "!ENDIF\r\n"        // unmatched: ignored
        "!MEDIUM_WARES\r\n"  // a condition outside a block disables nothing
        "!SET_CURR_PLAYER 1 !IF VALID_PLAYER !ADD_GOAL 5 0 11 !ENDIF\r\n"
        "!SET_CURR_PLAYER 2 !IF VALID_PLAYER !ADD_GOAL 5 0 22 !ENDIF\r\n"
        "!SET_CURR_PLAYER 0 !ADD_GOAL 5 0 33\r\n";
    ASSERT_TRUE(RunScript(script));
    // With a player count of 2, player 1 is valid and player 2 is not, so 22 is missing while the
    // command after that block still runs.
    EXPECT_EQ(Marks(), (Lines{"0:33", "1:11"}));
}

TEST_F(MissionTest, PlayerNumbersOutsideTheTableAreRefused)
{
    const std::string script =
        "!SET_MAX_PLAYER 12\r\n"
        "!SET_HUMAN_PLAYER 9\r\n"
        "!ENABLE_PLAYER 8 !ENABLE_PLAYER 4\r\n"
        "!SET_CURR_PLAYER 8 !SET_HOUSE 1 2 3 !SET_AI_PLAYER !RELEASE_ALL_HOUSES !SET_MAP_COLOR 7\r\n"
        "!SET_CURR_PLAYER 65535 !SET_STREET 4 4\r\n"
        "!SET_CURR_PLAYER 0 !ADD_GOAL 4 1 600 9 !ADD_GOAL 4 1 601 3 !ADD_LOST_GOAL 12 0 602\r\n"
        "!SET_ALLIANCE 8 1 !SET_ALLIANCE 2 1\r\n";
    ASSERT_TRUE(RunScript(script));
    EXPECT_EQ(g_session->playerCount(), 8) << "clamped to the table";
    // The human player 9 was refused, so the local player is unchanged.
    EXPECT_EQ(g_session->localPlayer(), 0);
    EXPECT_EQ(+g_session->player(4).present, 1u);
    EXPECT_EQ(g_housePool->pool().highestUsed(), 0u);
    EXPECT_EQ(g_housePool->GetUsed(0), nullptr) << "no house for a player outside the table";
    for (const auto& ai : g_session->ai) EXPECT_EQ(ai, nullptr);
    const PlayerBlock& b = g_session->player(0);
    // The goal with text id 600 names player 9 and is dropped without using up a slot, so 601
    // lands in slot 0 with player 3 as its parameter.
    EXPECT_EQ(+b.goals[0].type, 4);
    EXPECT_EQ(+b.goals[0].params[0], 3);
    EXPECT_EQ(+b.goals[0].textId, 601);
    EXPECT_EQ(+b.goals[1].type, kGoalEmpty) << "goals naming no player or no type are not added";
    // The alliance with player 8 is ignored, and the valid one after it still takes effect.
    EXPECT_EQ(+b.allied[2], 1u);
    // The colour command ran while player 8 was current, so no entry may have been written.
    for (int p = 0; p < kMaxPlayers; ++p) EXPECT_EQ(+g_session->image.header.mapColour[p], 255);
}

TEST_F(MissionTest, ComputerPlayersGetTheirRecordsAndThreeArmyStepsAfterTheScript)
{
    const std::string script =
        "!SET_MAX_PLAYER 6\r\n"
        "!SET_CURR_PLAYER 2 !SET_AI_PLAYER !SET_AI_START_POSITION 30 40\r\n"
        "!SET_AI_CHARACTER CONSTRUCTORS 11 !SET_AI_CHARACTER TROUP_PARAM 2 7 5 !SET_AI_CHARACTER ATTACK_FACTOR 300\r\n"
        "!SET_AI_DEFENSE 31 41 9 6 3 1\r\n"
        "!SET_AI_ATTACK POSITION 5 5 !SET_AI_ATTACK TARGET 3 !SET_AI_ATTACK POSITION 50 60\r\n"
        "!SET_AI_ATTACK TROUP_AMOUNT 1 4 !COPY_AI_ATTACK 3 !COPY_AI_ATTACK 10\r\n"
        "!ADD_ATTACK_MAIN_POS 14 70 71 !ADD_ATTACK_SUB_POS 2 9 72 73 !ADD_ATTACK_MAIN_POS 15 1 1\r\n"
        "!SET_CURR_PLAYER 5 !SET_AI_PLAYER !SET_AI_NO_BUILD\r\n"
        "!SET_CURR_PLAYER 1 !SET_AI_NO_BUILD !SET_AI_CHARACTER RECRUTS 3\r\n";  // no record: nothing
    g_session->player(2).present = 1;
    ASSERT_TRUE(RunScript(script));
    // Borrowed pointers: the session keeps ownership of the records.
    Ai* two = g_session->ai[2].get();
    Ai* five = g_session->ai[5].get();
    ASSERT_NE(two, nullptr);
    ASSERT_NE(five, nullptr);
    EXPECT_EQ(g_session->ai[1], nullptr);
    EXPECT_TRUE(g_session->player(5).present && g_session->player(5).computer);
    EXPECT_TRUE(two->builds());
    EXPECT_FALSE(five->builds());
    EXPECT_EQ(+two->header.params.constructors, 11);
    EXPECT_EQ(+two->header.params.troopSize[2], 7);
    EXPECT_EQ(+two->header.params.troopColumns[2], 5);
    // The parameter is one byte wide, so 300 is stored as 300 - 256 = 44.
    EXPECT_EQ(+two->header.params.attackFactor, 300 & 0xFF);
    // RECRUTS was given while player 1 was current, who has no record, and it must not spill into
    // player 2.
    EXPECT_EQ(+two->header.params.recruits, Ai::kDefaultParameters.recruits);
    EXPECT_EQ(+g_session->player(2).startX, 30);
    EXPECT_EQ(+two->builder.startY, 40);
    // The area reaches one tile past the start position (30, 40): 30 - 1 = 29 on the low x side
    // and 40 + 1 = 41 on the high y side.
    EXPECT_EQ(+two->army.area[0], 29);
    EXPECT_EQ(+two->army.area[3], 41);
    ASSERT_EQ(two->army.postCount, 1);
    // Facing 9 and group type 6 are out of range and become 0, and the given radius of 3 is raised
    // to 12.
    EXPECT_EQ(+two->army.posts[0].facing, 0);
    EXPECT_EQ(+two->army.posts[0].groupType, 0);
    EXPECT_EQ(+two->army.posts[0].radius, 12);
    // The attack is built up piece by piece and reaches slot 3 through COPY_AI_ATTACK 3. The first
    // POSITION came before TARGET and left nothing behind.
    const AiAttack& a = two->army.attacks[3];
    EXPECT_EQ(+a.x, 50) << "POSITION counts only once the target is 3";
    EXPECT_EQ(+a.y, 60);
    EXPECT_EQ(+a.troops[1], 4);
    // The script gives no range, so this is the default.
    EXPECT_EQ(+a.range, 200);
    EXPECT_EQ(+two->army.mainPos[14][0], 70);
    EXPECT_EQ(+two->army.subPos[2][9][1], 73);
    EXPECT_EQ(+two->army.phase, 3) << "three army steps after the script";
    EXPECT_EQ(+g_session->ai[5]->army.phase, 3);
}

TEST_F(MissionTest, TheMapCommandReplacesTheWorldAndReseedsTheRandomGenerator)
{
    TerrainMap made;
    ASSERT_TRUE(made.Create(30, 20, 4));
    std::filesystem::create_directories("data/maps");
    {
        // The inner scope destroys the file object before the loader opens the same file.
        SYS_FILE f("data\\maps\\small.map");
        f.Recreate();
        ASSERT_TRUE(made.Save(f));
    }
    struct Case {
        std::string path;
        uint32_t width;
    };
    // A refused or missing map still gives a usable world, the empty one with a width of 96.
    const Case cases[] = {
        {"data\\maps\\small.map", 30},
        {"data\\..\\..\\small.map", 96},  // outside the data folder: the empty world
        {"data\\maps\\missing.map", 96},
    };
    for (const Case& c : cases) {
        // Moves the generator away from its starting state, so that a match with a fresh one below
        // proves the reseeding.
        for (int i = 0; i < 5; ++i) g_gameRandom->Next();
        ASSERT_TRUE(RunScript("!SET_MAP " + c.path + "\r\n!SET_MAX_PLAYER 1\r\n"));
        EXPECT_EQ(g_terrainMap->Width(), c.width) << c.path;
        EXPECT_EQ(g_mapCursor != nullptr, true);
        GameRandom fresh(GameRandom::kWorldSeed);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(+g_gameRandom->word(i), fresh.word(i)) << c.path;
        EXPECT_EQ(host.Count("Host::MapReplaced"), 1);
        // The player count is set after the map command, so it also shows that the script goes on
        // when the map could not be loaded.
        EXPECT_EQ(g_session->playerCount(), 1);
    }
}

TEST_F(MissionTest, StatisticsCommandsReleaseAndBlockForTheCurrentPlayer)
{
    ASSERT_TRUE(RunScript("!SET_CURR_PLAYER 3 !RELEASE_HOUSE 4 !BLOCK_HOUSE 13 !RELEASE_HOUSE 29 "
                          "!SET_CURR_PLAYER 6 !RELEASE_ALL_HOUSES\r\n"));
    const PlayerStatsRecord* three = g_playerStats->Get(3);
    EXPECT_EQ(+three->houseReleased[4], 1);
    EXPECT_EQ(+three->houseBlocked[13], 1);
    // Type 13 is blocked, so reporting a built house of type 11 must leave its released mark at 0.
    g_playerStats->HouseBuilt(3, 11);
    EXPECT_EQ(+three->houseReleased[13], 0);
    const PlayerStatsRecord* six = g_playerStats->Get(6);
    for (int h = 0; h < kHouseTypeCount; ++h) EXPECT_EQ(+six->houseReleased[h], 1);
    for (int u = 0; u < kUnitTypeCount; ++u) EXPECT_EQ(+six->unitReleased[u], 1);
}

TEST_F(MissionTest, AnEmptyOrMissingFileRunsNothing)
{
    std::filesystem::create_directories("data/mission");
    WriteFileBytes("data/mission/mission8.dat", "");
    // Cleared once for both loads, so the count of 0 below covers the empty and the missing file.
    host.trace.clear();
    EXPECT_FALSE(g_missionLoader->LoadFile("data\\mission\\mission8.dat"));
    EXPECT_FALSE(g_missionLoader->LoadFile("data\\mission\\mission9.dat"));
    EXPECT_EQ(host.Count("Host::ApplyPlayerColours"), 0);
    EXPECT_FALSE(std::filesystem::exists("data/mission/mission9.dat")) << "a missing script leaves no file";
}

TEST(MissionLoader, ReadMaxPlayersTakesTheFirstCountOnly)
{
    struct Case {
        std::string text;
        int16_t players;
    };
    // A result of -1 means that the script sets no count. A count of 12 is clamped to 8, and the
    // lower-case keyword is passed over like any unknown word.
    const Case cases[] = {
        {"!SET_HUMAN_PLAYER 0\r\n!SET_MAX_PLAYER 4\r\n!SET_MAX_PLAYER 6\r\n", 4},
        {"!SET_CURR_PLAYER 3 !SET_HOUSE 1 2 3\r\n", -1},
        {"!SET_MAX_PLAYER 12\r\n", 8},
        {"!set_max_player 5 !SET_MAX_PLAYER 2", 2},
        {"", -1},
    };
    for (const Case& c : cases) EXPECT_EQ(MissionLoader::ReadMaxPlayersBytes(Pack(c.text)), c.players) << c.text;
}

TEST_F(MissionTest, CounterGoalsNameTheirCounterAndThreshold)
{
    ASSERT_TRUE(RunScript("!ADD_GOAL 0 1 40 150 3 !ADD_GOAL 0 1 41 151 1 !ADD_GOAL 0 0 42 -1 1 !ADD_GOAL 1 1 43"));
    // Word 150 fills bytes 300 and 301 of the record, while word 151 would need bytes 302 and 303
    // and the last byte is 302. The goals for words 151 and -1 are refused.
    EXPECT_EQ(Marks(), (Lines{"0:40", "0:43"})) << "word 150 is the last of the 303-byte record";
    const Goal& g = g_session->player(0).goals[0];
    EXPECT_EQ(g.params[0], 150);
    EXPECT_EQ(g.params[1], 3);
    EXPECT_EQ(uint32_t(g.victory), 1u);
    // Slot 1, because the refused goals in between took no slot. Its command gives no further
    // numbers, so both parameters come from the loader.
    const Goal& table = g_session->player(0).goals[1];
    EXPECT_EQ(table.type, 1);
    EXPECT_EQ(table.params[0], 0) << "the instruction sequence starts at row 0";
    EXPECT_EQ(table.params[1], Goal::kReady);
}
