/*
 * Plays back a queue of prepared frames as keyboard and mouse state. The helpers copy Tail, change
 * what they need and push the result; Pump moves one frame per poll into current_, from which the
 * read functions answer. Moves to a point are worked out only when their frame is taken, from the
 * position and speed last given to NotePointer, so that call has to follow the polls for aiming to
 * work. Text lines from the feed descriptor go through the same helpers.
 */
#include "platform/input/scripted_input.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/input/key_codes.h"
#include "platform/os/clock.h"

namespace platform {
namespace {

constexpr uint8_t kLetterCodes[26] = {
    kKeyA, kKeyB, kKeyC, kKeyD, kKeyE, kKeyF, kKeyG, kKeyH, kKeyI, kKeyJ, kKeyK, kKeyL, kKeyM,
    kKeyN, kKeyO, kKeyP, kKeyQ, kKeyR, kKeyS, kKeyT, kKeyU, kKeyV, kKeyW, kKeyX, kKeyY, kKeyZ,
};

// A shifted value of 0 means that Shift gives no further character on this key.
struct SymbolKey {
    char plain;
    char shifted;
    uint8_t code;
};

constexpr SymbolKey kSymbolKeys[] = {
    {'1', '!', kKey1}, {'2', '@', kKey2}, {'3', '#', kKey3}, {'4', '$', kKey4},
    {'5', '%', kKey5}, {'6', '^', kKey6}, {'7', '&', kKey7}, {'8', '*', kKey8},
    {'9', '(', kKey9}, {'0', ')', kKey0}, {'-', '_', kKeyMinus}, {'=', '+', kKeyEquals},
    {'[', '{', kKeyLeftBracket}, {']', '}', kKeyRightBracket}, {';', ':', kKeySemicolon},
    {'\'', '"', kKeyApostrophe}, {'`', '~', kKeyGrave}, {'\\', '|', kKeyBackslash},
    {',', '<', kKeyComma}, {'.', '>', kKeyPeriod}, {'/', '?', kKeySlash},
    {' ', 0, kKeySpace}, {'\n', 0, kKeyReturn}, {'\t', 0, kKeyTab}, {'\b', 0, kKeyBackspace},
};

// The raw motion whose scaled value is exactly the wanted step, or the nearest one.
int32_t RawMotionFor(int32_t wanted, uint16_t speed)
{
    // Motion is scaled by speed / 100 with truncation, so plain division can fall short and the
    // neighbours are tried too. For wanted 10 at speed 150 the guess is 1000 / 150 = 6, which
    // scales to 9; 7 scales to 10 and wins. On a tie the lowest raw value stays. Speed 0 would
    // divide by zero.
    if (speed == 0 || wanted == 0) return 0;
    int64_t guess = static_cast<int64_t>(wanted) * 100 / speed;
    int64_t best = guess;
    int64_t best_miss = -1;
    for (int64_t raw = guess - 2; raw <= guess + 2; ++raw) {
        int64_t miss = std::llabs(raw * speed / 100 - wanted);
        if (best_miss < 0 || miss < best_miss) {
            best = raw;
            best_miss = miss;
        }
    }
    return static_cast<int32_t>(best);
}

}  // namespace

// Bytes of a multi-byte UTF-8 character match nothing here and give code 0.
KeyStroke KeyStrokeForChar(char c)
{
    if (c >= 'a' && c <= 'z') return {kLetterCodes[c - 'a'], false};
    if (c >= 'A' && c <= 'Z') return {kLetterCodes[c - 'A'], true};
    for (const SymbolKey& key : kSymbolKeys) {
        if (key.plain == c) return {key.code, false};
        if (key.shifted != 0 && key.shifted == c) return {key.code, true};
    }
    return {};
}

void ScriptedInput::Push(const Frame& frame) { queue_.push_back(frame); }

ScriptedInput::Frame ScriptedInput::Tail() const
{
    // Keys, buttons and focus carry over to the next frame; motion, input loss and aim belong to a
    // single frame and would repeat if they were kept.
    Frame frame = queue_.empty() ? current_ : queue_.back();
    frame.dx = frame.dy = frame.wheel = 0;
    frame.input_lost = false;
    frame.aim = false;
    return frame;
}

void ScriptedInput::Idle(int frames)
{
    for (int i = 0; i < frames; ++i) Push(Tail());
}

void ScriptedInput::KeyDown(uint8_t code)
{
    Frame frame = Tail();
    frame.keys[code] = 0x80;
    Push(frame);
}

void ScriptedInput::KeyUp(uint8_t code)
{
    Frame frame = Tail();
    frame.keys[code] = 0;
    Push(frame);
}

void ScriptedInput::PressKey(uint8_t code, uint16_t modifiers)
{
    Frame down = Tail();
    // Copied before the press, so the second frame returns to the state queued before it, with
    // modifiers that were already held still down.
    Frame up = down;
    if (modifiers & kAlt) down.keys[kKeyLeftAlt] = 0x80;
    if (modifiers & kShift) down.keys[kKeyLeftShift] = 0x80;
    if (modifiers & kCtrl) down.keys[kKeyLeftCtrl] = 0x80;
    down.keys[code] = 0x80;
    Push(down);
    Push(up);
}

void ScriptedInput::TypeText(std::string_view text)
{
    for (char c : text) {
        KeyStroke stroke = KeyStrokeForChar(c);
        // The release frame between characters makes a doubled letter, as in "ll", read as two
        // presses.
        if (stroke.code != 0) PressKey(stroke.code, stroke.shift ? kShift : 0);
    }
}

void ScriptedInput::MoveBy(int32_t dx, int32_t dy)
{
    Frame frame = Tail();
    frame.dx = dx;
    frame.dy = dy;
    Push(frame);
}

void ScriptedInput::MoveTo(int32_t x, int32_t y)
{
    Frame frame = Tail();
    // Only the target is stored, because frames queued earlier may still move the cursor before
    // this one is taken.
    frame.aim = true;
    frame.aim_x = x;
    frame.aim_y = y;
    Push(frame);
}

void ScriptedInput::ButtonDown(Button button)
{
    Frame frame = Tail();
    frame.buttons[button] = 0x80;
    Push(frame);
}

void ScriptedInput::ButtonUp(Button button)
{
    Frame frame = Tail();
    frame.buttons[button] = 0;
    Push(frame);
}

void ScriptedInput::Click(int32_t x, int32_t y, Button button)
{
    // The motion gets a frame of its own, so the button goes down one poll after the cursor was
    // moved.
    MoveTo(x, y);
    ButtonDown(button);
    ButtonUp(button);
}

void ScriptedInput::SetFocus(bool focused)
{
    Frame frame = Tail();
    frame.focused = focused;
    Push(frame);
}

void ScriptedInput::LoseInput()
{
    Frame frame = Tail();
    frame.input_lost = true;
    Push(frame);
}

void ScriptedInput::SetDeviceAvailable(InputDevice device, bool available)
{
    DeviceOf(device).available = available;
}

void ScriptedInput::AimAt(Frame& frame) const
{
    // With the pointer at 100, a target of 130 and speed 200, the raw motion is 15.
    frame.dx = RawMotionFor(frame.aim_x - pointer_x_, speed_);
    frame.dy = RawMotionFor(frame.aim_y - pointer_y_, speed_);
}

ScriptedInput::~ScriptedInput()
{
    if (feed_ >= 0) close(feed_);
}

void ScriptedInput::SetFeed(int fd)
{
    // The descriptor is owned from here on; a negative fd just ends the feed.
    if (feed_ >= 0) close(feed_);
    feed_ = fd;
    // Without O_NONBLOCK the read loop in ReadFeed would stall the poll once the data runs out.
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void ScriptedInput::ReadFeed()
{
    char chunk[512];
    for (;;) {
        const ssize_t n = read(feed_, chunk, sizeof chunk);
        // End of file, an error and "nothing to read yet" all end the loop; the next poll tries
        // again.
        if (n <= 0) break;
        feedBuffer_.append(chunk, size_t(n));
    }
    size_t end;
    // A line still without its end stays in the buffer until a later poll brings the rest.
    while ((end = feedBuffer_.find('\n')) != std::string::npos) {
        FeedLine(feedBuffer_.substr(0, end));
        feedBuffer_.erase(0, end + 1);
    }
    if (feedBuffer_.size() > 4096) feedBuffer_.clear();  // no line ends: not ours
}

void ScriptedInput::FeedLine(const std::string& line)
{
    // Splits at the first space only, so "text a b" types "a b" with its inner space.
    const size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
    int a = 0, b = 0;
    // Counts the numbers that were converted, so "move 5" is ignored for lack of a second one. Key
    // codes must be 1 to 255: 0 stands for no key, and "down 300" would index past the key array.
    const int numbers = std::sscanf(rest.c_str(), "%d %d", &a, &b);
    if (verb == "text") {
        TypeText(rest);
    } else if ((verb == "down" || verb == "up") && numbers >= 1 && a > 0 && a < 256) {
        if (verb == "down")
            KeyDown(uint8_t(a));
        else
            KeyUp(uint8_t(a));
    } else if ((verb == "move" || verb == "click") && numbers == 2) {
        if (verb == "move")
            MoveTo(a, b);
        else
            Click(a, b);
    }
}

void ScriptedInput::Pump()
{
    // Read before the queue is checked, so a line that has just arrived can take effect in this
    // same poll.
    if (feed_ >= 0) ReadFeed();
    if (queue_.empty()) {
        current_ = Tail();
        return;
    }
    current_ = queue_.front();
    queue_.pop_front();
    // Done after the frame leaves the queue, when the noted pointer position reflects the frames
    // before it.
    if (current_.aim) AimAt(current_);
    for (Device* device : {&keyboard_, &mouse_}) {
        // A device that was not acquired has nothing to lose and is not marked lost.
        if (device->acquired && (!current_.focused || current_.input_lost)) {
            device->acquired = false;
            device->lost = true;
        }
    }
}

bool ScriptedInput::CreateDevice(InputDevice device)
{
    Device& d = DeviceOf(device);
    // Availability is a setting of the test, not device state, so it survives the reset.
    bool available = d.available;
    d = Device{};
    d.available = available;
    d.created = available;
    return available;
}

void ScriptedInput::ReleaseDevice(InputDevice device)
{
    Device& d = DeviceOf(device);
    d.created = d.acquired = d.lost = false;
}

InputResult ScriptedInput::Acquire(InputDevice device)
{
    Device& d = DeviceOf(device);
    // Focus is that of the current frame, so a queued SetFocus(true) helps only after the Pump
    // that takes it.
    if (!d.created || !current_.focused) return InputResult::kFailed;
    if (d.acquired) return InputResult::kAlreadyAcquired;
    d.acquired = true;
    d.lost = false;
    return InputResult::kOk;
}

void ScriptedInput::Unacquire(InputDevice device)
{
    Device& d = DeviceOf(device);
    d.acquired = d.lost = false;
}

InputResult ScriptedInput::ReadKeyboard(uint8_t (&state)[256])
{
    // The loss is reported once; later reads give kNotAcquired until Acquire succeeds.
    if (keyboard_.lost) {
        keyboard_.lost = false;
        return InputResult::kInputLost;
    }
    if (!keyboard_.acquired) return InputResult::kNotAcquired;
    for (int i = 0; i < 256; ++i) state[i] = current_.keys[i];
    return InputResult::kOk;
}

InputResult ScriptedInput::ReadMouse(MouseReading& reading)
{
    if (mouse_.lost) {
        mouse_.lost = false;
        return InputResult::kInputLost;
    }
    if (!mouse_.acquired) return InputResult::kNotAcquired;
    // Motion that is not read before the next Pump is dropped, not added to the next frame's.
    reading.x = current_.dx;
    reading.y = current_.dy;
    reading.wheel = current_.wheel;
    for (int i = 0; i < 3; ++i) reading.buttons[i] = current_.buttons[i];
    reading.buttons[3] = 0;
    // The motion of a frame is read once.
    current_.dx = current_.dy = current_.wheel = 0;
    return InputResult::kOk;
}

bool ScriptedInput::IsKeyDownNow(uint8_t code)
{
    // Checked apart from the frames, so a key held this way does not show up in ReadKeyboard.
    // Nothing here ends the hold.
    if (held_[code] && os::Reached(os::TickCount(), held_from_[code])) return true;
    return (current_.keys[code] & 0x80) != 0;
}

void ScriptedInput::HoldKeyFrom(uint8_t code, uint32_t tick)
{
    held_[code] = true;
    held_from_[code] = tick;
}

void ScriptedInput::NotePointer(int32_t x, int32_t y, uint16_t speed)
{
    pointer_x_ = x;
    pointer_y_ = y;
    speed_ = speed;
}

}  // namespace platform
