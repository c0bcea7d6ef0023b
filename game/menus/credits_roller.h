#pragma once
// The credits: a text of "|"-separated lines scrolling up by one pixel every 30 ms, centred,
// until a draw shows no line any more.

#include <cstdint>

#include "sys/gui/sys_gui_control.h"

class CreditsRoller : public SYS_GUI_CONTROL {
public:
    static constexpr uint32_t kStepMs = 30;
    static constexpr int kTopMargin = 19;

    // The text is not copied: it belongs to the menu texts.
    CreditsRoller(const SYS_RECT& area, uint8_t style, const char* text);
    void Draw(SYS_SURFACE& surface) override;
    // 0 once the roll has ended, else 1; invalidates when the next step is due.
    int Step();
    bool Ended() const { return ended_; }
    int32_t ScrollPosition() const { return scroll_; }

private:
    const char* text_;
    uint32_t nextStep_;
    bool ended_ = false;
    int32_t scroll_ = 1;
};
