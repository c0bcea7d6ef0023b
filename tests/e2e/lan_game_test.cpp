// Two copies of the program meet on the local network, headless on 127.0.0.1 with ports of their
// own and each with its own data folder, driven through their input descriptors as each
// other's trace lines appear, and play one network game in step.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace {

using Env = std::map<std::string, std::string>;
using Clock = std::chrono::steady_clock;

// A free UDP port of this machine (bound and let go at once).
uint16_t FreePort()
{
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // sin_port is still zero from the braces above, so the system picks an unused port here and
    // getsockname reads back which one it was.
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
    // Closed again so that a program started afterwards can bind the same number.
    close(fd);
    return ntohs(a.sin_port);
}

// A process (the program by default) whose output the test reads and which reads input lines
// from descriptor 3.
class Program {
public:
    // Starts the child with two pipes: one brings its standard output and error back to the test,
    // the other feeds its descriptor 3. If a pipe cannot be made, pid_ and both descriptors stay
    // -1, which the destructor takes as nothing to clean up.
    Program(const std::string& name, const std::filesystem::path& dir, const Env& env,
            std::vector<std::string> argv = {HM_PROGRAM})
        : name_(name)
    {
        int err[2], in[2];
        if (pipe(err) != 0 || pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            close(err[0]);
            close(in[1]);
            // Output is duplicated before descriptor 3 is replaced: should err[1] itself have the
            // number 3, the dup2 onto 3 would otherwise cut the child off from its output pipe.
            dup2(err[1], 1);
            dup2(err[1], 2);
            dup2(in[0], 3);
            // The exit codes 120 and 121 come back through Wait() and tell a missing folder from a
            // program that could not be started. _exit leaves without running the exit handlers or
            // flushing the stdio buffers copied from the test process.
            if (chdir(dir.c_str()) != 0) _exit(120);
            // The entries are added to the environment inherited from the test and replace
            // variables of the same name.
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            // execv wants a null-terminated array of writable strings. It does not search PATH, so
            // the first argument has to be a path.
            std::vector<char*> args;
            for (std::string& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(121);
        }
        // The parent lets go of the child's ends; its own copy of the write end would keep the
        // output pipe from reporting end of file after the child exits.
        close(err[1]);
        close(in[0]);
        err_ = err[0];
        in_ = in[1];
        // Without this the read loop in Saw() would block as soon as the pipe is empty.
        fcntl(err_, F_SETFL, O_NONBLOCK);
    }
    // Kills a child that is still running, so a test left early by an assertion leaves no process
    // behind. A child collected by Wait() is skipped, because its process number may already
    // belong to another process.
    ~Program()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
        if (in_ >= 0) close(in_);
    }

    // The line and its newline go out in one write; the odd cast discards the result without a
    // compiler warning.
    void Say(const std::string& line) { (void)!write(in_, (line + "\n").c_str(), line.size() + 1); }
    void Click(int x, int y) { Say("click " + std::to_string(x) + " " + std::to_string(y)); }
    void Key(int code)
    {
        Say("down " + std::to_string(code));
        Say("up " + std::to_string(code));
    }
    // Reads what waits; true once a line holds the text (searched from `from` on).
    bool Saw(const std::string& text, size_t from = 0)
    {
        char buf[8192];
        // Reads until the pipe is empty or closed. The search then runs over all text kept so far,
        // so a phrase split between two reads is found, and so is one printed long before the
        // call.
        for (ssize_t n; (n = read(err_, buf, sizeof buf)) > 0;) said_.append(buf, size_t(n));
        return said_.find(text, from) != std::string::npos;
    }
    // Searches before it looks at the deadline, so text that has already arrived succeeds at once.
    // Between searches it sleeps in poll until output comes or 50 ms pass.
    bool WaitFor(const std::string& text, int ms, size_t from = 0)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        while (!Saw(text, from)) {
            if (Clock::now() > until) return false;
            pollfd p{err_, POLLIN, 0};
            poll(&p, 1, 50);
        }
        return true;
    }
    // The rest of the last line that starts with the prefix.
    std::string Last(const std::string& prefix)
    {
        // Called for its reading alone, so that the search below sees the newest output.
        Saw("");
        // Going backwards, matches in the middle of a line are passed over. With the prefix "table
        // ", the output "table 01\nnew table 02\n" gives "01".
        size_t at = said_.rfind(prefix);
        while (at != std::string::npos && at > 0 && said_[at - 1] != '\n') at = at ? said_.rfind(prefix, at - 1) : std::string::npos;
        if (at == std::string::npos) return "";
        const size_t begin = at + prefix.size();
        // A line whose end has not arrived yet is returned as far as it goes, so callers that
        // decode it check the length.
        const size_t end = said_.find('\n', begin);
        return said_.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
    }
    // Gives the exit status from 0 up, -1000 when the time runs out, or -2000 less the signal
    // number: a child ended by signal 6 gives -2006. After a timeout reaped_ stays false and the
    // destructor still kills the child.
    int Wait(int ms)
    {
        const auto until = Clock::now() + std::chrono::milliseconds(ms);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            // Keeps emptying the pipe; a child blocked on a full one could not reach its exit.
            Saw("");
            if (Clock::now() > until) return -1000;
            usleep(20000);
        }
        reaped_ = true;
        // Collects what was printed between the last read and the exit, for Tail() to show.
        Saw("");
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2000 - WTERMSIG(status);
    }
    void Signal(int sig) { kill(pid_, sig); }
    // The last 3000 characters of output under the program's name, used as the message of a failed
    // assertion.
    std::string Tail() const
    {
        const size_t keep = 3000;
        return name_ + ":\n" + said_.substr(said_.size() > keep ? said_.size() - keep : 0);
    }
    size_t Mark() { Saw(""); return said_.size(); }

private:
    std::string name_;
    pid_t pid_ = -1;
    int err_ = -1;
    int in_ = -1;
    bool reaped_ = false;
    // All output read so far. It only grows, so a position in it stays valid.
    std::string said_;
};

// The limit for a single wait, one minute on the test's steady clock.
constexpr int kStepMs = 60000;

// The table of a "table HEX" line, as bytes.
std::vector<uint8_t> TableBytes(const std::string& hex)
{
    std::vector<uint8_t> out;
    // Two digits make a byte, and a space or a lone last digit ends the table: "0a1f 7" gives 10
    // and 31. An empty string gives no bytes.
    for (size_t i = 0; i + 1 < hex.size() && (hex[i] != ' '); i += 2)
        out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

// Each test gets a fresh folder with one full data tree for the host and one for the client. The
// programs run with these as working folders, so files written by one do not turn up at the other.
class LanGame : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* who : {"host", "client"}) {
            const auto dir = dir_.path() / who;
            std::filesystem::create_directories(dir);
            std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir / "data",
                                  std::filesystem::copy_options::recursive);
        }
    }
    Env Common()
    {
        // Descriptor 3 is the one Program connects to its input pipe. In a build with the address
        // sanitizer, the last entry makes a memory error or a leak show as a result other than 0
        // from Wait().
        return {{"HEARTHMOOR_BACKEND", "headless"}, {"HEARTHMOOR_TRACE", "1"},      {"HEARTHMOOR_INPUT_FD", "3"},
                {"HEARTHMOOR_CLOCK_SCALE", "5"},     {"HEARTHMOOR_LAN_TIMEOUT_MS", "60000"},
                {"ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1"}};
    }
    // Both sides up to the set-up page, the client seated in slot 1.
    static void Meet(Program& host, Program& client)
    {
        ToProviderPage(host, "Hild");
        ToProviderPage(client, "Ann");
        // The host opens its session first, since the client can only join one it finds in its
        // list.
        host.Click(400, 390);  // host a game
        ASSERT_TRUE(host.WaitFor("page 26", kStepMs)) << host.Tail();
        host.Click(400, 433);  // start hosting
        ASSERT_TRUE(host.WaitFor("page 27", kStepMs)) << host.Tail();
        client.Click(400, 433);  // join a game
        ASSERT_TRUE(client.WaitFor("page 25", kStepMs)) << client.Tail();
        // One look may come before the session can be found, so the search is repeated: 20 rounds
        // of up to 1.5 s, about 30 s in all.
        for (int tries = 0; tries < 20 && !client.Saw("session Hild's game(V1.471 DEMO)"); ++tries) {
            client.Click(400, 390);  // look again
            client.WaitFor("session Hild's game(V1.471 DEMO)", 1500);
        }
        ASSERT_TRUE(client.Saw("session Hild's game(V1.471 DEMO)")) << client.Tail();
        client.Click(400, 433);  // join
        ASSERT_TRUE(client.WaitFor("page 27", kStepMs)) << client.Tail();
        client.Click(157, 262);  // slot 1
        // The length is checked first, as a half-read line decodes to fewer bytes than the indexes
        // need. Comparing four bytes takes in the terminator, so "Anna" would not pass for "Ann".
        auto seated = [&] {
            const std::vector<uint8_t> t = TableBytes(host.Last("table "));
            return t.size() == 403 && t[66] == 1 && std::memcmp(&t[66 + 8], "Ann", 4) == 0;
        };
        // The text waited for is not expected in the output; the call serves as a 100 ms pause
        // that goes on reading. A hundred of them give the table about 10 s.
        for (int i = 0; i < 100 && !seated(); ++i) host.WaitFor("\x01", 100);
        ASSERT_TRUE(seated()) << host.Tail();
    }
    // Lobby ports of their own for the two programs.
    void Ports(Env& hostEnv, Env& clientEnv)
    {
        // The client's probe address names the host's discovery port, which is how the two find
        // each other on one machine.
        const uint16_t discovery = FreePort(), mesh = FreePort();
        hostEnv["HEARTHMOOR_LAN_DISCOVERY_PORT"] = std::to_string(discovery);
        hostEnv["HEARTHMOOR_LAN_PORT"] = std::to_string(mesh);
        clientEnv["HEARTHMOOR_LAN_PROBE"] = "127.0.0.1:" + std::to_string(discovery);
        clientEnv["HEARTHMOOR_LAN_DISCOVERY_PORT"] = std::to_string(FreePort());
        clientEnv["HEARTHMOOR_LAN_PORT"] = "0";
    }
    // From the main page through the multiplayer choice to the name page, with this name.
    static void ToProviderPage(Program& p, const char* name)
    {
        // A click is only a line in a pipe, so each one waits until the trace shows the page it is
        // meant for.
        ASSERT_TRUE(p.WaitFor("page 0", kStepMs)) << p.Tail();
        p.Click(200, 457);  // multiplayer
        ASSERT_TRUE(p.WaitFor("page 15", kStepMs)) << p.Tail();
        p.Click(400, 251);  // local network
        ASSERT_TRUE(p.WaitFor("page 23", kStepMs)) << p.Tail();
        for (int i = 0; i < 6; ++i) p.Key(14);  // "NoName" out
        p.Say(std::string("text ") + name);
        p.Click(400, 333);  // go on
        ASSERT_TRUE(p.WaitFor("page 24", kStepMs)) << p.Tail();
    }
    TempDir dir_;
};

TEST_F(LanGame, TwoProgramsMeetChatAndPlayOneGameInStep)
{
    Env hostEnv = Common(), clientEnv = Common();
    Ports(hostEnv, clientEnv);
    Program host("host", dir_.path() / "host", hostEnv);
    Program client("client", dir_.path() / "client", clientEnv);
    const auto began = Clock::now();
    Meet(host, client);
    // A failed assertion inside Meet() leaves only that function, so the test has to stop itself
    // here.
    if (HasFatalFailure()) return;

    client.Say("text hello");
    client.Key(28);
    // The line is looked for at the receiver, which shows that the message crossed over. The
    // sender's name comes with a tilde before each character.
    ASSERT_TRUE(host.WaitFor("chat ~A~n~n~: hello", kStepMs)) << host.Tail();
    host.Say("text welcome");
    host.Key(28);
    ASSERT_TRUE(client.WaitFor("chat ~H~i~l~d~: welcome", kStepMs)) << client.Tail();

    host.Click(270, 428);  // wares up: 2
    // The height is the list's top at 413, one row of 28 to skip the first entry and half a row to
    // hit the middle: 455.
    host.Click(600, 413 + 28 + 14);  // the second map, Two Fords
    // Read from the client's table although the host made the choice, so both changes must have
    // come across before the start.
    auto chosen = [&] {
        const std::vector<uint8_t> t = TableBytes(client.Last("table "));
        return t.size() == 403 && t[396] == 1 && t[400] == 2;
    };
    for (int i = 0; i < 100 && !chosen(); ++i) client.WaitFor("\x01", 100);
    ASSERT_TRUE(chosen()) << client.Tail() << host.Tail();

    host.Click(112, 536);  // start
    // The space at the end keeps "mission=1" from matching a longer number such as 10.
    ASSERT_TRUE(host.WaitFor("game mode=2 local=0 mission=1 ", kStepMs)) << host.Tail();
    ASSERT_TRUE(client.WaitFor("game mode=2 local=1 mission=1 ", kStepMs)) << client.Tail();
    EXPECT_EQ(host.Last("table "), client.Last("table ")) << "the same table";

    for (int turn : {100, 200, 300}) {
        const std::string line = "turn=" + std::to_string(turn) + " ";
        const auto until = Clock::now() + std::chrono::seconds(240);
        while (!(host.Saw(line) && client.Saw(line)) && Clock::now() < until) {
            // Space answers a notice box, should one show while a machine waits.
            host.Key(57);
            client.Key(57);
            host.WaitFor(line, 500);
        }
        // Both lines must exist before they are compared: Last() gives an empty string for a
        // missing one, and two of those would be equal.
        ASSERT_TRUE(host.Saw(line)) << host.Tail();
        ASSERT_TRUE(client.Saw(line)) << client.Tail();
        EXPECT_EQ(host.Last(line), client.Last(line)) << "turn " << turn;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();
    std::printf("two programs: lobby and 300 turns in %.1f s\n", seconds);
    // Both are signalled before either is waited for. A program must catch the signal and leave
    // with 0; dying of it would give -2015.
    host.Signal(SIGTERM);
    client.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(kStepMs), 0) << host.Tail();
    EXPECT_EQ(client.Wait(kStepMs), 0) << client.Tail();
}

// A network save of hmsim, offered by the host as its first saved game, goes over to the member
// on the transfer page and both programs resume it in step.
TEST_F(LanGame, TwoProgramsResumeASavedNetworkGameInStep)
{
    // A data tree for hmsim that links to the test data except for its save folder, which is a
    // real one here, so the save is not written into the shared data.
    const auto saves = dir_.path() / "saves";
    std::filesystem::create_directories(saves / "data" / "save");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(HM_TEST_DATA_DIR) / "data"))
        if (entry.path().filename() != "save") std::filesystem::create_directory_symlink(entry.path(), saves / "data" / entry.path().filename());
    const std::string saved = (saves / "data" / "save" / "network.sav").string();
    {
        const std::string folder = saves.string();
        Program first("hmsim host", saves, {},
                      {HM_HMSIM, folder, "--net", "host", "127.0.0.1:0", "--players", "2", "--ticks", "400", "--speed", "20",
                       "--save-at", "200", saved});
        // Port 0 in the arguments leaves the choice to the system, so the second process learns
        // the number from the first one's output.
        ASSERT_TRUE(first.WaitFor("listening 127.0.0.1:", kStepMs)) << first.Tail();
        const std::string port = first.Last("listening 127.0.0.1:");
        Program second("hmsim client", saves, {},
                       {HM_HMSIM, folder, "--net", "join", "127.0.0.1:" + port, "--ticks", "400", "--speed", "20"});
        ASSERT_EQ(first.Wait(kStepMs * 2), 0) << first.Tail();
        ASSERT_EQ(second.Wait(kStepMs), 0) << second.Tail();
    }
    const auto hostData = dir_.path() / "host" / "data";
    std::filesystem::create_directories(hostData / "save");
    // Only the host is given the save, so the client has to receive it through the transfer.
    std::filesystem::copy_file(saved, hostData / "save" / "gamem000.sav");
    // With one map left the saved game is the list's second row.
    for (int m = 1; m <= 5; ++m) std::filesystem::remove(hostData / "mission" / ("mmission" + std::to_string(m) + ".dat"));

    Env hostEnv = Common(), clientEnv = Common();
    Ports(hostEnv, clientEnv);
    Program host("host", dir_.path() / "host", hostEnv);
    Program client("client", dir_.path() / "client", clientEnv);
    Meet(host, client);
    if (HasFatalFailure()) return;
    host.Click(600, 413 + 28 + 14);  // "Saved game 1"
    // The saved game appears as 50 in the byte that held 1 for the second map, and the game line
    // below repeats it as mission=50.
    auto chosen = [&] {
        const std::vector<uint8_t> t = TableBytes(client.Last("table "));
        return t.size() == 403 && t[396] == 50;
    };
    for (int i = 0; i < 100 && !chosen(); ++i) client.WaitFor("\x01", 100);
    ASSERT_TRUE(chosen()) << client.Tail() << host.Tail();

    host.Click(112, 536);  // start
    ASSERT_TRUE(client.WaitFor("page 28", kStepMs)) << client.Tail();
    ASSERT_TRUE(host.WaitFor("game mode=2 local=0 mission=50 ", kStepMs)) << host.Tail() << client.Tail();
    ASSERT_TRUE(client.WaitFor("game mode=2 local=1 mission=50 ", kStepMs)) << client.Tail() << host.Tail();
    // Equal sizes show that the received file is complete; the contents are put to the test by
    // playing on in step.
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "client" / "data" / "save" / "temp.sav"),
              std::filesystem::file_size(saved));

    const std::string line = "turn=300 ";
    const auto until = Clock::now() + std::chrono::seconds(240);
    while (!(host.Saw(line) && client.Saw(line)) && Clock::now() < until) {
        host.Key(57);
        client.Key(57);
        host.WaitFor(line, 500);
    }
    ASSERT_TRUE(host.Saw(line)) << host.Tail();
    ASSERT_TRUE(client.Saw(line)) << client.Tail();
    EXPECT_EQ(host.Last(line), client.Last(line));
    host.Signal(SIGTERM);
    client.Signal(SIGTERM);
    EXPECT_EQ(host.Wait(kStepMs), 0) << host.Tail();
    EXPECT_EQ(client.Wait(kStepMs), 0) << client.Tail();
}

}  // namespace
