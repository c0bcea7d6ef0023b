#pragma once
// The invisible control over the minimap: holding the left button keeps moving the view.

#include "sys/gui/sys_gui_control.h"

class MinimapControl : public SYS_GUI_CONTROL {
public:
    static constexpr uint16_t kControlId = 1;
    static constexpr int32_t kBoxLeft = 10;
    static constexpr int32_t kBoxSize = 176;

    explicit MinimapControl(uint16_t controlId);
    void Draw(SYS_SURFACE&) override {}
    // Called at game start and after a load; the minimap itself is rebuilt by the view.
    void Rebuild() {}
};
