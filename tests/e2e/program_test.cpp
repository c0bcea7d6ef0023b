// The real program as a user starts it: headless, with SDL but no video, and under Xvfb.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "tests/support/frame_reference.h"
#include "tests/support/temp_dir.h"

namespace {

using Env = std::map<std::string, std::string>;  // an empty value removes the variable

// A child process whose standard error the test reads line by line.
class Child {
public:
    Child(const std::vector<std::string>& argv, const Env& env, const std::filesystem::path& cwd,
          int extra_fd = -1)
    {
        int err[2];
        if (pipe(err) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(err[1], 2);
            close(err[0]);
            if (extra_fd >= 0) dup2(extra_fd, 3);
            if (chdir(cwd.c_str()) != 0) _exit(120);
            for (const auto& [k, v] : env) {
                if (v.empty()) unsetenv(k.c_str());
                else setenv(k.c_str(), v.c_str(), 1);
            }
            std::vector<char*> args;
            for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(121);
        }
        close(err[1]);
        err_ = err[0];
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child()
    {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (err_ >= 0) close(err_);
    }

    // Reads standard error until a line holds `text`; false at the end or after the timeout.
    bool WaitForLine(const std::string& text, int timeout_ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        for (;;) {
            if (said_.find(text) != std::string::npos) return true;
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            deadline - std::chrono::steady_clock::now())
                                            .count());
            if (left <= 0) return false;
            pollfd p{err_, POLLIN, 0};
            if (poll(&p, 1, left) <= 0) continue;
            char buf[4096];
            ssize_t n = read(err_, buf, sizeof buf);
            if (n <= 0) return said_.find(text) != std::string::npos;
            said_.append(buf, static_cast<size_t>(n));
        }
    }

    // The exit code, or -1000 when it did not end in time (it is then killed).
    int Wait(int timeout_ms)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            WaitForLine("\x01never", 20);  // keeps the pipe drained
            if (std::chrono::steady_clock::now() > deadline) return -1000;
        }
        reaped_ = true;
        WaitForLine("\x01never", 0);
        return WIFEXITED(status) ? static_cast<int8_t>(WEXITSTATUS(status)) : -2000 - WTERMSIG(status);
    }

    void Signal(int sig) { kill(pid_, sig); }
    const std::string& said() const { return said_; }

private:
    pid_t pid_ = -1;
    int err_ = -1;
    bool reaped_ = false;
    std::string said_;
};

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir_.path() / "data",
                              std::filesystem::copy_options::recursive);
    }
    Child Start(Env env, int extra_fd = -1)
    {
        env.emplace("HEARTHMOOR_DEBUG", "1");
        env.emplace("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1");
        return Child({HM_PROGRAM}, env, dir_.path(), extra_fd);
    }
    TempDir dir_;
};

constexpr int kStartMs = 60000;

TEST_F(Program, HeadlessRunStartsTheMissionAndEndsCleanlyOnTermination)
{
    Child game = Start({{"HEARTHMOOR_BACKEND", "headless"}});
    ASSERT_TRUE(game.WaitForLine("shell: game started", kStartMs)) << game.said();
    game.WaitForLine("\x01never", 300);  // lets the game run a little
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(kStartMs), 0) << game.said();
    EXPECT_NE(game.said().find("shell: game ended after"), std::string::npos) << game.said();
}

TEST_F(Program, WithoutAWindowTheProgramEndsWithOne)
{
    Child game = Start({{"HEARTHMOOR_BACKEND", ""}, {"SDL_VIDEODRIVER", "no-such-driver"}});
    EXPECT_EQ(game.Wait(kStartMs), 1) << game.said();
}

// Xvfb picks a free display number and writes it to the descriptor it is given.
class Xvfb {
public:
    explicit Xvfb(const std::filesystem::path& dir)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = std::make_unique<Child>(
            std::vector<std::string>{"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24",
                                     "-nolisten", "tcp"},
            Env{}, dir, fds[1]);
        close(fds[1]);
        pollfd p{fds[0], POLLIN, 0};
        char buf[32] = {};
        if (poll(&p, 1, 20000) > 0 && read(fds[0], buf, sizeof buf - 1) > 0)
            display_ = std::string(":") + std::to_string(std::atoi(buf));
        close(fds[0]);
    }
    ~Xvfb()
    {
        if (server_) server_->Signal(SIGTERM);
        if (server_) server_->Wait(10000);
    }
    const std::string& display() const { return display_; }

private:
    std::unique_ptr<Child> server_;
    std::string display_;
};

Window FindWindowNamed(Display* d, Window w, const char* title)
{
    char* name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match) return w;
    }
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < count && !found; ++i) found = FindWindowNamed(d, children[i], title);
    if (children) XFree(children);
    return found;
}

TEST_F(Program, UnderXvfbTheWindowOpensAndItsFramesCanBeScreenshot)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x(dir_.path());
    ASSERT_FALSE(x.display().empty());
    // The X and SDL libraries keep memory to the end of the process; only ours is checked.
    Child game = Start({{"HEARTHMOOR_BACKEND", ""},
                        {"DISPLAY", x.display()},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    ASSERT_TRUE(game.WaitForLine("shell: game started", kStartMs)) << game.said();

    Display* d = nullptr;
    for (int i = 0; i < 100 && !d; ++i) {
        d = XOpenDisplay(x.display().c_str());
        if (!d) usleep(50000);
    }
    ASSERT_NE(d, nullptr) << x.display();
    Window root = DefaultRootWindow(d);
    Window w = FindWindowNamed(d, root, "Hearthmoor QDR");
    EXPECT_NE(w, 0u);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(d, w ? w : root, &attrs));
    EXPECT_EQ(attrs.map_state, IsViewable);
    // The window's map view shows mission 1 as the headless view does: the same eye-checked
    // reference (the left column is the play screen's, which the headless view leaves black).
    ReducedFrame reference;
    ASSERT_TRUE(ReadPpm(std::string(HM_SOURCE_DIR) + "/tests/e2e/reference/mission1_res1.ppm", reference));
    FrameDifference seen{255, 1};
    for (int attempt = 0; attempt < 50 && (seen.meanDifference > 8 || seen.shareAbove40 > 0.03); ++attempt) {
        usleep(100000);
        XImage* frame = XGetImage(d, root, 0, 0, 1024, 768, AllPlanes, ZPixmap);
        if (!frame) continue;
        std::vector<uint8_t> rgb(size_t(1024) * 768 * 3);
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                const unsigned long p = XGetPixel(frame, x, y);
                uint8_t* out = &rgb[(size_t(y) * 1024 + x) * 3];
                out[0] = uint8_t(p >> 16), out[1] = uint8_t(p >> 8), out[2] = uint8_t(p);
            }
        XDestroyImage(frame);
        seen = Compare(Reduce(1024, 768, rgb), reference, 224 / 8);
    }
    EXPECT_LE(seen.meanDifference, 8.0);
    EXPECT_LE(seen.shareAbove40, 0.03);
    XImage* image = XGetImage(d, root, 0, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::ofstream shot(dir_.path() / "screenshot.ppm", std::ios::binary);
    shot << "P6\n1024 768\n255\n";
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            unsigned long p = XGetPixel(image, x, y);
            char rgb[3] = {static_cast<char>(p >> 16), static_cast<char>(p >> 8), static_cast<char>(p)};
            shot.write(rgb, 3);
        }
    shot.close();
    EXPECT_EQ(std::filesystem::file_size(dir_.path() / "screenshot.ppm"), 16u + 1024u * 768u * 3u);
    XDestroyImage(image);
    XCloseDisplay(d);

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(kStartMs), 0) << game.said();
    size_t at = game.said().find("shell: game ended after ");
    ASSERT_NE(at, std::string::npos) << game.said();
    EXPECT_GT(std::atoi(game.said().c_str() + at + 24), 0) << "no frames were presented";
}

}  // namespace
