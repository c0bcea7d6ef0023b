/*
 * Turns SDL events into keyboard and mouse state that can be polled. An event watch feeds OnEvent,
 * which records keys, buttons, motion and focus under mutex_; the read functions copy that state
 * out and reset the motion. Losing the focus takes both devices away until the caller acquires
 * them again. Calls into SDL that may raise events are made without mutex_ held, because the watch
 * locks it too; a wish for relative mouse mode is therefore noted under the lock and carried out
 * after it.
 */
#include "platform/input/sdl_input.h"

#include <SDL.h>

#include <array>

#include "platform/input/key_codes.h"

namespace platform {
namespace {

// Two scancodes may share one code, as BACKSLASH and NONUSHASH do; releasing either then clears
// the key.
struct ScancodeEntry {
    SDL_Scancode scancode;
    uint8_t code;
};

// By physical position: a key keeps its code whatever layout the system uses.
constexpr ScancodeEntry kScancodeTable[] = {
    {SDL_SCANCODE_ESCAPE, kKeyEscape},
    {SDL_SCANCODE_1, kKey1}, {SDL_SCANCODE_2, kKey2}, {SDL_SCANCODE_3, kKey3},
    {SDL_SCANCODE_4, kKey4}, {SDL_SCANCODE_5, kKey5}, {SDL_SCANCODE_6, kKey6},
    {SDL_SCANCODE_7, kKey7}, {SDL_SCANCODE_8, kKey8}, {SDL_SCANCODE_9, kKey9},
    {SDL_SCANCODE_0, kKey0},
    {SDL_SCANCODE_MINUS, kKeyMinus},
    {SDL_SCANCODE_EQUALS, kKeyEquals},
    {SDL_SCANCODE_BACKSPACE, kKeyBackspace},
    {SDL_SCANCODE_TAB, kKeyTab},
    {SDL_SCANCODE_Q, kKeyQ}, {SDL_SCANCODE_W, kKeyW}, {SDL_SCANCODE_E, kKeyE},
    {SDL_SCANCODE_R, kKeyR}, {SDL_SCANCODE_T, kKeyT}, {SDL_SCANCODE_Y, kKeyY},
    {SDL_SCANCODE_U, kKeyU}, {SDL_SCANCODE_I, kKeyI}, {SDL_SCANCODE_O, kKeyO},
    {SDL_SCANCODE_P, kKeyP},
    {SDL_SCANCODE_LEFTBRACKET, kKeyLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, kKeyRightBracket},
    {SDL_SCANCODE_RETURN, kKeyReturn},
    {SDL_SCANCODE_LCTRL, kKeyLeftCtrl},
    {SDL_SCANCODE_A, kKeyA}, {SDL_SCANCODE_S, kKeyS}, {SDL_SCANCODE_D, kKeyD},
    {SDL_SCANCODE_F, kKeyF}, {SDL_SCANCODE_G, kKeyG}, {SDL_SCANCODE_H, kKeyH},
    {SDL_SCANCODE_J, kKeyJ}, {SDL_SCANCODE_K, kKeyK}, {SDL_SCANCODE_L, kKeyL},
    {SDL_SCANCODE_SEMICOLON, kKeySemicolon},
    {SDL_SCANCODE_APOSTROPHE, kKeyApostrophe},
    {SDL_SCANCODE_GRAVE, kKeyGrave},
    {SDL_SCANCODE_LSHIFT, kKeyLeftShift},
    {SDL_SCANCODE_BACKSLASH, kKeyBackslash},
    {SDL_SCANCODE_NONUSHASH, kKeyBackslash},
    {SDL_SCANCODE_Z, kKeyZ}, {SDL_SCANCODE_X, kKeyX}, {SDL_SCANCODE_C, kKeyC},
    {SDL_SCANCODE_V, kKeyV}, {SDL_SCANCODE_B, kKeyB}, {SDL_SCANCODE_N, kKeyN},
    {SDL_SCANCODE_M, kKeyM},
    {SDL_SCANCODE_COMMA, kKeyComma},
    {SDL_SCANCODE_PERIOD, kKeyPeriod},
    {SDL_SCANCODE_SLASH, kKeySlash},
    {SDL_SCANCODE_RSHIFT, kKeyRightShift},
    {SDL_SCANCODE_KP_MULTIPLY, kKeyPadMultiply},
    {SDL_SCANCODE_LALT, kKeyLeftAlt},
    {SDL_SCANCODE_SPACE, kKeySpace},
    {SDL_SCANCODE_CAPSLOCK, kKeyCapsLock},
    {SDL_SCANCODE_F1, kKeyF1}, {SDL_SCANCODE_F2, kKeyF2}, {SDL_SCANCODE_F3, kKeyF3},
    {SDL_SCANCODE_F4, kKeyF4}, {SDL_SCANCODE_F5, kKeyF5}, {SDL_SCANCODE_F6, kKeyF6},
    {SDL_SCANCODE_F7, kKeyF7}, {SDL_SCANCODE_F8, kKeyF8}, {SDL_SCANCODE_F9, kKeyF9},
    {SDL_SCANCODE_F10, kKeyF10},
    {SDL_SCANCODE_NUMLOCKCLEAR, kKeyNumLock},
    {SDL_SCANCODE_SCROLLLOCK, kKeyScrollLock},
    {SDL_SCANCODE_KP_7, kKeyPad7}, {SDL_SCANCODE_KP_8, kKeyPad8}, {SDL_SCANCODE_KP_9, kKeyPad9},
    {SDL_SCANCODE_KP_MINUS, kKeyPadMinus},
    {SDL_SCANCODE_KP_4, kKeyPad4}, {SDL_SCANCODE_KP_5, kKeyPad5}, {SDL_SCANCODE_KP_6, kKeyPad6},
    {SDL_SCANCODE_KP_PLUS, kKeyPadPlus},
    {SDL_SCANCODE_KP_1, kKeyPad1}, {SDL_SCANCODE_KP_2, kKeyPad2}, {SDL_SCANCODE_KP_3, kKeyPad3},
    {SDL_SCANCODE_KP_0, kKeyPad0},
    {SDL_SCANCODE_KP_PERIOD, kKeyPadPeriod},
    {SDL_SCANCODE_NONUSBACKSLASH, kKeyNonUsBackslash},
    {SDL_SCANCODE_F11, kKeyF11},
    {SDL_SCANCODE_F12, kKeyF12},
    {SDL_SCANCODE_F13, kKeyF13}, {SDL_SCANCODE_F14, kKeyF14}, {SDL_SCANCODE_F15, kKeyF15},
    {SDL_SCANCODE_INTERNATIONAL2, kKeyInternational2},
    {SDL_SCANCODE_INTERNATIONAL1, kKeyInternational1},
    {SDL_SCANCODE_INTERNATIONAL4, kKeyInternational4},
    {SDL_SCANCODE_INTERNATIONAL5, kKeyInternational5},
    {SDL_SCANCODE_INTERNATIONAL3, kKeyInternational3},
    {SDL_SCANCODE_KP_EQUALS, kKeyPadEquals},
    {SDL_SCANCODE_KP_ENTER, kKeyPadEnter},
    {SDL_SCANCODE_RCTRL, kKeyRightCtrl},
    {SDL_SCANCODE_MUTE, kKeyMute},
    {SDL_SCANCODE_VOLUMEDOWN, kKeyVolumeDown},
    {SDL_SCANCODE_VOLUMEUP, kKeyVolumeUp},
    {SDL_SCANCODE_KP_COMMA, kKeyPadComma},
    {SDL_SCANCODE_KP_DIVIDE, kKeyPadDivide},
    {SDL_SCANCODE_PRINTSCREEN, kKeyPrintScreen},
    {SDL_SCANCODE_SYSREQ, kKeyPrintScreen},
    {SDL_SCANCODE_RALT, kKeyRightAlt},
    {SDL_SCANCODE_PAUSE, kKeyPause},
    {SDL_SCANCODE_HOME, kKeyHome},
    {SDL_SCANCODE_UP, kKeyUp},
    {SDL_SCANCODE_PAGEUP, kKeyPageUp},
    {SDL_SCANCODE_LEFT, kKeyLeft},
    {SDL_SCANCODE_RIGHT, kKeyRight},
    {SDL_SCANCODE_END, kKeyEnd},
    {SDL_SCANCODE_DOWN, kKeyDown},
    {SDL_SCANCODE_PAGEDOWN, kKeyPageDown},
    {SDL_SCANCODE_INSERT, kKeyInsert},
    {SDL_SCANCODE_DELETE, kKeyDelete},
    {SDL_SCANCODE_LGUI, kKeyLeftGui},
    {SDL_SCANCODE_RGUI, kKeyRightGui},
    {SDL_SCANCODE_APPLICATION, kKeyMenu},
    {SDL_SCANCODE_POWER, kKeyPower},
};

// Turns the pair list into a direct lookup at compile time. Scancodes that are not listed stay 0,
// which OnEvent takes as "no key".
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> BuildCodeTable()
{
    std::array<uint8_t, SDL_NUM_SCANCODES> table{};
    for (const ScancodeEntry& entry : kScancodeTable) table[entry.scancode] = entry.code;
    return table;
}

constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kCodeTable = BuildCodeTable();

// SDL numbers the buttons from 1 (left, middle, right); the device bytes are left, right, middle.
int ButtonSlot(uint8_t sdl_button)
{
    switch (sdl_button) {
    case SDL_BUTTON_LEFT: return 0;
    case SDL_BUTTON_RIGHT: return 1;
    case SDL_BUTTON_MIDDLE: return 2;
    // The first extra button fills the fourth byte of a mouse reading; further ones give -1 and
    // are ignored.
    case SDL_BUTTON_X1: return 3;
    default: return -1;
    }
}

}  // namespace

uint8_t KeyCodeForScancode(int scancode)
{
    // Guards the table index; an out-of-range scancode is treated like an unlisted one.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return kCodeTable[static_cast<size_t>(scancode)];
}

std::unique_ptr<SdlInput> SdlInput::Create(SDL_Window* window)
{
    // SDL counts these initialisations, and the destructor gives this one back. On failure no
    // object exists, so nothing is undone.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) return nullptr;
    return std::unique_ptr<SdlInput>(new SdlInput(window));
}

SdlInput::SdlInput(SDL_Window* window) : window_(window)
{
    if (window_ != nullptr) {
        // The window may have gained the focus before the watch exists. Without this query Acquire
        // would fail until the next focus event.
        focused_ = (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0;
    } else {
        // With no window given, focus on any window of this program counts.
        focused_ = SDL_GetKeyboardFocus() != nullptr;
    }
    // Added last, since events can reach OnEvent from here on and focused_ must be set by then.
    // SDL keeps the raw pointer, so the object must stay at its address until the destructor
    // removes the watch.
    SDL_AddEventWatch(&SdlInput::Watch, this);
}

SdlInput::~SdlInput()
{
    // Removed first, so that no event reaches an object being torn down.
    SDL_DelEventWatch(&SdlInput::Watch, this);
    if (relative_on_) SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

int SdlInput::Watch(void* self, SDL_Event* event)
{
    // SDL calls back through a plain function, so the object comes in as the user pointer. A watch
    // only observes: its return value is ignored and the event stays in SDL's queue for other
    // readers.
    static_cast<SdlInput*>(self)->OnEvent(*event);
    return 0;
}

bool SdlInput::IsOurWindow(uint32_t window_id) const
{
    return window_ == nullptr || SDL_GetWindowID(window_) == window_id;
}

void SdlInput::OnEvent(const SDL_Event& event)
{
    // SDL may run the watch on whichever thread adds the event, hence the lock.
    std::lock_guard<std::mutex> lock(mutex_);
    switch (event.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        uint8_t code = KeyCodeForScancode(event.key.keysym.scancode);
        // Recorded whether or not the keyboard is acquired, which lets IsKeyDownNow answer without
        // an acquisition. Key repeats just set the same value again.
        if (code != 0) keys_[code] = event.type == SDL_KEYDOWN ? 0x80 : 0;
        break;
    }
    case SDL_MOUSEMOTION:
        if (mouse_.acquired) {
            // Summed up between reads: events of 3 and -1 are read as a motion of 2.
            motion_x_ += event.motion.xrel;
            motion_y_ += event.motion.yrel;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        int slot = ButtonSlot(event.button.button);
        if (slot >= 0) buttons_[slot] = event.type == SDL_MOUSEBUTTONDOWN ? 0x80 : 0;
        break;
    }
    case SDL_MOUSEWHEEL:
        if (mouse_.acquired) wheel_ += event.wheel.y;
        break;
    case SDL_WINDOWEVENT:
        if (!IsOurWindow(event.window.windowID)) break;
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) OnFocus(true);
        if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) OnFocus(false);
        break;
    default:
        break;
    }
}

// Losing the focus takes both devices away, as another program would take them.
void SdlInput::OnFocus(bool focused)
{
    // Runs with mutex_ already held by OnEvent, so it must neither lock it again nor call
    // SetRelativeMode.
    focused_ = focused;
    // Regaining the focus acquires nothing by itself; the caller has to call Acquire.
    if (focused) return;
    for (Device* device : {&keyboard_, &mouse_}) {
        if (device->acquired) {
            device->acquired = false;
            device->lost = true;
        }
    }
    // Only noted here; the next Pump switches the mode off.
    relative_wanted_ = false;
    // Releases that happen while another window has the focus are not seen here, so keys and
    // buttons would otherwise stay down.
    for (uint8_t& key : keys_) key = 0;
    for (uint8_t& button : buttons_) button = 0;
}

void SdlInput::SetRelativeMode(bool on)
{
    // Call without mutex_ held. relative_on_ is the mode last reached: a failed switch-on leaves
    // it false, so each Pump tries again while the mode is wanted, whereas a switch-off is
    // recorded even if SDL reports an error.
    if (on == relative_on_) return;
    // Without a way to hold the pointer (some video drivers), motion still arrives as deltas.
    if (SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE) == 0 || !on) relative_on_ = on;
}

void SdlInput::Pump()
{
    // Runs the watch for the events it gathers, so a focus loss found here is already in
    // relative_wanted_ when it is read below.
    SDL_PumpEvents();
    bool wanted;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Copied so that the lock is gone before SetRelativeMode calls into SDL.
        wanted = relative_wanted_;
    }
    SetRelativeMode(wanted);
}

bool SdlInput::CreateDevice(InputDevice device)
{
    std::lock_guard<std::mutex> lock(mutex_);
    DeviceOf(device) = Device{};
    // There is no device to open: SDL delivers keyboard and mouse events anyway, so creation is
    // bookkeeping and cannot fail.
    DeviceOf(device).created = true;
    return true;
}

void SdlInput::ReleaseDevice(InputDevice device)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DeviceOf(device) = Device{};
        if (device == InputDevice::kMouse) relative_wanted_ = false;
    }
    // Switched off at once instead of at the next Pump, but outside the locked block.
    if (device == InputDevice::kMouse) SetRelativeMode(false);
}

InputResult SdlInput::Acquire(InputDevice device)
{
    // Carries the decision out of the locked block, so the mode changes after mutex_ is released.
    bool mouse_on = false;
    InputResult result;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        Device& d = DeviceOf(device);
        if (!d.created || !focused_) {
            result = InputResult::kFailed;
        } else if (d.acquired) {
            result = InputResult::kAlreadyAcquired;
        } else {
            d.acquired = true;
            d.lost = false;
            if (device == InputDevice::kMouse) {
                // Drops motion left unread from an earlier acquisition, so the first read does not
                // jump. Keys and buttons are kept: one that is already held reads as down straight
                // away.
                motion_x_ = motion_y_ = wheel_ = 0;
                relative_wanted_ = true;
                mouse_on = true;
            }
            result = InputResult::kOk;
        }
    }
    if (mouse_on) SetRelativeMode(true);
    return result;
}

void SdlInput::Unacquire(InputDevice device)
{
    {
        std::lock_guard<std::mutex> lock(mutex_);
        DeviceOf(device).acquired = false;
        // A loss not yet reported is dropped, so a later read gives kNotAcquired instead of
        // kInputLost.
        DeviceOf(device).lost = false;
        if (device == InputDevice::kMouse) relative_wanted_ = false;
    }
    if (device == InputDevice::kMouse) SetRelativeMode(false);
}

InputResult SdlInput::ReadKeyboard(uint8_t (&state)[256])
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared as it is reported, so the caller sees the loss once and then kNotAcquired until it
    // acquires again.
    if (keyboard_.lost) {
        keyboard_.lost = false;
        return InputResult::kInputLost;
    }
    if (!keyboard_.acquired) return InputResult::kNotAcquired;
    // This is the state at the time of the read, not a history: a key pressed and released between
    // two reads does not appear.
    for (int i = 0; i < 256; ++i) state[i] = keys_[i];
    return InputResult::kOk;
}

InputResult SdlInput::ReadMouse(MouseReading& reading)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (mouse_.lost) {
        mouse_.lost = false;
        return InputResult::kInputLost;
    }
    if (!mouse_.acquired) return InputResult::kNotAcquired;
    reading.x = motion_x_;
    reading.y = motion_y_;
    reading.wheel = wheel_;
    for (int i = 0; i < 4; ++i) reading.buttons[i] = buttons_[i];
    // Reset under the same lock as the copy, so motion arriving from another thread is neither
    // lost nor counted twice. Buttons are a state and stay.
    motion_x_ = motion_y_ = wheel_ = 0;
    return InputResult::kOk;
}

bool SdlInput::IsKeyDownNow(uint8_t code)
{
    // Brings the key state up to date without waiting for Pump. It has to come before the lock:
    // the watch locks mutex_ as well, and pumping with it held would deadlock.
    SDL_PumpEvents();
    std::lock_guard<std::mutex> lock(mutex_);
    return (keys_[code] & 0x80) != 0;
}

}  // namespace platform
