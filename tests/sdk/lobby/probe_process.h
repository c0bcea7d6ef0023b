#pragma once
// Runs tools/tavoprobe with a script, its own settings folders and a game
// data port of its own, and collects what it prints.

#include <string>
#include <vector>

#include "tests/support/spawned_program.h"
#include "tests/support/temp_dir.h"

class ProbeProcess {
public:
    ProbeProcess(const TempDir& dir, const std::string& name);
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    bool Start(const std::string& script);
    std::string Output() const { return process_.Text(); }
    std::vector<std::string> Lines() const { return process_.TextLines(); }
    bool WaitForLine(const std::string& text, int limitMs = 15000) const { return process_.WaitForText(text, limitMs); }
    // Its exit code, or -1 when it did not end in time.
    int Wait(int limitMs = 30000) { return process_.Wait(limitMs); }
    uint16_t GameDataPort() const { return port_; }

private:
    const TempDir& dir_;
    std::string name_;
    uint16_t port_ = 0;
    SpawnedProgram process_;
};
