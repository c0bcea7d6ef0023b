#pragma once
// Boxes in one colour: filled, or a one-pixel frame (also the thumb of the game's list
// boxes). They take no input.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class SYS_GUI_FILLED_BOX : public SYS_GUI_CONTROL {
public:
    void Draw(SYS_SURFACE& surface) override;
    void Init(const SYS_RECT& area, uint16_t box_colour);

    uint16_t colour = 0;
};

class SYS_GUI_FRAME_BOX : public SYS_GUI_CONTROL {
public:
    void Draw(SYS_SURFACE& surface) override;
    void Init(const SYS_RECT& area, uint16_t box_colour);

    uint16_t colour = 0;
};
