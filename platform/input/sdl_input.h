#pragma once
// Keyboard and mouse over SDL2: an event watch keeps the key state by key code, the
// buttons and the motion, so whoever empties SDL's event queue, nothing is missed.

#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/input/input_backend.h"

union SDL_Event;

namespace platform {

// The key code of an SDL scancode, 0 for keys without one.
uint8_t KeyCodeForScancode(int scancode);

class SdlInput final : public InputBackend {
public:
    // Null when SDL's video and event system cannot start. With a window, only its focus
    // counts; without one, the focus of any window of the program.
    static std::unique_ptr<SdlInput> Create(SDL_Window* window);
    ~SdlInput() override;
    SdlInput(const SdlInput&) = delete;
    SdlInput& operator=(const SdlInput&) = delete;

    void Pump() override;
    bool CreateDevice(InputDevice device) override;
    void ReleaseDevice(InputDevice device) override;
    InputResult Acquire(InputDevice device) override;
    void Unacquire(InputDevice device) override;
    InputResult ReadKeyboard(uint8_t (&state)[256]) override;
    InputResult ReadMouse(MouseReading& reading) override;
    bool IsKeyDownNow(uint8_t code) override;

private:
    struct Device {
        bool created = false;
        bool acquired = false;
        bool lost = false;
    };

    explicit SdlInput(SDL_Window* window);
    static int Watch(void* self, SDL_Event* event);
    void OnEvent(const SDL_Event& event);
    void OnFocus(bool focused);
    bool IsOurWindow(uint32_t window_id) const;
    Device& DeviceOf(InputDevice device) { return device == InputDevice::kKeyboard ? keyboard_ : mouse_; }
    void SetRelativeMode(bool on);

    SDL_Window* window_;
    std::mutex mutex_;  // the watch may be called on any thread that pushes events
    bool focused_ = false;
    Device keyboard_;
    Device mouse_;
    uint8_t keys_[256] = {};
    uint8_t buttons_[4] = {};
    int32_t motion_x_ = 0;
    int32_t motion_y_ = 0;
    int32_t wheel_ = 0;
    bool relative_wanted_ = false;
    bool relative_on_ = false;
};

}  // namespace platform
