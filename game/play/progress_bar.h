#pragma once
// A filled bar with its value as a percentage (mode 0), "value/maximum" (1), the value
// (2) or no text (3).

#include <cstdint>
#include <string>

#include "sys/gui/sys_gui_control.h"

class ProgressBar : public SYS_GUI_CONTROL {
public:
    ProgressBar(const SYS_RECT& area, int32_t maximum, int32_t value, uint8_t textMode, uint8_t styleIndex);
    void Draw(SYS_SURFACE& surface) override;
    void SetValue(int32_t value);
    void SetMaximum(int32_t value);
    void SetMode(uint8_t value);
    void SetFillColours(uint16_t lightColour, uint16_t darkColour);

    // 0 for a maximum of 0 or less.
    int32_t Percent() const;
    // What the bar writes; empty in mode 3.
    std::string Label() const;

    int32_t maximum = 0;
    int32_t value = 0;
    uint8_t mode = 0;
    uint16_t light = 0;
    uint16_t dark = 0;
};
