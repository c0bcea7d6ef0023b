#pragma once
// Input without devices: a queue of prepared states, one taken per poll. Tests and
// headless runs build the queue with the helpers (press a key, type a text, move to a
// point, click); once it runs dry the last state stays, without motion.

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>

#include "platform/input/input_backend.h"

namespace platform {

class ScriptedInput final : public InputBackend {
public:
    struct Frame {
        std::array<uint8_t, 256> keys{};
        int32_t dx = 0;
        int32_t dy = 0;
        int32_t wheel = 0;
        std::array<uint8_t, 3> buttons{};  // left, right, middle
        bool focused = true;
        bool input_lost = false;  // acquired devices lose their acquisition at this frame
        bool aim = false;         // dx, dy are computed to bring the cursor to (aim_x, aim_y)
        int32_t aim_x = 0;
        int32_t aim_y = 0;
    };

    enum Button { kLeft = 0, kRight = 1, kMiddle = 2 };
    enum Modifier : uint16_t { kAlt = 1, kShift = 2, kCtrl = 4 };

    // Queues a frame as given.
    void Push(const Frame& frame);
    // The state after the last queued frame, without motion: the start of the next one.
    Frame Tail() const;
    size_t Pending() const { return queue_.size(); }
    const Frame& Current() const { return current_; }

    void Idle(int frames = 1);
    void KeyDown(uint8_t code);
    void KeyUp(uint8_t code);
    // One frame with the key (and the modifier keys) down, one with all of them up.
    void PressKey(uint8_t code, uint16_t modifiers = 0);
    // Presses the key of each character on an English layout, with Shift where needed;
    // characters without a key are skipped.
    void TypeText(std::string_view text);
    void MoveBy(int32_t dx, int32_t dy);
    // Moves the cursor onto the point as far as the speed and the clip area let it.
    void MoveTo(int32_t x, int32_t y);
    void ButtonDown(Button button);
    void ButtonUp(Button button);
    // Moves to the point, then one frame with the button down and one with it up.
    void Click(int32_t x, int32_t y, Button button = kLeft);
    void SetFocus(bool focused);
    void LoseInput();
    // The key reads as held by IsKeyDownNow from that time of the process clock on, whatever
    // the queued frames say (a key pressed while the program is busy and reads no frames).
    void HoldKeyFrom(uint8_t code, uint32_t tick);

    // Lines read from the descriptor become queued input at each poll: "down CODE", "up CODE",
    // "text UTF8", "move X Y", "click X Y". Unknown lines are ignored. The descriptor is read
    // without blocking and closed with the input.
    void SetFeed(int fd);

    // A device that cannot be created, as on a machine without it.
    void SetDeviceAvailable(InputDevice device, bool available);

    void Pump() override;
    bool CreateDevice(InputDevice device) override;
    void ReleaseDevice(InputDevice device) override;
    InputResult Acquire(InputDevice device) override;
    void Unacquire(InputDevice device) override;
    InputResult ReadKeyboard(uint8_t (&state)[256]) override;
    InputResult ReadMouse(MouseReading& reading) override;
    bool IsKeyDownNow(uint8_t code) override;
    void NotePointer(int32_t x, int32_t y, uint16_t speed) override;

private:
    struct Device {
        bool available = true;
        bool created = false;
        bool acquired = false;
        bool lost = false;
    };

    Device& DeviceOf(InputDevice device) { return device == InputDevice::kKeyboard ? keyboard_ : mouse_; }
    void AimAt(Frame& frame) const;
    void ReadFeed();
    void FeedLine(const std::string& line);

    std::deque<Frame> queue_;
    Frame current_;
    std::array<bool, 256> held_{};
    std::array<uint32_t, 256> held_from_{};
    Device keyboard_;
    Device mouse_;
    int32_t pointer_x_ = 0;
    int32_t pointer_y_ = 0;
    uint16_t speed_ = 100;
    int feed_ = -1;
    std::string feedBuffer_;

public:
    ~ScriptedInput() override;
    ScriptedInput() = default;
    ScriptedInput(const ScriptedInput&) = delete;
    ScriptedInput& operator=(const ScriptedInput&) = delete;
};

// The key code and whether Shift is needed for a character on an English layout; code 0
// when no key gives it.
struct KeyStroke {
    uint8_t code = 0;
    bool shift = false;
};
KeyStroke KeyStrokeForChar(char c);

}  // namespace platform
