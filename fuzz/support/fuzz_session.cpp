/*
 * Sets up the game for the fuzz programs and moves it forward tick by tick. The helpers share the
 * process's working directory, g_session and g_missionLoader, so the order counts: data set, quiet
 * session, then missions. Failures during setup end the program with status 2, while a mission
 * that fails to load for an input is reported or skipped.
 */
#include "fuzz/support/fuzz_session.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/os/clock.h"
#include "world/host.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"

namespace fuzz {

void EnterDataSet()
{
    const char* dir = std::getenv("HM_FUZZ_DATA");
    if (!dir || chdir(dir) != 0) {
        std::fprintf(stderr, "HM_FUZZ_DATA must name a generated data set\n");
        std::exit(2);
    }
}

void StartQuietSession()
{
    // Static, because the session keeps using the host after this function returns.
    static NullHost host;
    g_session->SetHost(&host);
    if (!g_session->Start(kModeSingle, 1)) {
        std::fprintf(stderr, "the session did not start\n");
        std::exit(2);
    }
}

bool StartMission(uint32_t mission)
{
    if (!g_session->Start(kModeSingle, mission)) return false;
    return g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(mission).c_str());
}

std::vector<uint8_t> StartedMissionBytes()
{
    if (!StartMission(1)) {
        std::fprintf(stderr, "mission 1 did not start\n");
        std::exit(2);
    }
    RunTicks(10);
    return g_session->SaveBytes();
}

void RunMissionOnTable(TableRead when, const std::function<void()>& read)
{
    if (when == TableRead::kAfterMission) {
        if (!StartMission(1)) return;
        read();
    } else {
        // Split from StartMission so the table is replaced before the script loads and uses it.
        g_session->Start(kModeSingle, 1);
        read();
        if (!g_missionLoader->LoadFile(MissionLoader::SinglePlayerFile(1).c_str())) return;
    }
    RunTicks(30);
}

void RunTicks(int ticks)
{
    // Both statics last for the whole process, so time carries on from call to call: 10 ticks move
    // the clock by 1000, and the next call starts there.
    static os::VirtualClock clock(0, os::VirtualClock::Mode::Manual);
    static os::ScopedClock scoped(clock);
    for (int i = 0; i < ticks; ++i) {
        clock.Advance(100);
        g_session->Run();
    }
}

std::string WriteScratchFile(const uint8_t* data, size_t size, const char* name)
{
    static const std::filesystem::path folder = [] {
        // In memory where the system has it: a loaded disk stalls a write past the time limit.
        const std::filesystem::path base =
            std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
        auto path = base / ("hm-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    const std::filesystem::path path = folder / name;
    // The stream closes within this statement, so the file is complete when its path is returned.
    // Reusing a name replaces the earlier contents.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(data),
                                                                   static_cast<std::streamsize>(size));
    return path.string();
}

}  // namespace fuzz
