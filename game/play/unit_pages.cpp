// The unit pages of the control panel: portrait and food, a citizen's description, a
// soldier's group orders and the order-mode pages.

#include <cstring>

#include "game/play/control_panel.h"
#include "game/play/formation_view.h"
#include "game/play/icon_button.h"
#include "game/play/progress_bar.h"
#include "game/play/text_button.h"
#include "game/resources/gui_resources.h"
#include "game/shell/setup_options.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_picture.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

namespace {

constexpr uint8_t kEscapeKey = 1;
constexpr uint16_t kFormationId = 42;
constexpr uint16_t kFormationMarks = Gui::kMarkSpriteBase;
constexpr uint16_t kDescriptionBase = 100;
constexpr uint8_t kRangedGroup = 2;
constexpr uint8_t kMeleeGroup = 0;
constexpr uint8_t kStormOrders[2] = {8, 10};

// Two rows of the order keys by LANGUAGE: S H A L V and D H A S L.
constexpr uint8_t kOrderKeys[2][5] = {{31, 35, 30, 38, 47}, {32, 35, 30, 31, 38}};

struct OrderButton {
    uint16_t id, sprite;
    int16_t hint;
    uint8_t key;  // 1..5 in the key row, 0 none
    int row, column;
};
// Index 4 is storm and 8 split: the two the group's state may leave disabled.
constexpr int kStorm = 4;
constexpr int kSplit = 8;
constexpr OrderButton kOrders[11] = {
    {142, 26, 259, 1, 0, 0}, {146, 25, 258, 2, 0, 1}, {143, 24, 257, 3, 0, 2}, {144, 22, 255, 0, 1, 0},
    {153, 27, 263, 0, 1, 1}, {145, 23, 256, 0, 1, 2}, {148, 32, 265, 0, 2, 0}, {147, 31, 264, 0, 2, 2},
    {150, 30, 261, 4, 3, 0}, {149, 29, 260, 5, 3, 1}, {152, 28, 262, 0, 3, 2},
};

// Rows 0 to 2 are 46 apart and 40 high, the last row is 30 high at a fixed 352. Row 2, column 1
// gives x 68 and y 307.
SYS_RECT OrderRect(int row, int column)
{
    const int32_t x = 8 + 60 * column;
    if (row < 3) return SYS_RECT::FromSize(x, 215 + 46 * row, 54, 40);
    return SYS_RECT::FromSize(x, 352, 54, 30);
}

uint16_t ModeText(uint8_t page)
{
    switch (page) {
    case 4: return 271;
    case 5: return 272;
    case 6: return 270;
    case 7: return 269;
    default: return 273;
    }
}

}  // namespace

// Clears the saved snapshot first, so that the refresh at the end has nothing old to match and
// fills in the new controls. Without a shown unit no control is added.
void ControlPanel::BuildUnitPage()
{
    checkCopy_.clear();
    const Unit* u = ShownUnit();
    if (!u) return;
    AddLabel(SYS_RECT::FromSize(9, 62, 180, 30), Gui::UnitName(u->type), 4, 2);
    AddPicture(SYS_RECT::FromSize(9, 92, 54, 100), Gui::UnitPortrait(u->type), PlayerRow());
    AddLabel(SYS_RECT::FromSize(73, 92, 116, 15), Gui::Text(254), 6, 2);
    c_.food = new ProgressBar(SYS_RECT::FromSize(73, 107, 116, 15), 250, u->food, 3, 1);
    AddControl(c_.food);
    // Pages other than kUnit show a prompt and one button on the escape key in place of the
    // orders, for soldiers too.
    if (page_ != kUnit) {
        AddLabel(SYS_RECT::FromSize(9, 200, 180, 60), Gui::Text(ModeText(page_)), 4, 2);
        AddControl(new TextButton(SYS_RECT::FromSize(9, 290, 180, 30), 154, Gui::Text(274), 7, 274, kEscapeKey));
    } else if (u->IsSoldier()) {
        BuildOrderButtons();
    } else {
        AddLabel(SYS_RECT::FromSize(9, 200, 180, 200), Gui::Text(kDescriptionBase + u->type), 6, 1);
    }
    // Sets the button states that building leaves open. It may switch to the empty page itself, so
    // it stays the last step.
    RefreshUnitPage();
}

void ControlPanel::BuildOrderButtons()
{
    const uint8_t* keys = kOrderKeys[g_setupOptions.language == 0 ? 0 : 1];
    for (int i = 0; i < 11; ++i) {
        const OrderButton& o = kOrders[i];
        // The key column counts from 1 so that 0 can mean no key: entry 4 under language 0 reads
        // keys[3], which is 38.
        c_.orders[i] = new IconButton(OrderRect(o.row, o.column), o.id, Gui::Sprite(o.sprite), 0, o.hint,
                                      o.key ? keys[o.key - 1] : 0);
        AddControl(c_.orders[i]);
    }
    // Fills the one place of row 2 that kOrders leaves free, between columns 0 and 2.
    c_.formation = new FormationView(OrderRect(2, 1), kFormationMarks);
    c_.formation->id = kFormationId;
    AddControl(c_.formation);
}

// Leaves for the empty page when the unit is gone or its action rules the page out. Otherwise it
// gathers the bytes the page depends on and touches the controls only when they differ from
// checkCopy_.
void ControlPanel::RefreshUnitPage()
{
    const Unit* u = ShownUnit();
    // The range test relies on the numeric order of the actions: whatever lies between
    // kActionDying and kActionInside closes the page.
    if (!u || u->action == kActionDoor || (u->action >= kActionDying && u->action <= kActionInside)) {
        ShowPage(kEmpty, 0);
        return;
    }
    std::vector<uint8_t> now = {u->food, u->phase, u->action};
    const Group* g = nullptr;
    if (page_ == kUnit && u->IsSoldier()) {
        g = g_groupPool ? g_groupPool->GetUsed(u->GroupId()) : nullptr;
        // A group of another owner counts as no group, which disables all the orders below.
        if (g && g->owner != player_) g = nullptr;
        const uint8_t* b = reinterpret_cast<const uint8_t*>(g);
        // The whole Group goes in as raw bytes, so a change in any of its fields triggers an
        // update without being listed here.
        if (g) now.insert(now.end(), b, b + sizeof(Group));
    }
    if (!Changed(checkCopy_, now)) return;
    if (c_.food) c_.food->SetValue(u->food);
    // Pages built without order buttons are done once the food bar is set.
    if (!c_.orders[0]) return;
    // Running order 8 or 10 blocks all eleven buttons, except for a group of type 2, which is
    // never counted as storming.
    const bool storming = g && g->groupType != kRangedGroup &&
                          (g->runningOrder == kStormOrders[0] || g->runningOrder == kStormOrders[1]);
    for (int i = 0; i < 11; ++i) {
        bool on = g && !storming;
        if (i == kStorm) on = on && g->groupType == kMeleeGroup;
        // A group of one cannot be split, so this needs at least two members.
        if (i == kSplit) on = on && g->memberCount > 1;
        c_.orders[i]->Enable(on);
    }
    if (c_.formation) {
        // Without a group the view gets 0 members in 1 column.
        c_.formation->SetCount(g ? g->memberCount : 0);
        c_.formation->SetColumns(g ? g->columns : 1);
    }
}
