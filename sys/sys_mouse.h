#pragma once
// The mouse: relative motion integrated into a position scaled by a speed in percent,
// kept inside a clip area, and a software cursor drawn over the frame with the pixels
// under it saved and put back. Each frame restores the background first, then draws
// what changed, then saves the background under the pointer and draws the cursor.

#include <cstdint>

#include "sys/sys_rect.h"

class SYS_BITMAP;
struct SYS_SURFACE;

namespace platform {
class InputBackend;
}

class SYS_MOUSE {
public:
    SYS_MOUSE() = default;
    ~SYS_MOUSE() { Release(); }
    SYS_MOUSE(const SYS_MOUSE&) = delete;
    SYS_MOUSE& operator=(const SYS_MOUSE&) = delete;

    // Read by the game directly; it clears frozen itself when its drag ends.
    int32_t x = 0;
    int32_t y = 0;
    int32_t dx = 0;
    int32_t dy = 0;
    uint32_t left = 0;  // 0x80 while down
    uint32_t right = 0;
    uint32_t middle = 0;
    uint32_t frozen = 0;

    void Init(SYS_BITMAP* cursor, const SYS_RECT& screen, platform::InputBackend* input);
    int CreateDevice();
    void SetCursor(SYS_BITMAP* cursor);  // not owned
    void SetScreenRect(const SYS_RECT& rect);
    void Poll();
    void Clamp();
    void SetPosition(int32_t new_x, int32_t new_y);
    void SetHidden(bool hidden) { hidden_ = hidden ? 1 : 0; }
    void Freeze() { frozen = 1; }
    void SetSpeed(uint16_t percent);
    void Activate(bool active);

    void DrawCursor(SYS_SURFACE& surface) const;
    void SaveBackground(SYS_SURFACE& surface);
    void RestoreBackground(SYS_SURFACE& surface);

    int TakePolled();
    // The GUI's dispatch sets it when it takes a press.
    void SetPolled(bool polled) { polled_ = polled ? 1 : 0; }
    void Release();

    const SYS_RECT& Clip() const { return clip_; }
    const SYS_RECT& Screen() const { return screen_; }
    SYS_BITMAP* Cursor() const { return cursor_; }
    uint16_t Speed() const { return speed_; }
    bool IsHidden() const { return hidden_ != 0; }
    bool IsAcquired() const { return acquired_ != 0; }

private:
    void MakeSavedBackground();
    void FreeSavedBackground();
    void NotePointer();

    int32_t previous_x_ = 0;
    int32_t previous_y_ = 0;
    SYS_RECT clip_;
    SYS_RECT screen_;
    SYS_BITMAP* cursor_ = nullptr;
    SYS_BITMAP* saved_ = nullptr;  // owned; the cursor's size and offsets
    bool saved_holds_pixels_ = false;  // something was grabbed since it was made
    uint32_t polled_ = 0;
    uint32_t hidden_ = 0;
    uint32_t cursor_changed_ = 0;
    bool device_ = false;
    platform::InputBackend* input_ = nullptr;  // not owned
    uint32_t acquired_ = 0;
    uint16_t speed_ = 100;
};
