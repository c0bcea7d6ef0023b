#pragma once
// The program's one window: an SDL window (full screen on the desktop, or a
// plain window when the user asks for one) or, headless, no window at all.
// The display and the input layer both stand on it.

#include <memory>

struct SDL_Window;

namespace platform {

class DisplayBackend;

struct WindowOptions {
    bool windowed = false;
};

// HEARTHMOOR_WINDOWED=1 asks for a window instead of the full screen.
WindowOptions WindowOptionsFromEnvironment();

class MainWindow {
public:
    // HEARTHMOOR_BACKEND=headless gives a headless window, anything else an
    // SDL window; null when no window can be made.
    static std::unique_ptr<MainWindow> Create(const char* title, int width, int height);
    static std::unique_ptr<MainWindow> CreateHeadless(int width, int height);
    // Null when SDL's video system or the window cannot be had.
    static std::unique_ptr<MainWindow> CreateSdl(const char* title, int width, int height, WindowOptions options);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    bool headless() const { return window_ == nullptr; }
    bool windowed() const { return options_.windowed; }
    SDL_Window* sdl_window() const { return window_; }  // null when headless
    int width() const { return width_; }
    int height() const { return height_; }

    // A display device for this window (an SdlDisplay or a HeadlessDisplay);
    // null, with the reason in `result`, when none can be made.
    std::unique_ptr<DisplayBackend> CreateDisplay(uint32_t& result);

private:
    MainWindow(SDL_Window* window, int width, int height, WindowOptions options);

    SDL_Window* window_;
    int width_;
    int height_;
    WindowOptions options_;
};

}  // namespace platform
