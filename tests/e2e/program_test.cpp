// The real program as a user starts it: headless, with SDL but no video, and under Xvfb.
#include <gtest/gtest.h>

// Before the X headers, whose macros clash with member names.
#include "tests/e2e/in_game_fixture.h"
#include "game/menus/front_end.h"
#include "game/resources/display_tables.h"
#include "game/resources/text_library.h"
#include "game/shell/shell.h"
#include "platform/display/headless_display.h"
#include "platform/display/main_window.h"
#include "platform/input/key_codes.h"
#include "platform/os/clock.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_display.h"
#include "sys/sys_mouse.h"
#include "sys/sys_palette.h"
#include "world/core/presentation_random.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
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

// The program in the folder, with its debug lines on.
Child StartProgram(const std::filesystem::path& dir, Env env, int extra_fd = -1)
{
    env.emplace("HEARTHMOOR_DEBUG", "1");
    env.emplace("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=1");
    return Child({HM_PROGRAM}, env, dir, extra_fd);
}

class Program : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::copy(std::filesystem::path(HM_TEST_DATA_DIR) / "data", dir_.path() / "data",
                              std::filesystem::copy_options::recursive);
    }
    Child Start(Env env, int extra_fd = -1) { return StartProgram(dir_.path(), std::move(env), extra_fd); }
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

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

std::vector<std::string> XvfbArguments()
{
    return {"/usr/bin/Xvfb", "-displayfd", "3", "-screen", "0",
            std::to_string(kScreenW) + "x" + std::to_string(kScreenH) + "x24", "-nolisten", "tcp"};
}

// Xvfb picks a free display number and writes it to the descriptor it is given.
class Xvfb {
public:
    explicit Xvfb(const std::filesystem::path& dir)
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        server_ = std::make_unique<Child>(XvfbArguments(), Env{}, dir, fds[1]);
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

// The X server's display, once it accepts clients.
Display* OpenDisplay(const std::string& name)
{
    Display* d = nullptr;
    for (int i = 0; i < 100 && !d; ++i) {
        d = XOpenDisplay(name.c_str());
        if (!d) usleep(50000);
    }
    return d;
}

// The root window's pixels in 0x00RRGGBB; empty where they cannot be read.
std::vector<uint32_t> ScreenOf(Display* d, int w, int h)
{
    XImage* image = XGetImage(d, DefaultRootWindow(d), 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (image == nullptr) return {};
    std::vector<uint32_t> shot(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) shot[size_t(y) * w + x] = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
    XDestroyImage(image);
    return shot;
}

// Where a frame of the program sits on the screen: scaled to fit the window and centred in it.
struct Letterbox {
    double scale = 0, left = 0, top = 0;
    // The screen pixel showing the frame's pixel.
    int X(int frame_x) const { return int(left + (frame_x + 0.5) * scale); }
    int Y(int frame_y) const { return int(top + (frame_y + 0.5) * scale); }
};

// The program's window, viewable, and its letterbox for a frame of the size; false without one.
bool FindLetterbox(Display* d, int frame_w, int frame_h, Letterbox& box)
{
    Window root = DefaultRootWindow(d);
    Window w = FindWindowNamed(d, root, "Hearthmoor QDR");
    XWindowAttributes attrs{};
    if (w == 0 || !XGetWindowAttributes(d, w, &attrs) || attrs.map_state != IsViewable) return false;
    int wx = 0, wy = 0;
    Window child = 0;
    XTranslateCoordinates(d, w, root, 0, 0, &wx, &wy, &child);
    box.scale = std::min(attrs.width / double(frame_w), attrs.height / double(frame_h));
    box.left = wx + (attrs.width - frame_w * box.scale) / 2;
    box.top = wy + (attrs.height - frame_h * box.scale) / 2;
    return true;
}

// The X and SDL libraries keep memory to the end of the process; only ours is checked.
Env UnderX(const std::string& display)
{
    return {{"HEARTHMOOR_BACKEND", ""},
            {"DISPLAY", display},
            {"SDL_AUDIODRIVER", "dummy"},
            {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
}

TEST_F(Program, UnderXvfbTheWindowShowsTheMainMenu)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    Xvfb x(dir_.path());
    ASSERT_FALSE(x.display().empty());
    Child game = Start(UnderX(x.display()));
    ASSERT_TRUE(game.WaitForLine("menus: page 0", kStartMs)) << game.said();
    game.WaitForLine("\x01never", 700);  // a few frames are presented

    Display* d = OpenDisplay(x.display());
    ASSERT_NE(d, nullptr) << x.display();
    Letterbox box;
    ASSERT_TRUE(FindLetterbox(d, 800, 600, box));
    const std::vector<uint32_t> shot = ScreenOf(d, kScreenW, kScreenH);
    XCloseDisplay(d);
    ASSERT_FALSE(shot.empty());
    WritePng(std::filesystem::path(HM_BINARY_DIR) / "main_menu_xvfb.png", kScreenW, kScreenH, shot);

    // The 800 x 600 frame, letterboxed into the window.
    const std::vector<uint32_t> expected = HeadlessMainPage(dir_.path());
    struct Point {
        int x, y;
    };
    std::vector<Point> points = {{248, 143}, {646, 532}};  // the picture, the resolution button
    for (int y : {245, 278, 311, 344, 377, 410, 443, 476, 512}) points.push_back({246, y + 14});
    for (const Point& p : points) {
        const int sx = box.X(p.x);
        const int sy = box.Y(p.y);
        ASSERT_TRUE(sx >= 0 && sy >= 0 && sx < kScreenW && sy < kScreenH);
        // Scaling may blend a pixel with its neighbours.
        int best = 255;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                best = std::min(best, ChannelDistance(shot[size_t(sy) * kScreenW + sx],
                                                      expected[size_t(p.y + dy) * 800 + p.x + dx]));
        EXPECT_LE(best, 24) << "at " << p.x << ", " << p.y;
    }

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(kStartMs), 0) << game.said();
}

// XTest input, as a user's hands give it. SDL hands relative motion over in the window's
// pixels and the program scales it by its speed; at MOUSE_SPEED 0 (5 %) twenty raw steps
// make one pixel of the window. Each move asks half a pixel more: SDL keeps back the fraction
// of a step that scaling by the letterbox left over, and the program drops what is under a
// pixel, so a move of n pixels is met exactly where the frame is 1:1, whatever went before.
class FakeInput {
public:
    static constexpr int kStepsPerPixel = 20;
    FakeInput(Display* d, Child& game) : d_(d), game_(game) {}

    // Each part in a pass of its own: the program reads the sum of a pass.
    void MoveBy(int dx, int dy)
    {
        // A fake event carries 16-bit offsets.
        constexpr int kMostPixels = 1600;
        auto steps = [](int pixels) { return pixels * kStepsPerPixel + (pixels > 0 ? 10 : pixels < 0 ? -10 : 0); };
        while (dx != 0 || dy != 0) {
            const int sx = std::clamp(dx, -kMostPixels, kMostPixels);
            const int sy = std::clamp(dy, -kMostPixels, kMostPixels);
            XTestFakeRelativeMotionEvent(d_, steps(sx), steps(sy), CurrentTime);
            dx -= sx;
            dy -= sy;
            Settle();
        }
    }
    // True once the program holds the pointer: its mouse is acquired and reads relative motion.
    bool WaitForPointerHeld()
    {
        for (int tries = 0; tries < 200; ++tries) {
            const int r = XGrabPointer(d_, DefaultRootWindow(d_), False, 0, GrabModeAsync, GrabModeAsync, None,
                                       None, CurrentTime);
            if (r == AlreadyGrabbed) return true;
            if (r == GrabSuccess) XUngrabPointer(d_, CurrentTime);
            XFlush(d_);
            game_.WaitForLine("\x01never", 50);
        }
        return false;
    }
    // The pointer held in the program's top left corner, wherever it was.
    void ToCorner() { MoveBy(-5000, -5000); }
    // Pressed over several passes of the program's loop, as a hand holds it.
    void Click()
    {
        XTestFakeButtonEvent(d_, Button1, True, CurrentTime);
        Settle();
        XTestFakeButtonEvent(d_, Button1, False, CurrentTime);
        Settle();
    }
    void Key(KeySym key)
    {
        const KeyCode code = XKeysymToKeycode(d_, key);
        XTestFakeKeyEvent(d_, code, True, CurrentTime);
        Settle();
        XTestFakeKeyEvent(d_, code, False, CurrentTime);
        Settle();
    }

private:
    void Settle()
    {
        XFlush(d_);
        game_.WaitForLine("\x01never", 250);
    }
    Display* d_;
    Child& game_;
};

// The first mission started by the program under Xvfb, and the same mission in this process.
class ProgramInGame : public InGame {
protected:
    // Where the pointer rests in both: on the panel's wood, clear of its controls.
    static constexpr Point kRest{196, 452};

    struct Frame {
        std::vector<uint8_t> entries;  // the presented frame's palette entries
        uint32_t colours[256] = {};    // the palette now, 0x00RRGGBB
        SYS_PALETTE cycling;           // its colour-cycling ranges
        SYS_RECT panel;                // the control panel, within the screen
        SYS_RECT cursor;               // the cursor's picture

        uint32_t Rgb(int x, int y) const { return colours[entries[size_t(y) * kWidth + x]]; }
        // The colours an entry may show at some step of its cycle: itself when it does not cycle.
        std::vector<uint32_t> ColoursOf(uint8_t entry) const
        {
            for (int i = 0; i < cycling.cycleCount; ++i) {
                const SYS_PALETTE::Cycle& c = cycling.cycles[i];
                if (entry < c.first || entry >= c.first + c.count) continue;
                return std::vector<uint32_t>(colours + c.first, colours + c.first + c.count);
            }
            return {colours[entry]};
        }
    };

    // Mission 0 with key 1 pressed and the pointer at rest, as the game's own frames show it.
    Frame HeadlessBuildPage()
    {
        Frame f;
        if (!Start(0)) {
            ADD_FAILURE() << "mission 0 did not start";
            return f;
        }
        Passes(50);
        Key(platform::kKey1);
        script_->MoveTo(kRest.x, kRest.y);
        Settle();
        if (g_controlPanel->Page() != ControlPanel::kBuild) {
            ADD_FAILURE() << "page " << int(g_controlPanel->Page());
            return f;
        }
        f.entries.resize(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) f.entries[size_t(y) * kWidth + x] = Device().ScreenPixel(x, y);
        for (int i = 0; i < 256; ++i) {
            const uint8_t* c = Device().palette()[i];
            f.colours[i] = (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
        }
        f.cycling.Copy(g_displayTables->Palette());
        f.panel = g_controlPanel->rect;
        f.panel.bottom = std::min(f.panel.bottom, kHeight);
        const SYS_MOUSE& mouse = *g_app.input->Mouse();
        const SYS_BITMAP& c = *mouse.Cursor();
        f.cursor = SYS_RECT::FromSize(mouse.x + c.xOffset, mouse.y + c.yOffset, c.width, c.height);
        return f;
    }

    // The pixels of the area in the screenshot that do not show the frame's entry through the
    // palette, those of `left_out` not counted. The program cycles its colours at its own pace,
    // so an entry of a cycling range may show any colour of its range, but one colour everywhere.
    static int Differences(const std::vector<uint32_t>& shot, const Letterbox& box, const Frame& f,
                           const SYS_RECT& area, const SYS_RECT& left_out)
    {
        std::map<uint8_t, uint32_t> shown;
        int differences = 0;
        for (int y = area.top; y < area.bottom; ++y)
            for (int x = area.left; x < area.right; ++x) {
                if (left_out.Contains(x, y)) continue;
                const int sx = box.X(x), sy = box.Y(y);
                if (sx < 0 || sy < 0 || sx >= kScreenW || sy >= kScreenH) return -1;
                const uint8_t entry = f.entries[size_t(y) * kWidth + x];
                const uint32_t seen = shot[size_t(sy) * kScreenW + sx];
                const std::vector<uint32_t> allowed = f.ColoursOf(entry);
                const bool consistent = shown.emplace(entry, seen).first->second == seen;
                if (!consistent || std::find(allowed.begin(), allowed.end(), seen) == allowed.end()) ++differences;
            }
        return differences;
    }
};

TEST_F(ProgramInGame, UnderXvfbKeyOneOpensTheBuildPageAsTheHeadlessFrameShowsIt)
{
    if (!std::filesystem::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const Frame expected = HeadlessBuildPage();
    ASSERT_FALSE(expected.entries.empty()) << "key 1 did not open the build page in process";
    if (const char* where = std::getenv("HM_SHOT_DIR")) {
        std::vector<uint32_t> rgb;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) rgb.push_back(expected.Rgb(x, y));
        WritePng(std::filesystem::path(where) / "build_page_headless.png", kWidth, kHeight, rgb);
    }

    // The program in a folder of its own, at 1024 x 768, with the pointer's speed known.
    TempDir programDir;
    std::filesystem::copy(dir_.path() / "data", programDir.path() / "data", std::filesystem::copy_options::recursive);
    WriteFileBytes(programDir.path() / "setup.cfg", "!MOUSE_SPEED 0 \r\n!RESOLUTION 1 \r\n");
    Xvfb x(programDir.path());
    ASSERT_FALSE(x.display().empty());
    Child game = StartProgram(programDir.path(), UnderX(x.display()));
    ASSERT_TRUE(game.WaitForLine("menus: page 0", kStartMs)) << game.said();
    Display* d = OpenDisplay(x.display());
    ASSERT_NE(d, nullptr) << x.display();
    FakeInput input(d, game);

    // The menus' first button starts the first mission.
    Letterbox menu;
    ASSERT_TRUE(FindLetterbox(d, 800, 600, menu));
    ASSERT_TRUE(input.WaitForPointerHeld());
    input.ToCorner();
    input.MoveBy(menu.X(56 + 190) - menu.X(0), menu.Y(245 + 14) - menu.Y(0));
    input.Click();
    ASSERT_TRUE(game.WaitForLine("shell: game started (mode 0, argument 0)", kStartMs)) << game.said();
    ASSERT_TRUE(input.WaitForPointerHeld());

    // The game puts the pointer at (400, 300) as it starts.
    input.Key(XK_1);
    input.MoveBy(kRest.x - 400, kRest.y - 300);
    Letterbox play;
    ASSERT_TRUE(FindLetterbox(d, kWidth, kHeight, play));
    ASSERT_EQ(play.scale, 1.0);
    // The program draws at its own pace: the page is looked for until it shows.
    std::vector<uint32_t> shot;
    int differences = -1;
    for (int tries = 0; tries < 40 && differences != 0; ++tries) {
        game.WaitForLine("\x01never", 250);
        shot = ScreenOf(d, kScreenW, kScreenH);
        ASSERT_FALSE(shot.empty());
        differences = Differences(shot, play, expected, expected.panel, expected.cursor);
    }
    XCloseDisplay(d);
    WritePng(std::filesystem::path(HM_BINARY_DIR) / "build_page_xvfb.png", kScreenW, kScreenH, shot);
    EXPECT_EQ(differences, 0) << "pixels of the control panel that differ from the headless frame";
    // The moves put the pointer on the very pixel: the cursor is drawn where it is in process.
    EXPECT_EQ(Differences(shot, play, expected, expected.cursor, SYS_RECT{}), 0);

    game.Signal(SIGTERM);
    EXPECT_EQ(game.Wait(kStartMs), 0) << game.said();
}

}  // namespace
