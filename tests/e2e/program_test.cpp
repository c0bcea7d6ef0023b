// The real program as a user starts it: headless, with SDL but no video, and under Xvfb.
#include <gtest/gtest.h>

// Before the X headers, whose macros clash with member names.
#include "game/menus/front_end.h"
#include "game/resources/text_library.h"
#include "game/shell/shell.h"
#include "platform/display/headless_display.h"
#include "platform/display/main_window.h"
#include "platform/os/clock.h"
#include "sys/sys_display.h"
#include "world/core/presentation_random.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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

TEST_F(Program, HeadlessRunOpensTheMainMenuAndEndsCleanlyOnTermination)
{
    Child game = Start({{"HEARTHMOOR_BACKEND", "headless"}});
    ASSERT_TRUE(game.WaitForLine("menus: page 0", kStartMs)) << game.said();
    game.WaitForLine("\x01never", 300);  // lets the menus run a little
    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(kStartMs), 0) << game.said();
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

// Page 0 as the headless display shows it, in 0x00RRGGBB, drawn in this process on the same
// data with the same presentation sequence.
std::vector<uint32_t> HeadlessMainPage(const std::filesystem::path& dir)
{
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    os::VirtualClock clock{1000, os::VirtualClock::Mode::Auto};
    os::SetCurrentClock(&clock);
    const SYS_RECT screen = SYS_RECT::FromSize(0, 0, 800, 600);
    g_app.window = platform::MainWindow::CreateHeadless(800, 600);
    g_app.display = new SYS_DISPLAY();
    g_app.display->Create(screen, g_app.window.get(), SYS_DISPLAY::kFullScreen);
    g_app.display->SetMode(800, 600, 8);
    g_app.menuTexts = new TextLibrary();
    g_app.menuTexts->LoadFile("data\\misc\\setup.lib");
    ThePresentationRandom() = PresentationRandom();
    std::vector<uint32_t> rgb(800 * 600);
    {
        FrontEnd front_end(6);
        front_end.Frame();
        front_end.Frame();
        auto* device = static_cast<platform::HeadlessDisplay*>(g_app.display->device());
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) rgb[size_t(y) * 800 + x] = device->ScreenRgb(x, y);
    }
    ShutdownSystems();
    g_app.window.reset();
    g_appState = kAppBetweenSessions;
    os::SetCurrentClock(nullptr);
    std::filesystem::current_path(previous);
    return rgb;
}

int ChannelDistance(uint32_t a, uint32_t b)
{
    int worst = 0;
    for (int shift = 0; shift <= 16; shift += 8)
        worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return worst;
}

// A PNG of 24-bit pixels with stored (uncompressed) deflate blocks.
void WritePng(const std::filesystem::path& path, int w, int h, const std::vector<uint32_t>& rgb)
{
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    auto be32 = [](uint32_t v) {
        return std::string{char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    };
    auto chunk = [&](const std::string& type, const std::string& data) {
        return be32(uint32_t(data.size())) + type + data + be32(crc(type + data));
    };
    std::string raw;
    for (int y = 0; y < h; ++y) {
        raw += '\0';
        for (int x = 0; x < w; ++x) {
            uint32_t p = rgb[size_t(y) * w + x];
            raw += char(p >> 16);
            raw += char(p >> 8);
            raw += char(p);
        }
    }
    std::string z = "\x78\x01";
    uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size(); at += 65535) {
        const size_t n = std::min<size_t>(65535, raw.size() - at);
        z += char(at + n == raw.size() ? 1 : 0);
        z += char(n & 0xFF);
        z += char(n >> 8);
        z += char(~n & 0xFF);
        z += char((~n >> 8) & 0xFF);
        z += raw.substr(at, n);
    }
    z += be32((b << 16) | a);
    std::string ihdr = be32(uint32_t(w)) + be32(uint32_t(h)) + std::string("\x08\x02\x00\x00\x00", 5);
    std::ofstream out(path, std::ios::binary);
    out << std::string("\x89PNG\r\n\x1a\n", 8) << chunk("IHDR", ihdr) << chunk("IDAT", z) << chunk("IEND", "");
}

TEST_F(Program, UnderXvfbTheWindowShowsTheMainMenu)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x(dir_.path());
    ASSERT_FALSE(x.display().empty());
    // The X and SDL libraries keep memory to the end of the process; only ours is checked.
    Child game = Start({{"HEARTHMOOR_BACKEND", ""},
                        {"DISPLAY", x.display()},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}});
    ASSERT_TRUE(game.WaitForLine("menus: page 0", kStartMs)) << game.said();
    game.WaitForLine("\x01never", 700);  // a few frames are presented

    Display* d = nullptr;
    for (int i = 0; i < 100 && !d; ++i) {
        d = XOpenDisplay(x.display().c_str());
        if (!d) usleep(50000);
    }
    ASSERT_NE(d, nullptr) << x.display();
    Window root = DefaultRootWindow(d);
    Window w = FindWindowNamed(d, root, "Hearthmoor QDR");
    ASSERT_NE(w, 0u);
    XWindowAttributes attrs{};
    ASSERT_TRUE(XGetWindowAttributes(d, w, &attrs));
    EXPECT_EQ(attrs.map_state, IsViewable);
    int wx = 0, wy = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, root, 0, 0, &wx, &wy, &child);
    XImage* image = XGetImage(d, root, 0, 0, 1024, 768, AllPlanes, ZPixmap);
    ASSERT_NE(image, nullptr);
    std::vector<uint32_t> shot(1024 * 768);
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) shot[size_t(y) * 1024 + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    XCloseDisplay(d);
    WritePng(std::filesystem::path(HM_BINARY_DIR) / "main_menu_xvfb.png", 1024, 768, shot);

    // The 800 x 600 frame, letterboxed into the window.
    const std::vector<uint32_t> expected = HeadlessMainPage(dir_.path());
    const double scale = std::min(attrs.width / 800.0, attrs.height / 600.0);
    const double left = wx + (attrs.width - 800 * scale) / 2;
    const double top = wy + (attrs.height - 600 * scale) / 2;
    struct Point {
        int x, y;
    };
    std::vector<Point> points = {{248, 143}, {646, 532}};  // the picture, the resolution button
    for (int y : {245, 278, 311, 344, 377, 410, 443, 476, 512}) points.push_back({246, y + 14});
    for (const Point& p : points) {
        const int sx = int(left + (p.x + 0.5) * scale);
        const int sy = int(top + (p.y + 0.5) * scale);
        ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < 1024 && sy < 768);
        // Scaling may blend a pixel with its neighbours.
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::min(best, ChannelDistance(shot[size_t(sy) * 1024 + sx],
                                                      expected[size_t(p.y + dy) * 800 + p.x + dx]));
        EXPECT_LE(best, 24) << "at " << p.x << ", " << p.y;
    }

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(kStartMs), 0) << game.said();
}

}  // namespace
