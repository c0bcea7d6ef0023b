/*
 * Shows a caption above a track and lets the user drag a knob along it. Drag turns the mouse
 * position into a value through ValueAt, and KnobOffset turns the value back into a position,
 * which both HitTest and Draw use so that the knob is hit where it is painted. HitTest, Drag and
 * ValueAt take panel coordinates, while KnobOffset and the drawing count from the control's left
 * edge.
 */
#include "game/play/slider.h"

#include <algorithm>
#include <cstdio>

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"

Slider::Slider(const SYS_RECT& area, uint16_t controlId, const SYS_BITMAP* iconImage, const SYS_BITMAP* secondImage,
               const char* text, uint8_t styleIndex)
    : icon(iconImage), second(secondImage), caption(ControlDrawing::CopyOf(text))
{
    Init(area, controlId, styleIndex, -1);
    flags |= SYS_CTRL_CAPTURE | SYS_CTRL_REPEAT_LEFT | SYS_CTRL_REPEAT_OTHER | SYS_CTRL_HOTKEY_ON_PRESS;
}

void Slider::SetValue(int32_t v)
{
    v = std::clamp(v, 0, std::max(maximum, 0));
    if (v == value) return;
    value = v;
    Invalidate();
}

void Slider::SetMaximum(int32_t v)
{
    if (v == maximum) return;
    maximum = v;
    // The value is public and drawn as it stands, so it has to be brought back into range whenever
    // the maximum shrinks.
    value = std::clamp(value, 0, std::max(maximum, 0));
    Invalidate();
}

int32_t Slider::TrackWidth() const { return rect.Width() - kTrackLeft - kTrackRightMargin; }

int32_t Slider::KnobOffset() const
{
    const int32_t t = TrackWidth(), parts = std::max(maximum, 0) + 1;
    if (t <= 0) return kTrackLeft;
    // The knob sits in the middle of its value's part. With a track of 100 and a maximum of 4
    // there are five parts of 20, so value 2 gives 40 + 10 + 32 = 82.
    return value * t / parts + (t / parts) / 2 + kTrackLeft;
}

int32_t Slider::ValueAt(int32_t x) const
{
    const int32_t t = TrackWidth();
    if (t <= 0 || maximum <= 0) return 0;
    // Undoes the offsets of KnobOffset: for a control at left 0 with that track of 100 and maximum
    // 4, x 82 is 50 along, and 5 * 50 / 100 gives 2 again. Positions beyond either end give 0 or
    // the maximum, so a drag may leave the track.
    const int32_t along = x - rect.left - kTrackLeft;
    if (along < 0) return 0;
    if (along >= t) return maximum;
    return std::min(maximum, (maximum + 1) * along / t);
}

int Slider::HitTest(int32_t x, int32_t y)
{
    const int32_t half = rect.Height() / 2;
    // Only the lower half can be hit, as the upper half holds the caption; within it only the
    // knob's own box counts, not the bare track.
    if (y < rect.top + half || y >= rect.bottom || x < rect.left || x >= rect.right) return 0;
    const SYS_BITMAP* knob = Gui::Sprite(kKnobSprite);
    if (!knob) return 0;
    const int32_t cx = rect.left + KnobOffset(), cy = rect.top + half + half / 2;
    const SYS_RECT box = SYS_RECT::FromSize(cx - knob->width / 2, cy - knob->height / 2, knob->width, knob->height);
    return box.Contains(x, y) ? 1 : 0;
}

int Slider::Drag(int32_t x, int32_t)
{
    // ValueAt already keeps to 0..maximum, so no clamp is needed here. The vertical position is
    // ignored.
    const int32_t v = ValueAt(x);
    if (v != value) {
        value = v;
        Invalidate();
    }
    return 1;
}

void Slider::Draw(SYS_SURFACE& surface)
{
    ControlDrawing::PaintUnder(*this, surface);
    SYS_SURFACE local = SubSurface(surface);
    const int w = rect.Width(), h = rect.Height(), m = h / 2, t = TrackWidth();
    ControlDrawing::CentredImage(local, icon, 15, m);
    const SYS_TEXT_STYLE* look = Style();
    if (look) ControlDrawing::StyledText(local, *look, 36, 0, caption.c_str());
    if (t <= 0) return;
    const int side = h / 2 - 4;
    // The track is a sunken frame: top and left edges use row 0, bottom and right edges row 1, and
    // the inside row 2.
    ControlDrawing::RemapRow(local, SYS_RECT::FromSize(kTrackLeft, m + 2, t, 2), 0);
    ControlDrawing::RemapRow(local, SYS_RECT::FromSize(kTrackLeft, m + 2, 2, side), 0);
    ControlDrawing::RemapRow(local, SYS_RECT::FromSize(kTrackLeft, h - 4, t, 2), 1);
    ControlDrawing::RemapRow(local, SYS_RECT::FromSize(w - 13, m + 2, 2, side), 1);
    ControlDrawing::RemapRow(local, SYS_RECT::FromSize(kTrackLeft + 2, m + 4, t - 4, h / 2 - 8), 2);
    if (maximum <= 0) return;
    // The same centre as in HitTest, a quarter of the height above the bottom edge; change both
    // together.
    const int kx = KnobOffset(), ky = m + m / 2;
    const bool lit = ControlDrawing::Hovered(*this) || ControlDrawing::Pressed(*this);
    ControlDrawing::CentredImage(local, Gui::Sprite(kKnobSprite), kx, ky, lit ? Gui::ColourRow(3) : nullptr);
    if (!look) return;
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    ControlDrawing::StyledText(local, *look, kx - ControlDrawing::TextWidth(*look, text) / 2,
                               ky - ControlDrawing::FontHeight(*look) / 2, text);
}
