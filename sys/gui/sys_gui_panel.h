#pragma once
// The GUI's container: it owns controls and sub-panels, paints its background, redraws
// the controls marked dirty, and turns the polled mouse and keyboard into events.
//
// A click fires on release over the control that saw the press; hot keys act as
// presses; a capture holds the mouse for dragging; unhandled events climb through the
// parents to the screen's HandleCommand.
//
// Handlers may delete or close anything, the dispatching panel included (menus rebuild
// their pages from inside HandleCommand). Every delete and close raises a process-wide
// change count; after each call out of the dispatch a changed count ends the pass at
// once with 1, touching nothing of the panel again. Walks over the children go over a
// copy of the child pointers, never over the list's one cursor, which a handler's own
// walk would move.

#include <cstdint>
#include <vector>

#include "sys/gui/sys_gui_control.h"
#include "sys/sys_list.h"
#include "sys/sys_rect.h"

class SYS_GUI_SCREEN;
class SYS_KEYBOARD;
class SYS_MOUSE;
struct SYS_COLOUR_RECORD;
struct SYS_TEXT_STYLE;

inline constexpr uint8_t SYS_PANEL_TRANSPARENT = 1;

// Raised by every delete and close of a control or panel.
uint32_t SYS_GuiChangeCount();

class SYS_GUI_PANEL {
public:
    SYS_GUI_PANEL() = default;
    // Leaves no screen field pointing into the deleted subtree: capture, modal and
    // current panel are dropped when they point at this panel or one of its controls.
    virtual ~SYS_GUI_PANEL();
    SYS_GUI_PANEL(const SYS_GUI_PANEL&) = delete;
    SYS_GUI_PANEL& operator=(const SYS_GUI_PANEL&) = delete;

    virtual void Draw(SYS_SURFACE& surface);
    // The rectangle is in panel coordinates; style is for derived panels.
    virtual void PaintBackgroundRect(SYS_SURFACE& surface, const SYS_RECT& area, uint8_t style_index);
    virtual void PaintBackground(SYS_SURFACE& surface);
    // Per-pass work of game panels, after the controls and before the sub-panels.
    virtual void Update();
    // The root passes the event to its screen, any other panel to its parent; a panel
    // with neither drops it (0).
    virtual int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers);
    // Sub-panels and controls deleted, then Reset.
    virtual void Close();

    void Init(int32_t left, int32_t top, int32_t right, int32_t bottom, uint8_t colour_index);
    void Reset();

    // Ownership passes to the panel.
    void AddControl(SYS_GUI_CONTROL* control);
    void AddPanel(SYS_GUI_PANEL* sub_panel);
    // Only a child of this panel is deleted; anything else is left alone.
    void DeleteControl(SYS_GUI_CONTROL* control);
    void DeletePanel(SYS_GUI_PANEL* sub_panel);
    void DeleteControls();
    void DeletePanels();

    void MarkDirty(SYS_GUI_CONTROL& control);
    void MarkAllDirty();

    // Through the parents to the root's screen; null without one or for a bad index.
    SYS_TEXT_STYLE* TextStyle(uint32_t index) const;
    SYS_COLOUR_RECORD* ColourRecord(uint32_t index) const;
    SYS_GUI_SCREEN* OwnerScreen() const;

    // 1 when an event was handled or the input was taken, else 0. Without a keyboard
    // there are no hot keys and no modifiers; without a mouse nothing happens.
    int HandleInput(SYS_MOUSE* mouse, SYS_KEYBOARD* keyboard);

    // Copies of the child pointers, in order of adding.
    std::vector<SYS_GUI_CONTROL*> Controls();
    std::vector<SYS_GUI_PANEL*> Panels();
    bool Holds(const SYS_GUI_CONTROL* control);

    SYS_GUI_PANEL* parent = nullptr;
    SYS_GUI_SCREEN* screen = nullptr;  // the root panel of a screen only
    SYS_LIST panels;    // owned, data = panel pointer, key 0
    SYS_LIST controls;  // owned, data = control pointer, key 0
    uint32_t repaintBackground = 0;
    SYS_RECT rect;          // screen coordinates; the origin of the controls
    uint32_t redrawTwice = 0;  // every control marked dirty is drawn twice
    uint8_t colour = 0;     // colour record whose fill colour paints the background
    uint8_t panelFlags = 0;

private:
    struct Pass;
    void PaintFill(SYS_SURFACE& surface, const SYS_RECT& area);
    void DropCaptureIfAmong(const std::vector<SYS_GUI_CONTROL*>& deleted);
    int DispatchCapture(Pass& pass, SYS_GUI_CONTROL& captured);
    int DispatchControl(Pass& pass, SYS_GUI_CONTROL& control);
    int DispatchHotKey(Pass& pass, SYS_GUI_CONTROL& control, bool& skip_mouse);
    int DispatchLeft(Pass& pass, SYS_GUI_CONTROL& control);
    int DispatchOther(Pass& pass, SYS_GUI_CONTROL& control, uint32_t button, uint16_t down_flag, uint32_t code);
    int Send(Pass& pass, const SYS_GUI_CONTROL& control, uint32_t code, uint32_t modifiers);
};
