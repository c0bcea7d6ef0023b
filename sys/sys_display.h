#pragma once
// The program's one 8-bit display. Every frame is drawn by a callback on the
// locked back buffer, which keeps what it holds from frame to frame and is
// then shown whole. The device under it is platform/display: SDL2 or headless.

#include <cstdint>
#include <functional>
#include <memory>

#include "sys/sys_rect.h"
#include "sys/sys_surface.h"

class SYS_PALETTE;

namespace platform {
class DisplayBackend;
class MainWindow;
}  // namespace platform

class SYS_DISPLAY {
public:
    static constexpr uint16_t kFullScreen = 1;  // full screen and exclusive
    static constexpr uint16_t k16Bit = 2;       // not offered: the device is 8-bit
    static constexpr uint16_t kGdiWindow = 4;   // a plain window; the same device here
    static constexpr int kModeSlots = 6;
    static constexpr int kErrorRecords = 93;

    struct ErrorRecord {
        uint32_t code;
        const char* text;
    };
    struct ModeSlot {
        uint8_t valid = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    using DrawCallback = std::function<void(SYS_SURFACE*)>;

    SYS_DISPLAY();
    ~SYS_DISPLAY();
    SYS_DISPLAY(const SYS_DISPLAY&) = delete;
    SYS_DISPLAY& operator=(const SYS_DISPLAY&) = delete;

    // 1 when the display can draw. On failure the error is shown and 0
    // returned, so that start-up can end instead of running without a screen.
    // The window must outlive the display.
    int Create(const SYS_RECT& rect, platform::MainWindow* window, uint16_t flags);
    // The same on a device made by the caller (tests, tools).
    int Create(const SYS_RECT& rect, std::unique_ptr<platform::DisplayBackend> device, uint16_t flags);
    void Destroy();
    void Clear();

    // Switches to a mode with a cleared buffer and the grey palette; 1 on
    // success. A failure is shown and leaves the display unusable until a
    // later mode change or Restore succeeds.
    int SetMode(int width, int height, int bits);
    // Locks the back buffer, runs the callback on it and shows it. A lock
    // that fails skips the callback.
    void DrawFrame(const DrawCallback& callback);
    int SetPalette(const SYS_PALETTE& palette);
    // After the program regains the foreground.
    int Restore();
    int IsModeAvailable(int width, int height, int bits) const;

    // The error box, captioned "ERROR", with the code's text.
    void ShowError(uint32_t code);
    // The text of the first record with the code, else "DD:END".
    static const char* ErrorText(uint32_t code);

    bool IsUsable() const { return device_ != nullptr && usable_; }
    uint16_t flags() const { return flags_; }
    uint16_t width() const { return width_; }
    uint16_t height() const { return height_; }
    const SYS_RECT& screen() const { return screen_; }
    const ModeSlot& modeSlot(int i) const { return modes_[i]; }
    platform::MainWindow* window() const { return window_; }
    platform::DisplayBackend* device() const { return device_.get(); }

private:
    int Fail(uint32_t code);
    uint32_t SetGreyPalette();
    void ListModes();

    uint16_t flags_ = 0;
    uint16_t width_ = 0;
    uint16_t height_ = 0;
    SYS_RECT screen_;
    std::unique_ptr<platform::DisplayBackend> device_;
    ModeSlot modes_[kModeSlots];
    platform::MainWindow* window_ = nullptr;
    bool usable_ = false;
};
