// The real program loop, in process: headless display and input, the silent audio mixer
// with its call recorder, and a virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "game/play/play_screen.h"
#include "game/shell/game_host.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/sound/unit_speech.h"
#include "platform/audio/audio.h"
#include "platform/display/window_events.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "sys/sys_mouse.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "tests/support/temp_dir.h"

namespace {

class ShellRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir_.path() / "data",
                              std::filesystem::copy_options::recursive);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(dir_.path());
        setenv("HEARTHMOOR_BACKEND", "headless", 1);
        os::SetCurrentClock(&clock_);
        platform::ClearWindowEvents();
        standin::ClearRecords();
        g_gameHost.framesPresented = 0;
        g_gameHost.mapWidth = g_gameHost.mapHeight = 0;
        g_appState = kAppBetweenSessions;
        audio::SetCallRecorder([this](std::string_view line) { OnAudioCall(line); });
    }
    void TearDown() override
    {
        if (poster_.joinable()) poster_.join();
        g_gameHost.beforePlayScreenTick = nullptr;
        audio::SetCallRecorder(nullptr);
        ShutdownSystems();
        g_app.window.reset();
        audio::SelectBackend(audio::Backend::FromEnvironment);
        os::SetCurrentClock(nullptr);
        std::filesystem::current_path(previous_);
    }

    virtual void OnAudioCall(std::string_view line)
    {
        calls_.emplace_back(line);
        if (line.starts_with("Init ")) {
            display_at_init_ = g_app.display != nullptr;
            input_at_init_ = g_app.input != nullptr;
            SYS_MOUSE* mouse = g_app.input ? g_app.input->Mouse() : nullptr;
            mouse_speed_at_init_ = mouse ? mouse->Speed() : -1;
            speech_counted_at_init_ = speech::VariantCount(0, 0) > 0;
            resolution_at_init_ = g_setupOptions.resolution;
        }
        if (line == "SetOutput 2" && script_) {
            auto* input = g_app.input ? dynamic_cast<platform::ScriptedInput*>(g_app.input->Backend()) : nullptr;
            if (input) script_(*input);
        }
    }

    // Until the control panel's quit page exists the quit control (id 27) is raised here, on
    // the main thread, after the play screen's n-th pass; `each` runs on every pass before it.
    void LeaveAfterPasses(int n, std::function<void()> each = nullptr)
    {
        g_gameHost.beforePlayScreenTick = [this, n, each] {
            if (each) each();
            if (++passes_ == n && g_playScreen) g_playScreen->HandleCommand(27, SYS_GUI_EVENT_CLICK, 0);
        };
    }

    // Posts the window-close event once the game has run a while and, on a loaded machine
    // where a pause proves nothing, once `closing` holds.
    void CloseWindowDuringGame(std::function<bool()> closing = {})
    {
        poster_ = std::thread([closing] {
            auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            auto waitFor = [&](const std::function<bool()>& done) {
                while (!done() && std::chrono::steady_clock::now() < give_up)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
            };
            waitFor([] { return g_appState == kAppInGame; });
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            if (closing) waitFor(closing);
            platform::PostWindowEvent(platform::WindowEvent::kClose);
        });
    }

    std::vector<std::string> Calls(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& c : calls_)
            if (c.starts_with(prefix)) found.push_back(c);
        return found;
    }
    bool Has(const std::string& call) const { return Count(call) > 0; }
    int Count(const std::string& call) const
    {
        return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
    }

    TempDir dir_;
    std::filesystem::path previous_;
    os::VirtualClock clock_{1000, os::VirtualClock::Mode::Auto};
    std::thread poster_;
    std::vector<std::string> calls_;
    // Queues scripted input once the input system exists.
    std::function<void(platform::ScriptedInput&)> script_;
    bool display_at_init_ = false;
    bool input_at_init_ = false;
    int mouse_speed_at_init_ = -1;
    bool speech_counted_at_init_ = false;
    int resolution_at_init_ = -1;
    int passes_ = 0;
};

TEST_F(ShellRun, StartsSystemsInOrderPlaysTheMissionAndQuitsOnWindowClose)
{
    WriteFileBytes(dir_.path() / "setup.cfg", "!MOUSE_SPEED 3 \r\n!RESOLUTION 2 \r\n");
    // Coming back to the front asks the play screen for a full redraw. A simulation step may
    // draw it before the next pass looks, so the activation is sent from the pass itself, once
    // a settled frame has been drawn, and its effect read at once.
    std::atomic<int> activations = 0;
    g_gameHost.beforePlayScreenTick = [&] {
        if (!g_playScreen || activations > 0 || g_playScreen->fullRedraw != 0) return;
        MainWndProc(WindowMessage::kActivateApp, false);
        MainWndProc(WindowMessage::kActivateApp, true);
        activations += g_playScreen->fullRedraw == 1;
    };
    CloseWindowDuringGame([&] { return activations.load() > 0; });
    EXPECT_EQ(WinMain(), kExitQuit);
    EXPECT_EQ(activations, 1);

    // Settings, display, input and the mouse speed come before the audio library.
    EXPECT_TRUE(speech_counted_at_init_);
    EXPECT_EQ(resolution_at_init_, 2);
    EXPECT_TRUE(display_at_init_);
    EXPECT_TRUE(input_at_init_);
    EXPECT_EQ(mouse_speed_at_init_, 35);
    ASSERT_GE(calls_.size(), 4u);
    std::vector<std::string> start(calls_.begin(), calls_.begin() + 4);
    EXPECT_EQ(start, (std::vector<std::string>{"SetDriver 0", "SetMixer 4", "Init 21050 13 1", "SetOutput 2"}));
    EXPECT_EQ(calls_.back(), "Close");
    EXPECT_EQ(Count("Close"), 1);

    // The menu stand-in started the first generated mission, whose script loads its map.
    EXPECT_EQ(g_gameHost.mapWidth, 64u);
    EXPECT_EQ(g_gameHost.mapHeight, 48u);
    EXPECT_EQ(g_app.edgeZoneX, 18);
    EXPECT_EQ(g_app.edgeZoneY, 18);
    EXPECT_GT(g_gameHost.framesPresented, 0);
    ASSERT_EQ(standin::MenuPhases(), (std::vector<int>{6}));

    // Closing the window ended the game and freed everything.
    EXPECT_FALSE(g_session->active());
    EXPECT_EQ(g_playScreen, nullptr);
    EXPECT_EQ(g_app.display, nullptr);
    EXPECT_EQ(g_app.input, nullptr);
    EXPECT_EQ(g_app.soundSystem, nullptr);
    EXPECT_EQ(g_app.menuTexts, nullptr);
    EXPECT_EQ(g_app.window, nullptr);
    EXPECT_FALSE(audio::IsInitialised());
}

TEST_F(ShellRun, AudioFailureEndsStartUpWithMinusOne)
{
    audio::SelectBackend(audio::Backend::Failing);
    EXPECT_EQ(WinMain(), kExitNoSystems);
    EXPECT_EQ(calls_.back(), "Init 21050 13 1");
    // What was started stays until the process ends; nothing ran beyond the audio start.
    EXPECT_NE(g_app.display, nullptr);
    EXPECT_EQ(g_app.soundSystem, nullptr);
    EXPECT_EQ(g_appState, kAppBetweenSessions);
}

TEST_F(ShellRun, FailedGameStartShutsDownOnceAndExitsWithOne)
{
    standin::FailNextSessionStart();
    EXPECT_EQ(WinMain(), kExitNoWindowOrGame);
    // The window's destroy path ran ShutdownSystems a second time, which did nothing.
    EXPECT_EQ(Count("Close"), 1);
    EXPECT_EQ(g_app.window, nullptr);
    EXPECT_EQ(g_app.display, nullptr);
    EXPECT_FALSE(audio::IsInitialised());
}

TEST_F(ShellRun, TheRightScreenEdgeScrollsTheView)
{
    script_ = [](platform::ScriptedInput& input) {
        input.Idle(5);
        input.MoveTo(1023, 300);  // held at the right zone, 18 pixels short of the edge
        input.Idle(20);
        input.MoveTo(400, 300);
    };
    std::vector<int32_t> views;
    LeaveAfterPasses(40, [&] {
        if (g_gameHost.minimap) views.push_back(g_gameHost.minimap->viewX());
    });
    EXPECT_EQ(WinMain(), kExitQuit);
    // Two intro videos and "lost" brought their sound tracks.
    EXPECT_EQ(Calls("SampleAlloc").size(), 3u);
    ASSERT_GE(views.size(), 30u);
    EXPECT_GT(views.back(), views.front());
    for (size_t i = 1; i < views.size(); ++i) EXPECT_LE(views[i] - views[i - 1], 1) << "one step per 50 ms at most";
}

TEST_F(ShellRun, LeftMissionPlaysTheDefeatVideoAndReturnsToTheMenus)
{
    LeaveAfterPasses(31);
    EXPECT_EQ(WinMain(), kExitQuit);
    EXPECT_GE(g_gameHost.framesPresented, 30);
    // The two intro videos, then "lost" (30 frames of 22050 Hz mono) after the mission.
    EXPECT_EQ(Calls("SampleAlloc"), (std::vector<std::string>{"SampleAlloc -2 44100 0x30 22050 255 128 1",
                                                              "SampleAlloc -2 17640 0x48 11025 255 128 1",
                                                              "SampleAlloc -2 44100 0x30 22050 255 128 1"}));
    // The second menu phase opens on the defeat page (and the stand-in quits from it).
    EXPECT_EQ(standin::MenuPhases(), (std::vector<int>{6, 1}));
    EXPECT_FALSE(g_session->active());
    EXPECT_EQ(Count("Close"), 1);
}

// Videos, music and a sound of the running program, as the audio layer and the display saw them.
class SoundRun : public ShellRun {
protected:
    void OnAudioCall(std::string_view line) override
    {
        ShellRun::OnAudioCall(line);
        const std::string call(line);
        const uint8_t state = g_appState;
        if (call.starts_with("SampleAlloc") && g_app.display)
            video_modes_.push_back(std::to_string(g_app.display->width()) + "x" + std::to_string(g_app.display->height()));
        if (call == "SetVolumeAbsolute 12 102") {
            if (state == kAppInMenus) faded_in_menus_ = true;
            // The fade-in after the game started: the player removes a plan at once.
            if (state == kAppInGame && !pushed_) {
                pushed_ = true;
                g_commandQueue->Push(g_session->localPlayer(), 30, 10, 10);
            }
        }
        if (call == "SampleFree" && state == kAppInGame) freed_in_game_ = true;
    }

    std::vector<std::string> video_modes_;
    bool faded_in_menus_ = false;
    bool pushed_ = false;
    bool freed_in_game_ = false;
};

TEST_F(SoundRun, IntroVideosMusicAGameSoundAndTheDefeatVideo)
{
    LeaveAfterPasses(301);
    EXPECT_EQ(WinMain(), kExitQuit);
    EXPECT_EQ(Calls("SampleAlloc"), (std::vector<std::string>{"SampleAlloc -2 44100 0x30 22050 255 128 1",
                                                              "SampleAlloc -2 17640 0x48 11025 255 128 1",
                                                              "SampleAlloc -2 44100 0x30 22050 255 128 1"}));
    EXPECT_EQ(video_modes_, (std::vector<std::string>{"640x480", "640x480", "640x480"}));
    EXPECT_TRUE(Has("StreamOpenFile data\\sfx\\songs\\track_00.sng 0x29 0"));
    EXPECT_TRUE(faded_in_menus_);

    // Sound 8 ("done") of the bank: sample 8, 22050 Hz, 346 ms of 16-bit mono, full volume.
    ASSERT_TRUE(pushed_);
    const std::string load = "SampleLoad -1 0x8001 " + std::to_string(44 + 22050 * 346 / 1000 * 2);
    auto at = std::find(calls_.begin(), calls_.end(), load);
    ASSERT_LT(std::distance(at, calls_.end()), static_cast<long>(calls_.size())) << "no SampleLoad of sound 8";
    ASSERT_GE(std::distance(at, calls_.end()), 3);
    EXPECT_EQ(*(at + 1), "SampleSetDefaultsLevel 22050 0 0 -1");
    EXPECT_EQ(*(at + 2), "PlaySound 0");
    EXPECT_TRUE(freed_in_game_);  // reaped by the world's tick after its length
}

}  // namespace
