#pragma once
// "O text", with an "X" over the "O" while checked: the message panel's recipients.

#include <string>

#include "sys/gui/sys_gui_control.h"

class CheckLabel : public SYS_GUI_CONTROL {
public:
    CheckLabel(const SYS_RECT& area, uint16_t controlId, const char* text, uint8_t styleIndex, bool checked);
    void Draw(SYS_SURFACE& surface) override;
    void SetText(const char* value);
    void SetChecked(bool value);
    void Toggle();

    std::string text;
    bool checked = false;
};
