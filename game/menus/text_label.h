#pragma once
// Static text of the menus: aligned, over an optionally darkened background, with an
// optional caret (the edit box's). Alignment 0 left and vertically centred, 1 and 4
// left-top, 3 at (5, 5), anything else centred both ways.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class TextLabel : public SYS_GUI_CONTROL {
public:
    TextLabel(const SYS_RECT& area, const char* text, uint8_t style, uint32_t darkened, uint8_t alignment);
    ~TextLabel() override;
    void Draw(SYS_SURFACE& surface) override;

    // Null: no text. A copy that cannot be made leaves the old text.
    void SetText(const char* text);
    void SetCaret(uint16_t position);
    void HideCaret();
    const char* Text() const { return text_; }

    uint8_t alignment;
    uint32_t darkened;
    uint32_t caretShown = 0;
    uint16_t caretPosition = 0;
    const uint8_t* backgroundTable = nullptr;  // row 0 of the page's tables when null
    const uint8_t* caretTable = nullptr;       // row 4 when null

private:
    void DrawCaret(SYS_SURFACE& area, int text_x) const;

    char* text_ = nullptr;
};
