#pragma once
// The top of one GUI: the root panel, the 20 text styles and 10 colour records that
// controls and panels refer to by index, the hint of the control under the mouse, the
// control that holds the mouse capture and an optional modal panel, which gets input
// first. Events that no panel handled end in HandleCommand.

#include <cstdint>

#include "sys/gui/sys_gui_panel.h"
#include "sys/sys_rect.h"

class SYS_BITMAP;
class SYS_FONT;

struct SYS_TEXT_STYLE {
    SYS_FONT* font = nullptr;  // not owned
    uint32_t plain = 0;        // glyphs in their own colours: no shadow, no colour
    uint16_t light = 0;        // bevel light edge
    uint16_t face = 0;         // button face; light edge when disabled
    uint16_t dark = 0;         // dark edge and text shadow; face when disabled
    uint16_t disabledDark = 0; // dark edge and shadow when disabled
    uint16_t text = 0;
    uint16_t highlight = 0;    // the glyph after a "~"
    uint16_t hoverText = 0;
    uint16_t spare = 0;
    const SYS_BITMAP* extra = nullptr;  // free for derived controls (the menus' button texture)
};

// Fourteen 16-bit values; the third is the fill colour of panel backgrounds, the others
// belong to the game's panels.
struct SYS_COLOUR_RECORD {
    static constexpr int kValues = 14;
    static constexpr int kFillIndex = 2;
    uint16_t values[kValues] = {};
    uint16_t Fill() const { return values[kFillIndex]; }
};

class SYS_GUI_SCREEN {
public:
    static constexpr uint32_t kTextStyles = 20;
    static constexpr uint32_t kColourRecords = 10;

    SYS_GUI_SCREEN() { Reset(); }
    virtual ~SYS_GUI_SCREEN() { Destroy(); }
    SYS_GUI_SCREEN(const SYS_GUI_SCREEN&) = delete;
    SYS_GUI_SCREEN& operator=(const SYS_GUI_SCREEN&) = delete;

    // The root panel's Draw.
    virtual void Draw(SYS_SURFACE& surface);
    // Where unhandled events end; the base handles them all (1).
    virtual int HandleCommand(uint16_t control_id, uint32_t code, uint32_t modifiers);
    // Everything is drawn again.
    virtual void Activate();
    // What lies under a rectangle; the base paints nothing.
    virtual void PaintBackground(SYS_SURFACE& surface, const SYS_RECT& area);

    // A root panel with the same rectangle and colour 0; a root made before is deleted.
    void Create(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void Destroy();
    // Every style and record zero-filled, no root, capture or modal panel, hint -1.
    void Reset();
    void DeleteRoot();

    void AddControl(SYS_GUI_CONTROL* control);
    void AddPanel(SYS_GUI_PANEL* panel);
    void DeleteControl(SYS_GUI_CONTROL* control);
    void DeletePanel(SYS_GUI_PANEL* panel);

    // 0 and nothing copied for an index past the table.
    int SetTextStyle(uint32_t index, const SYS_TEXT_STYLE& style);
    int SetColourRecord(uint32_t index, const SYS_COLOUR_RECORD& record);
    // Null for an index past the table.
    SYS_TEXT_STYLE* TextStyle(uint32_t index);
    SYS_COLOUR_RECORD* ColourRecord(uint32_t index);
    void SetHint(int16_t hint_id) { hint = hint_id; }

    // Once per frame after the input poll: the modal panel first (with the keyboard), then,
    // unless it handled something, the root, without the keyboard while a modal panel
    // exists. The hint is rebuilt on every pass.
    int HandleInput(SYS_MOUSE* mouse, SYS_KEYBOARD* keyboard);

    uintptr_t spare = 0;  // free for the game
    SYS_GUI_PANEL* root = nullptr;  // owned
    SYS_GUI_PANEL* currentPanel = nullptr;
    SYS_RECT rect;
    int16_t hint = -1;
    SYS_GUI_CONTROL* captured = nullptr;
    SYS_GUI_PANEL* modal = nullptr;  // a sub-panel of the root; the game sets and clears it

private:
    SYS_TEXT_STYLE textStyles_[kTextStyles];
    SYS_COLOUR_RECORD colourRecords_[kColourRecords];
};
