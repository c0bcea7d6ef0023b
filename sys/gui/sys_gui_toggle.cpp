/*
 * Keeps a caption and a checked state, and draws both as one line of text in the colours of the
 * control's text style. Each setter stores its value and then invalidates the control.
 */
#include "sys/gui/sys_gui_toggle.h"

#include "sys/gui/sys_gui_panel.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"

void SYS_GUI_TOGGLE::Init(const SYS_RECT& area, const char* caption, uint16_t toggle_id, uint8_t style_index,
                          int checked, uint8_t hot_key)
{
    SYS_GUI_CONTROL::Init(area, toggle_id, style_index, -1);
    SetCaption(caption);
    checked_ = checked ? 1 : 0;
    hotKey = hot_key;
}

void SYS_GUI_TOGGLE::SetCaption(const char* caption)
{
    caption_ = caption != nullptr ? caption : "";
    Invalidate();
}

void SYS_GUI_TOGGLE::Toggle()
{
    checked_ = checked_ ? 0 : 1;
    Invalidate();
}

void SYS_GUI_TOGGLE::SetChecked(int checked)
{
    checked_ = checked ? 1 : 0;
    Invalidate();
}

void SYS_GUI_TOGGLE::Draw(SYS_SURFACE& surface)
{
    const SYS_TEXT_STYLE* look = Style();
    if (look == nullptr || look->font == nullptr) return;
    const SYS_FONT& font = *look->font;
    // Limits the drawn text to 122 characters, prefix included; Caption() still returns the whole
    // string.
    const std::string text = "O " + caption_.substr(0, kCaptionShown);
    const SYS_RECT r = ScreenRect();
    const int x = r.left + 2;
    // Centres the line vertically: height 20 with a 12-pixel font starts 4 pixels down.
    const int y = r.top + (r.Height() - font.Height()) / 2;

    uint16_t ink = (flags & SYS_CTRL_HOVER) ? look->hoverText : look->text;
    uint16_t shadow = look->dark;
    // Comes after the hover choice, so a disabled item never shows the hover colour.
    if (!IsEnabled()) {
        ink = look->dark;
        shadow = look->disabledDark;
    }

    panel->PaintBackgroundRect(surface, rect, style);
    if (look->plain) {
        font.DrawText(surface, x, y, text.c_str());
        if (checked_) font.DrawText(surface, x, y, "X");
        return;
    }
    const auto shade = static_cast<uint8_t>(shadow);
    // The shadow goes first, one pixel to the right, so that the text lands on top of it.
    font.DrawTextEx(surface, x + 1, y, text.c_str(), shade, shade, false);
    font.DrawTextEx(surface, x, y, text.c_str(), static_cast<uint8_t>(ink), static_cast<uint8_t>(look->highlight),
                    false);
    if (checked_) font.DrawTextColour(surface, x, y, "X", static_cast<uint8_t>(ink));
}
