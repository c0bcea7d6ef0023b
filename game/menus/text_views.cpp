/*
 * Keeps growing chat texts within a line limit and draws them over a darkened background. An
 * append joins the new text to a heap string, cuts the oldest lines and invalidates the control.
 * One view draws its whole text in a single style, the other walks it piece by piece and changes
 * fonts at tags.
 */
#include "game/menus/text_views.h"

#include <cctype>
#include <cstring>
#include <string>

#include "game/menus/menu_drawing.h"
#include "game/menus/remap_tables.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"

namespace {

// old + separator + text as a new heap text; the old one is freed. Null when memory ran out
// (the old text then stays).
bool Join(char*& text, const char* separator, const char* added)
{
    // The separator goes only between texts, so the first one is stored without it. Adding "b" to
    // "a" with "|" gives "a|b".
    std::string joined = text ? std::string(text) + separator + added : std::string(added);
    char* copy = CopyText(joined.c_str());
    if (copy == nullptr) return false;
    FreeText(text);
    text = copy;
    return true;
}

// The caller must check area.bits afterwards, as nothing is darkened when it is null.
void DarkenArea(const SYS_GUI_CONTROL& control, SYS_SURFACE& surface, SYS_SURFACE& area)
{
    RepaintUnder(control, surface);
    area = control.SubSurface(surface);
    if (area.bits != nullptr)
        area.RemapRect(SYS_RECT::FromSize(0, 0, area.width, area.height), MenuRemap(kRemapDarken));
}

// "COL", optional spaces and a digit: the digit, else -1.
int FontOfTag(const char* tag)
{
    // The comparison stops at the first mismatch, a terminator included, so a short tag is not
    // read past its end.
    for (int i = 0; i < 3; ++i)
        if (std::toupper(static_cast<unsigned char>(tag[i])) != "COL"[i]) return -1;
    const char* p = tag + 3;
    while (*p == ' ') ++p;
    return *p >= '0' && *p <= '9' ? *p - '0' : -1;
}

}  // namespace

char* KeepLastLines(char* text, uint16_t lines)
{
    if (text == nullptr) return nullptr;
    size_t separators = 0;
    for (const char* p = text; *p; ++p) separators += *p == '|';
    // With a limit of 3, "a|b|c" has two separators and stays, while "a|b|c|d" has three, loses
    // one and becomes "b|c|d". A text that ends in "|" counts the empty rest as a line. A limit of
    // 0 leaves an empty text.
    if (separators < lines) return text;
    size_t cut = separators - lines + 1;
    const char* p = text;
    for (; *p && cut > 0; ++p)
        if (*p == '|') --cut;
    // p points into the old text, so the copy must come before the free. If it fails, the longer
    // text stays and the next append tries the cut again.
    char* kept = CopyText(p);
    if (kept == nullptr) return text;
    FreeText(text);
    return kept;
}

TextLog::TextLog(const SYS_RECT& area, uint8_t style_index, uint16_t max_lines) : maxLines(max_lines)
{
    Init(area, 0, style_index, -1);
    flags |= SYS_CTRL_NO_INPUT;
}

TextLog::~TextLog() { FreeText(text_); }

void TextLog::Append(const char* text)
{
    if (text == nullptr || *text == 0) return;
    if (!Join(text_, "|", text)) return;
    text_ = KeepLastLines(text_, maxLines);
    Invalidate();
}

void TextLog::Clear()
{
    FreeText(text_);
    Invalidate();
}

void TextLog::Draw(SYS_SURFACE& surface)
{
    SYS_SURFACE area;
    DarkenArea(*this, surface, area);
    const SYS_TEXT_STYLE* s = Style();
    if (area.bits == nullptr || s == nullptr || s->font == nullptr || text_ == nullptr) return;
    if (s->plain)
        s->font->DrawText(area, 2, 3, text_);
    else
        s->font->DrawTextEx(area, 2, 3, text_, static_cast<uint8_t>(s->text), static_cast<uint8_t>(s->highlight), false);
}

TextView::TextView(const SYS_RECT& area, uint8_t style_index, uint16_t max_lines, SYS_FONT* const* fonts,
                   uint16_t font_count)
    : maxLines(max_lines)
{
    Init(area, 0, style_index, -1);
    flags |= SYS_CTRL_NO_INPUT;
    // Only the pointers are copied; the fonts must outlive the view.
    if (fonts != nullptr) fonts_.assign(fonts, fonts + font_count);
}

TextView::~TextView() { FreeText(text_); }

void TextView::Append(const char* text)
{
    if (text == nullptr || *text == 0) return;
    if (!Join(text_, "", text)) return;
    text_ = KeepLastLines(text_, maxLines);
    Invalidate();
}

void TextView::Clear()
{
    FreeText(text_);
    Invalidate();
}

void TextView::Draw(SYS_SURFACE& surface)
{
    SYS_SURFACE area;
    DarkenArea(*this, surface, area);
    if (area.bits == nullptr || fonts_.empty() || text_ == nullptr) return;
    // Each draw starts with font 0. If the cut removed the tag that chose a font, the lines after
    // it fall back to this one until the next tag.
    const SYS_FONT* font = fonts_[0];
    int x = 2;
    int y = 3;
    for (const char* p = text_; *p;) {
        if (font != nullptr) p += font->DrawToTag(area, 2, x, y, p);
        else while (*p && *p != '<') ++p;
        if (*p != '<') break;
        const char* close = std::strchr(p, '>');
        // A tag that never closes ends the text.
        if (close == nullptr) break;
        const int f = FontOfTag(p + 1);
        // An unknown tag or a digit beyond the font list leaves the font as it is; the tag itself
        // is skipped either way.
        if (f >= 0 && static_cast<size_t>(f) < fonts_.size()) font = fonts_[static_cast<size_t>(f)];
        p = close + 1;
    }
}
