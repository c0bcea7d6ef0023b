#pragma once
// A started single-player session on the recording host and a virtual clock.

#include "tests/support/temp_dir.h"
#include "tests/world/recording_host.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/manager_standins.h"
#include "platform/os/clock.h"

#include <gtest/gtest.h>

#include <filesystem>

class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(uint32_t start = 1000) : clock(start, os::VirtualClock::Mode::Manual), scoped(clock) {}

    void SetUp() override
    {
        // Saves made by the session (the autosave) land in the test's own folder.
        home = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        standin::ResetRecords();
        g_session->SetHost(&host);
        ASSERT_TRUE(g_session->Start(kModeSingle, 1));
        g_session->SetPlayerCount(2);
        g_session->SetLocalPlayer(0);
        for (int p = 0; p < 2; ++p) g_session->player(static_cast<uint8_t>(p)).present = 1;
        // A victory goal that is never met keeps the game running past its end tests.
        Goal never{};
        never.type = 5;
        never.victory = 1;
        g_session->player(0).AddGoal(never);
        host.trace.clear();
    }

    void TearDown() override
    {
        g_session->Shutdown();
        g_session->SetHost(nullptr);
        standin::ResetRecords();
        std::filesystem::current_path(home);
    }

    // One pass of the loop after the clock moved on by ms.
    uint8_t Pass(uint32_t ms = 100)
    {
        clock.Advance(ms);
        return g_session->Run();
    }

    CommandQueue& queue() { return *g_commandQueue; }

    TempDir dir;
    std::filesystem::path home;
    os::VirtualClock clock;
    os::ScopedClock scoped;
    RecordingHost host;
};
