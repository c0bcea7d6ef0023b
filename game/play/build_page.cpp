// The build menu of the control panel: the house buttons in build order, the plan tools,
// and the chosen item's picture, name and costs.

#include <string>

#include "game/play/command_cursor.h"
#include "game/play/control_panel.h"
#include "game/play/count_button.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_picture.h"
#include "world/houses/house_types.h"
#include "world/players/player_stats.h"

namespace {

constexpr int kHouseButtons = 28;
constexpr uint16_t kFirstHouseItem = 12;
constexpr uint16_t kFirstHouseButton = 106;
// House type by button position. An item number is 12 plus the position, so item 12 is type 13 and
// item 39 is type 23, which ends just below the first tool item, 40.
constexpr uint8_t kBuildOrder[kHouseButtons] = {13, 27, 14, 9, 0, 8, 22, 7, 16, 24, 6, 28, 5, 3,
                                                15, 19, 25, 20, 12, 4, 1, 2, 10, 21, 18, 11, 17, 23};
constexpr uint8_t kHousePlan = 2;

struct Tool {
    uint16_t item, id, sprite;
    int16_t hint;
    uint8_t planKind;
    uint16_t name;
    uint8_t cost[2];
    int32_t x;
};
// planKind goes unchanged to the cursor's BeginPlacement, where 0 is the removing tool and 2 is
// kept for houses.
constexpr Tool kTools[4] = {
    {40, 135, 334, 213, 1, 212, {0, 1}, 9},
    {41, 136, 336, 215, 3, 214, {0, 0}, 45},
    {42, 137, 335, 219, 4, 218, {1, 0}, 81},
    {45, 140, 339, 211, 0, 210, {0, 0}, 153},
};

// Locked types that the player finds in a mission's goals rather than by building.
bool ListedLocked(uint8_t type)
{
    switch (type) {
    case 6: case 7: case 8: case 9: case 11: case 13: case 14: case 16: return true;
    default: return false;
    }
}

// Null when there are no statistics or no record for the player; SelectBuildItem then treats every
// house as locked.
const uint8_t* ReleasedHouses(uint8_t player)
{
    const PlayerStatsRecord* r = g_playerStats ? g_playerStats->Get(player) : nullptr;
    return r ? r->houseReleased : nullptr;
}

}  // namespace

void ControlPanel::BuildBuildPage()
{
    AddBackButton();
    AddTitle(166);
    c_.itemPicture = AddPicture(SYS_RECT::FromSize(9, 85, 32, 32), nullptr, nullptr);
    c_.itemName = AddLabel(SYS_RECT::FromSize(9, 65, 180, 20), nullptr, 4, 2);
    AddPicture(SYS_RECT::FromSize(80, 95, 20, 20), Gui::WareIcon(2), nullptr);
    c_.costs[0] = AddLabel(SYS_RECT::FromSize(100, 95, 20, 20), nullptr, 4, 2);
    AddPicture(SYS_RECT::FromSize(136, 95, 20, 20), Gui::WareIcon(1), nullptr);
    c_.costs[1] = AddLabel(SYS_RECT::FromSize(156, 95, 20, 20), nullptr, 4, 2);
    for (int k = 0; k < 4; ++k) {
        const Tool& t = kTools[k];
        c_.tools[k] = new CountButton(SYS_RECT::FromSize(t.x, 138, 32, 32), t.id, Gui::Sprite(t.sprite), t.hint,
                                      nullptr, 0);
        AddControl(c_.tools[k]);
    }
    for (int i = 0; i < kHouseButtons; ++i) {
        const uint8_t type = kBuildOrder[i];
        // Five buttons to a row, 36 apart: i = 7 is column 2 of row 1, at x = 9 + 72 = 81 and y =
        // 179 + 36 = 215.
        c_.houses[i] = new CountButton(SYS_RECT::FromSize(9 + 36 * (i % 5), 179 + 36 * (i / 5), 32, 32),
                                       uint16_t(kFirstHouseButton + i), Gui::HouseIcon(type),
                                       int16_t(Gui::kHouseNameBase + type), nullptr, 0);
        AddControl(c_.houses[i]);
    }
    // Must follow the creation of the controls, since it fills the labels, picture and markers
    // made above.
    SelectBuildItem(kDefaultBuildItem);
    const uint8_t* released = ReleasedHouses(player_);
    // Kept as the state CheckBuildPage compares with, so that a house released while the page is
    // open is noticed.
    checkCopy_ = released ? std::vector<uint8_t>(released, released + kHouseTypeCount) : std::vector<uint8_t>();
}

void ControlPanel::CheckBuildPage()
{
    const uint8_t* released = ReleasedHouses(player_);
    if (!released) return;
    // Selecting the shown item again is what refreshes the enabled buttons and hints. It also
    // passes through BeginPlacement again.
    if (Changed(checkCopy_, std::vector<uint8_t>(released, released + kHouseTypeCount))) SelectBuildItem(shown_);
}

// Accepts tool items and house items and ignores other numbers. It updates every button, the
// cursor's placement mode and the item's name, picture and costs in one pass.
void ControlPanel::SelectBuildItem(uint16_t item)
{
    const Tool* tool = nullptr;
    for (const Tool& t : kTools)
        if (t.item == item) tool = &t;
    const bool house = item >= kFirstHouseItem && item < kFirstHouseItem + kHouseButtons;
    // From here on an item that is not a house has a tool, which is why `tool` is read below
    // without a test.
    if (!tool && !house) return;
    const uint8_t* released = ReleasedHouses(player_);
    for (int k = 0; k < 4; ++k)
        if (c_.tools[k]) c_.tools[k]->SetMarker(tool == &kTools[k]);
    for (int i = 0; i < kHouseButtons; ++i) {
        CountButton* b = c_.houses[i];
        if (!b) continue;
        const uint8_t type = kBuildOrder[i];
        const bool open = released && released[type];
        b->Enable(open);
        // An open house shows its name as the hint. A locked one shows text 252 if its type is in
        // ListedLocked, otherwise 251.
        b->hint = int16_t(open ? Gui::kHouseNameBase + type : ListedLocked(type) ? 252 : 251);
        b->SetMarker(house && item - kFirstHouseItem == i);
    }
    // Remembered only while the build page is up, for CheckBuildPage to select again.
    if (page_ == kBuild) shown_ = item;
    const uint8_t type = house ? kBuildOrder[item - kFirstHouseItem] : 0;
    if (links_.cursor) links_.cursor->BeginPlacement(house ? kHousePlan : tool->planKind, type);
    const HouseType* t = house ? HouseTypes::Get(type) : nullptr;
    SetLabelText(c_.itemName, house ? Gui::HouseName(type) : Gui::Text(tool->name));
    if (c_.itemPicture) c_.itemPicture->SetImage(house ? Gui::HouseIcon(type) : Gui::Sprite(tool->sprite));
    if (c_.itemPicture) c_.itemPicture->Invalidate();
    for (int k = 0; k < 2; ++k) {
        // Index 0 stands beside ware icon 2 and index 1 beside ware icon 1. A cost of 0, or a
        // house type without data, is shown as "-".
        const int cost = house ? (t ? t->buildCost[k] : 0) : tool->cost[k];
        SetLabelText(c_.costs[k], cost ? std::to_string(cost).c_str() : "-");
    }
}
