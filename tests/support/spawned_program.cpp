/*
 * Starts a program with posix_spawn, follows its output through a file and collects its exit code.
 * Waiting is done by polling: Wait, Terminate and the destructor poll Reaped, and WaitForText
 * reads the text file again on each try. A pid_ above 0 means a child still to be reaped, and
 * Reaped resets it.
 */
#include "tests/support/spawned_program.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sdk/wait_until.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

// The pointers lead into the strings passed in, which must outlive the call that uses them. The
// null at the end is what posix_spawn needs to find the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts)
{
    std::vector<char*> out;
    for (std::string& t : texts) out.push_back(t.data());
    out.push_back(nullptr);
    return out;
}

} // namespace

SpawnedProgram::~SpawnedProgram()
{
    // The program first gets 5 seconds to end by itself; no SIGTERM is sent here.
    if (pid_ > 0 && !WaitUntil([&] { return Reaped(); }, 5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool SpawnedProgram::Spawn(std::vector<std::string> args, const std::string& stdoutFile,
                         std::vector<std::string> env)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutFile.empty())
        posix_spawn_file_actions_addopen(&actions, 1, stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv = Pointers(args);
    std::vector<char*> envp = Pointers(env);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    pid_ = pid;
    exitCode_ = -1;
    return true;
}

std::string SpawnedProgram::Text() const { return ReadFileBytes(textFile_); }

std::vector<std::string> SpawnedProgram::TextLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Text());
    // A last line without a newline still counts, and a final newline adds no empty line.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool SpawnedProgram::WaitForText(const std::string& text, int limitMs) const
{
    return WaitUntil([&] { return Text().find(text) != std::string::npos; }, limitMs);
}

bool SpawnedProgram::Reaped()
{
    if (pid_ <= 0) return true;
    int status = 0;
    // waitpid gives 0 while the child still runs.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    // Once reaped, the system may give the number to another process, so it must not be signalled
    // again.
    pid_ = -1;
    // An end by a signal has no exit code and is kept as -1.
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int SpawnedProgram::Wait(int limitMs)
{
    if (!WaitUntil([&] { return Reaped(); }, limitMs)) return -1;
    return exitCode_;
}

int SpawnedProgram::Terminate(int limitMs)
{
    // With a pid of -1, kill would signal every process it may reach.
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Wait(limitMs);
}
