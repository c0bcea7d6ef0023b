#pragma once
// The game session on a manual virtual clock with a sprite host, stepped 100 ms a time, shut
// down at the end of the benchmark. Subclasses start it and set ok_.

#include <unistd.h>

#include <benchmark/benchmark.h>

#include "bench/support/data_folder.h"
#include "game/shell/sprite_host.h"
#include "platform/os/clock.h"
#include "world/session/game_session.h"

class RunningSession {
public:
    RunningSession() : clock_(0, os::VirtualClock::Mode::Manual), scoped_(clock_)
    {
        ok_ = chdir(DataFolder().c_str()) == 0;
        g_session->SetHost(&host_);
    }
    ~RunningSession()
    {
        g_session->Shutdown();
        g_session->SetHost(nullptr);
    }
    RunningSession(const RunningSession&) = delete;
    RunningSession& operator=(const RunningSession&) = delete;
    bool ok() const { return ok_; }
    void Step()
    {
        clock_.Advance(100);
        benchmark::DoNotOptimize(g_session->Run());
    }

protected:
    bool ok_ = false;

private:
    os::VirtualClock clock_;
    os::ScopedClock scoped_;
    SpriteHost host_;
};
