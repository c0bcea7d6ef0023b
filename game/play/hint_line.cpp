/*
 * Shows one line of text chosen by its id, and repaints when that id changes.
 */
#include "game/play/hint_line.h"

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"
#include "sys/sys_font.h"
#include "sys/gui/sys_gui_screen.h"

HintLine::HintLine(const SYS_RECT& area, uint8_t styleIndex)
{
    Init(area, 0, styleIndex, -1);
    flags |= SYS_CTRL_NO_INPUT;
}

void HintLine::SetTextId(uint16_t id)
{
    if (id == textId) return;
    textId = id;
    Invalidate();
}

void HintLine::Draw(SYS_SURFACE& surface)
{
    // Painted before the checks, so that setting the id to 0 still wipes the old text.
    ControlDrawing::PaintScreenUnder(*this, surface);
    const SYS_TEXT_STYLE* look = Style();
    if (textId == 0 || !look || !look->font) return;
    SYS_SURFACE local = SubSurface(surface);
    if (const char* text = Gui::Text(textId)) look->font->DrawText(local, 0, 0, text);
}
