/*
 * Integrates relative motion into a clamped position and keeps a patch of screen pixels for the
 * software cursor. Poll scales the motion, adds it unless frozen, then clamps to clip_, which
 * SetScreenRect derives from the screen and the cursor's size and offsets. RestoreBackground puts
 * back what SaveBackground grabbed, at the position noted then. When one cursor image replaces
 * another, cursor_changed_ delays the new patch until that restore.
 */
#include "sys/sys_mouse.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/input/input_backend.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_surface.h"

using platform::InputDevice;
using platform::InputResult;

namespace {

// The remainder is dropped toward zero: at speed 50 a raw 3 gives 1 and a raw -3 gives -1.
int32_t Scaled(int32_t raw, uint16_t speed)
{
    return static_cast<int32_t>(static_cast<int64_t>(raw) * speed / 100);
}

// Positions and cursor offsets (read from image files) are summed in 64 bits and held
// in the 32-bit range, so no sum can overflow and far values stay far.
int32_t Saturated(int64_t v)
{
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t Moved(int32_t position, int32_t delta) { return Saturated(int64_t{position} + delta); }

}  // namespace

void SYS_MOUSE::Init(SYS_BITMAP* cursor, const SYS_RECT& screen, platform::InputBackend* input)
{
    // Must run before input_ is replaced, since it gives the device back through the old backend.
    Release();
    left = right = middle = 0;
    acquired_ = 0;
    hidden_ = 0;
    frozen = 0;
    speed_ = 100;
    input_ = input;
    cursor_ = cursor;
    if (cursor_ != nullptr) MakeSavedBackground();
    x = previous_x_ = screen.left + 1;
    y = previous_y_ = screen.top + 1;
    // Needs cursor_ and input_ already set: the clip depends on the cursor, and the clamp reports
    // the position to the backend.
    SetScreenRect(screen);
    if (CreateDevice()) acquired_ = platform::AcquireSucceeded(input_->Acquire(InputDevice::kMouse)) ? 1 : 0;
    cursor_changed_ = 0;
}

int SYS_MOUSE::CreateDevice()
{
    device_ = input_ != nullptr && input_->CreateDevice(InputDevice::kMouse);
    if (!device_ && input_ != nullptr) input_->ReleaseDevice(InputDevice::kMouse);
    return device_ ? 1 : 0;
}

void SYS_MOUSE::MakeSavedBackground()
{
    FreeSavedBackground();
    saved_ = new (std::nothrow) SYS_BITMAP;
    if (saved_ == nullptr) return;
    saved_->Create(cursor_->width, cursor_->height, nullptr);
    saved_->xOffset = cursor_->xOffset;
    saved_->yOffset = cursor_->yOffset;
}

void SYS_MOUSE::FreeSavedBackground()
{
    if (saved_ != nullptr) {
        saved_->Free();
        delete saved_;
        saved_ = nullptr;
    }
    saved_holds_pixels_ = false;
}

void SYS_MOUSE::SetCursor(SYS_BITMAP* cursor)
{
    if (cursor == nullptr) return;
    if (cursor_ != nullptr) {
        // The old patch has the old cursor's size and may still be needed to repair the frame, so
        // it is not rebuilt here.
        cursor_changed_ = 1;
    } else if (saved_ == nullptr) {
        cursor_ = cursor;
        MakeSavedBackground();
    }
    cursor_ = cursor;
    SetScreenRect(screen_);
}

void SYS_MOUSE::SetScreenRect(const SYS_RECT& rect)
{
    screen_ = rect;
    if (cursor_ != nullptr) {
        const int64_t w = cursor_->width;
        const int64_t h = cursor_->height;
        const int64_t ox = cursor_->xOffset;
        const int64_t oy = cursor_->yOffset;
        // Limits the position so that a third of the image can stay in view at the right and
        // bottom. For a screen from 0 to 640, width 30 and xOffset -5, x runs from 5 to 635; at
        // 635 the image starts at 630.
        clip_.left = Saturated(rect.left - ox);
        clip_.top = Saturated(rect.top - oy);
        clip_.right = Saturated(rect.right - w / 3 - ox);
        clip_.bottom = Saturated(rect.bottom - h / 3 - oy);
    } else {
        clip_ = rect;
    }
    Clamp();
}

void SYS_MOUSE::Clamp()
{
    // The system's point-in-rectangle test counts right and bottom as outside, yet the
    // clamp lets the position sit on them.
    const bool inside = x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom;
    if (!inside) {
        // The lower bound is applied last, so left wins if the clip comes out with right below
        // left.
        x = std::max(std::min(x, clip_.right), clip_.left);
        y = std::max(std::min(y, clip_.bottom), clip_.top);
    }
    NotePointer();
}

void SYS_MOUSE::NotePointer()
{
    if (input_ != nullptr) input_->NotePointer(x, y, speed_);
}

void SYS_MOUSE::SetPosition(int32_t new_x, int32_t new_y)
{
    x = new_x;
    y = new_y;
    Clamp();
}

void SYS_MOUSE::SetSpeed(uint16_t percent)
{
    speed_ = percent;
    NotePointer();
}

void SYS_MOUSE::Poll()
{
    // acquired_ is set only after the device was created, so input_ is not null past this test.
    if (!acquired_) return;
    platform::MouseReading reading;
    if (input_->ReadMouse(reading) == InputResult::kOk) {
        // Set even while frozen, so the motion can still be read with the position held. A failed
        // read keeps the previous motion and buttons.
        dx = Scaled(reading.x, speed_);
        dy = Scaled(reading.y, speed_);
        if (!frozen) {
            x = Moved(x, dx);
            y = Moved(y, dy);
        }
        left = reading.buttons[0] & 0x80;
        right = reading.buttons[1] & 0x80;
        middle = reading.buttons[2] & 0x80;
    }
    Clamp();
    polled_ = 1;
}

void SYS_MOUSE::Activate(bool active)
{
    if (active) {
        acquired_ = device_ && platform::AcquireSucceeded(input_->Acquire(InputDevice::kMouse)) ? 1 : 0;
        return;
    }
    if (device_) input_->Unacquire(InputDevice::kMouse);
    acquired_ = 0;
}

void SYS_MOUSE::DrawCursor(SYS_SURFACE& surface) const
{
    if (hidden_ || cursor_ == nullptr || !cursor_->HasPixels()) return;
    cursor_->Draw(surface, x, y);
}

void SYS_MOUSE::SaveBackground(SYS_SURFACE& surface)
{
    if (saved_ != nullptr && saved_->HasPixels()) {
        saved_->GrabFromSurface(surface, Saturated(int64_t{x} + saved_->xOffset),
                                 Saturated(int64_t{y} + saved_->yOffset));
        saved_holds_pixels_ = true;
    }
    // Noted because x and y may move before the restore, which must hit the place that was
    // grabbed.
    previous_x_ = x;
    previous_y_ = y;
}

void SYS_MOUSE::RestoreBackground(SYS_SURFACE& surface)
{
    if (saved_ == nullptr) return;
    // Before the first save the bitmap holds no screen pixels; putting it back would
    // paint a black patch over the frame.
    if (saved_holds_pixels_ && saved_->HasPixels()) {
        saved_->DrawOpaque(surface, previous_x_, previous_y_);
    }
    if (cursor_changed_) {
        // The old patch is back on the surface by now and can be replaced by one of the new
        // cursor's size.
        MakeSavedBackground();
        cursor_changed_ = 0;
    }
}

int SYS_MOUSE::TakePolled()
{
    // Reads and clears the flag, so one poll is reported at most once.
    int was = polled_ ? 1 : 0;
    polled_ = 0;
    return was;
}

void SYS_MOUSE::Release()
{
    FreeSavedBackground();
    if (device_) {
        if (acquired_) input_->Unacquire(InputDevice::kMouse);
        input_->ReleaseDevice(InputDevice::kMouse);
    }
    device_ = false;
    acquired_ = 0;
}
