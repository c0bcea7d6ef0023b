#pragma once
// A program started by a test: its output goes to a file the test reads, and it
// is always reaped, killed if it outlives its owner by more than a few seconds.

#include <string>
#include <vector>

class SpawnedProgram {
public:
    SpawnedProgram() = default;
    ~SpawnedProgram();
    SpawnedProgram(const SpawnedProgram&) = delete;
    SpawnedProgram& operator=(const SpawnedProgram&) = delete;

    // Starts `args[0]`; with `stdoutFile` set its standard output goes there. An empty
    // `env` passes this process's environment on.
    bool Spawn(std::vector<std::string> args, const std::string& stdoutFile = {},
               std::vector<std::string> env = {});
    // The file the test reads: the program's log or its standard output.
    void SetTextFile(const std::string& path) { textFile_ = path; }
    std::string Text() const;
    std::vector<std::string> TextLines() const;
    bool WaitForText(const std::string& text, int limitMs) const;
    // True once the process has ended (its exit code is then kept).
    bool Reaped();
    // Waits for the process to end by itself; its exit code, or -1.
    int Wait(int limitMs);
    // SIGTERM, then its exit code.
    int Terminate(int limitMs);
    int Pid() const { return pid_; }

private:
    std::string textFile_;
    int pid_ = -1;
    int exitCode_ = -1;
};
