/*
 * Keeps its own copy of a text and draws it line by line into the control's rectangle. Setting the
 * text replaces the copy and asks for a redraw. Drawing repaints the background, places the first
 * line, then cuts off what fits until the rest can go out as the last line.
 */
#include "sys/gui/sys_gui_label.h"

#include <cstring>
#include <string>

#include "sys/gui/sys_gui_panel.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"

namespace {

constexpr uint8_t kCentred = 2;
constexpr uint8_t kTop = 1;

// Where one line of text starts across the rectangle.
int LineX(const SYS_FONT& font, const SYS_RECT& r, const char* line, uint8_t alignment)
{
    if (alignment != kCentred) return r.left;
    const int width = font.TextWidth(line, 0, false);
    return width < r.Width() ? r.left + (r.Width() - width) / 2 : r.left;
}

void DrawChunk(SYS_SURFACE& surface, const SYS_TEXT_STYLE& style, int x, int y, const char* chunk)
{
    if (style.plain)
        style.font->DrawText(surface, x, y, chunk);
    else
        style.font->DrawTextEx(surface, x, y, chunk, static_cast<uint8_t>(style.text),
                               static_cast<uint8_t>(style.highlight), false);
}

}  // namespace

void SYS_GUI_LABEL::Init(const SYS_RECT& area, const char* text, uint8_t style_index, uint8_t alignment)
{
    SYS_GUI_CONTROL::Init(area, 0, style_index, -1);
    flags = static_cast<uint16_t>(flags | SYS_CTRL_NO_INPUT);
    SetText(text);
    alignment_ = alignment;
}

void SYS_GUI_LABEL::SetText(const char* text)
{
    // The old copy goes first, so the argument must not point into it.
    FreeText();
    if (text != nullptr && text[0] != 0) {
        const size_t length = std::strlen(text);
        text_ = static_cast<char*>(SYS_MemAlloc(static_cast<uint32_t>(length + 1)));
        if (text_ != nullptr) std::memcpy(text_, text, length + 1);
    }
    Invalidate();
}

void SYS_GUI_LABEL::FreeText()
{
    SYS_MemFree(text_);
    text_ = nullptr;
}

void SYS_GUI_LABEL::Draw(SYS_SURFACE& surface)
{
    const SYS_TEXT_STYLE* look = Style();
    if (look == nullptr || panel == nullptr) return;
    // Comes before the check for a text, so that a label whose text was removed is wiped.
    panel->PaintBackgroundRect(surface, rect, style);
    if (text_ == nullptr || look->font == nullptr) return;
    const SYS_FONT& font = *look->font;
    const SYS_RECT r = ScreenRect();
    int x = LineX(font, r, text_, alignment_);
    int y = alignment_ == kTop ? r.top + 1 : r.top + (r.Height() - font.Height()) / 2;

    const char* rest = text_;
    for (;;) {
        const int fits = font.CharsInWidth(r.Width(), rest);
        // A negative count ends the cutting; the rest is drawn below the loop.
        if (fits < 0) break;
        if (fits == 0) {
            ++rest;  // a character wider than the whole rectangle
        } else {
            DrawChunk(surface, *look, x, y, std::string(rest, static_cast<size_t>(fits)).c_str());
            rest += fits;
        }
        y += font.LineHeight();
        x = LineX(font, r, rest, alignment_);
    }
    DrawChunk(surface, *look, x, y, rest);
}
