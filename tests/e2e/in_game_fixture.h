#pragma once
// A running mission in process: generated data in a folder of the test's own, the headless
// display at 1024 x 768, scripted input, a virtual clock and the game started through the
// shell's StartGame.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/play/control_panel.h"
#include "game/play/map_view_area.h"
#include "game/play/play_screen.h"
#include "game/shell/game_host.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "platform/display/headless_display.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "tests/support/headless_screen.h"
#include "tests/support/temp_dir.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/units/unit_pool.h"

struct Point {
    int32_t x, y;
};

struct ExecutedCommand {
    uint32_t tick;
    Command command;
};

// Keeps every command the queue runs, with its tick.
class CommandRecorder final : public CommandObserver {
public:
    void Executed(uint32_t tick, const Command& command) override { seen.push_back({tick, command}); }
    // Those of one code, in the order they ran.
    std::vector<Command> OfCode(uint8_t code) const
    {
        std::vector<Command> found;
        for (const ExecutedCommand& e : seen)
            if (e.command.code == code) found.push_back(e.command);
        return found;
    }
    // The commands run up to the tick as hmsim reads them: "tick player code arg0 arg1 arg2 arg3".
    std::string Lines(uint32_t lastTick = UINT32_MAX) const
    {
        std::string lines;
        for (const ExecutedCommand& e : seen) {
            if (e.tick > lastTick) continue;
            const Command c = e.command;
            char line[128];
            std::snprintf(line, sizeof line, "%u %u %u %u %u %u %u\n", e.tick, unsigned(c.player), unsigned(c.code),
                          unsigned(c.arg[0]), unsigned(c.arg[1]), unsigned(c.arg[2]), unsigned(c.arg[3]));
            lines += line;
        }
        return lines;
    }
    std::vector<ExecutedCommand> seen;
};

// Runs hmsim on the generated data and gives its last line.
inline std::string RunHmsim(const TempDir& dir, const std::string& args)
{
    const std::string out = dir.File("hmsim.txt");
    const std::string line = std::string(HM_HMSIM) + " " + HM_TEST_DATA_DIR + " " + args + " >" + out + " 2>&1";
    const int status = std::system(line.c_str());
    std::string text = ReadFileBytes(out);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "failed: " + text;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
}

class InGame : public ::testing::Test {
protected:
    static constexpr int kWidth = 1024;
    static constexpr int kHeight = 768;

    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir_.path() / "data",
                              std::filesystem::copy_options::recursive);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        os::SetCurrentClock(&clock_);
        g_setupOptions = SetupOptions{};
        g_setupOptions.resolution = 1;
        script_ = OpenHeadlessScreen(kWidth, kHeight);
        ASSERT_NE(script_, nullptr);
        g_session->SetHost(&g_gameHost);
    }
    void TearDown() override
    {
        if (g_appState == kAppInGame) EndGame();
        g_appState = kAppBetweenSessions;
        ShutdownSystems();
        g_app.window.reset();
        os::SetCurrentClock(nullptr);
        g_setupOptions = SetupOptions{};
        std::filesystem::current_path(previous_);
    }

    bool Start(uint32_t mission)
    {
        if (!StartGame(0, mission)) return false;
        g_appState = kAppInGame;
        return g_controlPanel != nullptr;
    }
    // One pass of the running game, 20 ms on.
    void Pass()
    {
        clock_.Advance(20);
        ASSERT_EQ(GameFrameStep(), 0);
    }
    void Passes(int n)
    {
        for (int i = 0; i < n; ++i) Pass();
    }
    // The queued input, then enough passes for a simulation step to run what it gave.
    void Settle()
    {
        while (script_->Pending() > 0) Pass();
        Passes(6);
    }
    void Key(uint8_t code)
    {
        script_->PressKey(code);
        Settle();
    }
    void ClickPanel(uint16_t id)
    {
        ClickControl(g_controlPanel->Controls(), id, "on page " + std::to_string(g_controlPanel->Page()));
    }
    // The map view's zone takes the first poll of a press, so a panel button is held for two.
    void ClickControl(const std::vector<SYS_GUI_CONTROL*>& controls, uint16_t id, const std::string& where)
    {
        SYS_GUI_CONTROL* control = nullptr;
        for (SYS_GUI_CONTROL* c : controls)
            if (c->id == id) control = c;
        ASSERT_NE(control, nullptr) << "no control " << id << " " << where;
        const SYS_RECT r = control->ScreenRect();
        script_->MoveTo(r.left + r.Width() / 2, r.top + r.Height() / 2);
        Settle();
        script_->ButtonDown(platform::ScriptedInput::kLeft);
        Passes(2);
        script_->ButtonUp(platform::ScriptedInput::kLeft);
        Settle();
    }
    const MapViewArea& View() { return *g_gameHost.mapViewArea; }
    // A point of the map view where a soldier of the player is found.
    std::optional<Point> SoldierOf(uint8_t player, uint16_t& unitId)
    {
        const SYS_RECT& r = View().full;
        for (int32_t y = r.top + 2; y < r.bottom; y += 4)
            for (int32_t x = r.left + 2; x < r.right; x += 4) {
                PickedObject o;
                if (!View().PickObject(x, y, o) || o.kind != PickedObject::kUnit) continue;
                const Unit* u = g_unitPool->GetUsed(o.index);
                if (u && u->owner == player && u->IsSoldier()) {
                    unitId = o.index;
                    return Point{x, y};
                }
            }
        return std::nullopt;
    }
    platform::HeadlessDisplay& Device() { return *static_cast<platform::HeadlessDisplay*>(g_app.display->device()); }
    // A whole frame drawn afresh.
    void DrawFullFrame()
    {
        g_session->image.header.interfaceRedraw = 1;
        g_playScreen->fullRedraw = 1;
        g_app.display->DrawFrame(DrawGameFrame);
    }
    // With HM_SHOT_DIR set, the screen goes there as a picture for the eye.
    void Shot(const std::string& name)
    {
        if (const char* where = std::getenv("HM_SHOT_DIR")) Device().DumpFrame(std::string(where) + "/" + name + ".ppm");
    }

    TempDir dir_;
    std::filesystem::path previous_;
    os::VirtualClock clock_{5000, os::VirtualClock::Mode::Auto};
    platform::ScriptedInput* script_ = nullptr;
};
