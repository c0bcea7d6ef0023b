#pragma once
// An on/off text item of the settings pages: "O" and the caption, with an "X" over the O
// while checked. The owner flips it on its click event.

#include <cstdint>
#include <string>

#include "sys/gui/sys_gui_control.h"

class SYS_GUI_TOGGLE : public SYS_GUI_CONTROL {
public:
    static constexpr size_t kCaptionShown = 120;

    void Draw(SYS_SURFACE& surface) override;

    void Init(const SYS_RECT& area, const char* caption, uint16_t toggle_id, uint8_t style_index, int checked,
              uint8_t hot_key);
    void SetCaption(const char* caption);
    void Toggle();
    void SetChecked(int checked);

    bool IsChecked() const { return checked_ != 0; }
    const std::string& Caption() const { return caption_; }

private:
    std::string caption_;
    uint32_t checked_ = 0;
};
