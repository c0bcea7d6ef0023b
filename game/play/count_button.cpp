/*
 * Keeps what a button shows in plain fields and draws them in layers, later ones over earlier
 * ones. The setters request a repaint only on a real change, so a page can set the same values at
 * each refresh without cost. Draw works in the button's own sub-surface, where (0, 0) is its top
 * left corner.
 */
#include "game/play/count_button.h"

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"

namespace {

constexpr uint8_t kCountStyle = 1;
constexpr int kCountAboveBottom = 13;
constexpr int kIconLift = 7;

// Both parameters share T, so the value must have exactly the field's type.
template <typename T>
void Change(CountButton& b, T& field, T value)
{
    if (field == value) return;
    field = value;
    b.Invalidate();
}

}  // namespace

CountButton::CountButton(const SYS_RECT& area, uint16_t controlId, const SYS_BITMAP* iconImage, int16_t hintId,
                         const uint8_t* remapTable, uint8_t hotKeyCode)
    : icon(iconImage), remap(remapTable)
{
    Init(area, controlId, kCountStyle, hintId);
    hotKey = hotKeyCode;
}

void CountButton::SetCount(int32_t value) { Change(*this, count, value); }
void CountButton::SetCrossed(bool value) { Change(*this, crossed, value); }
void CountButton::SetMarker(bool value) { Change(*this, marker, value); }
void CountButton::ToggleMarker() { SetMarker(!marker); }
void CountButton::SetIcon(const SYS_BITMAP* value) { Change(*this, icon, value); }
// The text itself is kept; SetCaption with the same text shows it again, because it also tests
// captionShown.
void CountButton::HideCaption() { Change(*this, captionShown, false); }
// No repaint is requested, since Draw reads neither overlay field.
void CountButton::SetOverlay(uint8_t value)
{
    overlay = value;
    overlayShown = true;
}
void CountButton::ClearOverlay() { overlayShown = false; }

void CountButton::SetCaption(const char* text)
{
    const std::string value = ControlDrawing::CopyOf(text);
    if (value == caption && captionShown) return;
    caption = value;
    captionShown = true;
    Invalidate();
}

void CountButton::Draw(SYS_SURFACE& surface)
{
    ControlDrawing::PaintUnder(*this, surface);
    const SYS_TEXT_STYLE* look = Style();
    SYS_SURFACE local = SubSurface(surface);
    const int w = rect.Width(), h = rect.Height();
    ControlDrawing::SunkenFrame(local, SYS_RECT::FromSize(0, 0, w, h));
    int cx = w / 2, cy = h / 2;
    // kNoCount leaves the count out, while 0 is still drawn, as a dash. In a button 40 high the
    // text starts at y 27 and the icon's centre moves from 20 up to 13 to make room.
    if (count != kNoCount && look) {
        const std::string text = ControlDrawing::CountText(count);
        ControlDrawing::StyledText(local, *look, (w - ControlDrawing::TextWidth(*look, text.c_str())) / 2,
                                   h - kCountAboveBottom, text.c_str());
        cy -= kIconLift;
    }
    if (crossed) ControlDrawing::Image(local, Gui::Sprite(kCrossSprite), w - 12, 0);
    // A disabled button shows the lock sprite instead of its icon and loses the marker, but keeps
    // its count, cross and caption.
    if (IsEnabled()) {
        if (marker) ControlDrawing::MarkerFrame(local, SYS_RECT::FromSize(0, 0, w, h));
        ControlDrawing::CentredImage(local, icon, cx, cy, remap);
    } else {
        ControlDrawing::CentredImage(local, Gui::Sprite(kLockedSprite), cx, cy);
    }
    if (captionShown && look && look->font) {
        const int x = (w - ControlDrawing::TextWidth(*look, caption.c_str())) / 2;
        look->font->DrawTextColour(local, x, h - look->font->LineHeight(), caption.c_str(),
                                   static_cast<uint8_t>(look->text));
    }
    // Done last so that the hover remap brightens everything already drawn, caption included.
    if (ControlDrawing::Hovered(*this)) ControlDrawing::RemapRow(local, SYS_RECT::FromSize(0, 0, w, h), 3);
}
