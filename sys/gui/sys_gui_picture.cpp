/*
 * Paints a borrowed bitmap inside a control's rectangle, at a placement chosen by the mode byte,
 * and invalidates the control when its image or remap table is replaced.
 */
#include "sys/gui/sys_gui_picture.h"

#include "sys/gui/sys_gui_panel.h"
#include "sys/sys_bitmap.h"

namespace {

// Keeps the 0x80 background bit out of the switch: mode 0x81 gives 1, still the centred case.
constexpr uint8_t kPlacementBits = 0x1F;

}  // namespace

void SYS_GUI_PICTURE::Init(const SYS_RECT& area, const SYS_BITMAP* image, const uint8_t* remap, uint8_t mode)
{
    SYS_GUI_CONTROL::Init(area, 0, 0, -1);
    flags = static_cast<uint16_t>(flags | SYS_CTRL_NO_INPUT);
    image_ = image;
    remap_ = remap;
    mode_ = mode;
}

void SYS_GUI_PICTURE::SetImage(const SYS_BITMAP* image)
{
    image_ = image;
    Invalidate();
}

void SYS_GUI_PICTURE::SetRemap(const uint8_t* remap)
{
    // Setting the same table again costs no redraw, so a table edited in place needs an Invalidate
    // call of its own.
    if (remap_ == remap) return;
    remap_ = remap;
    Invalidate();
}

void SYS_GUI_PICTURE::Draw(SYS_SURFACE& surface)
{
    if (Style() == nullptr) return;
    if ((mode_ & SYS_PICTURE_NO_BACKGROUND) == 0) panel->PaintBackgroundRect(surface, rect, style);
    if (!IsEnabled() || image_ == nullptr) return;
    const SYS_RECT r = ScreenRect();
    switch (mode_ & kPlacementBits) {
    case SYS_PICTURE_CENTRED:
        image_->DrawRemapped(surface, r.left + r.Width() / 2, r.top + r.Height() / 2, remap_);
        break;
    // The remap table plays no part in a stretched picture.
    case SYS_PICTURE_STRETCHED: image_->DrawScaled(surface, r.left, r.top, r.Width(), r.Height()); break;
    default: image_->DrawRemapped(surface, r.left, r.top, remap_); break;
    }
}
