#pragma once
// A captioned track with a knob: the value runs 0..maximum in maximum + 1 equal parts of
// the track, and dragging the knob sets it.

#include <cstdint>
#include <string>

#include "sys/gui/sys_gui_control.h"

class SYS_BITMAP;

class Slider : public SYS_GUI_CONTROL {
public:
    static constexpr uint32_t kKnobSprite = 131;
    static constexpr int kTrackLeft = 32;
    static constexpr int kTrackRightMargin = 10;

    Slider(const SYS_RECT& area, uint16_t controlId, const SYS_BITMAP* icon, const SYS_BITMAP* secondImage,
           const char* caption, uint8_t styleIndex);
    void Draw(SYS_SURFACE& surface) override;
    int HitTest(int32_t x, int32_t y) override;
    int Drag(int32_t x, int32_t y) override;
    void SetValue(int32_t v);
    void SetMaximum(int32_t v);

    // Track width; 0 or less for a control too narrow for a track.
    int32_t TrackWidth() const;
    // Knob position from the control's left edge (panel coordinates offset).
    int32_t KnobOffset() const;
    // The value at a panel x; 0 without a track.
    int32_t ValueAt(int32_t x) const;

    const SYS_BITMAP* icon = nullptr;
    const SYS_BITMAP* second = nullptr;
    std::string caption;
    int32_t value = 0;
    int32_t maximum = 0;
};
