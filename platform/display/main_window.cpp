/*
 * Makes the program's window, real or headless, and the display device that matches it.
 * Environment variables choose the kind in Create; the two specific factories can also be called
 * directly. A null window_ is the sole mark of a headless object, and both the destructor and
 * CreateDisplay go by it. A real window also holds one reference to SDL's video system, given back
 * when the object dies.
 */
#include "platform/display/main_window.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/display/headless_display.h"
#include "platform/display/sdl_display.h"

namespace platform {

WindowOptions WindowOptionsFromEnvironment()
{
    WindowOptions options;
    const char* windowed = std::getenv("HEARTHMOOR_WINDOWED");
    // Unset, empty and "0" mean full screen; other values, even "no", ask for a window.
    options.windowed = windowed && std::strcmp(windowed, "") != 0 && std::strcmp(windowed, "0") != 0;
    return options;
}

std::unique_ptr<MainWindow> MainWindow::Create(const char* title, int width, int height)
{
    const char* backend = std::getenv("HEARTHMOOR_BACKEND");
    if (backend && std::strcmp(backend, "headless") == 0) return CreateHeadless(width, height);
    return CreateSdl(title, width, height, WindowOptionsFromEnvironment());
}

std::unique_ptr<MainWindow> MainWindow::CreateHeadless(int width, int height)
{
    return std::unique_ptr<MainWindow>(new MainWindow(nullptr, width, height, WindowOptions{true}));
}

std::unique_ptr<MainWindow> MainWindow::CreateSdl(const char* title, int width, int height, WindowOptions options)
{
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "window: no video: %s\n", SDL_GetError());
        return nullptr;
    }
    // This full-screen flag keeps the desktop's resolution, so width() and height() give the size
    // asked for, which the real window may not have.
    const uint32_t flags = SDL_WINDOW_SHOWN | (options.windowed ? 0u : uint32_t{SDL_WINDOW_FULLSCREEN_DESKTOP});
    SDL_Window* window = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    if (!window) {
        std::fprintf(stderr, "window: not created: %s\n", SDL_GetError());
        // SDL counts its users of a subsystem, so the successful start above must be undone here.
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return nullptr;
    }
    // The game draws its own cursor.
    SDL_ShowCursor(SDL_DISABLE);
    return std::unique_ptr<MainWindow>(new MainWindow(window, width, height, options));
}

MainWindow::MainWindow(SDL_Window* window, int width, int height, WindowOptions options)
    : window_(window), width_(width), height_(height), options_(options)
{
}

MainWindow::~MainWindow()
{
    // A headless object never started the video system and must not stop it for others.
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

std::unique_ptr<DisplayBackend> MainWindow::CreateDisplay(uint32_t& result)
{
    // Set first, because the headless path does not touch it again.
    result = kDisplayOk;
    if (headless()) return std::make_unique<HeadlessDisplay>();
    return SdlDisplay::Create(window_, options_.windowed, result);
}

}  // namespace platform
