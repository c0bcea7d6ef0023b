#pragma once
// The display without a screen: the back buffer, the palette and the last
// presented frame in memory, readable by tests. The pitch is wider than the
// width and its padding is watched, so a drawing that ignores the pitch shows.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/display/display_backend.h"

namespace platform {

// The sizes every device offers (scaling makes them all possible): the four
// game modes and the video mode.
std::vector<DisplayMode> StandardDisplayModes();

class HeadlessDisplay final : public DisplayBackend {
public:
    static constexpr int kPitchPad = 24;
    static constexpr uint8_t kPadByte = 0xA5;

    uint32_t SetMode(int width, int height) override;
    uint32_t Lock(LockedFrame& frame) override;
    void Unlock() override;
    uint32_t Present() override;
    uint32_t SetPalette(const PaletteColours& colours) override;
    uint32_t Restore() override;
    std::vector<DisplayMode> Modes() const override;
    void ShowMessage(const char* caption, const char* text) override;

    int width() const { return width_; }
    int height() const { return height_; }
    int pitch() const { return pitch_; }
    bool locked() const { return locked_; }
    // The back buffer as drawn so far.
    uint8_t BackPixel(int x, int y) const { return buffer_[static_cast<size_t>(x + y * pitch_)]; }
    // What the screen shows: the last presented frame through the palette now.
    uint8_t ScreenPixel(int x, int y) const { return screen_[static_cast<size_t>(x + y * width_)]; }
    uint32_t ScreenRgb(int x, int y) const;  // 0x00RRGGBB
    const PaletteColours& palette() const { return palette_; }
    int presents() const { return presents_; }
    int palette_uploads() const { return palette_uploads_; }
    // False when anything was written into the padding right of the rows.
    bool PaddingIntact() const;
    // The screen as a binary PPM picture; false when the file cannot be written.
    bool DumpFrame(const std::string& path) const;

    // Faults for tests: the next `times` locks fail with the code; the next
    // mode change fails with the code.
    void FailLocks(uint32_t code, int times);
    void FailNextSetMode(uint32_t code) { set_mode_failure_ = code; }
    // The modes the device reports from now on.
    void SetModes(std::vector<DisplayMode> modes) { modes_ = std::move(modes); }
    int lock_attempts() const { return lock_attempts_; }
    const std::vector<std::string>& messages() const { return messages_; }

private:
    int width_ = 0;
    int height_ = 0;
    int pitch_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<uint8_t> screen_;
    PaletteColours palette_ = {};
    bool locked_ = false;
    int presents_ = 0;
    int palette_uploads_ = 0;
    uint32_t lock_failure_ = kDisplayOk;
    int lock_failures_left_ = 0;
    int lock_attempts_ = 0;
    uint32_t set_mode_failure_ = kDisplayOk;
    std::vector<std::string> messages_;
    std::vector<DisplayMode> modes_ = StandardDisplayModes();
};

}  // namespace platform
