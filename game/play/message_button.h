#pragma once
// One of the twelve buttons up the map view's left edge, each standing for a message of
// the log; a button without a message is hidden and disabled.

#include "sys/gui/sys_gui_control.h"

class MessageButton : public SYS_GUI_CONTROL {
public:
    static constexpr uint16_t kHidden = 65535;
    static constexpr uint32_t kIconBase = 490;

    MessageButton(const SYS_RECT& area, uint16_t controlId, uint8_t styleIndex);
    void Draw(SYS_SURFACE& surface) override;
    void SetSlot(uint16_t slot);

    uint16_t slot = kHidden;
};
