#include "platform/display/sdl_display.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>

#include "platform/display/headless_display.h"
#include "platform/display/palette_convert.h"
#include "platform/os/message.h"

namespace platform {
namespace {

// When vsync does not hold the loop back (software renderers, some drivers),
// presents are spaced by at least this much so that the idle loop does not spin.
constexpr uint64_t kMinFrameMs = 13;

// The window of the display that exists, for the error boxes of the program.
SDL_Window* g_box_window = nullptr;

bool ShowBoxOverWindow(const char* title, const char* text)
{
    const char* driver = SDL_GetCurrentVideoDriver();
    // These drivers have no screen to show a box on.
    if (!g_box_window || !driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0)
        return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, g_box_window) == 0;
}

}  // namespace

std::unique_ptr<SdlDisplay> SdlDisplay::Create(SDL_Window* window, bool windowed, uint32_t& result)
{
    result = kDisplayNoDriver;
    if (!window) return nullptr;
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (!renderer) {
        std::fprintf(stderr, "display: no renderer: %s\n", SDL_GetError());
        return nullptr;
    }
    result = kDisplayOk;
    std::unique_ptr<SdlDisplay> display(new SdlDisplay(window, renderer, windowed));
    SDL_RendererInfo info;
    display->vsync_ = SDL_GetRendererInfo(renderer, &info) == 0 && (info.flags & SDL_RENDERER_PRESENTVSYNC);
    return display;
}

SdlDisplay::SdlDisplay(SDL_Window* window, SDL_Renderer* renderer, bool windowed)
    : window_(window), renderer_(renderer), windowed_(windowed)
{
    g_box_window = window;
    os::SetErrorBoxHook(ShowBoxOverWindow);
}

SdlDisplay::~SdlDisplay()
{
    if (g_box_window == window_) {
        os::SetErrorBoxHook(nullptr);
        g_box_window = nullptr;
    }
    if (texture_) SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
}

uint32_t SdlDisplay::MakeTexture()
{
    if (texture_) SDL_DestroyTexture(texture_);
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, width_, height_);
    if (!texture_) {
        std::fprintf(stderr, "display: no %dx%d texture: %s\n", width_, height_, SDL_GetError());
        return kDisplayOutOfMemory;
    }
    return kDisplayOk;
}

uint32_t SdlDisplay::SetMode(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF) return kDisplayUnsupportedMode;
    width_ = width;
    height_ = height;
    buffer_.assign(static_cast<size_t>(width) * height, 0);
    shown_ = false;
    if (windowed_) SDL_SetWindowSize(window_, width, height);
    // The mode is a logical size: the renderer scales it to the window and
    // letterboxes what does not fit the aspect.
    if (SDL_RenderSetLogicalSize(renderer_, width, height) != 0) return kDisplayUnsupportedMode;
    return MakeTexture();
}

uint32_t SdlDisplay::Lock(LockedFrame& frame)
{
    if (buffer_.empty()) return kDisplaySurfaceLost;
    frame.width = static_cast<uint16_t>(width_);
    frame.height = static_cast<uint16_t>(height_);
    frame.pitch = static_cast<uint16_t>(width_);
    frame.bits = buffer_.data();
    return kDisplayOk;
}

void SdlDisplay::Unlock() {}

uint32_t SdlDisplay::Present()
{
    if (!texture_ || buffer_.empty()) return kDisplaySurfaceLost;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return kDisplaySurfaceLost;
    ConvertIndexedRows(buffer_.data(), width_, width_, height_, table_, pixels, pitch);
    SDL_UnlockTexture(texture_);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_RenderPresent(renderer_);
    shown_ = true;
    Pace();
    return kDisplayOk;
}

void SdlDisplay::Pace()
{
    const uint64_t now = SDL_GetTicks64();
    if (!vsync_ && last_present_ms_ != 0 && now - last_present_ms_ < kMinFrameMs)
        SDL_Delay(static_cast<uint32_t>(kMinFrameMs - (now - last_present_ms_)));
    last_present_ms_ = SDL_GetTicks64();
}

uint32_t SdlDisplay::SetPalette(const PaletteColours& colours)
{
    for (int i = 0; i < 256; ++i)
        table_[i] = 0xFF000000u | (uint32_t{colours[i][0]} << 16) | (uint32_t{colours[i][1]} << 8) | colours[i][2];
    // A hardware palette recolours the screen at once; the back buffer still
    // holds what was presented last, so showing it again does the same.
    if (shown_) return Present();
    return kDisplayOk;
}

uint32_t SdlDisplay::Restore()
{
    if (buffer_.empty()) return kDisplaySurfaceLost;
    return texture_ ? kDisplayOk : MakeTexture();
}

std::vector<DisplayMode> SdlDisplay::Modes() const { return StandardDisplayModes(); }

void SdlDisplay::ShowMessage(const char* caption, const char* text)
{
    os::ShowErrorBox(caption, text);
}

}  // namespace platform
