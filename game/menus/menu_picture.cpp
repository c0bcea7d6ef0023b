/*
 * Shows a bitmap that takes no input. It repaints the background before drawing, so hiding or
 * swapping the picture wipes the old one. Hidden is the same as disabled here: SetVisible sets the
 * flag that IsEnabled answers for.
 */
#include "game/menus/menu_picture.h"

#include "game/menus/menu_drawing.h"
#include "sys/sys_bitmap.h"

MenuPicture::MenuPicture(const SYS_RECT& area, const SYS_BITMAP* bitmap) : bitmap_(bitmap)
{
    Init(area, 0, 0, -1);
    flags |= SYS_CTRL_NO_INPUT;
}

void MenuPicture::Draw(SYS_SURFACE& surface)
{
    RepaintUnder(*this, surface);
    if (!IsEnabled() || bitmap_ == nullptr) return;
    const SYS_RECT r = ScreenRect();
    bitmap_->Draw(surface, r.left, r.top);
}

void MenuPicture::SetBitmap(const SYS_BITMAP* bitmap)
{
    bitmap_ = bitmap;
    Invalidate();
}

void MenuPicture::SetVisible(bool visible)
{
    if (visible)
        flags = static_cast<uint16_t>(flags & ~SYS_CTRL_DISABLED);
    else
        flags |= SYS_CTRL_DISABLED;
    Invalidate();
}
