/*
 * Paints a picture with its count in one of three layouts and repaints only when something shown
 * has changed. The setters all go through Change, which compares, stores and invalidates. Draw
 * paints the background and frame, then picks the layout; the row layout is handed to DrawRow,
 * which repeats the picture in place of writing a number.
 */
#include "game/play/ware_icon.h"

#include <string>

#include "game/play/control_drawing.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"

namespace {

constexpr uint8_t kRowStyle = 3;
constexpr uint8_t kIconStyle = 6;
constexpr int kCountAboveBottom = 13;
constexpr int kRowSpacing = 14;
constexpr int kRowRightMargin = 10;

// The shared body of the setters: an equal value returns early, so a page may pass its current
// values on every refresh without causing redraws.
template <typename T>
void Change(WareIcon& w, T& field, T value)
{
    if (field == value) return;
    field = value;
    w.Invalidate();
}

}  // namespace

WareIcon::WareIcon(const SYS_RECT& area, const SYS_BITMAP* picture, const uint8_t* remapTable, uint16_t text,
                   uint8_t layoutKind, uint16_t controlId)
    : image(picture), remap(remapTable), textId(text), layout(layoutKind)
{
    // The text number serves as the hint too, and only layout 1 takes the row style.
    Init(area, controlId, layoutKind == 1 ? kRowStyle : kIconStyle, static_cast<int16_t>(text));
    flags |= SYS_CTRL_NO_INPUT;
}

void WareIcon::SetCount(int32_t value) { Change(*this, count, value); }
void WareIcon::SetImage(const SYS_BITMAP* value) { Change(*this, image, value); }
void WareIcon::SetRemap(const uint8_t* value) { Change(*this, remap, value); }
void WareIcon::SetHighlight(bool value) { Change(*this, highlight, value); }
void WareIcon::SetTextId(uint16_t value)
{
    // The hint is kept equal to the text number, as the constructor set it up.
    hint = static_cast<int16_t>(value);
    Change(*this, textId, value);
}

void WareIcon::DrawRow(SYS_SURFACE& local, const SYS_TEXT_STYLE* look)
{
    const int w = rect.Width(), cy = rect.Height() / 2;
    if (look && look->font) {
        if (const char* caption = Gui::Text(textId))
            look->font->DrawTextColour(local, 3, cy - look->font->Height() / 2, caption, static_cast<uint8_t>(look->text));
    }
    // A count from a save may be anything: only what fits the row is drawn.
    const int32_t shown = count < 0 ? 0 : (count > w / kRowSpacing + 1 ? w / kRowSpacing + 1 : count);
    // The last picture is centred 10 from the right edge and the others step left by 14: three in
    // a row 100 wide have their centres at 62, 76 and 90.
    for (int32_t i = 0; i < shown; ++i)
        ControlDrawing::CentredImage(local, image, w - kRowRightMargin - kRowSpacing * (shown - 1 - i), cy, remap);
}

void WareIcon::Draw(SYS_SURFACE& surface)
{
    ControlDrawing::PaintUnder(*this, surface);
    // A disabled icon shows just what PaintUnder leaves, without even the frame.
    if (!IsEnabled()) return;
    SYS_SURFACE local = SubSurface(surface);
    const int w = rect.Width(), h = rect.Height();
    ControlDrawing::SunkenFrame(local, SYS_RECT::FromSize(0, 0, w, h));
    // Without a picture the frame stays empty: neither the count nor the highlight is drawn.
    if (!image) return;
    const SYS_TEXT_STYLE* look = Style();
    const std::string text = ControlDrawing::CountText(count);
    if (layout == 1) {
        DrawRow(local, look);
    } else if (layout == 2) {
        ControlDrawing::Image(local, image, 2 + image->width / 2, h / 2, remap);
        // Right-aligned 3 short of the edge: a 12 wide text in a 40 wide icon starts at 25.
        if (look)
            ControlDrawing::StyledText(local, *look, w - 3 - ControlDrawing::TextWidth(*look, text.c_str()),
                                       h - kCountAboveBottom, text.c_str());
    } else {
        ControlDrawing::Image(local, image, w / 2, 12, remap);
        if (look)
            ControlDrawing::StyledText(local, *look, (w - ControlDrawing::TextWidth(*look, text.c_str())) / 2,
                                       h - kCountAboveBottom, text.c_str());
    }
    // Drawn last, so that the marker lies over the frame and the picture.
    if (highlight) ControlDrawing::MarkerFrame(local, SYS_RECT::FromSize(0, 0, w, h));
}
