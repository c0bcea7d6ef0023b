// The frame of a running game at 1280 x 1024 through the shell's own drawing: mission 3 run
// 2,000 ticks, the view on player 0's town. A running-world frame with the interface redraw
// flag set (play screen, terrain update, world pass, overlay, cursor) plus the present's
// palette conversion, without and with a one-tile scroll; beside them the activation frame,
// the view alone and a memcpy of the frame; and the control panel's two costly cases: the
// build page freshly built under an open message panel, a storehouse page refreshing.
// HM_BENCH_DATA names the data folder (default: the release tree's game-data, which
// scripts/run.sh generates).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "game/play/control_panel.h"
#include "game/play/play_screen.h"
#include "game/shell/game_host.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/view/minimap.h"
#include "game/view/terrain_view.h"
#include "game/view/world_renderer.h"
#include "platform/display/palette_convert.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "platform/os/path.h"
#include "sys/sys_input.h"
#include "sys/sys_surface.h"
#include "world/houses/house_pool.h"
#include "world/houses/store.h"
#include "world/session/game_session.h"
#include "world/session/message_log.h"

namespace {

constexpr int kResolution = 3;  // 1280 x 1024
constexpr uint32_t kWarmTicks = 2000;

class RunningGame {
public:
    RunningGame()
    {
        const char* dir = std::getenv("HM_BENCH_DATA");
        const std::filesystem::path data = dir ? std::filesystem::path(dir) : std::filesystem::path(HM_BINARY_DIR) / "game-data";
        std::error_code ec;
        if (!std::filesystem::is_directory(data / "data", ec)) return;
        std::filesystem::current_path(data);
        os::ClearPathCache();
        os::SetCurrentClock(&clock_);
        g_setupOptions.resolution = kResolution;
        const ScreenMode& mode = ScreenModeOf(kResolution);
        SYS_RECT screen;
        screen.Set(0, 0, mode.width, mode.height);
        g_app.window = platform::MainWindow::CreateHeadless(mode.width, mode.height);
        g_app.display = new SYS_DISPLAY();
        if (!g_app.display->Create(screen, g_app.window.get(), SYS_DISPLAY::kFullScreen)) return;
        g_app.input = new SYS_INPUT();
        g_app.input->Create(std::make_unique<platform::ScriptedInput>(), screen, nullptr);
        g_session->SetHost(&g_gameHost);
        if (!StartGame(kModeSingle, 3)) return;
        g_appState = kAppInGame;
        // Five ticks per step reach the tick in a fifth of the frames.
        g_session->ToggleSpeed();
        while (g_session->tick() < kWarmTicks) {
            clock_.Advance(100);
            if (GameFrameStep() != GameSession::kGoOn) return;
        }
        g_session->NormalSpeed();
        pixels_.assign(size_t(mode.width) * mode.height, 0);
        argb_.assign(pixels_.size(), 0);
        surface_.width = uint16_t(mode.width);
        surface_.height = uint16_t(mode.height);
        surface_.pitch = uint16_t(mode.width);
        surface_.bits = pixels_.data();
        for (int i = 0; i < 256; ++i) table_[i] = 0xFF000000u | uint32_t(i * 0x010203);
        // The first frame paints the whole background once, as the game's first pass does.
        g_playScreen->Activate();
        Frame();
        ready_ = true;
    }
    ~RunningGame()
    {
        if (g_appState == kAppInGame) EndGame();
        g_appState = kAppBetweenSessions;
        ShutdownSystems();
        g_app.window.reset();
        os::SetCurrentClock(nullptr);
    }

    bool ready() const { return ready_; }
    // The shell's game frame into the back buffer, then the present's conversion.
    void Frame()
    {
        g_session->image.header.interfaceRedraw = 1;
        DrawGameFrame(&surface_);
        Present();
    }
    void Present()
    {
        platform::ConvertIndexedRows(pixels_.data(), surface_.pitch, surface_.width, surface_.height, table_,
                                     reinterpret_cast<uint8_t*>(argb_.data()), surface_.width * 4);
        benchmark::DoNotOptimize(argb_.data());
    }
    // Terrain update and world pass, without the interface.
    void View()
    {
        GameHost& host = g_gameHost;
        uint8_t redraw = 1;
        const int32_t vx = host.minimap->viewX(), vy = host.minimap->viewY();
        host.terrainView->Update(&surface_, vx, vy, &redraw);
        host.worldRenderer->Draw(&surface_, vx, vy, host.Frame());
        benchmark::DoNotOptimize(pixels_.data());
    }
    // One tile east, then back, so that every frame scrolls.
    void Scroll()
    {
        g_gameHost.minimap->ScrollBy(east_ ? 1 : -1, 0);
        east_ = !east_;
    }

private:
    os::VirtualClock clock_{1000, os::VirtualClock::Mode::Auto};
    std::vector<uint8_t> pixels_;
    std::vector<uint32_t> argb_;
    uint32_t table_[256] = {};
    SYS_SURFACE surface_;
    bool ready_ = false;
    bool east_ = true;
};

RunningGame& Game()
{
    static RunningGame game;
    return game;
}

bool Ready(benchmark::State& state)
{
    if (Game().ready()) return true;
    state.SkipWithError("no data folder with mission 3 (set HM_BENCH_DATA or run scripts/run.sh once)");
    return false;
}

void BM_RunningFrame(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) Game().Frame();
}
BENCHMARK(BM_RunningFrame)->Unit(benchmark::kMillisecond);

void BM_RunningFrameScrolled(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) {
        Game().Scroll();
        Game().Frame();
    }
}
BENCHMARK(BM_RunningFrameScrolled)->Unit(benchmark::kMillisecond);

void BM_ActivationFrame(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) {
        g_playScreen->Activate();
        Game().Frame();
    }
}
BENCHMARK(BM_ActivationFrame)->Unit(benchmark::kMillisecond);

void BM_ViewAlone(benchmark::State& state)
{
    if (!Ready(state)) return;
    for (auto _ : state) Game().View();
}
BENCHMARK(BM_ViewAlone)->Unit(benchmark::kMillisecond);

// The build page rebuilt whole, as a click on its tab does, under an open message panel.
void BM_BuildPageFreshWithMessagePanel(benchmark::State& state)
{
    if (!Ready(state) || !g_controlPanel || !g_messageLog) return;
    const uint16_t slot = g_messageLog->AddAt("A house is waiting for its worker.", 7, 10, 10);
    g_playScreen->ShowMessagePanel(true, slot);
    for (auto _ : state) {
        g_controlPanel->ShowPage(ControlPanel::kBuild, 0);
        Game().Frame();
    }
    g_playScreen->ShowMessagePanel(false, PlayScreen::kNone);
    g_messageLog->Remove(slot);
    g_controlPanel->ShowPage(ControlPanel::kEmpty, 0);
}
BENCHMARK(BM_BuildPageFreshWithMessagePanel)->Unit(benchmark::kMillisecond);

// A storehouse page whose stock changes every frame, so that each update refreshes it.
void BM_StorehousePageRefreshing(benchmark::State& state)
{
    if (!Ready(state) || !g_controlPanel || !g_housePool) return;
    uint16_t store = 0xFFFF;
    for (uint16_t i = 0; i < HousePool::kCapacity && store == 0xFFFF; ++i)
        if (const House* h = g_housePool->GetUsed(i); h && h->owner == 0 && h->type == HouseKind::kStorehouse && h->GetStore())
            store = i;
    if (store == 0xFFFF) {
        state.SkipWithError("no storehouse of player 0");
        return;
    }
    g_controlPanel->ShowPage(ControlPanel::kHouse, store);
    Game().Frame();
    uint8_t ware = 0;
    for (auto _ : state) {
        g_housePool->GetUsed(store)->GetStore()->AddWare(ware);
        ware = uint8_t((ware + 1) % Store::kWares);
        g_controlPanel->Update();
        Game().Frame();
    }
    g_controlPanel->ShowPage(ControlPanel::kEmpty, 0);
}
BENCHMARK(BM_StorehousePageRefreshing)->Unit(benchmark::kMillisecond);

void BM_MemcpyFrame(benchmark::State& state)
{
    const ScreenMode& mode = ScreenModeOf(kResolution);
    std::vector<uint8_t> a(size_t(mode.width) * mode.height, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMillisecond);

}  // namespace
