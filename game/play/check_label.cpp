/*
 * Draws a one-line check mark with its text and repaints only when the text or the state really
 * changes. Toggle goes through SetChecked, and both setters end in Invalidate, which leads to a
 * later Draw.
 */
#include "game/play/check_label.h"

#include "game/play/control_drawing.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"

CheckLabel::CheckLabel(const SYS_RECT& area, uint16_t controlId, const char* value, uint8_t styleIndex, bool on)
    : text(ControlDrawing::CopyOf(value)), checked(on)
{
    Init(area, controlId, styleIndex, -1);
}

void CheckLabel::SetText(const char* value)
{
    const std::string copy = ControlDrawing::CopyOf(value);
    if (copy == text) return;
    text = copy;
    Invalidate();
}

void CheckLabel::SetChecked(bool value)
{
    if (value == checked) return;
    checked = value;
    Invalidate();
}

void CheckLabel::Toggle() { SetChecked(!checked); }

void CheckLabel::Draw(SYS_SURFACE& surface)
{
    if (text.empty()) return;
    // The background goes first, since the letters are drawn over it; without this an old "X"
    // would stay visible after unchecking.
    ControlDrawing::PaintUnder(*this, surface);
    const SYS_TEXT_STYLE* look = Style();
    SYS_SURFACE local = SubSurface(surface);
    if (look && look->font) {
        const std::string line = "O " + text;
        if (look->plain) {
            look->font->DrawText(local, 0, 0, line.c_str());
            // Same origin as the line, so the "X" lands on the leading "O".
            if (checked) look->font->DrawText(local, 0, 0, "X");
        } else {
            look->font->DrawTextColour(local, 0, 0, line.c_str(), static_cast<uint8_t>(look->text));
            if (checked) look->font->DrawTextColour(local, 0, 0, "X", static_cast<uint8_t>(look->highlight));
        }
    }
    if (ControlDrawing::Hovered(*this))
        ControlDrawing::RemapRow(local, SYS_RECT::FromSize(0, 0, rect.Width(), rect.Height()), 1);
}
