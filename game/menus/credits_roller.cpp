/*
 * Scrolls the credits through two methods that take turns: Step asks for a repaint when one is
 * due, and Draw paints the lines, moves the text up and notices the end. Step returns 0 only after
 * such a Draw, so the roll needs both.
 */
#include "game/menus/credits_roller.h"

#include <string>

#include "game/menus/menu_drawing.h"
#include "platform/os/clock.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_font.h"

CreditsRoller::CreditsRoller(const SYS_RECT& area, uint8_t style_index, const char* text)
    : text_(text), nextStep_(os::TickCount())
{
    Init(area, 0, style_index, -1);
    flags |= SYS_CTRL_NO_INPUT;
}

int CreditsRoller::Step()
{
    if (ended_) return 0;
    const uint32_t now = os::TickCount();
    // Wrap-safe: due once now has reached the step time.
    if (static_cast<int32_t>(now - nextStep_) >= 0) {
        nextStep_ = now + kStepMs;
        Invalidate();
    }
    return 1;
}

void CreditsRoller::Draw(SYS_SURFACE& surface)
{
    RepaintUnder(*this, surface);
    SYS_SURFACE area = SubSurface(surface);
    const SYS_TEXT_STYLE* s = Style();
    bool shown = false;
    if (area.bits != nullptr && s != nullptr && s->font != nullptr && text_ != nullptr) {
        const SYS_FONT& font = *s->font;
        const int height = rect.Height();
        const int advance = font.LineHeight();
        int y = height - scroll_;
        const char* p = text_;
        while (y < height) {
            const char* end = p;
            while (*end && *end != '|') ++end;
            const std::string line(p, end);
            // Empty lines take up height but do not count as shown: an empty first line, or a gap
            // that fills the whole view, ends the roll.
            if (!line.empty() && y >= -kTopMargin) {
                const int w = font.TextWidth(line.c_str(), 0, false);
                font.DrawText(area, w < rect.Width() ? (rect.Width() - w) / 2 : 0, y, line.c_str());
                shown = true;
            }
            y += advance > 0 ? advance : 1;
            if (*end == 0) break;
            p = end + 1;
        }
    }
    // Every draw scrolls, whoever asked for it. In an area 400 high a single line is last drawn at
    // scroll 419, where y is -19.
    ++scroll_;
    if (!shown) ended_ = true;
}
