#include "game/resources/gui_resources.h"

#include "game/resources/display_tables.h"
#include "game/resources/sprite_list.h"

namespace {

const SpriteList* g_list = nullptr;

}  // namespace

namespace Gui {

void SetSpriteList(const SpriteList* list) { g_list = list; }

const SYS_BITMAP* Sprite(uint32_t n) { return g_list ? g_list->Get(n) : nullptr; }

const SYS_BITMAP* HouseIcon(uint32_t houseType) { return Sprite(kHouseIconBase + houseType); }

const uint8_t* ColourRow(int n)
{
    if (!g_displayTables || !g_displayTables->Ready() || n < 0 || n >= DisplayTables::kColourRows) return nullptr;
    return g_displayTables->ColourRow(n);
}

SYS_PALETTE* Palette() { return g_displayTables ? &g_displayTables->Palette() : nullptr; }

}  // namespace Gui
