/*
 * Draws the menus' clickable controls in layers: the background, the textured face with bevel and
 * highlight, the content, and last the disabled shade. A textured button calls DrawButtonFace
 * first, moves its content by the shift that returns, and ends with DrawButtonDisabled. The order
 * matters because the shading remaps pixels already on the surface. The text buttons own heap
 * copies of their text, while the bitmaps are borrowed and must outlive their use here.
 */
#include "game/menus/menu_buttons.h"

#include <new>

#include "game/menus/menu_drawing.h"
#include "game/menus/remap_tables.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"
#include "world/core/presentation_random.h"

namespace {

constexpr int kPressShift = 3;
constexpr int kBevel = 3;

bool Pressed(const SYS_GUI_CONTROL& c) { return (c.flags & (SYS_CTRL_LEFT_DOWN | SYS_CTRL_RIGHT_DOWN)) != 0; }

// A disabled control doesn't light up, even while its hover or press flags are set.
bool Lit(const SYS_GUI_CONTROL& c)
{
    return c.IsEnabled() && (Pressed(c) || (c.flags & SYS_CTRL_HOVER) != 0);
}

// The x of a text centred in the width; 0 when it is wider.
int CentredX(int width, int text_width) { return text_width < width ? (width - text_width) / 2 : 0; }

}  // namespace

int DrawButtonFace(const SYS_GUI_CONTROL& button, SYS_SURFACE& surface, uint16_t& offset_x, uint16_t& offset_y,
                   uint32_t offset_y_range)
{
    // Chosen at the first draw and kept in the button, so the texture doesn't jump between
    // repaints. Only x is tested, so both offsets must be set together.
    if (offset_x == MenuButton::kNotChosen) {
        PresentationRandom& random = ThePresentationRandom();
        offset_x = static_cast<uint16_t>(random.Below(30));
        offset_y = static_cast<uint16_t>(random.Below(offset_y_range));
    }
    RepaintUnder(button, surface);
    SYS_SURFACE area = button.SubSurface(surface);
    if (area.bits == nullptr) return 0;
    const int w = button.rect.Width();
    const int h = button.rect.Height();
    const int d = Pressed(button) ? kPressShift : 0;
    const SYS_TEXT_STYLE* style = button.Style();
    // The texture moves with the press: an offset of 12 starts it at -12, or at -9 while pressed.
    if (style != nullptr && style->extra != nullptr) style->extra->DrawOpaque(area, -offset_x + d, -offset_y + d);
    const uint8_t* dark = MenuRemap(kRemapDark);
    const uint8_t* bright = MenuRemap(kRemapBright);
    // The face has moved 3 pixels right and down, so the strips it left at the top and left are
    // darkened. The left strip starts below the top one, or their shared corner would be darkened
    // twice.
    if (d != 0) {
        area.RemapRect(SYS_RECT::FromSize(0, 0, w, d), dark);
        area.RemapRect(SYS_RECT::FromSize(0, d, d, h - d), dark);
    }
    // Three nested outlines, bright at the top and left. The dark bottom and right edges are left
    // out while pressed, which makes the button look sunken. Vertical lines start one pixel below
    // the horizontal ones, so the top left corner is remapped once.
    for (int i = 0; i < kBevel; ++i) {
        area.RemapHLine(i + d, w - i, i + d, bright);
        area.RemapVLine(i + d + 1, h, i + d, bright);
        if (d == 0) {
            area.RemapHLine(i + 1, w - i, h - 1 - i, dark);
            area.RemapVLine(i + 1, h - 1 - i, w - 1 - i, dark);
        }
    }
    // Inset by the bevel: a 240 x 33 button gets a highlight of 234 x 27.
    if (Lit(button)) area.RemapRect(SYS_RECT::FromSize(kBevel + d, kBevel + d, w - 2 * kBevel, h - 2 * kBevel),
                                    MenuRemap(kRemapHighlight));
    return d;
}

// Has to run after the content, since it darkens whatever the button's area holds by then.
void DrawButtonDisabled(const SYS_GUI_CONTROL& button, SYS_SURFACE& surface)
{
    if (button.IsEnabled()) return;
    SYS_SURFACE area = button.SubSurface(surface);
    if (area.bits == nullptr) return;
    area.RemapRect(SYS_RECT::FromSize(0, 0, area.width, area.height), MenuRemap(kRemapDark));
}

MenuButton::MenuButton(const SYS_RECT& area, uint16_t button_id, const char* text, uint8_t style_index,
                       uint8_t hot_key)
{
    Init(area, button_id, style_index, -1);
    hotKey = hot_key;
    text_ = CopyText(text);
}

MenuButton::~MenuButton() { FreeText(text_); }

// The copy is made before the old text is freed, so the old text stays when memory runs out, and
// `text` may point into the button's own text. Null removes the text.
void MenuButton::SetText(const char* text)
{
    char* copy = CopyText(text);
    if (text != nullptr && copy == nullptr) return;
    FreeText(text_);
    text_ = copy;
    Invalidate();
}

void MenuButton::Draw(SYS_SURFACE& surface)
{
    const int d = DrawButtonFace(*this, surface, textureX, textureY, 300);
    SYS_SURFACE area = SubSurface(surface);
    const SYS_TEXT_STYLE* s = Style();
    if (area.bits != nullptr && s != nullptr && s->font != nullptr && text_ != nullptr) {
        const int x = CentredX(rect.Width(), s->font->TextWidth(text_, 0, false)) + d;
        // In a button 33 high a font 15 high starts at 9, or at 12 while pressed.
        const int y = (rect.Height() - s->font->Height()) / 2 + d;
        DrawStyledText(*s, area, x, y, text_);
    }
    DrawButtonDisabled(*this, surface);
}

MenuButton* MakeMenuButton(const SYS_RECT& area, uint16_t button_id, uint16_t text_id, uint8_t style_index,
                           uint8_t hot_key)
{
    return new (std::nothrow) MenuButton(area, button_id, MenuText(text_id), style_index, hot_key);
}

FlatButton::FlatButton(const SYS_RECT& area, uint16_t button_id, const char* text, uint8_t style_index,
                       uint8_t hot_key)
{
    Init(area, button_id, style_index, -1);
    hotKey = hot_key;
    text_ = CopyText(text);
}

FlatButton::~FlatButton() { FreeText(text_); }

void FlatButton::SetText(const char* text)
{
    char* copy = CopyText(text);
    if (text != nullptr && copy == nullptr) return;
    FreeText(text_);
    text_ = copy;
    Invalidate();
}

void FlatButton::Draw(SYS_SURFACE& surface)
{
    RepaintUnder(*this, surface);
    SYS_SURFACE area = SubSurface(surface);
    const SYS_TEXT_STYLE* s = Style();
    if (area.bits == nullptr || s == nullptr || s->font == nullptr || text_ == nullptr) return;
    const int y = (rect.Height() - s->font->Height()) / 2;
    const bool lit = Pressed(*this) || (flags & SYS_CTRL_HOVER) != 0;
    if (lit || !s->plain) {
        // The style is shared, so the plain flag is cleared in a copy. A plain style thus gets the
        // two-colour look while the button is hovered or pressed.
        SYS_TEXT_STYLE shaded = *s;
        shaded.plain = 0;
        DrawStyledText(shaded, area, 0, y, text_);
    } else {
        s->font->DrawText(area, 0, y, text_);
    }
}

FlatButton* MakeFlatButton(const SYS_RECT& area, uint16_t button_id, uint16_t text_id, uint8_t style_index,
                           uint8_t hot_key)
{
    return new (std::nothrow) FlatButton(area, button_id, MenuText(text_id), style_index, hot_key);
}

BitmapButton::BitmapButton(const SYS_RECT& area, uint16_t button_id, const SYS_BITMAP* bitmap, uint8_t style_index,
                           uint8_t hot_key)
    : bitmap_(bitmap)
{
    Init(area, button_id, style_index, -1);
    hotKey = hot_key;
}

void BitmapButton::Draw(SYS_SURFACE& surface)
{
    const int d = DrawButtonFace(*this, surface, textureX, textureY, 150);
    SYS_SURFACE area = SubSurface(surface);
    // Four pixels from the left edge and centred in height: a bitmap 15 high in a button 25 high
    // starts at 5.
    if (area.bits != nullptr && bitmap_ != nullptr)
        bitmap_->Draw(area, 4 + d, (rect.Height() - bitmap_->height) / 2 + d);
    DrawButtonDisabled(*this, surface);
}

PictureButton::PictureButton(const SYS_RECT& area, const SYS_BITMAP* bitmap, uint16_t button_id) : bitmap_(bitmap)
{
    Init(area, button_id, 0, -1);
}

void PictureButton::Draw(SYS_SURFACE& surface)
{
    if (bitmap_ == nullptr) return;
    // Drawn on the whole surface in screen coordinates, unlike the other buttons, which draw in a
    // SubSurface.
    const SYS_RECT r = ScreenRect();
    bitmap_->Draw(surface, r.left, r.top);
}

void PictureButton::SetBitmap(const SYS_BITMAP* bitmap)
{
    // Invalidates even for the same pointer. The lobby banner needs this: it rewrites the pixels
    // of one bitmap and sets it again.
    bitmap_ = bitmap;
    Invalidate();
}
