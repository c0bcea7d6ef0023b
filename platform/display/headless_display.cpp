/*
 * Plays a display device in memory. Drawing goes into buffer_, whose rows are pitch_ apart;
 * Present copies the visible part into the tightly packed screen_, and the palette is applied only
 * when a colour is read. SetMode has to come first, since Lock and Present report a lost surface
 * while there is no buffer. Counters, recorded messages and injected failures let a test watch and
 * steer the callers.
 */
#include "platform/display/headless_display.h"

#include <cstdio>
#include <cstring>

#include "platform/os/message.h"

namespace platform {

std::vector<DisplayMode> StandardDisplayModes()
{
    return {{640, 480, 8}, {800, 600, 8}, {1024, 768, 8}, {1280, 960, 8}, {1280, 1024, 8}};
}

uint32_t HeadlessDisplay::SetMode(int width, int height)
{
    // The injected failure is used up by one call and leaves the current mode as it was.
    if (set_mode_failure_ != kDisplayOk) {
        const uint32_t code = set_mode_failure_;
        set_mode_failure_ = kDisplayOk;
        return code;
    }
    // LockedFrame holds sizes in 16 bits, and the pitch must fit as well, so the widest mode is
    // 65511.
    if (width <= 0 || height <= 0 || width + kPitchPad > 0xFFFF || height > 0xFFFF) return kDisplayUnsupportedMode;
    width_ = width;
    height_ = height;
    pitch_ = width + kPitchPad;
    buffer_.assign(static_cast<size_t>(pitch_) * height, 0);
    // At width 640 the pitch is 664, and bytes 640 to 663 of each row get the pad value that
    // PaddingIntact looks for.
    for (int y = 0; y < height; ++y) std::memset(&buffer_[static_cast<size_t>(y) * pitch_ + width], kPadByte, kPitchPad);
    screen_.assign(static_cast<size_t>(width) * height, 0);
    locked_ = false;
    return kDisplayOk;
}

uint32_t HeadlessDisplay::Lock(LockedFrame& frame)
{
    ++lock_attempts_;
    // Injected failures come before the buffer check and still count as attempts.
    if (lock_failures_left_ > 0) {
        --lock_failures_left_;
        return lock_failure_;
    }
    if (buffer_.empty()) return kDisplaySurfaceLost;
    frame.width = static_cast<uint16_t>(width_);
    frame.height = static_cast<uint16_t>(height_);
    frame.pitch = static_cast<uint16_t>(pitch_);
    frame.bits = buffer_.data();
    locked_ = true;
    return kDisplayOk;
}

void HeadlessDisplay::Unlock() { locked_ = false; }

uint32_t HeadlessDisplay::Present()
{
    if (buffer_.empty()) return kDisplaySurfaceLost;
    // Copied row by row because the two buffers have different row lengths.
    for (int y = 0; y < height_; ++y)
        std::memcpy(&screen_[static_cast<size_t>(y) * width_], &buffer_[static_cast<size_t>(y) * pitch_], static_cast<size_t>(width_));
    ++presents_;
    return kDisplayOk;
}

uint32_t HeadlessDisplay::SetPalette(const PaletteColours& colours)
{
    // screen_ holds indexes, so a new palette recolours the frame already shown without another
    // Present.
    std::memcpy(palette_, colours, sizeof palette_);
    ++palette_uploads_;
    return kDisplayOk;
}

uint32_t HeadlessDisplay::Restore() { return kDisplayOk; }

std::vector<DisplayMode> HeadlessDisplay::Modes() const { return modes_; }

void HeadlessDisplay::ShowMessage(const char* caption, const char* text)
{
    messages_.push_back(std::string(caption) + ": " + text);
    os::ShowErrorBox(caption, text);
}

uint32_t HeadlessDisplay::ScreenRgb(int x, int y) const
{
    const uint8_t* c = palette_[ScreenPixel(x, y)];
    // Red ends up highest: {0x12, 0x34, 0x56} gives 0x123456.
    return (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2];
}

bool HeadlessDisplay::PaddingIntact() const
{
    for (int y = 0; y < height_; ++y)
        for (int x = width_; x < pitch_; ++x)
            if (buffer_[static_cast<size_t>(y) * pitch_ + x] != kPadByte) return false;
    return true;
}

bool HeadlessDisplay::DumpFrame(const std::string& path) const
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    std::fprintf(f, "P6\n%d %d\n255\n", width_, height_);
    std::vector<uint8_t> row(static_cast<size_t>(width_) * 3);
    bool ok = true;
    for (int y = 0; y < height_ && ok; ++y) {
        for (int x = 0; x < width_; ++x) std::memcpy(&row[static_cast<size_t>(x) * 3], palette_[ScreenPixel(x, y)], 3);
        ok = std::fwrite(row.data(), 1, row.size(), f) == row.size();
    }
    // The file is closed even after a failed row, and closing can itself fail when the last
    // buffered bytes cannot be written.
    return std::fclose(f) == 0 && ok;
}

void HeadlessDisplay::FailLocks(uint32_t code, int times)
{
    // Replaces whatever was left of an earlier request; a count of 0 ends the failures.
    lock_failure_ = code;
    lock_failures_left_ = times;
}

}  // namespace platform
