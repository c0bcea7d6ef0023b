/*
 * Checks how game paths with backslashes and arbitrary case are turned into the spelling found on
 * disk. Each test gets a fresh folder tree, and most enter it so that relative paths resolve
 * there. Lookups are cached for the whole process, so the fixture clears the cache around each
 * test, and the last test changes the disk between lookups.
 */
#include "platform/os/path.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "tests/support/temp_dir.h"

namespace {

// Runs a test body inside a folder and goes back afterwards.
class ScopedWorkingDir {
public:
    // The old folder is saved in the initializer, before the body changes it. The working
    // directory belongs to the whole process, so threads would share the change.
    explicit ScopedWorkingDir(const std::filesystem::path& dir)
        : previous_(std::filesystem::current_path())
    {
        std::filesystem::current_path(dir);
    }
    // Runs even when a failed ASSERT leaves the test early.
    ~ScopedWorkingDir() { std::filesystem::current_path(previous_); }

private:
    std::filesystem::path previous_;
};

class PathResolver : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The same relative paths recur under a different temporary folder, so old entries must
        // not carry over.
        os::ClearPathCache();
        WriteFileBytes(dir.path() / "Data" / "Gfx" / "Res" / "GUI.rx", "x");
        WriteFileBytes(dir.path() / "Data" / "misc" / "Text.LIB", "x");
        WriteFileBytes(dir.path() / "Data" / "Sfx" / "Speech" / "Serf" / "serf1.snd", "x");
        std::filesystem::create_directories(dir.path() / "Data" / "save");
    }
    void TearDown() override { os::ClearPathCache(); }

    TempDir dir;
};

TEST_F(PathResolver, MatchesEveryComponentIgnoringCase)
{
    ScopedWorkingDir cwd(dir.path());
    const struct {
        const char* game_path;
        const char* disk_path;
    } cases[] = {
        {"data\\gfx\\res\\gui.rx", "Data/Gfx/Res/GUI.rx"},
        {"DATA\\GFX\\RES\\GUI.RX", "Data/Gfx/Res/GUI.rx"},
        {"data\\misc\\text.lib", "Data/misc/Text.LIB"},
        {"Data\\Sfx\\Speech\\SERF\\Serf1.snd", "Data/Sfx/Speech/Serf/serf1.snd"},
        {"data/misc/text.lib", "Data/misc/Text.LIB"},
        {"data\\\\misc\\text.lib", "Data/misc/Text.LIB"},
        // The last component missing: created as named.
        {"data\\save\\Game001.sav", "Data/save/Game001.sav"},
        // A missing folder: the rest keeps its spelling too.
        {"data\\Maps\\Map1.MAP", "Data/Maps/Map1.MAP"},
        {"nothing\\At\\all", "nothing/At/all"},
        {"data\\save\\", "Data/save/"},
    };
    // Doubled separators collapse into one, but a trailing one is kept.
    for (const auto& c : cases) EXPECT_EQ(os::ResolvePath(c.game_path), c.disk_path) << c.game_path;
}

TEST_F(PathResolver, WorksFromAnAbsoluteFolder)
{
    const std::string base = dir.path().string();
    EXPECT_EQ(os::ResolvePath(base + "\\data\\GFX\\res\\gui.RX"), base + "/Data/Gfx/Res/GUI.rx");
}

TEST_F(PathResolver, ExactSpellingWinsOverOtherCaseVariants)
{
    // With the fixture's Text.LIB there are now three spellings side by side, which needs a
    // case-sensitive file system.
    WriteFileBytes(dir.path() / "Data" / "misc" / "text.lib", "y");
    WriteFileBytes(dir.path() / "Data" / "misc" / "TEXT.lib", "z");
    ScopedWorkingDir cwd(dir.path());
    EXPECT_EQ(os::ResolvePath("data\\misc\\text.lib"), "Data/misc/text.lib");
    EXPECT_EQ(os::ResolvePath("data\\misc\\Text.LIB"), "Data/misc/Text.LIB");
    // No exact match: the first variant in byte order.
    EXPECT_EQ(os::ResolvePath("data\\misc\\tExt.lib"), "Data/misc/TEXT.lib");
}

TEST_F(PathResolver, CachedComponentsFollowChangesOnDisk)
{
    ScopedWorkingDir cwd(dir.path());
    // Fills the cache, so that the rename below makes the entry stale.
    EXPECT_EQ(os::ResolvePath("data\\misc\\text.lib"), "Data/misc/Text.LIB");
    std::filesystem::rename(dir.path() / "Data" / "misc" / "Text.LIB",
                            dir.path() / "Data" / "misc" / "TEXT.LIB");
    EXPECT_EQ(os::ResolvePath("data\\misc\\text.lib"), "Data/misc/TEXT.LIB");
    // A file created after a lookup missed it is found next time.
    EXPECT_EQ(os::ResolvePath("data\\misc\\new.txt"), "Data/misc/new.txt");
    WriteFileBytes(dir.path() / "Data" / "misc" / "NEW.txt", "n");
    // The earlier miss must not be remembered as final, or the name would come back as typed.
    EXPECT_EQ(os::ResolvePath("data\\misc\\new.txt"), "Data/misc/NEW.txt");
}

}  // namespace
