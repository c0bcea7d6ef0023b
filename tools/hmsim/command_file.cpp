/*
 * Reads command lines into a list sorted by tick, and writes executed commands back in the same
 * form. Each line first becomes seven 64-bit numbers, which are checked against their ranges
 * before they are narrowed. Reading stops at the first bad line, while the recorder carries on
 * after a failed write and reports it from Close.
 */
#include "tools/hmsim/command_file.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <fstream>

namespace {

// One number of a line: unsigned, or negative down to the 32-bit minimum (taken as its bits).
bool NextNumber(const char*& p, int64_t& value)
{
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r') ++p;
    if (!*p) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(p, &end, 10);
    // end == p means there were no digits. The next test wants a separator or the line's end after
    // the number, so "12x" is refused.
    if (end == p || errno == ERANGE) return false;
    if (*end && *end != ' ' && *end != '\t' && *end != ',' && *end != '\r') return false;
    p = end;
    value = v;
    return true;
}

bool ParseLine(const std::string& line, ScriptedCommand& c, std::string& why)
{
    const char* p = line.c_str();
    int64_t v[7];
    for (int i = 0; i < 7; ++i) {
        if (!NextNumber(p, v[i])) {
            why = "expected 7 numbers: tick player code a0 a1 a2 a3";
            return false;
        }
    }
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r') ++p;
    if (*p) {
        why = "more than 7 numbers";
        return false;
    }
    if (v[0] < 0 || v[0] > 0xFFFFFFFFll) {
        why = "tick out of range";
        return false;
    }
    if (v[1] < 0 || v[1] > 255 || v[2] < 0 || v[2] > 255) {
        why = "player and code must be 0..255";
        return false;
    }
    for (int i = 3; i < 7; ++i) {
        // Both signed and unsigned 32-bit values are let through; -1 is stored as 4294967295, the
        // same bits.
        if (v[i] < -2147483648ll || v[i] > 0xFFFFFFFFll) {
            why = "argument out of 32-bit range";
            return false;
        }
    }
    c.tick = static_cast<uint32_t>(v[0]);
    c.player = static_cast<uint8_t>(v[1]);
    c.code = static_cast<uint8_t>(v[2]);
    for (int i = 0; i < 4; ++i) c.arg[i] = static_cast<uint32_t>(v[3 + i]);
    return true;
}

}  // namespace

bool ReadCommandFile(const std::string& path, std::vector<ScriptedCommand>& out, std::string& error)
{
    std::ifstream in(path);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t first = line.find_first_not_of(" \t\r");
        // Skipped lines still count in number, so the message names the line as an editor shows
        // it.
        if (first == std::string::npos || line[first] == '#') continue;
        ScriptedCommand c{};
        std::string why;
        if (!ParseLine(line, c, why)) {
            error = path + ":" + std::to_string(number) + ": " + why;
            return false;
        }
        // On a later error the commands read so far stay in out.
        out.push_back(c);
    }
    // Commands of one tick keep their order in the file, and the run loop relies on rising ticks.
    std::stable_sort(out.begin(), out.end(),
                     [](const ScriptedCommand& a, const ScriptedCommand& b) { return a.tick < b.tick; });
    return true;
}

bool CommandRecorder::Open(const std::string& path)
{
    Close();
    failed_ = false;
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

bool CommandRecorder::Close()
{
    if (!file_) return !failed_;
    // Output is buffered, so a full disk may show only when the file is closed.
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

void CommandRecorder::Executed(uint32_t tick, const Command& command)
{
    if (!file_) return;
    const Command c = command;  // packed: copied before its fields are passed on
    if (std::fprintf(file_, "%" PRIu32 " %u %u %" PRIu32 " %" PRIu32 " %" PRIu32 " %" PRIu32 "\n", tick,
                     unsigned(c.player), unsigned(c.code), c.arg[0], c.arg[1], c.arg[2], c.arg[3]) < 0)
        failed_ = true;
}
