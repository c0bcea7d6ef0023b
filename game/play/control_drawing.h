#pragma once
// The drawing every in-game control shares: the background under a control, sunken
// frames, the textured raised face with its bevel, hover and disabled remaps, the marker
// frame and count texts. Positions are those of the control's own sub-surface, so nothing
// a control draws leaves its rectangle.

#include <cstdint>
#include <string>

#include "sys/sys_rect.h"
#include "sys/sys_surface.h"

class SYS_BITMAP;
class SYS_FONT;
class SYS_GUI_CONTROL;
struct SYS_TEXT_STYLE;

namespace ControlDrawing {

inline constexpr uint16_t kNoOffset = 65535;
inline constexpr uint8_t kMarkerColour = 224;
inline constexpr int kBevelWidth = 3;
inline constexpr int kPressShift = 3;

// Asks the control's panel to repaint what lies under it.
void PaintUnder(SYS_GUI_CONTROL& control, SYS_SURFACE& surface);
// The play screen's own background under the control (hint line, message buttons).
void PaintScreenUnder(SYS_GUI_CONTROL& control, SYS_SURFACE& surface);

// The part of a panel's picture (placed at the panel's corner) that lies in the area, given
// relative to the panel, clipped to the surface.
void PictureArea(SYS_SURFACE& surface, const SYS_BITMAP& picture, const SYS_RECT& panel, const SYS_RECT& area);

// Through colour row n (0..4); nothing without display tables.
void RemapRow(SYS_SURFACE& local, const SYS_RECT& area, int row);
void SunkenFrame(SYS_SURFACE& local, const SYS_RECT& area);
void MarkerFrame(SYS_SURFACE& local, const SYS_RECT& area);

// The offset a button at that position takes into its texture; 0 where the texture is
// not larger than the button plus one pixel.
uint16_t TextureOffset(int32_t position, int32_t textureSize, int32_t buttonSize);
// Chooses the offsets on the first call, then draws the face, the bevel (not when
// pressed) and the pressed strips. No texture, no face.
void RaisedFace(SYS_SURFACE& local, const SYS_RECT& screenRect, const SYS_BITMAP* texture,
                const uint8_t* remap, bool pressed, uint16_t& offsetX, uint16_t& offsetY);
// Hover brightening of the inner rectangle, or the whole button darkened when disabled.
void HoverOrDisabled(SYS_SURFACE& local, const SYS_GUI_CONTROL& control, bool pressed);

bool Pressed(const SYS_GUI_CONTROL& control);
bool Hovered(const SYS_GUI_CONTROL& control);

// "-" for 0, else "%d".
std::string CountText(int32_t count);
// Text in the style's look: the glyphs' own colours when plain, else the text colour.
void StyledText(SYS_SURFACE& local, const SYS_TEXT_STYLE& style, int x, int y, const char* text);
int TextWidth(const SYS_TEXT_STYLE& style, const char* text);
int FontHeight(const SYS_TEXT_STYLE& style);
// A copy of the text (empty for null).
std::string CopyOf(const char* text);

// The image drawn with its hotspot at (x, y), through the table when there is one.
void Image(SYS_SURFACE& local, const SYS_BITMAP* image, int x, int y, const uint8_t* remap = nullptr);
// The image's pixels centred on (x, y), its offsets left out.
void CentredImage(SYS_SURFACE& local, const SYS_BITMAP* image, int x, int y, const uint8_t* remap = nullptr);

}  // namespace ControlDrawing
