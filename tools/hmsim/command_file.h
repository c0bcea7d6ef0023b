#pragma once
// The runner's command file: one command a line, "tick player code a0 a1 a2 a3" (spaces or
// commas between the numbers); blank lines and lines starting with '#' are skipped.

#include "world/session/command_queue.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct ScriptedCommand {
    uint32_t tick;
    uint8_t player;
    uint8_t code;
    uint32_t arg[4];
};

// Reads and sorts the file by tick (stable). False with a message naming the line on error.
bool ReadCommandFile(const std::string& path, std::vector<ScriptedCommand>& out, std::string& error);

// Writes every executed command to a file in the form above, so the run can be replayed.
class CommandRecorder final : public CommandObserver {
public:
    ~CommandRecorder() override { Close(); }
    bool Open(const std::string& path);
    // False when a line could not be written.
    bool Close();
    void Executed(uint32_t tick, const Command& command) override;

private:
    std::FILE* file_ = nullptr;
    bool failed_ = false;
};
