#pragma once
// The device under the 8-bit display: one persistent back buffer of palette
// indexes that the game locks and draws into, presented whole to the screen
// through a 256-colour palette. Results use the display's own error codes, so
// the display's error table names every failure.

#include <cstdint>
#include <vector>

namespace platform {

// Result codes of the display device (0 is success).
inline constexpr uint32_t kDisplayOk = 0;
inline constexpr uint32_t kDisplayGenericFailure = 0x80004005;
inline constexpr uint32_t kDisplayOutOfMemory = 0x8007000E;
inline constexpr uint32_t kDisplayInvalidParams = 0x80070057;
inline constexpr uint32_t kDisplayUnsupportedMode = 0x88760078;
inline constexpr uint32_t kDisplayNoDriver = 0x887600DE;       // no display can be had
inline constexpr uint32_t kDisplaySurfaceLost = 0x887601C2;
inline constexpr uint32_t kDisplayWasStillDrawing = 0x8876021C;  // try the lock again

// The locked back buffer: pixel (x, y) is bits[x + y * pitch].
struct LockedFrame {
    uint16_t width = 0;
    uint16_t height = 0;
    uint16_t pitch = 0;
    uint8_t* bits = nullptr;
};

struct DisplayMode {
    int width = 0;
    int height = 0;
    int bits = 8;
};

using PaletteColours = uint8_t[256][3];  // red, green, blue

class DisplayBackend {
public:
    virtual ~DisplayBackend() = default;

    // Makes the back buffer for a mode (its contents cleared); the old
    // buffer goes.
    virtual uint32_t SetMode(int width, int height) = 0;
    virtual uint32_t Lock(LockedFrame& frame) = 0;
    virtual void Unlock() = 0;
    // Shows the whole back buffer; the buffer keeps its contents.
    virtual uint32_t Present() = 0;
    // Takes effect on what is on screen at once, as a hardware palette does.
    virtual uint32_t SetPalette(const PaletteColours& colours) = 0;
    // Brings back a buffer lost to the system; contents need not survive.
    virtual uint32_t Restore() = 0;
    // Every mode the device can show.
    virtual std::vector<DisplayMode> Modes() const = 0;
    // The error box over the display's window.
    virtual void ShowMessage(const char* caption, const char* text) = 0;
};

}  // namespace platform
