/*
 * Runs one child process and talks to it over two channels: lines written to a pipe on its
 * standard input, and an output file that is read again in full on each query. The waits poll that
 * file until a text or a count shows up. A pid_ above zero means a child still to be collected
 * with waitpid, so Quit and Kill reset it once they have done so, and the destructor deals with
 * what is left.
 */
#include "tests/sdk/session/peer_process.h"

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sdk/wait_until.h"

extern char** environ;

PeerProcess::PeerProcess(const TempDir& dir, const std::string& name) : output_(dir.File(name + ".out")) {}

PeerProcess::~PeerProcess()
{
    // Closing the pipe gives the child end of file on its input. It then has 3 s to end by itself
    // before SIGKILL, and the blocking waitpid after the kill keeps a zombie from staying behind.
    if (input_ >= 0) close(input_);
    if (pid_ > 0) {
        int status = 0;
        if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 3000)) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
}

bool PeerProcess::Start(const std::vector<std::string>& args)
{
    int pipeFds[2];
    // O_CLOEXEC keeps the write end out of the child, which would otherwise hold its own input
    // open and not see end of file. The dup2 onto descriptor 0 gives the child a read end without
    // that flag.
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[0], 0);
    posix_spawn_file_actions_addopen(&actions, 1, output_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Has to follow the addopen: descriptor 1 is the file by then, so errors and normal output
    // share one offset and don't overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> all{HM_HMPEER};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    const int failed = posix_spawn(&pid_, HM_HMPEER, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[0]);
    input_ = pipeFds[1];
    if (failed) pid_ = -1;
    return !failed;
}

void PeerProcess::Send(const std::string& line)
{
    if (input_ < 0) return;
    const std::string text = line + "\n";
    [[maybe_unused]] const ssize_t n = write(input_, text.data(), text.size());
}

std::string PeerProcess::Output() const { return ReadFileBytes(output_); }

std::vector<std::string> PeerProcess::Lines() const
{
    std::vector<std::string> lines;
    std::istringstream in(Output());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::vector<std::string> PeerProcess::LinesStarting(const std::string& prefix) const
{
    std::vector<std::string> found;
    for (const std::string& line : Lines())
        if (line.rfind(prefix, 0) == 0) found.push_back(line);
    return found;
}

bool PeerProcess::WaitForLine(const std::string& text, int limitMs) const
{
    return WaitUntil([&] { return Output().find(text) != std::string::npos; }, limitMs);
}

bool PeerProcess::WaitForCount(const std::string& prefix, size_t count, int limitMs) const
{
    return WaitUntil([&] { return Count(prefix) >= count; }, limitMs);
}

int PeerProcess::Quit(int limitMs)
{
    Send("quit");
    if (input_ >= 0) close(input_);
    input_ = -1;
    int status = 0;
    if (pid_ <= 0) return -1;
    // On a timeout pid_ stays set, so the destructor still waits for the child and kills it if
    // need be.
    if (!WaitUntil([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, limitMs)) return -1;
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LoopbackEndpoint(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

void PeerProcess::Kill()
{
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
}
