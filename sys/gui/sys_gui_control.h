#pragma once
// The base of every control: a rectangle in its panel's coordinates, the id its events
// carry, a text-style index, an optional hot key and hint, and the flag word that the
// panel's input dispatch and the control's drawing share. Controls never act on input
// themselves: the panel turns input into (id, event code, modifiers) for its HandleEvent.

#include <cstdint>

#include "sys/sys_rect.h"
#include "sys/sys_surface.h"

class SYS_GUI_PANEL;
struct SYS_TEXT_STYLE;

// Control flags. The owner sets NOTIFY_HOVER, CAPTURE, the repeats and HOTKEY_ON_PRESS;
// the dispatch and Enable set the rest.
inline constexpr uint16_t SYS_CTRL_HOVER = 0x0002;
inline constexpr uint16_t SYS_CTRL_DISABLED = 0x0004;
inline constexpr uint16_t SYS_CTRL_LEFT_DOWN = 0x0008;
inline constexpr uint16_t SYS_CTRL_RIGHT_DOWN = 0x0010;
inline constexpr uint16_t SYS_CTRL_DIRTY = 0x0020;
inline constexpr uint16_t SYS_CTRL_NO_INPUT = 0x0040;
inline constexpr uint16_t SYS_CTRL_REDRAW_AGAIN = 0x0080;
inline constexpr uint16_t SYS_CTRL_HOTKEY_DOWN = 0x0100;
inline constexpr uint16_t SYS_CTRL_NOTIFY_HOVER = 0x0200;
inline constexpr uint16_t SYS_CTRL_HOVER_SENT = 0x0400;
inline constexpr uint16_t SYS_CTRL_CAPTURE = 0x0800;
inline constexpr uint16_t SYS_CTRL_REPEAT_LEFT = 0x1000;
inline constexpr uint16_t SYS_CTRL_REPEAT_OTHER = 0x2000;
inline constexpr uint16_t SYS_CTRL_HOTKEY_ON_PRESS = 0x4000;
inline constexpr uint16_t SYS_CTRL_MIDDLE_DOWN = 0x8000;

// Event codes, the second value of every event.
inline constexpr uint32_t SYS_GUI_EVENT_CLICK = 1;
inline constexpr uint32_t SYS_GUI_EVENT_RIGHT_CLICK = 3;
inline constexpr uint32_t SYS_GUI_EVENT_MIDDLE_CLICK = 5;
inline constexpr uint32_t SYS_GUI_EVENT_HOVER = 7;
inline constexpr uint32_t SYS_GUI_EVENT_LEAVE = 8;
inline constexpr uint32_t SYS_GUI_EVENT_HOTKEY = 9;

// Modifier bits, the third value; the lower bits stay 0.
inline constexpr uint32_t SYS_MOD_ALT = 0x20000000;
inline constexpr uint32_t SYS_MOD_SHIFT = 0x40000000;
inline constexpr uint32_t SYS_MOD_CTRL = 0x80000000;

class SYS_GUI_CONTROL {
public:
    SYS_GUI_CONTROL() = default;
    virtual ~SYS_GUI_CONTROL() = default;
    SYS_GUI_CONTROL(const SYS_GUI_CONTROL&) = delete;
    SYS_GUI_CONTROL& operator=(const SYS_GUI_CONTROL&) = delete;

    // A control draws itself whole, background included: the panel never clears first.
    virtual void Draw(SYS_SURFACE& surface);
    // Left and top edges inside, right and bottom outside.
    virtual int HitTest(int32_t x, int32_t y);
    // Every poll while the control holds the mouse capture.
    virtual int Drag(int32_t x, int32_t y);

    // Takes the rectangle's left and top with its absolute width and height; flags are
    // DIRTY only, no hot key, no panel.
    void Init(const SYS_RECT& area, uint16_t control_id, uint8_t style_index, int16_t hint_id);
    // In screen coordinates: moved by the panel's left and top (panel rectangles are
    // screen rectangles); without a panel the control's own rectangle.
    SYS_RECT ScreenRect() const;
    // The screen rectangle inside the surface, cut at its right and bottom edges; empty
    // for a rectangle that starts left of, above or beyond the surface.
    SYS_SURFACE SubSurface(const SYS_SURFACE& surface) const;
    void Invalidate();
    void Enable(int enabled);
    void SetRect(const SYS_RECT& area);
    // Null without a panel, without a screen above it, or for an index of 20 or more.
    SYS_TEXT_STYLE* Style() const;

    bool IsEnabled() const { return (flags & SYS_CTRL_DISABLED) == 0; }

    uint8_t style = 0;
    SYS_RECT rect;
    uint16_t flags = 0;
    uint16_t id = 0;
    uint8_t hotKey = 0;  // key code, 0 none
    int16_t hint = -1;   // text id, -1 none
    SYS_GUI_PANEL* panel = nullptr;  // not owned; the panel owns the control
};
