// The program's host hands the world its shape masks from the interface sprite list.
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>

#include "game/shell/game_host.h"
#include "platform/os/path.h"

namespace {

// Runs in the generated data set, as the program runs in its data folder.
class GameHostMasks : public ::testing::Test {
protected:
    void SetUp() override
    {
        char here[PATH_MAX];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        back_ = here;
        ASSERT_EQ(chdir(HM_TEST_DATA_DIR), 0);
        os::ClearPathCache();
    }
    void TearDown() override
    {
        g_gameHost.FreeInterface();
        EXPECT_EQ(chdir(back_.c_str()), 0);
        os::ClearPathCache();
    }
    std::string back_;
};

TEST_F(GameHostMasks, MasksComeWithTheInterfaceResourcesAndGoWithThem)
{
    EXPECT_EQ(g_gameHost.Sprite(420).pixels, nullptr);
    g_gameHost.LoadInterfaceResources();
    for (int r = 1; r <= 16; ++r) {
        const ShapeMask disc = g_gameHost.Sprite(uint16_t(419 + r));
        ASSERT_NE(disc.pixels, nullptr) << r;
        EXPECT_EQ(disc.width, 2 * r + 1) << r;
    }
    EXPECT_NE(g_gameHost.Sprite(58).pixels, nullptr);
    EXPECT_EQ(g_gameHost.Sprite(49).pixels, nullptr);  // an empty number is an empty shape
    EXPECT_EQ(g_gameHost.Sprite(60000).pixels, nullptr);
    g_gameHost.LoadInterfaceResources();  // a second load replaces the first
    EXPECT_NE(g_gameHost.Sprite(420).pixels, nullptr);
    g_gameHost.FreeInterface();
    EXPECT_EQ(g_gameHost.Sprite(420).pixels, nullptr);
}

}  // namespace
