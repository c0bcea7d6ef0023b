#pragma once
// A static bitmap of a menu page (the main picture, the side pieces, the browse picture).

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

class MenuPicture : public SYS_GUI_CONTROL {
public:
    MenuPicture(const SYS_RECT& area, const SYS_BITMAP* bitmap);
    void Draw(SYS_SURFACE& surface) override;
    void SetBitmap(const SYS_BITMAP* bitmap);
    // A hidden picture is not drawn.
    void SetVisible(bool visible);
    const SYS_BITMAP* Bitmap() const { return bitmap_; }

private:
    const SYS_BITMAP* bitmap_;  // not owned
};
