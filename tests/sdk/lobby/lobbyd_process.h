#pragma once
// Runs tools/lobbyd for one test: on an address of the test's own, with a
// script from the test, and bounded in time so it always ends.

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

class LobbydProcess {
public:
    explicit LobbydProcess(const TempDir& dir) : dir_(dir) {}
    ~LobbydProcess();
    LobbydProcess(const LobbydProcess&) = delete;
    LobbydProcess& operator=(const LobbydProcess&) = delete;

    // Starts it and waits until it listens; false when it did not.
    bool Start(const std::string& address, const std::string& script, int connections = 1,
               const std::vector<std::string>& extra = {});
    // Server mode: serves until Terminate (or its time limit) with the given arguments.
    bool Serve(const std::string& address, const std::vector<std::string>& extra);
    // SIGTERM, then its exit code.
    int Terminate();
    std::string Log() const;
    int Pid() const { return pid_; }
    std::vector<std::string> LogLines() const;
    // Waits for a log line that contains `text`.
    bool WaitForLine(const std::string& text, int limitMs = 10000) const;
    // Waits for the process to end by itself; its exit code, or -1.
    int Wait(int limitMs = 15000);

private:
    // True once the process has ended (its exit code is then kept).
    bool Reaped();

    const TempDir& dir_;
    int exitCode_ = -1;
    std::string log_;
    int pid_ = -1;
};
