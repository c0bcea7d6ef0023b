#pragma once
// The device layer under the keyboard and the mouse: polled devices that are
// created, acquired while the window has the focus, and read into raw states.

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace platform {

enum class InputResult {
    kOk,
    kAlreadyAcquired,  // an acquire of a device that is acquired already
    kInputLost,        // the device lost its acquisition since the last read
    kNotAcquired,
    kFailed,
};

// An acquire of a device that is acquired already keeps it acquired; counting only a
// fresh acquire would leave input dead after the window is activated again.
inline bool AcquireSucceeded(InputResult result)
{
    return result == InputResult::kOk || result == InputResult::kAlreadyAcquired;
}

enum class InputDevice { kKeyboard, kMouse };

// Relative motion since the last read, wheel, and four button bytes (0x80 = down).
struct MouseReading {
    int32_t x = 0;
    int32_t y = 0;
    int32_t wheel = 0;
    uint8_t buttons[4] = {};
};
static_assert(sizeof(MouseReading) == 16);

class InputBackend {
public:
    virtual ~InputBackend() = default;

    // Takes in what happened since the last call; the input system calls it once per poll.
    virtual void Pump() = 0;

    virtual bool CreateDevice(InputDevice device) = 0;
    virtual void ReleaseDevice(InputDevice device) = 0;
    virtual InputResult Acquire(InputDevice device) = 0;
    virtual void Unacquire(InputDevice device) = 0;

    // Key state by key code, bit 0x80 = down.
    virtual InputResult ReadKeyboard(uint8_t (&state)[256]) = 0;
    virtual InputResult ReadMouse(MouseReading& reading) = 0;

    // State of one key now, whether or not the keyboard is acquired.
    virtual bool IsKeyDownNow(uint8_t code) = 0;

    // Where the cursor is after a poll, so that scripted input can aim at a point.
    virtual void NotePointer(int32_t x, int32_t y, uint16_t speed)
    {
        (void)x;
        (void)y;
        (void)speed;
    }
};

// HEARTHMOOR_BACKEND=headless gives scripted input, otherwise SDL2 input for the window;
// null when no input can be had.
std::unique_ptr<InputBackend> CreateInputBackend(SDL_Window* window);

}  // namespace platform
