/*
 * Draws the icon of one log message, looked up anew from its slot on each Draw, while SetSlot
 * decides whether the button can be pressed.
 */
#include "game/play/message_button.h"

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"
#include "world/session/message_log.h"

MessageButton::MessageButton(const SYS_RECT& area, uint16_t controlId, uint8_t styleIndex)
{
    Init(area, controlId, styleIndex, -1);
    Enable(0);
}

void MessageButton::SetSlot(uint16_t value)
{
    if (value == slot) return;
    slot = value;
    Enable(slot < kHidden);
    Invalidate();
}

void MessageButton::Draw(SYS_SURFACE& surface)
{
    // Restores the picture beneath first, so that an emptied button loses its old icon.
    ControlDrawing::PaintScreenUnder(*this, surface);
    if (slot == kHidden) return;
    const LogMessage* message = g_messageLog ? g_messageLog->Get(slot) : nullptr;
    if (!message) return;
    SYS_SURFACE local = SubSurface(surface);
    const uint8_t* remap = ControlDrawing::Hovered(*this) ? Gui::ColourRow(3) : nullptr;
    ControlDrawing::Image(local, Gui::Sprite(kIconBase + message->kind), 0, 0, remap);
}
