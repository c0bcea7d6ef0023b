/*
 * Runs the data tool's mission command as a child process and checks the scripts it packs and
 * unpacks, together with the mission files already generated. The first test packs a small script,
 * compares it byte by byte, lets the game's loader read it and unpacks it again. The second goes
 * through a table of mission files, takes the player count from the scrambled bytes, then unpacks
 * each file into a temporary folder and searches the text for keywords.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/support/temp_dir.h"
#include "world/mission/mission_loader.h"

namespace fs = std::filesystem;

namespace {

// The shell splits args at spaces into the tool's arguments. Input comes from /dev/null, so the
// tool cannot wait for a terminal. A run that does not exit normally gives -1, which matches
// neither 0 nor 2.
int RunHmdata(const std::string& args)
{
    const std::string line = std::string(HM_HMDATA) + " " + args + " >/dev/null 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }


}  // namespace

TEST(MissionTool, PackScramblesEveryByteAndUnpackGivesTheTextBack)
{
    TempDir dir;
    const std::string text = "; a comment\r\n!SET_MAX_PLAYER 2\r\n!SET_MAP data\\maps\\x.map\r\n";
    WriteFileBytes(dir.path() / "in.txt", text);
    ASSERT_EQ(RunHmdata("mission pack " + dir.File("in.txt") + " " + dir.File("out.dat")), 0);
    const std::string packed = ReadFileBytes(dir.path() / "out.dat");
    // Scrambling keeps the length, and the loop below relies on it to index both strings.
    ASSERT_EQ(packed.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(uint8_t(packed[i]), uint8_t(text[i]) ^ MissionLoader::kScrambleByte) << "byte " << i;
    EXPECT_EQ(MissionLoader::ReadMaxPlayersBytes(BytesOf(packed)), 2) << "the game reads what the tool packs";
    // Every byte is XORed with the same value, so applying it a second time restores the text,
    // carriage returns included.
    ASSERT_EQ(RunHmdata("mission unpack " + dir.File("out.dat") + " " + dir.File("back.txt")), 0);
    EXPECT_EQ(ReadFileBytes(dir.path() / "back.txt"), text);

    // Wrong usage exits with 2, be it a missing output name or an unknown subcommand. For a
    // missing input file any failure code will do.
    EXPECT_EQ(RunHmdata("mission pack " + dir.File("in.txt")), 2);
    EXPECT_EQ(RunHmdata("mission squash " + dir.File("in.txt") + " " + dir.File("x")), 2);
    EXPECT_NE(RunHmdata("mission pack " + dir.File("missing.txt") + " " + dir.File("x")), 0);
}

TEST(MissionTool, EveryCatalogueFileIsAScrambledScriptOnAGeneratedMap)
{
    TempDir dir;
    // players is the exact count, or -2 where a range is accepted; every keyword must occur in the
    // unpacked text.
    struct Row {
        std::string file;
        int16_t players;
        std::vector<const char*> keywords;
    };
    // The blank after a number ends it, so "!SET_HOUSE 14 " cannot match a longer number that
    // begins with 14.
    std::vector<Row> rows = {
        {"mission0.dat", 1, {"!SET_STOCK", "!SET_STREET", "!SET_UNIT_BY_STOCK", "!ADD_GOAL 1 1", "!ADD_LOST_GOAL 3"}},
        {"mission1.dat", 1, {"!SET_HOUSE 9 ", "!SET_HOUSE 14 ", "!SET_HOUSE 8 ", "!SET_FIELD", "!SET_GROUP", "!ADD_GOAL 2 1 520 35920"}},
        {"mission2.dat", 3, {"!ADD_WARE_TO_SECOND", "!IF MEDIUM_WARES", "!IF MANY_WARES", "!SET_AI_CHARACTER TROUP_PARAM",
                             "!SET_AI_DEFENSE", "!SET_AI_ATTACK COUNTER 9000", "!COPY_AI_ATTACK", "!ADD_GOAL 0 1 522 21 1"}},
        {"mission3.dat", 6, {"!SET_AI_NO_BUILD", "!ADD_WARE_TO_ALL", "!ADD_WEAPON", "!SET_WINEFIELD", "!SET_HOUSE_DAMAGE",
                             "!SET_UNIT_BY_STOCK", "!ADD_ATTACK_MAIN_POS", "!ADD_ATTACK_SUB_POS", "!ENABLE_PLAYER 4"}},
        {"mission4.dat", 2, {"!ENABLE_PLAYER 1", "!SET_GROUP 14 ", "!SET_GROUP 19 ", "!SET_GROUP 17 ", "!ATTACK_POSITION", "!ADD_GOAL 4 1"}},
        {"mission5.dat", 2, {"!SET_HOUSE 13 ", "!SET_HOUSE 27 ", "!ATTACK_POSITION", "!ADD_GOAL 8 1"}},
        {"dmission9.dat", 4, {"!SET_CURR_PLAYER 3", "!SET_AI_PLAYER", "!ADD_GOAL 5 1"}},
        {"mmission0.dat", 6, {"!SET_MULTIPLAYER", "!DISTRIBUTE_MULTIPLAYER_POSITIONS", "!IF VALID_PLAYER"}},
    };
    // These loops add 14, 6, 13 and 5 rows to the 8 above, 46 in all. dmission9 is left out
    // because it has its own row with an exact count.
    for (int n = 7; n <= 20; ++n) rows.push_back({"mission" + std::to_string(n) + ".dat", -2, {"!SET_AI_PLAYER", "!ADD_GOAL"}});
    for (int n = 2; n <= 7; ++n) rows.push_back({"smission" + std::to_string(n) + ".dat", -2, {"!SET_AI_PLAYER"}});
    for (int n = 1; n <= 14; ++n)
        if (n != 9) rows.push_back({"dmission" + std::to_string(n) + ".dat", -2, {"!SET_AI_PLAYER"}});
    for (int n = 1; n <= 5; ++n) rows.push_back({"mmission" + std::to_string(n) + ".dat", 6, {"!DISTRIBUTE_MULTIPLAYER_POSITIONS"}});
    for (const Row& row : rows) {
        const std::string file = (fs::path(HM_TEST_DATA_DIR) / "data" / "mission" / row.file).string();
        ASSERT_TRUE(fs::exists(file)) << file;
        const int16_t players = MissionLoader::ReadMaxPlayersBytes(BytesOf(ReadFileBytes(file)));
        // -2: a town against 1..5 computer players.
        if (row.players == -2) {
            EXPECT_GE(players, 2) << row.file;
            EXPECT_LE(players, 6) << row.file;
        } else {
            EXPECT_EQ(players, row.players) << row.file;
        }
        // m.txt is overwritten for every row. A failed unpack must stop the test, or the previous
        // mission's text would be searched.
        ASSERT_EQ(RunHmdata("mission unpack " + file + " " + dir.File("m.txt")), 0);
        const std::string text = ReadFileBytes(dir.path() / "m.txt");
        EXPECT_NE(text.find("!SET_MAP data\\maps\\"), std::string::npos) << row.file;
        // mission4 is the one file that need not set a stock.
        if (row.file != "mission4.dat") {
            EXPECT_NE(text.find("!SET_STOCK"), std::string::npos) << row.file;
        }
        for (const char* keyword : row.keywords) EXPECT_NE(text.find(keyword), std::string::npos) << row.file << " " << keyword;
    }
}
