#pragma once
// An invisible area with an id and an optional hot key: click areas and keyboard
// shortcuts. The owner sets the repeat, hover or hot-key-on-press flags it needs.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class SYS_GUI_ZONE : public SYS_GUI_CONTROL {
public:
    void Init(const SYS_RECT& area, uint16_t zone_id, uint8_t hot_key)
    {
        SYS_GUI_CONTROL::Init(area, zone_id, 0, -1);
        hotKey = hot_key;
    }
};
