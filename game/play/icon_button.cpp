/*
 * Draws a raised button face with an icon in its middle. Changing the icon or the remap row asks
 * for a repaint only if the pointer differs.
 */
#include "game/play/icon_button.h"

#include "game/play/control_drawing.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"

IconButton::IconButton(const SYS_RECT& area, uint16_t controlId, const SYS_BITMAP* iconImage, uint8_t styleIndex,
                       int16_t hintId, uint8_t hotKeyCode)
    : icon(iconImage)
{
    Init(area, controlId, styleIndex, hintId);
    hotKey = hotKeyCode;
}

void IconButton::SetIcon(const SYS_BITMAP* value)
{
    if (value == icon) return;
    icon = value;
    Invalidate();
}

void IconButton::SetRemap(const uint8_t* value)
{
    if (value == remap) return;
    remap = value;
    Invalidate();
}

void IconButton::Draw(SYS_SURFACE& surface)
{
    const SYS_TEXT_STYLE* look = Style();
    // Without an icon not even the face is drawn.
    if (!icon || !look) return;
    SYS_SURFACE local = SubSurface(surface);
    const bool pressed = ControlDrawing::Pressed(*this);
    ControlDrawing::RaisedFace(local, ScreenRect(), look->extra, remap, pressed, textureX, textureY);
    // Moves the icon 2 pixels right and down while pressed, so it seems to sink with the face.
    const int shift = pressed ? 2 : 0;
    ControlDrawing::CentredImage(local, icon, rect.Width() / 2 + shift, rect.Height() / 2 + shift);
    ControlDrawing::HoverOrDisabled(local, *this, pressed);
}
