/*
 * Builds, relabels and paints a push button that keeps its caption as its own string. The
 * constructor sets up the base control through Init and then stores the hot key; SetCaption later
 * replaces the text and asks for a redraw. Painting goes in layers, face, hover, caption, disabled
 * look, in the button's local coordinates.
 */
#include "game/play/text_button.h"

#include "game/play/control_drawing.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"

TextButton::TextButton(const SYS_RECT& area, uint16_t controlId, const char* text, uint8_t styleIndex, int16_t hintId,
                       uint8_t hotKeyCode)
    : caption(ControlDrawing::CopyOf(text))
{
    Init(area, controlId, styleIndex, hintId);
    hotKey = hotKeyCode;
}

void TextButton::SetCaption(const char* text)
{
    const std::string value = ControlDrawing::CopyOf(text);
    // An unchanged text returns before Invalidate, so setting the same caption again costs no
    // redraw.
    if (value == caption) return;
    caption = value;
    Invalidate();
}

void TextButton::Draw(SYS_SURFACE& surface)
{
    const SYS_TEXT_STYLE* look = Style();
    if (!look) return;
    SYS_SURFACE local = SubSurface(surface);
    const bool pressed = ControlDrawing::Pressed(*this);
    ControlDrawing::RaisedFace(local, ScreenRect(), look->extra, nullptr, pressed, textureX, textureY);
    if (IsEnabled() && (pressed || ControlDrawing::Hovered(*this))) ControlDrawing::HoverOrDisabled(local, *this, pressed);
    if (look->font && !caption.empty()) {
        const int shift = pressed ? ControlDrawing::kPressShift : 0;
        // A 40 wide caption on a 100 wide button starts at 30; while pressed, both coordinates
        // move by the press shift.
        const int x = (rect.Width() - ControlDrawing::TextWidth(*look, caption.c_str())) / 2 + shift;
        const int y = (rect.Height() - ControlDrawing::FontHeight(*look)) / 2 + shift;
        if (look->plain) {
            look->font->DrawText(local, x, y, caption.c_str());
        } else {
            look->font->DrawTextColour(local, x + 1, y + 1, caption.c_str(), static_cast<uint8_t>(look->light));
            look->font->DrawTextColour(local, x, y, caption.c_str(), static_cast<uint8_t>(look->text));
        }
    }
    // Comes after the caption so that the disabled look lies over the text too, while the hover
    // look above lies under it.
    if (!IsEnabled()) ControlDrawing::HoverOrDisabled(local, *this, pressed);
}
