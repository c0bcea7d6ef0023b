#pragma once
// The keyboard: the 256-key state of the last poll turned into one held key, one
// released key waiting to be taken, and the modifier bits (1 Alt, 2 Shift, 4 Ctrl).

#include <cstdint>

namespace platform {
class InputBackend;
}

class SYS_KEYBOARD {
public:
    SYS_KEYBOARD() { Clear(); }

    void Create(platform::InputBackend* input);
    void Poll();

    uint8_t IsDown(uint8_t code) const;
    uint16_t Alt() const { return acquired_ ? modifiers_ & kAlt : 0; }
    uint16_t Shift() const { return acquired_ ? modifiers_ & kShift : 0; }
    uint16_t Ctrl() const { return acquired_ ? modifiers_ & kCtrl : 0; }
    uint16_t AltAtPress() const { return modifiers_at_press_ & kAlt; }
    uint16_t ShiftAtPress() const { return modifiers_at_press_ & kShift; }
    uint16_t CtrlAtPress() const { return modifiers_at_press_ & kCtrl; }
    uint8_t TakeReleasedKey();

    void Activate(bool active);
    void Release();
    void Clear();

    bool IsAcquired() const { return acquired_ != 0; }
    uint8_t HeldKey() const { return held_key_; }

    static constexpr uint16_t kAlt = 1;
    static constexpr uint16_t kShift = 2;
    static constexpr uint16_t kCtrl = 4;

private:
    bool AcquireDevice();
    void TrackHeldKey();

    bool device_ = false;
    platform::InputBackend* input_ = nullptr;  // not owned
    uint32_t acquired_ = 0;
    uint8_t state_[256] = {};
    uint8_t held_key_ = 0;
    uint8_t released_key_ = 0;
    uint16_t modifiers_ = 0;
    uint16_t modifiers_at_press_ = 0;
};
