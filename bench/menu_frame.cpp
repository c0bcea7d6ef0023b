// Menu frames: building a page and drawing its first full frame (background, every control,
// the cursor), for pages 0, 4, 9 and 11, beside a frame in which nothing is dirty. Runs on
// the generated data of the build tree's test data set.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "game/menus/front_end.h"
#include "game/resources/text_library.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "platform/display/main_window.h"
#include "platform/os/clock.h"
#include "sys/sys_display.h"

namespace {

// The menus' world: the data set as the working directory, a headless display, a clock that
// never waits.
class MenuWorld {
public:
    MenuWorld()
    {
        std::filesystem::current_path(std::filesystem::path(HM_BINARY_DIR) / "testdata");
        os::SetCurrentClock(&clock_);
        g_setupOptions.cdVolume = 0;  // no music fades
        g_app.window = platform::MainWindow::CreateHeadless(800, 600);
        g_app.display = new SYS_DISPLAY();
        g_app.display->Create(SYS_RECT::FromSize(0, 0, 800, 600), g_app.window.get(), SYS_DISPLAY::kFullScreen);
        g_app.display->SetMode(800, 600, 8);
        g_app.menuTexts = new TextLibrary();
        g_app.menuTexts->LoadFile("data\\misc\\setup.lib");
        front_end_ = new FrontEnd(6);
    }
    ~MenuWorld()
    {
        delete front_end_;
        ShutdownSystems();
        g_app.window.reset();
        os::SetCurrentClock(nullptr);
    }
    FrontEnd& front_end() { return *front_end_; }

private:
    os::VirtualClock clock_{1000, os::VirtualClock::Mode::Auto};
    FrontEnd* front_end_ = nullptr;
};

void BM_BuildPageAndDrawItsFirstFrame(benchmark::State& state)
{
    MenuWorld world;
    FrontEnd& fe = world.front_end();
    const int page = static_cast<int>(state.range(0));
    g_app.lastGame.mission = 2;
    fe.resultArgument = 2;  // the briefing of mission 2: no video before it
    for (auto _ : state) {
        fe.BuildPage(page);
        fe.Frame();
    }
}
BENCHMARK(BM_BuildPageAndDrawItsFirstFrame)->Arg(0)->Arg(4)->Arg(9)->Arg(11)->Unit(benchmark::kMicrosecond);

void BM_FrameWithNothingDirty(benchmark::State& state)
{
    MenuWorld world;
    FrontEnd& fe = world.front_end();
    fe.Frame();
    fe.Frame();
    for (auto _ : state) fe.Frame();
}
BENCHMARK(BM_FrameWithNothingDirty)->Unit(benchmark::kMicrosecond);

}  // namespace
