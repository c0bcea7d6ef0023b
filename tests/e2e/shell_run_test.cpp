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

#include "game/play/control_panel.h"
#include "game/play/play_screen.h"
#include "game/menus/front_end.h"
#include "game/shell/game_host.h"
#include "game/sound/sound_system.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/sound/unit_speech.h"
#include "platform/audio/audio.h"
#include "platform/display/window_events.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "sys/sys_mouse.h"
#include "world/session/command_queue.h"
#include "platform/os/message.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"
#include "world/session/goal.h"
#include "world/world.h"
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
        g_gameHost.refuseNextStart = false;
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
        if (line == "SetOutput 2") {
            auto* input = g_app.input ? dynamic_cast<platform::ScriptedInput*>(g_app.input->Backend()) : nullptr;
            if (input) {
                if (start_campaign_) StartCampaign(*input);
                if (script_) script_(*input);
                if (quit_after_passes_ > 0) QuitFromDefeatPage(*input, quit_after_passes_);
            }
        }
    }

    // After the play screen's n-th pass the player leaves through the control panel: the
    // menu tab, the quit page, yes. `each` runs on every pass before it, on the main thread.
    void LeaveAfterPasses(int n, std::function<void()> each = nullptr)
    {
        quit_after_passes_ = n;
        g_gameHost.beforePlayScreenTick = [this, n, each] {
            if (each) each();
            if (++passes_ != n || !g_controlPanel) return;
            for (uint16_t id : {67, 72, 73}) g_controlPanel->HandleEvent(id, SYS_GUI_EVENT_CLICK, 0);
        };
    }

    // From the main page: Campaign, then the briefing's Start: mission 1.
    static void StartCampaign(platform::ScriptedInput& input)
    {
        input.Idle(3);
        input.Click(246, 358);
        input.Idle(4);
        input.Click(775, 575);
        input.Idle(2);
    }
    // Once a game of n passes is over: Back on the defeat page, then Q on the main page.
    static void QuitFromDefeatPage(platform::ScriptedInput& input, int passes)
    {
        input.Idle(passes + 60);
        input.Click(660, 563);
        input.Idle(4);
        input.PressKey(16);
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
    bool start_campaign_ = true;
    int quit_after_passes_ = 0;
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

    // The menus started the first campaign mission, whose script loads its map.
    EXPECT_EQ(g_gameHost.mapWidth, 64u);
    EXPECT_EQ(g_gameHost.mapHeight, 48u);
    EXPECT_EQ(g_app.edgeZoneX, 18);
    EXPECT_EQ(g_app.edgeZoneY, 18);
    EXPECT_GT(g_gameHost.framesPresented, 0);
    EXPECT_EQ(g_app.lastGame.mission, 1u);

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
    g_gameHost.refuseNextStart = true;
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
    // Two intro videos, "Intro" before the briefing and "lost" brought their sound tracks.
    EXPECT_EQ(Calls("SampleAlloc").size(), 4u);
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
                                                              "SampleAlloc -2 66150 0x30 22050 255 128 1",
                                                              "SampleAlloc -2 44100 0x30 22050 255 128 1"}));
    // The second menu phase opens on the defeat page, and the run ends there.
    EXPECT_EQ(g_app.lastGame.mission, 1u);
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
                                                              "SampleAlloc -2 66150 0x30 22050 255 128 1",
                                                              "SampleAlloc -2 44100 0x30 22050 255 128 1"}));
    EXPECT_EQ(video_modes_, (std::vector<std::string>{"640x480", "640x480", "640x480", "640x480"}));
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

namespace {

// The menus as the player goes through them, with the debug trace of the pages read back.
class MenuRun : public ShellRun {
protected:
    void SetUp() override
    {
        ShellRun::SetUp();
        start_campaign_ = false;
        os::SetDebugOutput(true);
        ::testing::internal::CaptureStderr();
    }
    void TearDown() override
    {
        if (!captured_) Trace();
        os::ClearDebugOutputSetting();
        ShellRun::TearDown();
    }
    // The pages built, in order.
    std::vector<int> Trace()
    {
        captured_ = true;
        said_ = ::testing::internal::GetCapturedStderr();
        std::vector<int> pages;
        for (size_t at = said_.find("menus: page "); at != std::string::npos; at = said_.find("menus: page ", at + 1))
            pages.push_back(std::atoi(said_.c_str() + at + 12));
        return pages;
    }
    void OnAudioCall(std::string_view line) override
    {
        ShellRun::OnAudioCall(line);
        const std::string call(line);
        if (g_appState == kAppInMenus && call == "SetVolumeAbsolute 12 0") ++menu_fade_ins_;
        const bool briefing = g_appState == kAppInMenus && g_frontEnd && g_frontEnd->currentPage == 11;
        if (briefing && call == "SetVolumeAbsolute 12 1") faded_out_for_briefing_ = true;
        if (briefing && call.starts_with("SampleLoad")) briefing_speech_ = call;
        if (briefing && call == "SampleFree") stopped_at_start_ = true;
        if (g_appState == kAppInGame && g_session->active() && !in_game_) {
            in_game_ = true;
            OnGameRunning();
        }
    }
    virtual void OnGameRunning()
    {
        GameSessionHeader& h = g_session->image.header;
        h.results[7] = 7;
        h.tick = 2 * 36000 + 5 * 600;
    }
    static void Click(platform::ScriptedInput& input, int x, int y, int idle = 4)
    {
        input.Click(x, y);
        input.Idle(idle);
    }

    bool captured_ = false;
    std::string said_;
    int menu_fade_ins_ = 0;
    bool faded_out_for_briefing_ = false;
    bool stopped_at_start_ = false;
    bool in_game_ = false;
    std::string briefing_speech_;
};

TEST_F(MenuRun, CampaignBriefingGameDefeatPageAndQuit)
{
    script_ = [](platform::ScriptedInput& input) {
        input.Idle(3);
        Click(input, 246, 358);  // Campaign
        Click(input, 775, 575);  // Start, on the briefing
    };
    LeaveAfterPasses(20);  // the player leaves the mission
    EXPECT_EQ(WinMain(), kExitQuit);
    EXPECT_EQ(Trace(), (std::vector<int>{0, 11, 10, 0}));
    // The briefing: music faded out, the spoken briefing, everything stopped by Start.
    EXPECT_TRUE(faded_out_for_briefing_);
    std::vector<uint8_t> speech;
    ASSERT_TRUE(ReadSpeechFile(speech::SpeechFilePath("briefing\\Miss01"), speech));
    EXPECT_EQ(briefing_speech_, "SampleLoad -1 0x8001 " + std::to_string(speech.size()));
    EXPECT_TRUE(stopped_at_start_);
    // Mission 1 ran on its map; its results reached the defeat page.
    EXPECT_EQ(g_gameHost.mapWidth, 64u);
    EXPECT_EQ(g_gameHost.mapHeight, 48u);
    EXPECT_EQ(g_app.lastGame.mission, 1u);
    EXPECT_EQ(g_app.lastGame.results[7], 7);
    EXPECT_EQ(FrontEnd::PlayingTime(g_app.lastGame.tick), "02:05");
    EXPECT_EQ(menu_fade_ins_, 2);
    // Q wrote the settings, byte for byte what the record says.
    ASSERT_TRUE(std::filesystem::exists(dir_.path() / "setup.cfg"));
    WriteSetupCfgTo((dir_.path() / "expected.cfg").c_str(), g_setupOptions);
    EXPECT_EQ(ReadFileBytes(dir_.path() / "setup.cfg"), ReadFileBytes(dir_.path() / "expected.cfg"));
}

class LoadRun : public MenuRun {
protected:
    void OnGameRunning() override { loaded_hash_ = World::Hash(); }
    uint64_t loaded_hash_ = 0;
};

TEST_F(LoadRun, TheLoadPageLoadsTheNamedSlot)
{
    // A saved game of mission 1 in slot 3, named in saves.dat.
    g_session->SetHost(&g_gameHost);
    ASSERT_TRUE(g_session->Start(0, 1));
    g_missionLoader->LoadFile(MissionFileName(1).c_str());
    for (int i = 0; i < 30; ++i) g_session->Run();
    ASSERT_TRUE(g_session->Save(3));
    const uint64_t saved_hash = World::Hash();
    g_session->Shutdown();
    std::string names(1200, '\0');
    names.replace(3 * 120, 10, "my town 3 ");
    WriteFileBytes(dir_.path() / "data" / "save" / "saves.dat", names);

    script_ = [](platform::ScriptedInput& input) {
        input.Idle(3);
        Click(input, 246, 325);  // Load a game
        Click(input, 400, 199);  // slot 2: empty
        input.PressKey(1);       // Escape
        input.Idle(4);
        Click(input, 246, 325);
        Click(input, 400, 229);  // slot 3
    };
    LeaveAfterPasses(10);
    EXPECT_EQ(WinMain(), kExitQuit);
    EXPECT_EQ(Trace(), (std::vector<int>{0, 4, 0, 4, 10, 0}));
    EXPECT_EQ(loaded_hash_, saved_hash);
}

class VictoryRun : public MenuRun {
protected:
    // Mission 1 is won at its next end test: no goal is left open.
    void OnGameRunning() override
    {
        if (g_session->image.header.missionNumber != 1) return;
        g_session->image.header.tick = 36015;
        for (PlayerBlock& block : g_session->image.players)
            for (Goal& goal : block.goals) goal.type = kGoalEmpty;
    }
};

TEST_F(VictoryRun, AWonCampaignMissionLeadsToTheNextBriefing)
{
    script_ = [](platform::ScriptedInput& input) {
        input.Idle(3);
        Click(input, 246, 358);  // Campaign
        Click(input, 775, 575);  // Start
        input.Idle(400);         // the hold-out ends
        Click(input, 690, 563);  // Next mission, on the victory page
        Click(input, 775, 575);  // Start mission 2
        QuitFromDefeatPage(input, 20);
    };
    // Mission 2 is left after 20 passes of its own.
    int passes = 0;
    g_gameHost.beforePlayScreenTick = [&] {
        if (g_session->image.header.missionNumber == 2 && ++passes == 20 && g_playScreen)
            g_playScreen->HandleCommand(27, SYS_GUI_EVENT_CLICK, 0);
    };
    EXPECT_EQ(WinMain(), kExitQuit);
    EXPECT_EQ(Trace(), (std::vector<int>{0, 11, 9, 11, 10, 0}));
    EXPECT_EQ(g_app.lastGame.mission, 2u);
}

}  // namespace
