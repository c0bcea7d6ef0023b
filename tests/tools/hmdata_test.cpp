#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <map>
#include <string>

#include "game/resources/text_library.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// The game's data set, or with `towns` also the town saves that tests and benchmarks load.
int RunHmdata(const fs::path& out, bool towns = false)
{
    const std::string program = HM_HMDATA;
    const std::string folder = out.string();
    std::string option = "--towns";
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(folder.c_str()),
                    towns ? option.data() : nullptr, nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Relative path -> contents ("<dir>" for folders).
std::map<std::string, std::string> Tree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        tree[name] = entry.is_directory() ? "<dir>" : ReadFileBytes(entry.path());
    }
    return tree;
}

TEST(Hmdata, TwoRunsGiveByteIdenticalTrees)
{
    TempDir a;
    TempDir b;
    ASSERT_EQ(RunHmdata(a.path(), true), 0);
    ASSERT_EQ(RunHmdata(b.path(), true), 0);
    const auto first = Tree(a.path());
    const auto second = Tree(b.path());
    EXPECT_EQ(first.size(), second.size());
    for (const auto& [name, bytes] : first) {
        auto other = second.find(name);
        ASSERT_NE(other, second.end()) << name << " only in the first run";
        EXPECT_TRUE(other->second == bytes) << name << " differs";
    }
    // Running again over an existing tree changes nothing.
    ASSERT_EQ(RunHmdata(a.path(), true), 0);
    EXPECT_TRUE(Tree(a.path()) == first);
}

// What scripts/run.sh generates for the game: below 16 MB, without the town saves and the
// map only they are built on, which the full set has.
TEST(Hmdata, TheGameDataSetStaysBelowSixteenMegabytes)
{
    constexpr uintmax_t kLimit = 16'000'000;
    TempDir game;
    ASSERT_EQ(RunHmdata(game.path()), 0);
    uintmax_t total = 0;
    for (const auto& entry : fs::recursive_directory_iterator(game.path()))
        if (entry.is_regular_file()) total += entry.file_size();
    EXPECT_LT(total, kLimit);
    EXPECT_TRUE(fs::is_empty(game.path() / "data" / "save"));
    EXPECT_FALSE(fs::exists(game.path() / "data" / "maps" / "frontier.map"));
    const fs::path full = HM_TEST_DATA_DIR;
    for (const char* file : {"data/save/game100.sav", "data/save/game101.sav", "data/save/game102.sav",
                             "data/maps/frontier.map"})
        EXPECT_TRUE(fs::exists(full / file)) << file;
}

TEST(Hmdata, WritesTheDataFolderAndBothTextLibraries)
{
    TempDir out;
    ASSERT_EQ(RunHmdata(out.path()), 0);
    EXPECT_TRUE(fs::is_directory(out.path() / "data" / "save"));
    const struct {
        const char* game_path;
        uint16_t id;
    } cases[] = {
        {"\\data\\misc\\setup.lib", 19},  // a menu button text
        {"\\data\\misc\\text.lib", 308},  // the pause notice
    };
    for (const auto& c : cases) {
        TextLibrary library;
        library.LoadFile((out.path().string() + c.game_path).c_str());
        EXPECT_GT(library.Count(), c.id) << c.game_path;
        ASSERT_NE(library.Get(c.id), nullptr) << c.game_path;
        EXPECT_GT(std::string(library.Get(c.id)).size(), 0u);
    }
    // The interface's names: house 1 + type, ware 40 + ware, person 70 + type.
    TextLibrary game;
    game.LoadFile((out.path().string() + "\\data\\misc\\text.lib").c_str());
    const std::map<uint16_t, std::string> names = {
        {1, "Well"},  {12, "Storehouse"}, {29, "Vineyard"},     {40, "Logs"},
        {67, "Wine"}, {70, "Serf"},       {84, "Militia"},      {99, "Siege crew"},
    };
    for (const auto& [id, name] : names) {
        ASSERT_NE(game.Get(id), nullptr) << id;
        EXPECT_EQ(game.Get(id), name) << id;
    }
    EXPECT_EQ(game.Get(30), nullptr) << "no house type 29";
    // From 100 on the citizens' descriptions (100 + type) take the place of animal names.
    ASSERT_NE(game.Get(100), nullptr);
    EXPECT_STRNE(game.Get(100), game.Get(70)) << "the serf's description, not a name";
}

TEST(Hmdata, FailsWhenTheOutputFolderIsAFile)
{
    TempDir out;
    WriteFileBytes(out.path() / "file", "x");
    EXPECT_NE(RunHmdata(out.path() / "file"), 0);  // a file where the folder should be
}

}  // namespace
