/*
 * Gives the menu widgets their remap rows, texts, background repaint and styled text, with
 * fallbacks that let them draw while g_frontEnd is null. It also makes and frees the heap strings
 * that controls own; CopyText and FreeText belong together as a pair.
 */
#include "game/menus/menu_drawing.h"

#include <cstring>

#include "game/menus/front_end.h"
#include "game/menus/menu_panel.h"
#include "game/resources/text_library.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"

namespace {

// The static is built at the first call and stays, so the returned row can be kept.
const uint8_t* IdentityRow()
{
    static const RemapTables identity;
    return identity.rows[0];
}

}  // namespace

// A row out of range gives the identity too, so callers can use the result without a null test.
const uint8_t* MenuRemap(int row)
{
    if (row < 0 || row >= RemapTables::kRows) return IdentityRow();
    if (g_frontEnd == nullptr) return IdentityRow();
    return g_frontEnd->remapTables.rows[row];
}

const char* MenuText(uint16_t id)
{
    if (g_frontEnd == nullptr || g_frontEnd->menuTexts == nullptr) return "";
    return g_frontEnd->menuTexts->GetOrEmpty(id);
}

bool IsMenuPanel(const SYS_GUI_PANEL* panel) { return dynamic_cast<const MenuPanel*>(panel) != nullptr; }

void RepaintUnder(const SYS_GUI_CONTROL& control, SYS_SURFACE& surface)
{
    SYS_GUI_PANEL* owner = control.panel;
    if (owner == nullptr) return;
    const SYS_RECT area = control.ScreenRect();
    while (IsMenuPanel(owner) && owner->parent != nullptr) owner = owner->parent;
    if (owner->screen != nullptr) {
        owner->screen->PaintBackground(surface, area);
        return;
    }
    // PaintBackgroundRect takes panel coordinates: x 300 on the screen is 20 in a panel whose left
    // is 280.
    SYS_RECT local = area;
    local.Offset(-owner->rect.left, -owner->rect.top);
    owner->PaintBackgroundRect(surface, local, control.style);
}

void DrawStyledText(const SYS_TEXT_STYLE& style, SYS_SURFACE& surface, int x, int y, const char* text)
{
    if (style.font == nullptr || text == nullptr) return;
    if (style.plain) {
        style.font->DrawText(surface, x, y, text);
        return;
    }
    const uint8_t highlight = static_cast<uint8_t>(style.highlight);
    // The light pass goes first, so the text colour wins where the two overlap.
    style.font->DrawTextEx(surface, x - 1, y, text, static_cast<uint8_t>(style.light), highlight, false);
    style.font->DrawTextEx(surface, x, y, text, static_cast<uint8_t>(style.text), highlight, false);
}

char* CopyText(const char* text)
{
    if (text == nullptr) return nullptr;
    const size_t size = std::strlen(text) + 1;
    char* copy = static_cast<char*>(SYS_MemAlloc(static_cast<uint32_t>(size)));
    if (copy != nullptr) std::memcpy(copy, text, size);
    return copy;
}

// Takes the pointer by reference and nulls it, so a second call does nothing.
void FreeText(char*& text)
{
    if (text != nullptr) SYS_MemFree(text);
    text = nullptr;
}
