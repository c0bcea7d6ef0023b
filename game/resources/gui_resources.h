#pragma once
// The interface's numbering of its pictures, texts and colour tables: every page, control
// and view reaches the GUI sprite list, the in-game text library and the display tables
// through these.

#include <cstdint>

class SpriteList;
class SYS_BITMAP;
class SYS_PALETTE;
class TextLibrary;

namespace Gui {

// The list and library the accessors index while a game runs (null between games).
void SetSpriteList(const SpriteList* list);
void SetTextLibrary(const TextLibrary* library);

// Image n of "data\gfx\res\gui.rx"; null when empty or past the end.
const SYS_BITMAP* Sprite(uint32_t n);
const SYS_BITMAP* WareIcon(uint32_t ware);
const SYS_BITMAP* UnitIcon(uint32_t unitType);
const SYS_BITMAP* HouseIcon(uint32_t houseType);
const SYS_BITMAP* UnitPortrait(uint32_t unitType);
const SYS_BITMAP* MarkSprite(uint32_t n);
// The text of that number in "data\misc\text.lib"; null when it has none.
const char* Text(uint32_t id);
const char* HouseName(uint32_t houseType);
const char* WareName(uint32_t ware);
const char* UnitName(uint32_t unitType);
// Colour row n = 0..4: shade rows 4, 20, 7, 18 and 30; null without display tables.
const uint8_t* ColourRow(int n);
// Row n of the 33-row shade table; null without display tables or past the table.
const uint8_t* ShadeRow(int n);
// The display tables' palette; null without display tables.
SYS_PALETTE* Palette();

inline constexpr uint32_t kHouseIconBase = 300;
inline constexpr uint32_t kWareIconBase = 350;
inline constexpr uint32_t kUnitIconBase = 140;
inline constexpr uint32_t kUnitPortraitBase = 520;
inline constexpr uint32_t kMarkSpriteBase = 250;
inline constexpr uint32_t kHouseNameBase = 1;
inline constexpr uint32_t kWareNameBase = 40;
inline constexpr uint32_t kUnitNameBase = 70;

}  // namespace Gui
