/*
 * Holds the drawing steps that the panel's controls share: backgrounds, button faces, frames,
 * hover and disabled tints, text and images. Most functions paint on a surface local to the
 * control, with 0, 0 at its corner, while PictureArea and the two PaintUnder functions take the
 * full surface. Tints replace pixels already there through lookup tables, so the background or
 * face has to be drawn before them. A missing table, texture, font or image makes its step do
 * nothing.
 */
#include "game/play/control_drawing.h"

#include <algorithm>
#include <cstdio>

#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_control.h"
#include "sys/gui/sys_gui_panel.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"

namespace ControlDrawing {

namespace {

constexpr int kLightRows[kBevelWidth] = {20, 19, 18};  // outermost first
constexpr int kDarkRows[kBevelWidth] = {4, 5, 6};

// The shift moves the face right and down and cuts it at the surface edge. Where the texture ends
// first, the remaining pixels keep what was there.
void FaceFromTexture(SYS_SURFACE& local, const SYS_BITMAP& texture, const uint8_t* remap, int shift,
                     uint16_t offsetX, uint16_t offsetY)
{
    if (!texture.HasPixels()) return;
    for (int y = 0; y + shift < local.height; ++y) {
        const int ty = offsetY + y;
        if (ty >= texture.height) break;
        for (int x = 0; x + shift < local.width; ++x) {
            const int tx = offsetX + x;
            if (tx >= texture.width) break;
            const uint8_t p = texture.pixels[tx + ty * texture.width];
            // Without a remap table the texture's own colour index is written.
            local.PutPixelClipped(x + shift, y + shift, remap ? remap[p] : p);
        }
    }
}

void Bevel(SYS_SURFACE& local)
{
    const int w = local.width, h = local.height;
    for (int i = 0; i < kBevelWidth; ++i) {
        if (const uint8_t* row = Gui::ShadeRow(kLightRows[i])) {
            // The four lines share no pixel, since a pixel remapped twice would be shaded twice.
            // On a 32 by 32 face the outermost ring has the top at x 0 to 31, the left at y 1 to
            // 31, the bottom at x 1 to 31 and the right at y 1 to 30.
            local.RemapHLine(i, w - i, i, row);
            local.RemapVLine(i + 1, h - i, i, row);
        }
        if (const uint8_t* row = Gui::ShadeRow(kDarkRows[i])) {
            local.RemapHLine(i + 1, w - i, h - 1 - i, row);
            local.RemapVLine(i + 1, h - 1 - i, w - 1 - i, row);
        }
    }
}

}  // namespace

// Draws the part of a panel-sized picture that lies under `area`, which is given relative to the
// panel. Clipping to the surface comes first because the local view points straight into its
// pixels.
void PictureArea(SYS_SURFACE& surface, const SYS_BITMAP& picture, const SYS_RECT& panel, const SYS_RECT& area)
{
    SYS_RECT screen = area;
    screen.Offset(panel.left, panel.top);
    screen.left = std::max(screen.left, 0);
    screen.top = std::max(screen.top, 0);
    screen.right = std::min<int32_t>(screen.right, surface.width);
    screen.bottom = std::min<int32_t>(screen.bottom, surface.height);
    if (screen.right <= screen.left || screen.bottom <= screen.top) return;
    SYS_SURFACE local = surface;
    local.width = uint16_t(screen.Width());
    local.height = uint16_t(screen.Height());
    local.bits = surface.bits + screen.left + screen.top * surface.pitch;
    // The picture's origin stays at the panel's corner. With panel.left 100 and area.left 20 the
    // view starts at 120, so the picture is drawn at -20 and its column 20 falls on the view's
    // first column.
    picture.DrawOpaque(local, panel.left - screen.left, panel.top - screen.top);
}

void PaintUnder(SYS_GUI_CONTROL& control, SYS_SURFACE& surface)
{
    if (control.panel) control.panel->PaintBackgroundRect(surface, control.rect, control.style);
}

void PaintScreenUnder(SYS_GUI_CONTROL& control, SYS_SURFACE& surface)
{
    SYS_GUI_SCREEN* screen = control.panel ? control.panel->OwnerScreen() : nullptr;
    if (screen) screen->PaintBackground(surface, control.ScreenRect());
}

// Clips a copy of the area to the surface, so callers may pass one that reaches past the edges; an
// area left empty is skipped.
void RemapRow(SYS_SURFACE& local, const SYS_RECT& area, int row)
{
    const uint8_t* table = Gui::ColourRow(row);
    if (!table) return;
    SYS_RECT cut = area;
    if (cut.left < 0) cut.left = 0;
    if (cut.top < 0) cut.top = 0;
    if (cut.right > local.width) cut.right = local.width;
    if (cut.bottom > local.height) cut.bottom = local.height;
    if (cut.right <= cut.left || cut.bottom <= cut.top) return;
    local.RemapRect(cut, table);
}

// Row 0 tints the top and left edges, row 1 the bottom and right, and row 2 the inside. The start
// and end points keep the edges from overlapping, so no pixel is tinted twice.
void SunkenFrame(SYS_SURFACE& local, const SYS_RECT& a)
{
    if (const uint8_t* row0 = Gui::ColourRow(0)) {
        local.RemapHLine(a.left, a.right, a.top, row0);
        local.RemapVLine(a.top + 1, a.bottom, a.left, row0);
    }
    if (const uint8_t* row1 = Gui::ColourRow(1)) {
        local.RemapHLine(a.left + 1, a.right, a.bottom - 1, row1);
        local.RemapVLine(a.top + 1, a.bottom - 1, a.right - 1, row1);
    }
    RemapRow(local, SYS_RECT::FromEdges(a.left + 1, a.top + 1, a.right - 1, a.bottom - 1), 2);
}

void MarkerFrame(SYS_SURFACE& local, const SYS_RECT& a)
{
    local.HLine(a.left, a.right, a.top, kMarkerColour);
    local.HLine(a.left, a.right, a.bottom - 1, kMarkerColour);
    local.VLine(a.top, a.bottom, a.left, kMarkerColour);
    local.VLine(a.top, a.bottom, a.right - 1, kMarkerColour);
}

// Picks a start in the texture from the button's position, so that neighbours show different
// parts. Position 100, texture 64 and button 32 give a span of 31 and an offset of 7; the largest,
// 30, still leaves room for the whole button. A texture too small for that, or a negative
// position, gives 0.
uint16_t TextureOffset(int32_t position, int32_t textureSize, int32_t buttonSize)
{
    const int32_t span = textureSize - buttonSize - 1;
    if (span <= 0 || position < 0) return 0;
    return static_cast<uint16_t>(position % span);
}

void RaisedFace(SYS_SURFACE& local, const SYS_RECT& screenRect, const SYS_BITMAP* texture, const uint8_t* remap,
                bool pressed, uint16_t& offsetX, uint16_t& offsetY)
{
    if (!texture) return;
    // The offsets belong to the caller and are worked out only once, so a button keeps its piece
    // of texture from one draw to the next.
    if (offsetX == kNoOffset || offsetY == kNoOffset) {
        offsetX = TextureOffset(screenRect.left, texture->width, screenRect.Width());
        offsetY = TextureOffset(screenRect.top, texture->height, screenRect.Height());
    }
    const int shift = pressed ? kPressShift : 0;
    FaceFromTexture(local, *texture, remap, shift, offsetX, offsetY);
    if (pressed) {
        // The shifted face leaves a strip free at the top and left, and row 0 tints it. The second
        // strip starts below the first, so their corner is tinted once.
        RemapRow(local, SYS_RECT::FromSize(0, 0, local.width, kPressShift), 0);
        RemapRow(local, SYS_RECT::FromSize(0, kPressShift, kPressShift, local.height - kPressShift), 0);
    } else {
        Bevel(local);
    }
}

bool Pressed(const SYS_GUI_CONTROL& c) { return (c.flags & (SYS_CTRL_LEFT_DOWN | SYS_CTRL_RIGHT_DOWN)) != 0; }
bool Hovered(const SYS_GUI_CONTROL& c) { return (c.flags & SYS_CTRL_HOVER) != 0; }

void HoverOrDisabled(SYS_SURFACE& local, const SYS_GUI_CONTROL& c, bool pressed)
{
    // Being disabled wins over hover and press, and tints the whole control.
    if (!c.IsEnabled()) {
        RemapRow(local, SYS_RECT::FromSize(0, 0, local.width, local.height), 0);
        return;
    }
    if (!Hovered(c) && !pressed) return;
    const int s = pressed ? kPressShift : 0;
    // The tint stays 3 pixels inside the edges and moves with the pressed face. RemapRow cuts off
    // what the shift pushes past the surface.
    RemapRow(local, SYS_RECT::FromEdges(3 + s, 3 + s, local.width - 3 + s, local.height - 3 + s), 3);
}

std::string CountText(int32_t count)
{
    if (count == 0) return "-";
    // The longest value, -2147483648, takes 11 characters and the closing zero, so 16 are enough.
    char text[16];
    std::snprintf(text, sizeof text, "%d", count);
    return text;
}

void StyledText(SYS_SURFACE& local, const SYS_TEXT_STYLE& style, int x, int y, const char* text)
{
    if (!style.font || !text) return;
    // A plain style draws without passing its text colour.
    if (style.plain)
        style.font->DrawText(local, x, y, text);
    else
        style.font->DrawTextColour(local, x, y, text, static_cast<uint8_t>(style.text));
}

int TextWidth(const SYS_TEXT_STYLE& style, const char* text)
{
    return style.font && text ? style.font->TextWidth(text, 0, false) : 0;
}

int FontHeight(const SYS_TEXT_STYLE& style) { return style.font ? style.font->Height() : 0; }

// A std::string must not be built from a null pointer, so null becomes an empty text.
std::string CopyOf(const char* text) { return text ? std::string(text) : std::string(); }

void Image(SYS_SURFACE& local, const SYS_BITMAP* image, int x, int y, const uint8_t* remap)
{
    if (!image) return;
    image->DrawRemapped(local, x, y, remap);
}

void CentredImage(SYS_SURFACE& local, const SYS_BITMAP* image, int x, int y, const uint8_t* remap)
{
    if (!image) return;
    // The image's own offsets are subtracted as well: x = 50, width 20 and xOffset 3 give 50 - 10
    // - 3 = 37.
    image->DrawRemapped(local, x - image->width / 2 - image->xOffset, y - image->height / 2 - image->yOffset, remap);
}

}  // namespace ControlDrawing
