#pragma once
// A FrontEnd's world in process: the generated data in a folder of its own as the working
// directory, a headless 800 x 600 display, scripted input, the menu texts and a virtual clock.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "game/menus/front_end.h"
#include "game/resources/text_library.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "platform/display/headless_display.h"
#include "platform/display/main_window.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "sys/sys_display.h"
#include "sys/sys_input.h"
#include "tests/support/headless_screen.h"
#include "tests/support/temp_dir.h"
#include "world/core/presentation_random.h"

class MenuFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir_.path() / "data",
                              std::filesystem::copy_options::recursive);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        os::SetCurrentClock(&clock_);
        saved_options_ = g_setupOptions;
        g_app.lastGame = LastGameSummary{};
        input_ = OpenHeadlessScreen(800, 600);
        ASSERT_NE(input_, nullptr);
        g_app.display->SetMode(800, 600, 8);
        g_app.menuTexts = new TextLibrary();
        g_app.menuTexts->LoadFile("data\\misc\\setup.lib");
        ThePresentationRandom() = PresentationRandom();
    }
    void TearDown() override
    {
        front_end_.reset();
        ShutdownSystems();
        g_app.window.reset();
        g_setupOptions = saved_options_;
        g_appState = kAppBetweenSessions;
        os::SetCurrentClock(nullptr);
        std::filesystem::current_path(previous_);
    }

    FrontEnd& Open(int last_result = 6)
    {
        front_end_ = std::make_unique<FrontEnd>(last_result);
        return *front_end_;
    }
    // Frames until the requested page is built (at most a few).
    void Settle()
    {
        for (int i = 0; i < 3 && front_end_->requestedPage != front_end_->currentPage; ++i) front_end_->Frame();
    }
    platform::HeadlessDisplay& Screen() { return *static_cast<platform::HeadlessDisplay*>(g_app.display->device()); }
    // The screen as last presented (the frame before the latest Frame's drawing is shown).
    uint8_t Pixel(int x, int y) { return Screen().ScreenPixel(x, y); }

    TempDir dir_;
    std::filesystem::path previous_;
    os::VirtualClock clock_{1000, os::VirtualClock::Mode::Auto};
    platform::ScriptedInput* input_ = nullptr;
    std::unique_ptr<FrontEnd> front_end_;
    SetupOptions saved_options_;
};
