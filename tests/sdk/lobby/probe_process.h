#pragma once
// Runs tools/tavoprobe with a script, its own settings folders and a game
// data port of its own, and collects what it prints.

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class ProbeProcess {
public:
    ProbeProcess(const TempDir& dir, const std::string& name);
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    bool Start(const std::string& script);
    std::string Output() const;
    std::vector<std::string> Lines() const;
    bool WaitForLine(const std::string& text, int limitMs = 15000) const;
    // Its exit code, or -1 when it did not end in time.
    int Wait(int limitMs = 30000);
    uint16_t GameDataPort() const { return port_; }

private:
    bool Reaped();

    const TempDir& dir_;
    std::string name_;
    std::string output_;
    uint16_t port_ = 0;
    int pid_ = -1;
    int exitCode_ = -1;
};
