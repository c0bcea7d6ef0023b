/*
 * Draws solid and outlined rectangles in a stored colour. Both kinds share one set-up, which gives
 * them id 0 and no hint.
 */
#include "sys/gui/sys_gui_box.h"

namespace {

void InitBox(SYS_GUI_CONTROL& box, const SYS_RECT& area)
{
    box.Init(area, 0, 0, -1);
    box.flags = static_cast<uint16_t>(box.flags | SYS_CTRL_NO_INPUT);
}

}  // namespace

void SYS_GUI_FILLED_BOX::Init(const SYS_RECT& area, uint16_t box_colour)
{
    InitBox(*this, area);
    colour = box_colour;
}

void SYS_GUI_FILLED_BOX::Draw(SYS_SURFACE& surface)
{
    // Nothing is drawn until the box has a panel under a screen; the style itself goes unused.
    if (Style() == nullptr) return;
    SYS_RECT r = ScreenRect();  // FillRect lowers the rectangle it gets
    surface.FillRect(r, static_cast<uint8_t>(colour));
}

void SYS_GUI_FRAME_BOX::Init(const SYS_RECT& area, uint16_t box_colour)
{
    InitBox(*this, area);
    colour = box_colour;
}

void SYS_GUI_FRAME_BOX::Draw(SYS_SURFACE& surface)
{
    if (Style() == nullptr) return;
    surface.FrameRect(ScreenRect(), static_cast<uint8_t>(colour));
}
