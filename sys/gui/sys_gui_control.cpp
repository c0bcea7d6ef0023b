/*
 * Places a control on the screen and passes its changes on to its panel. Screen position, text
 * style and redraw requests all go through the panel pointer, which Init clears, so Init comes
 * before the control is added to a panel.
 */
#include "sys/gui/sys_gui_control.h"

#include <algorithm>

#include "sys/gui/sys_gui_panel.h"

namespace {

int32_t AbsoluteSize(int32_t size)
{
    // Subtracts as unsigned, because negating the lowest int32_t would overflow. A size of -5
    // gives 5.
    return size < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(size)) : size;
}

}  // namespace

void SYS_GUI_CONTROL::Draw(SYS_SURFACE&) {}

int SYS_GUI_CONTROL::HitTest(int32_t x, int32_t y)
{
    const SYS_RECT r = ScreenRect();
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom ? 1 : 0;
}

int SYS_GUI_CONTROL::Drag(int32_t, int32_t) { return 1; }

void SYS_GUI_CONTROL::Init(const SYS_RECT& area, uint16_t control_id, uint8_t style_index, int16_t hint_id)
{
    rect.Set(area.left, area.top, AbsoluteSize(area.Width()), AbsoluteSize(area.Height()));
    id = control_id;
    style = style_index;
    hint = hint_id;
    // Replaces the whole flag word, so owners and derived Init methods set their own flags
    // afterwards.
    flags = SYS_CTRL_DIRTY;
    hotKey = 0;
    panel = nullptr;
}

SYS_RECT SYS_GUI_CONTROL::ScreenRect() const
{
    SYS_RECT r = rect;
    if (panel != nullptr) r.Offset(panel->rect.left, panel->rect.top);
    return r;
}

SYS_SURFACE SYS_GUI_CONTROL::SubSurface(const SYS_SURFACE& surface) const
{
    const SYS_RECT r = ScreenRect();
    SYS_SURFACE sub;
    sub.pitch = surface.pitch;
    if (r.left < 0 || r.top < 0 || r.left >= surface.width || r.top >= surface.height ||
        surface.bits == nullptr)
        return sub;
    // The sum is taken in 64 bits so that it cannot overflow. On a surface 640 wide, a control at
    // 600 with width 100 ends at 640 and gets a width of 40.
    const int64_t right = std::min<int64_t>(int64_t{r.left} + AbsoluteSize(r.Width()), surface.width);
    const int64_t bottom = std::min<int64_t>(int64_t{r.top} + AbsoluteSize(r.Height()), surface.height);
    sub.width = static_cast<uint16_t>(right - r.left);
    sub.height = static_cast<uint16_t>(bottom - r.top);
    sub.bits = surface.bits + r.left + static_cast<size_t>(r.top) * surface.pitch;
    return sub;
}

void SYS_GUI_CONTROL::Invalidate()
{
    if (panel != nullptr) panel->MarkDirty(*this);
}

void SYS_GUI_CONTROL::Enable(int enabled)
{
    if (IsEnabled() == (enabled != 0)) return;
    if (enabled)
        flags = static_cast<uint16_t>(flags & ~SYS_CTRL_DISABLED);
    else
        flags = static_cast<uint16_t>(flags | SYS_CTRL_DISABLED);
    Invalidate();
}

void SYS_GUI_CONTROL::SetRect(const SYS_RECT& area)
{
    rect = area;
    Invalidate();
}

SYS_TEXT_STYLE* SYS_GUI_CONTROL::Style() const
{
    return panel != nullptr ? panel->TextStyle(style) : nullptr;
}
