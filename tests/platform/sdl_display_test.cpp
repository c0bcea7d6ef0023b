// The SDL display, first on SDL's dummy video driver (no screen needed), then
// on a private Xvfb server, where a screenshot of the window is compared with
// the 8-bit frame through the palette.

#include "platform/display/sdl_display.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/display/main_window.h"
#include "sys/sys_display.h"
#include "sys/sys_palette.h"
#include "tests/platform/x11_screenshot.h"

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

// posix_spawnp takes the child's environment as an argument; passing this one lets Xvfb inherit
// the test's own, PATH included.
extern char** environ;

namespace {

SYS_RECT Screen(int w, int h) { return SYS_RECT::FromSize(0, 0, w, h); }

// A pattern that uses many indexes and differs along both axes.
uint8_t PatternIndex(int x, int y) { return static_cast<uint8_t>((x / 3 + y * 7) & 0xFF); }

// Rows are stepped by pitch, not by width, because a surface row may be longer than its visible
// part.
void DrawPattern(SYS_SURFACE* s)
{
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) s->bits[x + y * s->pitch] = PatternIndex(x, y);
}

SYS_PALETTE TestPalette()
{
    SYS_PALETTE p;
    // 37 is odd, so i * 37 modulo 256 gives each index its own first channel and no two entries
    // share a colour; a wrong index therefore shows as a wrong colour. Index 7 becomes (3, 248,
    // 93): 259 wraps to 3, and 7 ^ 0x5A is 0x5D.
    for (int i = 0; i < 256; ++i)
        p.SetColour(static_cast<uint8_t>(i), static_cast<uint8_t>(i * 37), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i ^ 0x5A));
    return p;
}

// Packs a palette entry into the same 0x00RRGGBB layout that WindowPixels and X11WindowPixels
// return, so pixels can be compared with a plain !=.
uint32_t Rgb(const SYS_PALETTE& p, uint8_t index)
{
    const uint8_t* c = p.Colour(index);
    return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
}

// The window's pixels as 0x00RRGGBB, from the surface the software renderer draws to.
std::vector<uint32_t> WindowPixels(SDL_Window* window, int& w, int& h)
{
    std::vector<uint32_t> out;
    // This surface belongs to the window and must not be freed here; only the converted copy is
    // ours. On either failure the result is empty, and w and h keep the caller's values.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return out;
    SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0);
    if (!argb) return out;
    w = argb->w;
    h = argb->h;
    for (int y = 0; y < h; ++y) {
        // pitch counts bytes, so the row offset is added to a byte pointer before the cast to
        // 32-bit pixels.
        const uint32_t* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(argb->pixels) + y * argb->pitch);
        for (int x = 0; x < w; ++x) out.push_back(row[x] & 0xFFFFFF);
    }
    SDL_FreeSurface(argb);
    return out;
}

class SdlDisplayOnDummy : public testing::Test {
protected:
    // Set before Open(), because SDL reads the variable when its video subsystem starts.
    void SetUp() override { setenv("SDL_VIDEODRIVER", "dummy", 1); }
    void Open(int w, int h, bool windowed)
    {
        window = platform::MainWindow::CreateSdl("display test", w, h, platform::WindowOptions{windowed});
        if (!window) GTEST_SKIP() << "SDL video cannot start here";
    }
    // Held by the fixture so that it outlives the SYS_DISPLAY in the test body, which is given the
    // raw pointer.
    std::unique_ptr<platform::MainWindow> window;
};

TEST_F(SdlDisplayOnDummy, PresentsTheFrameThroughThePalette)
{
    Open(800, 600, true);
    SYS_DISPLAY display;
    ASSERT_EQ(display.Create(Screen(800, 600), window.get(), SYS_DISPLAY::kFullScreen), 1);
    // The pixels are read back from the SDL window, so the comparison means something only if the
    // display chose the SDL device.
    ASSERT_NE(dynamic_cast<platform::SdlDisplay*>(display.device()), nullptr);
    const SYS_PALETTE palette = TestPalette();
    display.SetPalette(palette);
    display.DrawFrame(DrawPattern);
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = WindowPixels(window->sdl_window(), w, h);
    ASSERT_EQ(w, 800);
    ASSERT_EQ(h, 600);
    // Mismatches are counted and checked once; an EXPECT per pixel could print 480000 failures.
    int wrong = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) wrong += shown[x + y * w] != Rgb(palette, PatternIndex(x, y));
    EXPECT_EQ(wrong, 0);

    // The back buffer still holds the last frame when the next one starts.
    int kept = 0;
    // This callback draws nothing and only compares, so the count reaches 800 * 600 just when
    // every pixel survived from the frame before.
    display.DrawFrame([&](SYS_SURFACE* s) {
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) kept += s->bits[x + y * s->pitch] == PatternIndex(x, y);
    });
    EXPECT_EQ(kept, 800 * 600);

    // A new palette shows on the screen without another frame.
    SYS_PALETTE red;
    for (int i = 0; i < 256; ++i) red.SetColour(static_cast<uint8_t>(i), 255, 0, static_cast<uint8_t>(i));
    display.SetPalette(red);
    const std::vector<uint32_t> recoloured = WindowPixels(window->sdl_window(), w, h);
    // One pixel is enough here: PatternIndex(10, 20) is 3 + 140 = 143, which the new palette maps
    // to 0xFF008F.
    EXPECT_EQ(recoloured[10 + 20 * w], Rgb(red, PatternIndex(10, 20)));
}

TEST_F(SdlDisplayOnDummy, EveryModeWorksAndAWindowFollowsTheModeSize)
{
    Open(800, 600, true);
    SYS_DISPLAY display;
    ASSERT_EQ(display.Create(Screen(800, 600), window.get(), SYS_DISPLAY::kFullScreen), 1);
    // The list ends with the starting size, so returning to it is covered as well.
    for (const auto& [mw, mh] : {std::pair{640, 480}, std::pair{1024, 768}, std::pair{1280, 960}, std::pair{1280, 1024}, std::pair{800, 600}}) {
        ASSERT_EQ(display.SetMode(mw, mh, 8), 1) << mw;
        // 640x480 can be set, yet it is reported as not available; the two answers are
        // independent.
        EXPECT_EQ(display.IsModeAvailable(mw, mh, 8), mw == 640 ? 0 : 1);
        bool drawn = false;
        // The flag proves that the callback ran; without it, the size checks inside could be
        // passed over unnoticed.
        display.DrawFrame([&](SYS_SURFACE* s) {
            drawn = true;
            EXPECT_EQ(s->width, mw);
            EXPECT_EQ(s->height, mh);
        });
        EXPECT_TRUE(drawn);
        int w = 0, h = 0;
        SDL_GetWindowSize(window->sdl_window(), &w, &h);
        EXPECT_EQ(w, mw);
        EXPECT_EQ(h, mh);
    }
}

TEST_F(SdlDisplayOnDummy, FullScreenScalesTheModeAndLetterboxesTheRest)
{
    Open(800, 600, false);
    SYS_DISPLAY display;
    ASSERT_EQ(display.Create(Screen(800, 600), window.get(), SYS_DISPLAY::kFullScreen), 1);
    ASSERT_EQ(display.SetMode(1280, 1024, 8), 1);
    SYS_PALETTE white;
    for (int i = 0; i < 256; ++i) white.SetColour(static_cast<uint8_t>(i), 255, 255, 255);
    display.SetPalette(white);
    // Nothing is drawn, and nothing needs to be: all 256 entries are white, so whatever the buffer
    // holds shows white and black can come only from the bars.
    display.DrawFrame([](SYS_SURFACE*) {});
    int w = 0, h = 0;
    const std::vector<uint32_t> shown = WindowPixels(window->sdl_window(), w, h);
    ASSERT_FALSE(shown.empty());
    // A 5:4 mode on a wider desktop: black bars left and right, white between.
    if (w * 4 > h * 5) {
        // On a 1024x768 window, for example, 4096 > 3840: the picture is 768 * 5 / 4 = 960 wide,
        // which leaves 32 black columns on each side.
        EXPECT_EQ(shown[0 + (h / 2) * w], 0u);
        EXPECT_EQ(shown[(w - 1) + (h / 2) * w], 0u);
    }
    EXPECT_EQ(shown[w / 2 + (h / 2) * w], 0xFFFFFFu);
}

#ifdef HM_HAVE_X11

// A private X server for one test, on a display number it picks itself.
class Xvfb {
public:
    Xvfb()
    {
        int fds[2];
        if (pipe(fds) != 0) return;
        // The server writes its chosen number to this descriptor, which it inherits because pipe()
        // does not mark it close-on-exec.
        const std::string fd = std::to_string(fds[1]);
        const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        // With our copy of the write end closed, a server that exits early gives end of file in
        // ReadDisplay instead of a wait for the whole deadline.
        close(fds[1]);
        if (pid_ > 0) display_ = ReadDisplay(fds[0]);
        close(fds[0]);
    }
    ~Xvfb()
    {
        // The guard matters: kill() with -1 would signal every process we may signal. The wait
        // reaps the child.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    // Collects digits up to the newline, so "7\n" becomes ":7"; end of file or 20 seconds without
    // a full line gives an empty string.
    static std::string ReadDisplay(int fd)
    {
        std::string number;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The short poll brings the loop back to its deadline check even when the server
            // writes nothing.
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c;
            if (read(fd, &c, 1) != 1) break;
            if (c == '\n') return ":" + number;
            number += c;
        }
        return "";
    }

    pid_t pid_ = -1;
    std::string display_;
};

TEST(SdlDisplayOnXvfb, AScreenshotOfThePresentedFrameMatchesTheBufferThroughThePalette)
{
    // Declared first, so the server is stopped last, after the display and window that use it.
    Xvfb server;
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
    setenv("DISPLAY", server.display().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
#ifdef __SANITIZE_ADDRESS__
    // The X libraries that SDL loads keep a few small blocks past their
    // unloading; the display code itself is leak-checked by the tests above.
    __lsan::ScopedDisabler x11LibrariesLeak;
#endif
    auto window = platform::MainWindow::CreateSdl("screenshot", 800, 600, platform::WindowOptions{true});
    ASSERT_TRUE(window) << SDL_GetError();
    SYS_DISPLAY display;
    ASSERT_EQ(display.Create(Screen(800, 600), window.get(), SYS_DISPLAY::kFullScreen), 1);
    const SYS_PALETTE palette = TestPalette();
    display.SetPalette(palette);

    // The window may take a moment to be mapped: present until the shot matches.
    int wrong = -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (wrong != 0 && std::chrono::steady_clock::now() < deadline) {
        SDL_PumpEvents();
        display.DrawFrame(DrawPattern);
        std::vector<uint32_t> shot;
        ASSERT_TRUE(X11WindowPixels(server.display(), window->sdl_window(), 800, 600, shot));
        wrong = 0;
        for (int py = 0; py < 600; ++py)
            for (int px = 0; px < 800; ++px) wrong += shot[px + py * 800] != Rgb(palette, PatternIndex(px, py));
        if (wrong) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(wrong, 0);
    // The display lets go of the window before the window is destroyed, and both go while the
    // server still runs.
    display.Destroy();
    window.reset();
}

#endif

}  // namespace
