/*
 * Draws a horizontal bar filled in proportion to its value, with an optional centred label. The
 * setters invalidate the control only when something changed, so setting the same number again
 * causes no redraw. Percent reduces value and maximum to a whole percentage, which sets the length
 * of the fill in each text mode, while Label chooses the text separately.
 */
#include "game/play/progress_bar.h"

#include <algorithm>
#include <cstdio>

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"
#include "sys/sys_palette.h"

namespace {

// The inner max turns a negative maximum into 0, because std::clamp needs an upper bound that is
// not below the lower one.
int32_t Clamp(int32_t v, int32_t maximum) { return std::clamp(v, 0, std::max(maximum, 0)); }

}  // namespace

ProgressBar::ProgressBar(const SYS_RECT& area, int32_t max, int32_t v, uint8_t textMode, uint8_t styleIndex)
    : maximum(max), value(Clamp(v, max)), mode(textMode)
{
    Init(area, 0, styleIndex, -1);
    if (const SYS_PALETTE* palette = Gui::Palette()) {
        light = palette->Nearest(50, 150, 50);
        dark = palette->Nearest(10, 95, 10);
    }
}

void ProgressBar::SetValue(int32_t v)
{
    v = Clamp(v, maximum);
    if (v == value) return;
    value = v;
    Invalidate();
}

void ProgressBar::SetMaximum(int32_t v)
{
    if (v == maximum) return;
    maximum = v;
    // A lower maximum pulls the value down with it: 70 of 100 becomes 40 of 40, and raising the
    // maximum again does not bring the 70 back.
    value = Clamp(value, maximum);
    Invalidate();
}

void ProgressBar::SetMode(uint8_t v)
{
    if (v == mode) return;
    mode = v;
    Invalidate();
}

void ProgressBar::SetFillColours(uint16_t l, uint16_t d)
{
    if (l == light && d == dark) return;
    light = l;
    dark = d;
    Invalidate();
}

int32_t ProgressBar::Percent() const
{
    if (maximum <= 0) return 0;
    // The product is taken in 64 bits so that large values cannot overflow; the division rounds
    // down, so 2 of 3 gives 66.
    return static_cast<int32_t>(int64_t{Clamp(value, maximum)} * 100 / maximum);
}

std::string ProgressBar::Label() const
{
    char text[32];
    switch (mode) {
    case 1: std::snprintf(text, sizeof text, "%i/%i", value, maximum); break;
    case 2: std::snprintf(text, sizeof text, "%i", value); break;
    case 3: return {};
    default: std::snprintf(text, sizeof text, "%i%%", Percent()); break;
    }
    return text;
}

void ProgressBar::Draw(SYS_SURFACE& surface)
{
    ControlDrawing::PaintUnder(*this, surface);
    SYS_SURFACE local = SubSurface(surface);
    const int w = rect.Width(), h = rect.Height();
    ControlDrawing::RemapRow(local, SYS_RECT::FromSize(0, 0, w, h), 0);
    // One pixel on each side stays free for the border. A width of 102 at 50 percent fills 50
    // pixels.
    const int filled = (w - 2) * Percent() / 100;
    if (filled > 0 && h > 2) {
        SYS_RECT bar = SYS_RECT::FromSize(1, 1, filled, h - 2);
        local.FillRect(bar, static_cast<uint8_t>(light));
        SYS_RECT top = SYS_RECT::FromSize(1, 1, filled, std::min(2, h - 2));
        local.FillRect(top, static_cast<uint8_t>(dark));
        local.VLine(1, h - 1, 1, static_cast<uint8_t>(dark));
    }
    const SYS_TEXT_STYLE* look = Style();
    const std::string text = Label();
    if (!look || !look->font || text.empty()) return;
    const int x = (w - ControlDrawing::TextWidth(*look, text.c_str())) / 2;
    const int y = (h - look->font->Height()) / 2 - 1;
    // The dark copy, one pixel to the right, must come first so that the text proper lies over its
    // shadow.
    look->font->DrawTextColour(local, x + 1, y, text.c_str(), static_cast<uint8_t>(look->dark));
    look->font->DrawTextColour(local, x, y, text.c_str(), static_cast<uint8_t>(look->text));
}
