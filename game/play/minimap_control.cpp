/*
 * Places a square box whose left button repeats while held.
 */
#include "game/play/minimap_control.h"

MinimapControl::MinimapControl(uint16_t controlId)
{
    Init(SYS_RECT::FromSize(kBoxLeft, kBoxLeft, kBoxSize, kBoxSize), controlId, 0, -1);
    flags |= SYS_CTRL_REPEAT_LEFT | SYS_CTRL_HOTKEY_ON_PRESS;
}
