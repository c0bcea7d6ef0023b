/*
 * Turns 256-byte key snapshots into one held key, one pending released key and modifier bits. Poll
 * copies a good snapshot, derives the modifiers, then lets TrackHeldKey compare the held key with
 * the new state. While acquired_ is 0, Poll changes nothing and IsDown and TakeReleasedKey answer
 * 0; Create and Activate try to set it.
 */
#include "sys/sys_keyboard.h"

#include <cstring>

#include "platform/input/input_backend.h"
#include "platform/input/key_codes.h"

using platform::InputDevice;
using platform::InputResult;

namespace {

// The keys that can become the held key, in the order they are looked at. Shift, Alt
// and right Ctrl are left out so that they act only as modifiers; Page Down and Page Up
// stand in the list twice.
constexpr uint8_t kWatchList[] = {
    0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
    0x0F, 0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1A, 0x1B, 0x1C,
    0x1D, 0x1E, 0x1F, 0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29,
    0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32, 0x33, 0x34, 0x35,
    0x37,
    0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46,
    0x47, 0x48, 0x49, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0x53,
    0x57, 0x58, 0x9C, 0xB5, 0xB7, 0xC7, 0xC9, 0xCF, 0xD1, 0xD2, 0xD1, 0xC9,
    0xD3, 0xCB, 0xCD, 0xC8, 0xD0,
};
static_assert(sizeof(kWatchList) == 97);

}  // namespace

void SYS_KEYBOARD::Clear()
{
    device_ = false;
    input_ = nullptr;
    acquired_ = 0;
    std::memset(state_, 0, sizeof(state_));
    held_key_ = 0;
    released_key_ = 0;
    modifiers_ = 0;
    modifiers_at_press_ = 0;
}

void SYS_KEYBOARD::Create(platform::InputBackend* input)
{
    Clear();
    input_ = input;
    if (input_ == nullptr) return;
    device_ = input_->CreateDevice(InputDevice::kKeyboard);
    if (!device_) {
        input_->ReleaseDevice(InputDevice::kKeyboard);
        return;
    }
    acquired_ = AcquireDevice() ? 1 : 0;
    Poll();
}

bool SYS_KEYBOARD::AcquireDevice()
{
    return device_ && platform::AcquireSucceeded(input_->Acquire(InputDevice::kKeyboard));
}

void SYS_KEYBOARD::Poll()
{
    if (!acquired_) return;
    // Read into a local buffer, so that a failed read leaves the last good state_ in place.
    uint8_t state[256];
    InputResult result = input_->ReadKeyboard(state);
    if (result == InputResult::kInputLost) {
        // This poll ends with the old keys even when the device comes back; the next one reads
        // fresh ones. If it does not come back, later polls return at once until Activate or
        // Create acquires it.
        acquired_ = AcquireDevice() ? 1 : 0;
        return;
    }
    if (result != InputResult::kOk) return;
    std::memcpy(state_, state, sizeof(state_));

    uint16_t modifiers = 0;
    if ((state_[platform::kKeyLeftShift] | state_[platform::kKeyRightShift]) & 0x80) modifiers |= kShift;
    if ((state_[platform::kKeyLeftAlt] | state_[platform::kKeyRightAlt]) & 0x80) modifiers |= kAlt;
    if ((state_[platform::kKeyLeftCtrl] | state_[platform::kKeyRightCtrl]) & 0x80) modifiers |= kCtrl;
    modifiers_ = modifiers;
    // Comes after modifiers_ is stored, since a new held key copies it into modifiers_at_press_.
    TrackHeldKey();
}

void SYS_KEYBOARD::TrackHeldKey()
{
    // With 0x1E held, pressing 0x30 changes nothing. When 0x1E goes up it becomes the released
    // key, and the same call picks 0x30 as the held key if it is still down.
    if (held_key_ != 0 && state_[held_key_] < 0x80) {
        released_key_ = held_key_;
        held_key_ = 0;
    }
    if (held_key_ != 0) return;
    for (uint8_t code : kWatchList) {
        if (state_[code] & 0x80) {
            held_key_ = code;
            modifiers_at_press_ = modifiers_;
            return;
        }
    }
}

uint8_t SYS_KEYBOARD::IsDown(uint8_t code) const
{
    if (!acquired_) return 0;
    return state_[code] & 0x80;
}

uint8_t SYS_KEYBOARD::TakeReleasedKey()
{
    if (!acquired_) return 0;
    uint8_t key = released_key_;
    // Taking the key empties the slot. A second release before that overwrites the first.
    released_key_ = 0;
    return key;
}

void SYS_KEYBOARD::Activate(bool active)
{
    if (active) {
        acquired_ = AcquireDevice() ? 1 : 0;
        // Without this, a key held before the switch would show up as released on the next poll.
        held_key_ = 0;
        released_key_ = 0;
        std::memset(state_, 0, sizeof(state_));
        return;
    }
    if (device_) input_->Unacquire(InputDevice::kKeyboard);
    acquired_ = 0;
}

void SYS_KEYBOARD::Release()
{
    if (device_) {
        if (acquired_) input_->Unacquire(InputDevice::kKeyboard);
        input_->ReleaseDevice(InputDevice::kKeyboard);
    }
    Clear();
}
