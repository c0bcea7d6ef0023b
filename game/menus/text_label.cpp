/*
 * Draws a line of menu text over its background, with an optional caret. The setters only store
 * state and invalidate the control; the work happens in Draw, which repaints what lies beneath,
 * darkens it, places the text and then the caret. The label owns a private copy of its text.
 */
#include "game/menus/text_label.h"

#include <cstring>

#include "game/menus/menu_drawing.h"
#include "game/menus/remap_tables.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"

TextLabel::TextLabel(const SYS_RECT& area, const char* text, uint8_t style_index, uint32_t darken,
                     uint8_t align)
    : alignment(align), darkened(darken)
{
    Init(area, 0, style_index, -1);
    flags |= SYS_CTRL_NO_INPUT;
    text_ = CopyText(text);
}

TextLabel::~TextLabel() { FreeText(text_); }

void TextLabel::SetText(const char* text)
{
    // The new copy is made before the old text goes, so the argument may point into the label's
    // current text.
    char* copy = CopyText(text);
    if (text != nullptr && copy == nullptr) return;
    FreeText(text_);
    text_ = copy;
    Invalidate();
}

void TextLabel::SetCaret(uint16_t position)
{
    if (caretShown && caretPosition == position) return;
    caretShown = 1;
    caretPosition = position;
    Invalidate();
}

void TextLabel::HideCaret()
{
    if (!caretShown) return;
    caretShown = 0;
    Invalidate();
}

void TextLabel::Draw(SYS_SURFACE& surface)
{
    // Remapping works on the pixels already there. Without a fresh background each redraw would
    // darken the area again.
    RepaintUnder(*this, surface);
    SYS_SURFACE area = SubSurface(surface);
    if (area.bits == nullptr) return;
    if (darkened)
        area.RemapRect(SYS_RECT::FromSize(0, 0, area.width, area.height),
                       backgroundTable ? backgroundTable : MenuRemap(kRemapDarken));
    const SYS_TEXT_STYLE* s = Style();
    if (s == nullptr || s->font == nullptr) return;
    const SYS_FONT& font = *s->font;
    const char* shown = text_ ? text_ : "";
    int x = 0;
    int y = 0;
    switch (alignment) {
    case 0: y = (rect.Height() - font.Height()) / 2; break;
    case 1:
    case 4: break;
    case 3: x = y = 5; break;
    default: {
        const int w = font.TextWidth(shown, 0, false);
        // Text too wide for the label starts at 0, so its beginning stays visible. In a label 100
        // wide, text of 60 starts at 20.
        x = w < rect.Width() ? (rect.Width() - w) / 2 : 0;
        y = (rect.Height() - font.Height()) / 2;
        break;
    }
    }
    if (style == 1) {
        x += 2;
        y += 2;
    }
    if (text_ != nullptr) {
        if (s->plain)
            font.DrawText(area, x, y, text_);
        else
            font.DrawTextEx(area, x, y, text_, static_cast<uint8_t>(s->text), static_cast<uint8_t>(s->highlight), false);
    }
    if (caretShown) DrawCaret(area, x);
}

// Relies on Draw having checked the style and its font. The caret covers the full height of the
// label, so only the text's x matters here.
void TextLabel::DrawCaret(SYS_SURFACE& area, int text_x) const
{
    const SYS_TEXT_STYLE* s = Style();
    const char* shown = text_ ? text_ : "";
    const size_t length = std::strlen(shown);
    // A position past the end counts as the end: for "abc" and 7 the caret stands after the c, as
    // wide as a space.
    const int position = caretPosition < length ? caretPosition : static_cast<int>(length);
    const int x = text_x + (position > 0 ? s->font->TextWidth(shown, position, false) : 0);
    const uint8_t at = caretPosition < length ? static_cast<uint8_t>(shown[caretPosition]) : ' ';
    const int width = at == ' ' ? s->font->SpaceWidth() : s->font->CharWidth(at);
    if (width <= 0) return;
    area.RemapRect(SYS_RECT::FromSize(x, 0, width, rect.Height()), caretTable ? caretTable : MenuRemap(kRemapInverse));
}
