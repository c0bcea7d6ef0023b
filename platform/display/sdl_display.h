#pragma once
// The display over SDL2: the 8-bit back buffer in memory, converted through
// a 256-entry palette table into a streaming ARGB texture on every present,
// scaled to the window with letterboxing, presented with vsync.

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/display/display_backend.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace platform {

class SdlDisplay final : public DisplayBackend {
public:
    // Null, with the reason in `result`, when no renderer can be made.
    // A windowed display sizes its window to every mode.
    static std::unique_ptr<SdlDisplay> Create(SDL_Window* window, bool windowed, uint32_t& result);
    ~SdlDisplay() override;
    SdlDisplay(const SdlDisplay&) = delete;
    SdlDisplay& operator=(const SdlDisplay&) = delete;

    uint32_t SetMode(int width, int height) override;
    uint32_t Lock(LockedFrame& frame) override;
    void Unlock() override;
    uint32_t Present() override;
    uint32_t SetPalette(const PaletteColours& colours) override;
    uint32_t Restore() override;
    std::vector<DisplayMode> Modes() const override;
    void ShowMessage(const char* caption, const char* text) override;

    SDL_Renderer* renderer() const { return renderer_; }

private:
    SdlDisplay(SDL_Window* window, SDL_Renderer* renderer, bool windowed);
    uint32_t MakeTexture();
    void Pace();

    SDL_Window* window_;
    SDL_Renderer* renderer_;
    SDL_Texture* texture_ = nullptr;
    bool windowed_;
    bool vsync_ = false;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> buffer_;
    uint32_t table_[256] = {};
    bool shown_ = false;  // a frame has been presented since the mode was set
    uint64_t last_present_ms_ = 0;
};

}  // namespace platform
