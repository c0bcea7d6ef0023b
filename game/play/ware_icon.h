#pragma once
// A ware or unit picture in a sunken frame with its count: one icon and a count (layout
// 0), a named row of one picture per unit (layout 1), or a picture and a right-aligned
// count (layout 2).

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

class WareIcon : public SYS_GUI_CONTROL {
public:
    WareIcon(const SYS_RECT& area, const SYS_BITMAP* image, const uint8_t* remap, uint16_t textId, uint8_t layout,
             uint16_t controlId);
    void Draw(SYS_SURFACE& surface) override;
    void SetCount(int32_t value);
    void SetImage(const SYS_BITMAP* value);
    void SetRemap(const uint8_t* value);
    void SetHighlight(bool value);
    void SetTextId(uint16_t value);

    const SYS_BITMAP* image = nullptr;
    const uint8_t* remap = nullptr;
    int32_t count = 0;
    uint16_t textId = 0;
    uint8_t layout = 0;
    bool highlight = false;

private:
    void DrawRow(SYS_SURFACE& local, const SYS_TEXT_STYLE* look);
};
