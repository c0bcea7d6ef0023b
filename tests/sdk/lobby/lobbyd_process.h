#pragma once
// Runs tools/lobbyd for one test: on an address of the test's own, with a
// script from the test, and bounded in time so it always ends.

#include <string>
#include <vector>

#include "tests/support/spawned_program.h"
#include "tests/support/temp_dir.h"

class LobbydProcess {
public:
    explicit LobbydProcess(const TempDir& dir) : dir_(dir) {}
    LobbydProcess(const LobbydProcess&) = delete;
    LobbydProcess& operator=(const LobbydProcess&) = delete;

    // Starts it and waits until it listens; false when it did not.
    bool Start(const std::string& address, const std::string& script, int connections = 1,
               const std::vector<std::string>& extra = {});
    // Server mode: serves until Terminate (or its time limit) with the given arguments.
    bool Serve(const std::string& address, const std::vector<std::string>& extra);
    // SIGTERM, then its exit code.
    int Terminate() { return process_.Terminate(10000); }
    std::string Log() const { return process_.Text(); }
    int Pid() const { return process_.Pid(); }
    std::vector<std::string> LogLines() const { return process_.TextLines(); }
    // Waits for a log line that contains `text`.
    bool WaitForLine(const std::string& text, int limitMs = 10000) const { return process_.WaitForText(text, limitMs); }
    // Waits for the process to end by itself; its exit code, or -1.
    int Wait(int limitMs = 15000) { return process_.Wait(limitMs); }

private:
    // Starts lobbyd logging to `log` and waits until it listens or ends.
    bool Launch(const std::string& log, std::vector<std::string> args);

    const TempDir& dir_;
    SpawnedProgram process_;
};
