/*
 * Runs the lobby server as a child process and follows it through its log file and exit code.
 * Start spawns it and waits for the "listening " line; the log is read afresh on each look, so
 * polling sees new lines. The methods share pid_: Start sets it, Wait resets it to -1 once the
 * child is reaped, and the destructor uses it to see whether one is left.
 */
#include "lobbyd_process.h"

#include <csignal>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "wait_until.h"

extern char** environ;

LobbydProcess::~LobbydProcess()
{
    // Wait also returns -1 for a child ended by a signal, but has then reset pid_. The second
    // check keeps kill from being called with -1, which would signal every process this user may
    // reach.
    if (pid_ > 0 && Wait(5000) == -1 && pid_ > 0) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool LobbydProcess::Start(const std::string& address, const std::string& script, int connections,
                          const std::vector<std::string>& extra)
{
    static int run = 0;
    const std::string tag = std::to_string(++run);
    const std::string scriptFile = dir_.File("lobbyd-" + tag + ".script");
    log_ = dir_.File("lobbyd-" + tag + ".log");
    WriteFileBytes(scriptFile, script);
    std::vector<std::string> args = {HM_LOBBYD,       "--address", address,     "--script",
                                     scriptFile,      "--log",     log_,        "--connections",
                                     std::to_string(connections), "--timeout", "30"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so the list must be complete before this loop.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, HM_LOBBYD, nullptr, nullptr, argv.data(), environ) != 0) return false;
    pid_ = pid;
    return WaitForLine("listening ");
}

std::string LobbydProcess::Log() const { return ReadFileBytes(log_); }

std::vector<std::string> LobbydProcess::LogLines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Log());
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool LobbydProcess::WaitForLine(const std::string& text, int limitMs) const
{
    return WaitUntil([&] { return Log().find(text) != std::string::npos; }, limitMs);
}

int LobbydProcess::Wait(int limitMs)
{
    if (pid_ <= 0) return -1;
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child still runs, so the poll goes on.
    const bool ended = WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limitMs);
    if (!ended) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
