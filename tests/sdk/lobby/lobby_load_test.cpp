// 200 raw clients in one room, each sending 20 lines: every client gets every
// line exactly once. The figures are printed, not asserted.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/sdk/lobby/lobbyd_process.h"
#include "tests/sdk/loopback.h"
#include "tests/sdk/wait_until.h"

extern char** environ;

namespace {

// Returns the whole line with its key, such as "VmHWM:" and the amount, or an empty string when
// the process or the key is not there.
std::string ProcField(int pid, const std::string& file, const std::string& key)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key, 0) == 0) return line;
    return {};
}

// User and system CPU seconds of a process.
double CpuSeconds(int pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in parentheses and may itself hold spaces or brackets. Cutting
    // behind the last ')' and the space after it makes the next word field 3, whatever the name
    // is.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) user = std::stoull(f);
        if (i == 15) system = std::stoull(f);
    }
    // Fields 14 and 15 count clock ticks: 150 + 50 ticks at 100 a second make 2 seconds.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

TEST(LobbyLoad, TwoHundredClientsInOneRoomEachGetEveryLineExactlyOnce)
{
    TempDir dir;
    const std::string address = TestLoopbackAddress();
    WriteFileBytes(dir.File("lobby.cfg"), "game\tHRTW\nroom\tHearthmoor\t\t0\t1000\n");
    LobbydProcess server(dir);
    ASSERT_TRUE(server.Serve(address, {"--config", dir.File("lobby.cfg"), "--hash-iterations", "10"})) << server.Log();

    const std::string output = dir.File("load.out");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Sends the load program's standard output to a file, so it can be shown on failure and
    // printed with the figures.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {HM_LOBBYLOAD, address, "200", "20", "250"};
    std::vector<char*> argv;
    // The pointers refer into the strings above, so those must stay unchanged until the spawn. A
    // null pointer ends the list.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, HM_LOBBYLOAD, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    // Both figures are read while the server still runs, since its /proc entry goes away with it.
    // Waiting for the load program first makes them cover the whole run.
    const double cpu = CpuSeconds(server.Pid());
    const std::string peak = ProcField(server.Pid(), "status", "VmHWM");
    // The log is cut to 2000 characters, because 4000 lines to 200 clients are 800000 deliveries.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << ReadFileBytes(output) << server.Log().substr(0, 2000);
    std::printf("%slobbyd CPU time %.2f s, peak memory %s\n", ReadFileBytes(output).c_str(), cpu, peak.c_str());
    EXPECT_EQ(server.Terminate(), 0);
}

} // namespace
