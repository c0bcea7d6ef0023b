// The game step and frame of a running game, paused and not.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "game/play/play_screen.h"
#include "game/resources/gui_resources.h"
#include "game/shell/game_host.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "platform/display/headless_display.h"
#include "platform/display/window_events.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "sys/sys_bitmap.h"
#include "tests/support/headless_screen.h"
#include "world/session/game_session.h"

namespace {

// A started session on a headless 1024x768 screen, with scripted keys and a clock that the test
// moves by hand. The tests work on the program's globals, so TearDown has to undo what SetUp and
// the test bodies leave in them.
class RunningGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed first, so that the screen and the session start on virtual time.
        os::SetCurrentClock(&clock_);
        script_ = OpenHeadlessScreen(1024, 768);
        ASSERT_NE(script_, nullptr);
        g_session->SetHost(&g_gameHost);
        ASSERT_TRUE(g_session->Start(0, 1));
        g_appState = kAppInGame;
        ASSERT_NE(g_playScreen, nullptr);
        // Cleared so that a later 1 comes from the action under test and not from the start of the
        // game.
        g_playScreen->fullRedraw = 0;
    }
    void TearDown() override
    {
        g_app.paused = 0;
        // The session ends while the systems it uses are still up; the window goes after them.
        EndGame();
        g_appState = kAppBetweenSessions;
        ShutdownSystems();
        g_app.window.reset();
        // clock_ dies with the fixture, so the global pointer must not outlive it. It is dropped
        // last, after the shutdown steps that may still ask for the time.
        os::SetCurrentClock(nullptr);
    }
    os::VirtualClock clock_{5000, os::VirtualClock::Mode::Manual};
    platform::ScriptedInput* script_ = nullptr;
};

TEST_F(RunningGame, WorldStandsStillUntilF12)
{
    // Five steps with 200 ms each let a full second pass, and the world's tick must still be 0.
    g_app.paused = 1;
    for (int i = 0; i < 5; ++i) {
        clock_.Advance(200);
        EXPECT_EQ(GameFrameStep(), 0);
    }
    EXPECT_EQ(g_session->tick(), 0u);
    EXPECT_EQ(g_app.paused, 1);

    script_->PressKey(57);  // another key does not end the pause
    for (int i = 0; i < 3; ++i) GameFrameStep();
    EXPECT_EQ(g_app.paused, 1);

    script_->PressKey(88);
    // The key may need more than one step to be seen. The limit of three makes a pause that does
    // not end fail the test instead of hanging it.
    for (int i = 0; i < 3 && g_app.paused; ++i) GameFrameStep();
    EXPECT_EQ(g_app.paused, 0);
    EXPECT_EQ(g_playScreen->fullRedraw, 1u) << "activated";

    // The first pass after the pause runs a step at once.
    EXPECT_EQ(GameFrameStep(), 0);
    // The clock was not advanced since the pause ended, so this tick does not depend on time
    // passing.
    EXPECT_EQ(g_session->tick(), 1u);
}

TEST_F(RunningGame, ComingBackToARunningGameRedrawsEverything)
{
    g_app.paused = 1;
    GameFrameStep();
    // A reference into the live session, so the checks below see what MainWndProc changes.
    GameSessionHeader& h = g_session->image.header;
    EXPECT_EQ(h.minimapRedraw, 0);
    EXPECT_EQ(h.interfaceRedraw, 0);

    g_playScreen->fullRedraw = 0;
    // Losing the focus must not ask for a redraw; only the return does.
    MainWndProc(WindowMessage::kActivateApp, false);
    EXPECT_EQ(g_playScreen->fullRedraw, 0u);
    MainWndProc(WindowMessage::kActivateApp, true);
    // Still paused here, so the return asks for the play screen, the minimap and the interface
    // together.
    EXPECT_EQ(g_playScreen->fullRedraw, 1u);
    EXPECT_EQ(h.minimapRedraw, 1);
    EXPECT_EQ(h.interfaceRedraw, 1);

    // Out of the pause only the play screen is activated.
    g_app.paused = 0;
    h.minimapRedraw = h.interfaceRedraw = 0;
    g_playScreen->fullRedraw = 0;
    MainWndProc(WindowMessage::kActivateApp, true);
    EXPECT_EQ(g_playScreen->fullRedraw, 1u);
    EXPECT_EQ(h.interfaceRedraw, 0);
}

TEST_F(RunningGame, ThePlayScreenCoversTheModesScreenWithATransparentRoot)
{
    ASSERT_NE(g_playScreen, nullptr);
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    const SYS_RECT& r = g_playScreen->rect;
    EXPECT_EQ((std::vector<int32_t>{r.left, r.top, r.right, r.bottom}),
              (std::vector<int32_t>{0, 0, mode.width, mode.height}));
    ASSERT_NE(g_playScreen->root, nullptr);
    EXPECT_EQ(g_playScreen->root->panelFlags, SYS_PANEL_TRANSPARENT);
}

TEST_F(RunningGame, GameFrameFillsTheBarsAndTheLeftColumnOf1024x768)
{
    g_setupOptions.resolution = 1;
    ASSERT_TRUE(g_app.display->SetMode(1024, 768, 8));
    // Pictures of the mode: a left column with a pattern, and a filler below the minimap.
    SpriteList pictures;
    pictures.Resize(600);
    for (uint32_t n : {406u, 553u}) {
        // The column uses colours 40 to 46 and the filler 90 to 94, so a pixel tells which picture
        // it came from. The odd pattern lengths 7 and 5 make a shifted copy show as well.
        const int w = 224, h = n == 406 ? 768 : 168;
        std::vector<uint8_t> px(size_t(w) * h);
        for (size_t i = 0; i < px.size(); ++i) px[i] = uint8_t(n == 406 ? 40 + i % 7 : 90 + i % 5);
        SYS_BITMAP b;
        b.Create(w, h, px.data());
        // The list is drawn and probed after b is freed and px is gone, so the test relies on
        // SetImage keeping pixels of its own.
        pictures.SetImage(n, b);
        b.Free();
    }
    Gui::SetSpriteList(&pictures);
    g_session->image.header.interfaceRedraw = 1;
    g_playScreen->fullRedraw = 1;
    g_app.display->DrawFrame(DrawGameFrame);
    // The list in use is a local of this test, so the host's own list must be back before pictures
    // is destroyed.
    Gui::SetSpriteList(&g_gameHost.guiSprites);
    auto* device = static_cast<platform::HeadlessDisplay*>(g_app.display->device());
    const SYS_BITMAP* column = pictures.Get(406);
    const SYS_BITMAP* filler = pictures.Get(553);
    // Each probe is a screen position and the colour expected there. Column pixels 0 to 223 belong
    // to the left picture and the bars start at 224, with rows 0 to 3 on top and 764 to 767 below.
    // The filler starts at row 200, so screen row 300 shows its row 100.
    struct Probe {
        int x, y;
        uint8_t colour;
    } probes[] = {
        {224, 0, 3},  {1023, 3, 3}, {224, 764, 3}, {1023, 767, 3},  // the bars
        {0, 0, column->Pixel(0, 0)}, {223, 5, column->Pixel(223, 5)}, {5, 100, column->Pixel(5, 100)},
        {5, 300, filler->Pixel(5, 100)},  // the filler below the minimap, from row 200
    };
    for (const Probe& p : probes)
        EXPECT_EQ(device->BackPixel(p.x, p.y), p.colour) << p.x << "," << p.y;
    EXPECT_TRUE(device->PaddingIntact());
    // The options are global; the defaults go back for the tests that follow.
    g_setupOptions = SetupOptions{};
}

TEST_F(RunningGame, TheNoticeBoxShowsTitleAndTextOverTheGame)
{
    const std::filesystem::path back = std::filesystem::current_path();
    // The data files have relative names, so the folder is changed just for the two loads. The
    // path cache is cleared after each change because the same relative name then means another
    // file.
    std::filesystem::current_path(HM_TEST_DATA_DIR);
    os::ClearPathCache();
    ASSERT_NE(g_gameHost.fonts[0].Load("data\\gfx\\fonts\\game.fnt"), 0);
    g_gameHost.gameTexts.LoadFile("data\\misc\\text.lib");
    std::filesystem::current_path(back);
    os::ClearPathCache();
    ASSERT_NE(g_gameHost.Text(479), nullptr);
    g_gameHost.noticeText = "Bertha has left the game.";
    g_app.display->DrawFrame([](SYS_SURFACE* s) { g_gameHost.DrawWaitBox(s); });
    auto* device = static_cast<platform::HeadlessDisplay*>(g_app.display->device());
    // With this variable set, the box is drawn once more and the frame is saved under the name it
    // holds, for a look by eye.
    if (const char* dump = std::getenv("HM_DUMP_WAIT_BOX")) {
        g_app.display->DrawFrame([](SYS_SURFACE* s) { g_gameHost.DrawWaitBox(s); });
        device->DumpFrame(dump);
    }
    g_gameHost.noticeText.clear();
    const uint8_t fill = g_playScreen->TextStyle(0)->face;
    // The probes pin two opposite corners of the box, (280, 285) and (699, 344), and the pixel
    // just left of it, which must not have the fill colour.
    EXPECT_EQ(device->BackPixel(280, 285), fill);
    EXPECT_EQ(device->BackPixel(699, 344), fill);
    EXPECT_NE(device->BackPixel(279, 285), fill);
    // Counts the pixels in rows top to bottom - 1 that differ from the fill, leaving out the
    // outermost columns of the box. A count above zero means that something was drawn on those
    // rows.
    auto inked = [&](int top, int bottom) {
        int n = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 281; x < 699; ++x) n += device->BackPixel(x, y) != fill;
        return n;
    };
    EXPECT_GT(inked(287, 304), 0) << "title";
    EXPECT_GT(inked(305, 344), 0) << "notice";
}

TEST_F(RunningGame, TheNoticeBoxWaitsForSpaceAndLeavesOnF1OnlyWhenStalled)
{
    // ShowNotice waits in a loop of its own, where the test has no chance to advance the fixture's
    // manual clock.
    os::VirtualClock running{5000, os::VirtualClock::Mode::Auto};
    os::ScopedClock scoped(running);
    // goOn is the expected result of ShowNotice. Only kind 2 together with F1 gives false.
    struct Case {
        uint8_t kind;
        uint8_t key;
        bool goOn;
    } cases[] = {{2, platform::kKeyF1, false}, {0, platform::kKeyF1, true}, {0, platform::kKeySpace, true},
                 {2, platform::kKeySpace, true}};
    for (const Case& c : cases) {
        script_->Idle(3);
        script_->PressKey(c.key);
        // Space follows the other key so that a box which ignores F1 can still end. For kind 2 it
        // must stay unread.
        if (c.key != platform::kKeySpace) {
            script_->Idle(2);
            script_->PressKey(platform::kKeySpace);
        }
        EXPECT_EQ(g_gameHost.ShowNotice(c.kind, "text"), c.goOn) << int(c.kind) << " key " << int(c.key);
        EXPECT_TRUE(g_gameHost.noticeText.empty());
        if (!c.goOn) {
            EXPECT_GT(script_->Pending(), 0u) << "left before Space";
        }
        while (script_->Pending() > 0) g_app.input->Poll();
    }
}

TEST_F(RunningGame, AWindowClosedDuringTheNoticeLeavesAndIsPassedOn)
{
    os::VirtualClock running{5000, os::VirtualClock::Mode::Auto};
    os::ScopedClock scoped(running);
    // Posted before the box opens, so the wait finds the close event although no key is scripted.
    platform::PostWindowEvent(platform::WindowEvent::kClose);
    EXPECT_FALSE(g_gameHost.ShowNotice(0, "text"));
    // The box only leaves the request set; it does not clear it, so the caller can still act on
    // the closed window.
    EXPECT_TRUE(g_gameHost.windowCloseRequested);
    EXPECT_FALSE(g_gameHost.PumpEvents()) << "stays closed until the shell takes it";
    g_gameHost.windowCloseRequested = false;
    EXPECT_TRUE(g_gameHost.PumpEvents());
}

}  // namespace
