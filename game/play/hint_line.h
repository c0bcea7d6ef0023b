#pragma once
// The line at the bottom of the map view that names what lies under the mouse.

#include "sys/gui/sys_gui_control.h"

class HintLine : public SYS_GUI_CONTROL {
public:
    HintLine(const SYS_RECT& area, uint8_t styleIndex);
    void Draw(SYS_SURFACE& surface) override;
    void SetTextId(uint16_t id);

    uint16_t textId = 0;  // 0 none
};
