#pragma once
// The interface's numbering of its pictures and colour tables: every page, control and
// view reaches the GUI sprite list and the display tables through these.

#include <cstdint>

class SpriteList;
class SYS_BITMAP;
class SYS_PALETTE;

namespace Gui {

// The list the accessors index while a game runs (null between games).
void SetSpriteList(const SpriteList* list);

// Image n of "data\gfx\res\gui.rx"; null when empty or past the end.
const SYS_BITMAP* Sprite(uint32_t n);
const SYS_BITMAP* HouseIcon(uint32_t houseType);
// Colour row n = 0..4: shade rows 4, 20, 7, 18 and 30; null without display tables.
const uint8_t* ColourRow(int n);
// The display tables' palette; null without display tables.
SYS_PALETTE* Palette();

inline constexpr uint32_t kHouseIconBase = 300;

}  // namespace Gui
