#pragma once
// The base of the menus' composite widgets (list boxes, edit box): a panel that paints
// nothing, neither its own background nor under its children; what lies under them is
// painted by the panel that holds the widget.

#include "sys/gui/sys_gui_panel.h"

class MenuPanel : public SYS_GUI_PANEL {
public:
    void PaintBackgroundRect(SYS_SURFACE&, const SYS_RECT&, uint8_t) override {}
    void PaintBackground(SYS_SURFACE&) override {}
};
