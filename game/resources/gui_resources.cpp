/*
 * Turns the interface's numbers for wares, units, houses and texts into pictures, strings and
 * table rows. The named accessors add a fixed base and go through Sprite or Text, which give null
 * while no list or library is set. The row accessors read the global display tables instead.
 */
#include "game/resources/gui_resources.h"

#include "game/resources/display_tables.h"
#include "game/resources/sprite_list.h"
#include "game/resources/text_library.h"

namespace {

// Borrowed pointers: nothing here frees them, so the owner must reset them before the list or
// library goes away.
const SpriteList* g_list = nullptr;
const TextLibrary* g_texts = nullptr;

}  // namespace

namespace Gui {

void SetSpriteList(const SpriteList* list) { g_list = list; }
void SetTextLibrary(const TextLibrary* library) { g_texts = library; }

const SYS_BITMAP* Sprite(uint32_t n) { return g_list ? g_list->Get(n) : nullptr; }
// The number is not checked against its block: HouseIcon(50) reaches sprite 350, the same as
// WareIcon(0).
const SYS_BITMAP* WareIcon(uint32_t ware) { return Sprite(kWareIconBase + ware); }
const SYS_BITMAP* UnitIcon(uint32_t unitType) { return Sprite(kUnitIconBase + unitType); }
const SYS_BITMAP* HouseIcon(uint32_t houseType) { return Sprite(kHouseIconBase + houseType); }
const SYS_BITMAP* UnitPortrait(uint32_t unitType) { return Sprite(kUnitPortraitBase + unitType); }
const SYS_BITMAP* MarkSprite(uint32_t n) { return Sprite(kMarkSpriteBase + n); }

const char* Text(uint32_t id)
{
    // Checked before the cast, which would otherwise turn 65541 into text 5.
    if (!g_texts || id > 0xFFFF) return nullptr;
    return g_texts->Get(static_cast<uint16_t>(id));
}

const char* HouseName(uint32_t houseType) { return Text(kHouseNameBase + houseType); }
const char* WareName(uint32_t ware) { return Text(kWareNameBase + ware); }
const char* UnitName(uint32_t unitType) { return Text(kUnitNameBase + unitType); }

const uint8_t* ColourRow(int n)
{
    // DisplayTables::ColourRow indexes its array unchecked, so the range is tested here.
    if (!g_displayTables || !g_displayTables->Ready() || n < 0 || n >= DisplayTables::kColourRows) return nullptr;
    return g_displayTables->ColourRow(n);
}

const uint8_t* ShadeRow(int n)
{
    if (!g_displayTables || !g_displayTables->Ready() || n < 0 || n >= DisplayTables::kShadeRows) return nullptr;
    return g_displayTables->Shade() + n * 256;
}

SYS_PALETTE* Palette() { return g_displayTables ? &g_displayTables->Palette() : nullptr; }

}  // namespace Gui
