#include "tests/sdk/lobby/probe_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sdk/service/loaded_tavo.h"
#include "tests/sdk/wait_until.h"

extern char** environ;

ProbeProcess::ProbeProcess(const TempDir& dir, const std::string& name) : dir_(dir), name_(name), port_(FreeUdpPort())
{
}

ProbeProcess::~ProbeProcess()
{
    if (pid_ > 0 && !WaitUntil([&] { return Reaped(); }, 5000)) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

bool ProbeProcess::Start(const std::string& script)
{
    const std::string user = dir_.File(name_ + "-user");
    const std::string machine = dir_.File(name_ + "-machine");
    const std::string scriptFile = dir_.File(name_ + ".script");
    output_ = dir_.File(name_ + ".out");
    WriteFileBytes(scriptFile, script);
    // The probe's own settings, written the way the library reads them.
    const std::string oldUser = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
    const std::string oldMachine = getenv("HEARTHMOOR_MACHINE_REGISTRY") ? getenv("HEARTHMOOR_MACHINE_REGISTRY") : "";
    setenv("XDG_CONFIG_HOME", user.c_str(), 1);
    setenv("HEARTHMOOR_MACHINE_REGISTRY", machine.c_str(), 1);
    registry::ResetFolders();
    WriteGameDataPort(port_);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    setenv("XDG_CONFIG_HOME", oldUser.c_str(), 1);
    setenv("HEARTHMOOR_MACHINE_REGISTRY", oldMachine.c_str(), 1);
    registry::ResetFolders();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {HM_TAVOPROBE, HM_TAVO_LIBRARY, scriptFile};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, HM_TAVOPROBE, &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    pid_ = pid;
    return true;
}

std::string ProbeProcess::Output() const { return ReadFileBytes(output_); }

std::vector<std::string> ProbeProcess::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool ProbeProcess::WaitForLine(const std::string& text, int limitMs) const
{
    return WaitUntil([&] { return Output().find(text) != std::string::npos; }, limitMs);
}

bool ProbeProcess::Reaped()
{
    if (pid_ <= 0) return true;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    pid_ = -1;
    exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return true;
}

int ProbeProcess::Wait(int limitMs)
{
    if (!WaitUntil([&] { return Reaped(); }, limitMs)) return -1;
    return exitCode_;
}
