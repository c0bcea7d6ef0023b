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

int RunHmdata(const std::string& args)
{
    const std::string line = std::string(HM_HMDATA) + " " + args + " >/dev/null 2>&1 </dev/null";
    const int status = std::system(line.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<uint8_t> BytesOf(const std::string& text) { return {text.begin(), text.end()}; }

std::string Mission(int n)
{
    return (fs::path(HM_TEST_DATA_DIR) / "data" / "mission" / ("mission" + std::to_string(n) + ".dat")).string();
}

}  // namespace

TEST(MissionTool, PackScramblesEveryByteAndUnpackGivesTheTextBack)
{
    TempDir dir;
    const std::string text = "; a comment\r\n!SET_MAX_PLAYER 2\r\n!SET_MAP data\\maps\\x.map\r\n";
    WriteFileBytes(dir.path() / "in.txt", text);
    ASSERT_EQ(RunHmdata("mission pack " + dir.File("in.txt") + " " + dir.File("out.dat")), 0);
    const std::string packed = ReadFileBytes(dir.path() / "out.dat");
    ASSERT_EQ(packed.size(), text.size());
    for (size_t i = 0; i < text.size(); ++i)
        ASSERT_EQ(uint8_t(packed[i]), uint8_t(text[i]) ^ MissionLoader::kScrambleByte) << "byte " << i;
    EXPECT_EQ(MissionLoader::ReadMaxPlayersBytes(BytesOf(packed)), 2) << "the game reads what the tool packs";
    ASSERT_EQ(RunHmdata("mission unpack " + dir.File("out.dat") + " " + dir.File("back.txt")), 0);
    EXPECT_EQ(ReadFileBytes(dir.path() / "back.txt"), text);

    EXPECT_EQ(RunHmdata("mission pack " + dir.File("in.txt")), 2);
    EXPECT_EQ(RunHmdata("mission squash " + dir.File("in.txt") + " " + dir.File("x")), 2);
    EXPECT_NE(RunHmdata("mission pack " + dir.File("missing.txt") + " " + dir.File("x")), 0);
}

TEST(MissionTool, GeneratedMissionsAreScrambledScriptsOnGeneratedMaps)
{
    TempDir dir;
    const std::pair<int, int16_t> missions[] = {{1, 2}, {2, 2}, {3, 6}};
    for (const auto& [n, players] : missions) {
        const std::string file = Mission(n);
        ASSERT_TRUE(fs::exists(file)) << file;
        EXPECT_EQ(MissionLoader::ReadMaxPlayersBytes(BytesOf(ReadFileBytes(file))), players) << file;
        ASSERT_EQ(RunHmdata("mission unpack " + file + " " + dir.File("m.txt")), 0);
        const std::string text = ReadFileBytes(dir.path() / "m.txt");
        EXPECT_NE(text.find("!SET_MAP data\\maps\\"), std::string::npos) << n;
        for (const char* keyword : {"!SET_STOCK", "!ADD_WARE", "!SET_HOUSE", "!SET_STREET", "!SET_UNIT", "!SET_GROUP", "!ADD_GOAL"})
            EXPECT_NE(text.find(keyword), std::string::npos) << n << " " << keyword;
        EXPECT_EQ(text.find("!IF MEDIUM_WARES") != std::string::npos, n >= 2) << n;
        EXPECT_EQ(text.find("!SET_AI_PLAYER") != std::string::npos, n == 3) << n;
    }
}
