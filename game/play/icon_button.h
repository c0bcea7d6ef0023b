#pragma once
// A textured button with a centred icon.

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

class IconButton : public SYS_GUI_CONTROL {
public:
    IconButton(const SYS_RECT& area, uint16_t controlId, const SYS_BITMAP* icon, uint8_t styleIndex, int16_t hintId,
               uint8_t hotKeyCode);
    void Draw(SYS_SURFACE& surface) override;
    void SetIcon(const SYS_BITMAP* value);
    void SetRemap(const uint8_t* value);

    const SYS_BITMAP* icon = nullptr;
    uint16_t textureX = 65535;  // chosen at the first draw
    uint16_t textureY = 65535;
    const uint8_t* remap = nullptr;
};
