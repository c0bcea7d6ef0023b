/*
 * Runs one 8-bit display on a backend device: it sets the mode and palette, then lends the locked
 * back buffer to a callback for each frame. Both Create overloads meet in one set-up that clears
 * the state, takes the device, sets the mode, loads the grey palette and lists the modes before it
 * marks the display usable. DrawFrame tests that mark, so a frame asked for after a failed mode
 * change does nothing. A failed Create gives the device up, while a failed SetMode keeps it for
 * Restore.
 */
#include "sys/sys_display.h"

#include <cstdlib>

#include "platform/display/display_backend.h"
#include "platform/display/main_window.h"
#include "platform/os/message.h"
#include "sys/sys_palette.h"

namespace {

constexpr int kAllowedModes[][2] = {{800, 600}, {1024, 768}, {1280, 960}, {1280, 1024}};

bool IsAllowedMode(const platform::DisplayMode& mode)
{
    if (mode.bits != 8) return false;
    for (const auto& m : kAllowedModes)
        if (mode.width == m[0] && mode.height == m[1]) return true;
    return false;
}

// A device that keeps answering "still drawing" would hang the loop.
constexpr int kLockRetries = 10000;

}  // namespace

SYS_DISPLAY::SYS_DISPLAY() = default;

SYS_DISPLAY::~SYS_DISPLAY() { Destroy(); }

int SYS_DISPLAY::Create(const SYS_RECT& rect, platform::MainWindow* window, uint16_t flags)
{
    // Without a window nothing overwrites this code, so it is the one shown.
    uint32_t result = platform::kDisplayInvalidParams;
    std::unique_ptr<platform::DisplayBackend> device;
    if (window) device = window->CreateDisplay(result);
    if (!device) {
        // Drops an earlier device too, so the message below goes to the system's error box.
        Clear();
        flags_ = flags;
        // No device despite an OK result would show the text for success, so it is reported as a
        // missing driver.
        return Fail(result == platform::kDisplayOk ? platform::kDisplayNoDriver : result);
    }
    if (!Create(rect, std::move(device), flags)) return 0;
    // Set last, because the inner Create starts with Clear, which nulls the window.
    window_ = window;
    return 1;
}

int SYS_DISPLAY::Create(const SYS_RECT& rect, std::unique_ptr<platform::DisplayBackend> device, uint16_t flags)
{
    Clear();
    // Subtracting in 64 bits avoids overflow, and the edges may come in either order: left 800 and
    // right 0 give 800.
    width_ = static_cast<uint16_t>(std::abs(int64_t{rect.right} - rect.left));
    height_ = static_cast<uint16_t>(std::abs(int64_t{rect.bottom} - rect.top));
    flags_ = flags;
    screen_ = rect;
    device_ = std::move(device);
    if (!device_) return Fail(platform::kDisplayNoDriver);
    if (flags & k16Bit) return Fail(platform::kDisplayUnsupportedMode);
    if (const uint32_t code = device_->SetMode(width_, height_); code != platform::kDisplayOk) return Fail(code);
    if (const uint32_t code = SetGreyPalette(); code != platform::kDisplayOk) return Fail(code);
    ListModes();
    usable_ = true;
    return 1;
}

int SYS_DISPLAY::Fail(uint32_t code)
{
    // Shown before the device is released, since ShowError prefers the device's own message.
    ShowError(code);
    device_.reset();
    usable_ = false;
    return 0;
}

void SYS_DISPLAY::Destroy()
{
    device_.reset();
    Clear();
}

// The flags, size and screen rectangle stay as they were.
void SYS_DISPLAY::Clear()
{
    device_.reset();
    for (ModeSlot& slot : modes_) slot = ModeSlot{};
    window_ = nullptr;
    usable_ = false;
}

uint32_t SYS_DISPLAY::SetGreyPalette()
{
    platform::PaletteColours grey;
    for (int i = 0; i < 256; ++i) grey[i][0] = grey[i][1] = grey[i][2] = static_cast<uint8_t>(i);
    return device_->SetPalette(grey);
}

void SYS_DISPLAY::ListModes()
{
    // Slots fill from the front in the device's order, and a refused mode uses none. Clear must
    // have emptied them before.
    int next = 0;
    for (const platform::DisplayMode& mode : device_->Modes()) {
        if (next == kModeSlots) break;
        if (!IsAllowedMode(mode)) continue;
        modes_[next++] = ModeSlot{1, mode.width, mode.height};
    }
}

int SYS_DISPLAY::SetMode(int width, int height, int bits)
{
    if (!device_) return 0;
    if (bits != 8) ShowError(platform::kDisplayUnsupportedMode);
    // The size is stored before the device is asked, so that after a failure Restore tries this
    // same size again.
    screen_.left = 0;
    screen_.top = 0;
    screen_.right = width;
    screen_.bottom = height;
    width_ = static_cast<uint16_t>(width);
    height_ = static_cast<uint16_t>(height);
    uint32_t code = device_->SetMode(width, height);
    if (code == platform::kDisplayOk) code = SetGreyPalette();
    if (code != platform::kDisplayOk) {
        // The device stays, so that a later mode change or Restore can bring
        // the display back; until then frames are skipped.
        ShowError(code);
        usable_ = false;
        return 0;
    }
    usable_ = true;
    return 1;
}

void SYS_DISPLAY::DrawFrame(const DrawCallback& callback)
{
    if (!IsUsable()) return;
    platform::LockedFrame frame;
    uint32_t code = device_->Lock(frame);
    for (int tries = 0; code == platform::kDisplayWasStillDrawing && tries < kLockRetries; ++tries)
        code = device_->Lock(frame);
    const bool locked = code == platform::kDisplayOk;
    if (locked) {
        // This surface and its bits are valid only until Unlock, so the callback must not keep the
        // pointer.
        SYS_SURFACE surface;
        surface.width = frame.width;
        surface.height = frame.height;
        surface.pitch = frame.pitch;
        surface.bits = frame.bits;
        if (callback) callback(&surface);
        device_->Unlock();
    }
    // Full screen shows the back buffer whether or not this frame drew on it.
    if (locked || (flags_ & kFullScreen)) device_->Present();
}

int SYS_DISPLAY::SetPalette(const SYS_PALETTE& palette)
{
    if (!device_) return 0;
    return device_->SetPalette(palette.colours) == platform::kDisplayOk ? 1 : 0;
}

int SYS_DISPLAY::Restore()
{
    if (!device_) return 0;
    // After a failed mode change the whole mode is set again, which also brings back the grey
    // palette.
    if (!usable_) return SetMode(width_, height_, 8);
    return device_->Restore() == platform::kDisplayOk ? 1 : 0;
}

int SYS_DISPLAY::IsModeAvailable(int width, int height, int bits) const
{
    (void)bits;  // as with the modes listed, only the size counts
    // In a window the listed modes do not matter, so every size is accepted.
    if (!(flags_ & kFullScreen)) return 1;
    for (const ModeSlot& slot : modes_)
        if (slot.valid && slot.width == width && slot.height == height) return 1;
    return 0;
}

void SYS_DISPLAY::ShowError(uint32_t code)
{
    const char* text = ErrorText(code);
    if (device_)
        device_->ShowMessage("ERROR", text);
    else
        os::ShowErrorBox("ERROR", text);
}
