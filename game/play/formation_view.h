#pragma once
// The marks of a group's members in its columns and rows; larger formations get smaller
// marks.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class FormationView : public SYS_GUI_CONTROL {
public:
    FormationView(const SYS_RECT& area, uint16_t baseSprite);
    void Draw(SYS_SURFACE& surface) override;
    void SetCount(uint16_t value);
    void SetColumns(uint16_t value);

    uint16_t Rows() const;
    // The sprite the marks use: base + 0 for fewer than 3 rows and columns, up to + 5 from 7.
    uint16_t MarkSprite() const;

    uint16_t columns = 1;
    uint16_t count = 0;
    uint16_t base = 0;
};
