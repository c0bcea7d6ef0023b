/*
 * Starts a single-player session in the test data folder before each test and takes it down
 * afterwards, with a recording host and a manual clock in place of the real ones.
 */
#pragma once
// A session in the generated data set with the interface sprites as shape masks, on which
// mission scripts run as the shell runs them.

#include "tests/world/recording_host.h"
#include "platform/os/clock.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class MissionWorld : public ::testing::Test {
protected:
    // The scoped clock refers to the clock, so the clock must be declared, and thereby built,
    // first.
    MissionWorld() : clock(1000, os::VirtualClock::Mode::Manual), scoped(clock) {}

    void SetUp() override
    {
        home = std::filesystem::current_path();
        std::filesystem::current_path(HM_TEST_DATA_DIR);
        ASSERT_TRUE(host.LoadGuiSprites());
        g_session->SetHost(&host);
        ASSERT_TRUE(g_session->Start(kModeSingle, 7));
    }

    void TearDown() override
    {
        // The global session outlives this fixture's host, so it is shut down while the host still
        // exists and then detached.
        g_session->Shutdown();
        g_session->SetHost(nullptr);
        g_missionLoader->waresOption = 0;
        g_missionLoader->startPositionOption = 0;
        std::filesystem::current_path(home);
    }

    static bool Run(const std::string& text)
    {
        std::vector<uint8_t> bytes(text.begin(), text.end());
        MissionLoader::Scramble(bytes);
        // Resetting on both sides keeps parser state from leaking between scripts.
        g_missionLoader->Reset();
        const bool ran = g_missionLoader->InterpretBytes(bytes);
        g_missionLoader->Reset();
        return ran;
    }

    // The manual clock stands still on its own, so time is moved on before the session runs.
    uint8_t Pass()
    {
        clock.Advance(100);
        return g_session->Run();
    }

    std::filesystem::path home;
    os::VirtualClock clock;
    os::ScopedClock scoped;
    RecordingHost host;
};
