/*
 * Declares a button that owns its caption text; change it through SetCaption, because writing the
 * public field directly asks for no redraw.
 */
#pragma once
// A textured button with a centred caption.

#include <string>

#include "sys/gui/sys_gui_control.h"

class TextButton : public SYS_GUI_CONTROL {
public:
    TextButton(const SYS_RECT& area, uint16_t controlId, const char* text, uint8_t styleIndex, int16_t hintId,
               uint8_t hotKeyCode);
    void Draw(SYS_SURFACE& surface) override;
    void SetCaption(const char* text);

    std::string caption;
    uint16_t textureX = 65535;
    uint16_t textureY = 65535;
};
