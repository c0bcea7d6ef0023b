#include "tests/sdk/lobby/lobbyd_process.h"

#include <csignal>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sdk/wait_until.h"

extern char** environ;

LobbydProcess::~LobbydProcess()
{
    if (pid_ > 0 && !WaitUntil([&] { return Reaped(); }, 5000)) {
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
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, HM_LOBBYD, nullptr, nullptr, argv.data(), environ) != 0) return false;
    pid_ = pid;
    // A server that cannot listen ends at once; no need to wait the whole bound.
    WaitUntil([&] { return Log().find("listening ") != std::string::npos || Reaped(); });
    return Log().find("listening ") != std::string::npos;
}

bool LobbydProcess::Serve(const std::string& address, const std::vector<std::string>& extra)
{
    static int run = 0;
    log_ = dir_.File("lobbyd-serve-" + std::to_string(++run) + ".log");
    std::vector<std::string> args = {HM_LOBBYD, "--address", address, "--log", log_, "--serve", "--timeout", "60"};
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, HM_LOBBYD, nullptr, nullptr, argv.data(), environ) != 0) return false;
    pid_ = pid;
    WaitUntil([&] { return Log().find("listening ") != std::string::npos || Reaped(); });
    return Log().find("listening ") != std::string::npos;
}

int LobbydProcess::Terminate()
{
    if (pid_ > 0) kill(pid_, SIGTERM);
    return Wait(10000);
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

bool LobbydProcess::Reaped()
{
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int LobbydProcess::Wait(int limitMs)
{
    if (!WaitUntil([&] { return Reaped(); }, limitMs)) return -1;
    return exitCode_;
}
