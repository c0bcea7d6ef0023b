// Several hmsim processes play one local-network game on 127.0.0.1; each prints its world hash
// at the same turn tick, and the processes of one run must agree.

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Steady = std::chrono::steady_clock;

// One hmsim process with its output in files of the test's folder.
class Process {
public:
    // Every process writes files of its own: a second game must never read the first one's.
    Process(const TempDir& dir, std::string name, const std::string& args)
    {
        // The counter is shared by all Process objects, so two hosts become for example host-1 and
        // host-3.
        name += "-" + std::to_string(++started_);
        out_ = dir.File(name + ".out");
        // exec replaces the shell, so pid_ is hmsim itself and both the kill signals and the exit
        // code belong to it. The shell splits args into words at spaces.
        std::string line = "exec " + std::string(HM_HMSIM) + " " + args + " >" + out_ + " 2>" + dir.File(name + ".err") +
                           " </dev/null";
        const char* argv[] = {"/bin/sh", "-c", line.c_str(), nullptr};
        // Passing environ hands on variables a test has set with setenv. After a failed spawn pid_
        // is -1, and Wait then returns -1 at once.
        if (posix_spawn(&pid_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
    }
    ~Process()
    {
        // Only a process that was started and not yet reaped is killed; once Wait has collected
        // it, its pid may belong to another process.
        if (pid_ > 0 && code_ < 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    // The exit code, or -1 when the process did not end in time (it is killed then).
    int Wait(int seconds = 120)
    {
        // Polls without blocking so that the time limit can take effect. The result is kept, so a
        // second call returns it at once.
        auto until = Steady::now() + std::chrono::seconds(seconds);
        while (code_ < 0 && pid_ > 0) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                // An end by signal counts as 128, which stays distinct from the -1 of a timeout.
                code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
                break;
            }
            if (Steady::now() > until) {
                kill(pid_, SIGKILL);
                waitpid(pid_, nullptr, 0);
                code_ = -1;
                // The process is already reaped, so this keeps the destructor from signalling its
                // pid again.
                pid_ = -1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return code_;
    }

    // Reads the file anew on each call; while the process runs, the text may end in the middle of
    // a line.
    std::string Output() const { return ReadFileBytes(out_); }

    // The port of "listening 127.0.0.1:PORT", waited for.
    std::string ListeningPort()
    {
        auto until = Steady::now() + std::chrono::seconds(120);
        while (Steady::now() < until) {
            std::string text = Output();
            size_t at = text.find("listening 127.0.0.1:");
            size_t end = text.find('\n', at);
            // The newline must be there too, or a half-written port could be returned. 20 is the
            // length of the text searched for, so the result is what follows it up to the line
            // end.
            if (at != std::string::npos && end != std::string::npos) return text.substr(at + 20, end - at - 20);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return {};
    }

    // "hash" of the line "ticks=T hash=H ticks_per_s=R", with T; empty when there is none.
    std::string Hash(uint32_t* ticks = nullptr) const
    {
        std::string text = Output();
        // Skips matches inside a line; only one at the start of the text or right after a newline
        // counts.
        size_t at = text.find("ticks=");
        while (at != std::string::npos && at > 0 && text[at - 1] != '\n') at = text.find("ticks=", at + 1);
        if (at == std::string::npos) return {};
        unsigned t = 0;
        char hash[17] = {};
        // Takes at most 16 lowercase hex digits, which with the terminator fill the 17 bytes. Both
        // fields must be read, otherwise the result is empty and the caller's ticks stay
        // unchanged.
        if (std::sscanf(text.c_str() + at, "ticks=%u hash=%16[0-9a-f]", &t, hash) != 2) return {};
        if (ticks) *ticks = t;
        return hash;
    }

private:
    static inline int started_ = 0;
    std::string out_;
    pid_t pid_ = -1;
    // Stays negative until an exit status has been collected; the destructor and Wait both rely on
    // that.
    int code_ = -1;
};


// Starts a host and its clients with the common arguments, waits for all of them.
class Game {
public:
    // Blocks until each process has ended or been killed, so tests can read codes and output
    // straight away. Process 0 is the host and client i is process i + 1.
    Game(const TempDir& dir, const std::string& common, const std::string& hostExtra,
         const std::vector<std::string>& clientExtras)
    {
        const std::string data = HM_TEST_DATA_DIR;
        // The host is a player too, hence one more than the clients.
        std::string players = std::to_string(clientExtras.size() + 1);
        processes.push_back(std::make_unique<Process>(
            dir, "host", data + " --net host 127.0.0.1:0 --players " + players + " " + common + " " + hostExtra));
        // The host asks for port 0, so the clients can be started only once it has printed the
        // port it really uses.
        std::string port = processes[0]->ListeningPort();
        // A constructor cannot use the ASSERT macros, which return from the function, so the run
        // goes on after a failure here.
        EXPECT_FALSE(port.empty()) << processes[0]->Output();
        for (size_t i = 0; i < clientExtras.size(); ++i) {
            processes.push_back(std::make_unique<Process>(
                dir, "client" + std::to_string(i), data + " --net join 127.0.0.1:" + port + " " + common + " " + clientExtras[i]));
            // Joining one after the other keeps the ids in start order.
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
        }
        // Waits in start order, so codes[i] belongs to processes[i]. The time limit of each one
        // starts only when its turn comes.
        for (auto& p : processes) codes.push_back(p->Wait());
    }

    Process& operator[](size_t i) { return *processes[i]; }
    std::vector<std::unique_ptr<Process>> processes;
    std::vector<int> codes;
};

// The client count leaves out the host. The name becomes part of the test's name, so it may hold
// only letters, digits and underscores and must be unique.
struct NetRunCase {
    const char* name;
    int clients;
    std::string common;
};

class HmsimNetwork : public ::testing::TestWithParam<NetRunCase> {};

}  // namespace

TEST_P(HmsimNetwork, AllProcessesPrintOneHash)
{
    TempDir dir;
    const NetRunCase& r = GetParam();
    // The empty strings only set the number of clients; none gets extra arguments.
    Game game(dir, r.common, "", std::vector<std::string>(static_cast<size_t>(r.clients)));
    uint32_t ticks = 0;
    std::string hash = game[0].Hash(&ticks);
    // Without this stop, processes that all printed no hash would count as equal.
    ASSERT_FALSE(hash.empty()) << game[0].Output();
    // Must match the --ticks value in each case of the suite below.
    EXPECT_EQ(ticks, 3000u);
    for (size_t i = 0; i < game.processes.size(); ++i) {
        EXPECT_EQ(game.codes[i], 0) << i << "\n" << game[i].Output();
        EXPECT_EQ(game[i].Hash(), hash) << i << "\n" << game[i].Output();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Loopback, HmsimNetwork,
    // At 50 times real speed a stalled turn is 120 ms of real time, which a busy machine
    // reaches on its own: the hashes are what these runs check, so stalls may be many.
    ::testing::Values(NetRunCase{"two", 1, "--ticks 3000 --speed 50 --stall-limit 1000"},
                      NetRunCase{"four", 3, "--ticks 3000 --speed 50 --stall-limit 1000"},
                      // Player 4 hears nothing for 6 s, player 5 is 150 ms behind.
                      NetRunCase{"four_dropped_and_slow", 3,
                          "--ticks 3000 --speed 50 --stall-limit 1000 --faults seed=3,drop=4@20000-26000,slow=5@150"}),
    [](const ::testing::TestParamInfo<NetRunCase>& info) { return std::string(info.param.name); });

TEST(HmsimNetworkDepartures, ClientsLeavingOrVanishingAndTheHostLeavingLeaveTheSurvivorsEqual)
{
    // The survivors are process indexes: 0 is the host and 1 the first client. When the first of
    // two clients leaves, 0 and 2 remain.
    struct Case {
        const char* name;
        std::string host;
        std::vector<std::string> clients;
        std::vector<size_t> survivors;
    };
    const Case cases[] = {
        {"a client leaves", "", {"--leave-at 600", ""}, {0, 2}},
        {"a client vanishes", "", {"", "--vanish-at 600"}, {0, 1}},
        {"the host leaves", "--leave-at 600", {"", ""}, {1, 2}},
    };
    // Set before the games start, because a process gets its environment when it is spawned.
    setenv("HEARTHMOOR_LAN_TIMEOUT_MS", "1500", 1);
    for (const Case& c : cases) {
        TempDir dir;
        Game game(dir, "--ticks 1500 --speed 20 --stall-limit 20", c.host, c.clients);
        // The first survivor gives the reference hash. It is checked with EXPECT so that the later
        // cases and the unsetenv at the end still run.
        std::string hash = game[c.survivors[0]].Hash();
        EXPECT_FALSE(hash.empty()) << c.name << "\n" << game[c.survivors[0]].Output();
        for (size_t s : c.survivors) {
            EXPECT_EQ(game.codes[s], 0) << c.name << " " << s << "\n" << game[s].Output();
            EXPECT_EQ(game[s].Hash(), hash) << c.name << " " << s << "\n" << game[s].Output();
        }
        // Equal hashes alone would not show that anyone departed, so each survivor must have
        // reported it as well.
        for (size_t s : c.survivors) {
            EXPECT_NE(game[s].Output().find("has left the game."), std::string::npos) << c.name << " " << s;
        }
    }
    // Later tests in this program would otherwise hand the short timeout on to their own
    // processes.
    unsetenv("HEARTHMOOR_LAN_TIMEOUT_MS");
}

TEST(HmsimNetworkCommands, AClientCannotDemolishTheHostsHouses)
{
    TempDir dir;
    std::string demolish;
    // Forty lines that differ only in the house number, 0 to 39.
    for (int house = 0; house < 40; ++house) demolish += "20 0 16 " + std::to_string(house) + " 0 0 0\n";
    WriteFileBytes(dir.File("demolish.txt"), demolish);
    auto houses = [](const std::string& out) {
        size_t at = out.find("player=0 houses=");
        // The search for the closing space starts 9 characters in, past the space after
        // "player=0", so "player=0 houses=12 ..." yields "player=0 houses=12".
        return at == std::string::npos ? std::string() : out.substr(at, out.find(' ', at + 9) - at);
    };
    std::string common = "--ticks 120 --speed 20 --stats";
    // The run without commands is the baseline for the house counts. Each Game has finished before
    // the next one starts.
    Game plain(dir, common, "", {""});
    Game forged(dir, common, "", {"--commands " + dir.File("demolish.txt")});
    // Guards the comparisons below, which would also hold if no run printed a house count.
    ASSERT_FALSE(houses(plain[0].Output()).empty()) << plain[0].Output();
    EXPECT_EQ(houses(forged[0].Output()), houses(plain[0].Output()));
    EXPECT_EQ(houses(forged[1].Output()), houses(plain[0].Output()));
    EXPECT_EQ(forged[0].Hash(), forged[1].Hash());
    // The same commands from the host's own player do take the houses down.
    Game own(dir, common, "--commands " + dir.File("demolish.txt"), {""});
    // Shows that the command file has an effect; if it had none, the equal counts above would
    // prove nothing.
    EXPECT_NE(houses(own[0].Output()), houses(plain[0].Output()));
    EXPECT_EQ(own[0].Hash(), own[1].Hash());
}

TEST(HmsimNetworkSave, ANetworkSaveResumesOnTwoProcesses)
{
    // A data folder of our own: the resumed game reads data/save/temp.sav.
    TempDir dir;
    std::filesystem::path data = dir.path() / "data";
    // A real folder, not a link, so that the saves land in the test's own folder and not in the
    // shared test data.
    std::filesystem::create_directories(data / "save");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HM_TEST_DATA_DIR) / "data")) {
        // The rest of the data is only linked, which avoids a copy.
        if (entry.path().filename() != "save") std::filesystem::create_directory_symlink(entry.path(), data / entry.path().filename());
    }
    const std::string saved = (data / "save" / "network.sav").string();
    // Does the work of Game for two players, but with this test's folder as the data location,
    // where Game would pass the shared one.
    auto run = [&](const std::string& common, const std::string& hostExtra) {
        const std::string folder = dir.path().string();
        std::vector<std::unique_ptr<Process>> ps;
        ps.push_back(std::make_unique<Process>(dir, "host", folder + " --net host 127.0.0.1:0 --players 2 " + common + " " + hostExtra));
        std::string port = ps[0]->ListeningPort();
        ps.push_back(std::make_unique<Process>(dir, "client", folder + " --net join 127.0.0.1:" + port + " " + common));
        std::vector<std::string> hashes;
        for (auto& p : ps) {
            EXPECT_EQ(p->Wait(), 0) << p->Output();
            // Read only after Wait, when the output is complete. Index 0 is the host's hash and 1
            // the client's.
            hashes.push_back(p->Hash());
        }
        return hashes;
    };
    // Only the host is told to save, halfway through the run.
    std::vector<std::string> first = run("--ticks 600 --speed 20", "--save-at 300 " + saved);
    ASSERT_FALSE(first[0].empty());
    EXPECT_EQ(first[0], first[1]);
    ASSERT_TRUE(std::filesystem::exists(saved));
    std::filesystem::copy_file(saved, data / "save" / "temp.sav");
    // The two resumed processes are compared with each other, not with the first run.
    std::vector<std::string> resumed = run("--ticks 600 --speed 20 --lobby-mission 50", "");
    ASSERT_FALSE(resumed[0].empty());
    EXPECT_EQ(resumed[0], resumed[1]);
}
