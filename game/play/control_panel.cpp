/*
 * Builds one page of controls at a time and turns what the player does on it into commands, page
 * changes or cursor modes. ShowPage is the hub: it deletes the old controls, records which object
 * is shown, and lets a builder create the new ones and keep the pointers it needs in c_. Clicks
 * enter at HandleEvent and are sorted by control id, while Update runs the check or refresh of the
 * current page. The shown house or unit is kept only as an index and looked up again on use, so an
 * object that has gone gives null instead of a stale pointer.
 */
#include "game/play/control_panel.h"

#include <algorithm>
#include <cstring>

#include "game/play/command_cursor.h"
#include "game/play/control_drawing.h"
#include "game/play/icon_button.h"
#include "game/play/play_screen.h"
#include "game/resources/display_tables.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_picture.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"
#include "sys/gui/sys_gui_screen.h"
#include "world/houses/house.h"
#include "world/houses/house_pool.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/units/group_pool.h"
#include "world/units/unit_pool.h"

ControlPanel* g_controlPanel = nullptr;

namespace {

constexpr uint8_t kEscapeKey = 1;
constexpr uint8_t kUnitSelectSpeech = 0;

struct Tab {
    uint16_t id, sprite;
    int16_t hint;
    uint8_t key;
    bool tactical;  // still works in a tactical mission
};
constexpr Tab kTabs[4] = {
    {60, 438, 160, 2, false}, {61, 439, 161, 3, false}, {65, 440, 162, 4, false}, {67, 441, 164, 5, true}};

// A picture centred by its pixels, whatever offsets the image carries, and cut at its box.
class CentredPicture : public SYS_GUI_PICTURE {
public:
    // The background goes down before the enabled and image tests, so a disabled or imageless
    // picture still wipes what it showed before. The centre is relative to the box: a 24 by 24
    // picture is centred on (12, 12) wherever it sits on the panel.
    void Draw(SYS_SURFACE& surface) override
    {
        if (!Style()) return;
        panel->PaintBackgroundRect(surface, rect, style);
        if (!IsEnabled() || !Image()) return;
        SYS_SURFACE local = SubSurface(surface);
        if (local.bits) ControlDrawing::CentredImage(local, Image(), rect.Width() / 2, rect.Height() / 2, Remap());
    }
};

}  // namespace

// Showing kEmpty here already adds the tabs, so a new panel is usable at once. The links are still
// unset at this point, which is harmless because that page plays no speech and moves no cursor.
ControlPanel::ControlPanel(const SYS_RECT& area, uint8_t player) : player_(player)
{
    Init(area.left, area.top, area.right, area.bottom, kColourIndex);
    ShowPage(kEmpty, 0);
}

// The global is cleared only while it still points here, so destroying a panel that has been
// replaced leaves its successor registered.
ControlPanel::~ControlPanel()
{
    ClearPage();
    if (g_controlPanel == this) g_controlPanel = nullptr;
}

// Emptying c_ makes later calls such as SetLabelText and RefreshDistribution find null and do
// nothing, rather than reach for controls of a closed panel.
void ControlPanel::Close()
{
    SYS_GUI_PANEL::Close();
    c_ = {};
}

// Null when the owner is not a PlayScreen; both background methods then paint nothing.
const SYS_BITMAP* ControlPanel::Picture() const
{
    const auto* screen = dynamic_cast<const PlayScreen*>(OwnerScreen());
    return screen ? screen->RecordImage(colour) : nullptr;
}

void ControlPanel::PaintBackground(SYS_SURFACE& surface)
{
    const SYS_BITMAP* image = Picture();
    if (image) image->DrawOpaque(surface, rect.left, rect.top);
}

void ControlPanel::PaintBackgroundRect(SYS_SURFACE& surface, const SYS_RECT& area, uint8_t)
{
    if (const SYS_BITMAP* image = Picture()) ControlDrawing::PictureArea(surface, *image, rect, area);
}

// The pointers in c_ refer to controls deleted just above, so they must be dropped in the same
// step. The emptied checkCopy_ differs from a non-empty byte list, so a page compared against it
// for the first time counts as changed.
void ControlPanel::ClearPage()
{
    DeletePanels();
    DeleteControls();
    c_ = {};
    checkCopy_.clear();
    builtCheck_ = -1;
}

// The wrapped buffer belongs to the caller, so it is copied into the string before being freed.
// Without a style, a font or a wrapped result the text comes back unchanged.
std::string ControlPanel::Wrapped(const char* text, uint8_t style, int32_t width) const
{
    if (!text) return {};
    const SYS_TEXT_STYLE* look = TextStyle(style);
    char* wrapped = look && look->font ? look->font->WordWrap(text, width, true) : nullptr;
    std::string out = wrapped ? wrapped : text;
    SYS_MemFree(wrapped);
    return out;
}

// A null text is passed on as null, not as an empty string. The returned pointer is good only
// until the next ClearPage.
SYS_GUI_LABEL* ControlPanel::AddLabel(const SYS_RECT& area, const char* text, uint8_t style, uint8_t alignment)
{
    auto* label = new SYS_GUI_LABEL();
    // Lines break between words where they can; the label itself would cut inside one.
    label->Init(area, text ? Wrapped(text, style, area.Width()).c_str() : nullptr, style, alignment);
    AddControl(label);
    return label;
}

SYS_GUI_PICTURE* ControlPanel::AddPicture(const SYS_RECT& area, const SYS_BITMAP* image, const uint8_t* remap)
{
    auto* picture = new CentredPicture();
    picture->Init(area, image, remap, SYS_PICTURE_CENTRED);
    AddControl(picture);
    return picture;
}

// The tabs stand 45 pixels apart and are 42 wide, at x 9, 54, 99 and 144. In a tactical mission
// the first three are disabled but still added, so the row keeps its shape and only the last tab,
// id 67, works.
void ControlPanel::AddTabs()
{
    const bool tactical = g_session && g_session->image.header.tacticMission != 0;
    for (int i = 0; i < 4; ++i) {
        const Tab& t = kTabs[i];
        auto* b = new IconButton(SYS_RECT::FromSize(9 + 45 * i, 4, 42, 36), t.id, Gui::Sprite(t.sprite), 1, t.hint,
                                 t.key);
        if (tactical && !t.tactical) b->Enable(0);
        AddControl(b);
    }
}

// Takes the exact place of the first tab, so a page may have either the tabs or this button, not
// both.
void ControlPanel::AddBackButton()
{
    AddControl(new IconButton(SYS_RECT::FromSize(9, 4, 42, 36), 68, Gui::Sprite(442), 2, 165, kEscapeKey));
}

void ControlPanel::AddTitle(uint16_t textId) { AddLabel(SYS_RECT::FromSize(57, 8, 128, 36), Gui::Text(textId), 7, 1); }

const uint8_t* ControlPanel::PlayerRow() const
{
    return g_displayTables ? g_displayTables->PlayerRow(player_) : nullptr;
}

// A house that now belongs to another player, or whose type is out of range, counts as not shown.
House* ControlPanel::ShownHouse() const
{
    House* h = g_housePool ? g_housePool->GetUsed(shown_) : nullptr;
    if (!h || h->type >= kHouseTypeCount || h->owner != player_) return nullptr;
    return h;
}

Unit* ControlPanel::ShownUnit() const
{
    Unit* u = g_unitPool ? g_unitPool->GetUsed(shown_) : nullptr;
    if (!u || u->type >= kUnitTypeCount || u->owner != player_) return nullptr;
    return u;
}

void ControlPanel::SetLabelText(SYS_GUI_LABEL* label, const char* value) const
{
    if (!label) return;
    // The label holds wrapped text, so the new value is wrapped before the comparison. Comparing
    // the raw value would make a text with inserted breaks look changed on each refresh and redraw
    // it for nothing.
    const std::string wrapped = value ? Wrapped(value, label->style, label->rect.Width()) : std::string();
    const char* text = value ? wrapped.c_str() : nullptr;
    const char* old = label->Text();
    const bool empty = !text || !text[0];
    // A label without text and a null or empty value count as equal; a label with text that gets
    // null is still cleared.
    if ((empty && !old) || (old && text && std::strcmp(old, text) == 0)) return;
    label->SetText(text);
    label->Invalidate();
}

bool ControlPanel::Changed(std::vector<uint8_t>& copy, const std::vector<uint8_t>& now)
{
    if (copy == now) return false;
    copy = now;
    return true;
}

uint16_t ControlPanel::SelectedGroup() const
{
    if (page_ < kUnit || page_ > kAttack) return kNone;
    const Unit* u = ShownUnit();
    if (!u || !u->IsSoldier()) return kNone;
    const Group* g = g_groupPool ? g_groupPool->GetUsed(u->GroupId()) : nullptr;
    // g_unitPool needs no test here, because ShownUnit returns a unit only when the pool exists.
    if (!g || g->owner != player_ || !g_unitPool->GetUsed(g->leader)) return kNone;
    return u->GroupId();
}

// The order matters: the old page and object are saved for the speech test, the old controls go
// next, and shown_ is set before Speak and the builders, which look the object up through it.
// Pages outside kHouse..kAttack show no object and get kNone.
void ControlPanel::ShowPage(uint8_t page, uint16_t argument)
{
    if (page > kQuit) page = kEmpty;
    const uint8_t oldPage = page_;
    const uint16_t oldShown = shown_;
    page_ = page;
    ClearPage();
    repaintBackground = 1;
    if (page < kBuild) AddTabs();
    if (page >= kHouse && page <= kAttack) shown_ = argument;
    else shown_ = kNone;
    switch (page) {
    case kHouse:
    case kDemolish: BuildHousePage(); break;
    case kUnit:
        // The selection speech plays only for a newly chosen unit. Going from kWalk back to kUnit
        // with the same index, or showing that unit again, stays silent.
        if (!(oldPage >= kUnit && oldPage <= kAttack && oldShown == argument)) Speak(kUnitSelectSpeech);
        BuildUnitPage();
        break;
    case kWalk:
    case kJoin:
    case 6:
    case 7:
    case kAttack: BuildUnitPage(); break;
    case kBuild: BuildBuildPage(); break;
    case kStatistics: BuildStatisticsPage(); break;
    case kMenu: BuildMenuPage(); break;
    case kLoad: BuildSlotPage(false); break;
    case kSave: BuildSlotPage(true); break;
    case kSettings: BuildSettingsPage(); break;
    case kQuit: BuildQuitPage(); break;
    default:
        if (page >= kFirstDistribution && page <= kLastDistribution) BuildDistributionPage();
        break;
    }
    MarkAllDirty();
}

// Pages missing from this switch, such as the distribution pages and the menu, are not refreshed
// by Update and keep what they were built with.
void ControlPanel::Update()
{
    switch (page_) {
    case kHouse:
    case kDemolish: CheckHousePage(); break;
    case kUnit:
    case kWalk:
    case kJoin:
    case 6:
    case 7:
    case kAttack: RefreshUnitPage(); break;
    case kBuild: CheckBuildPage(); break;
    case kStatistics: CheckStatistics(); break;
    case kSettings: RefreshSettings(); break;
    default: break;
    }
}

void ControlPanel::Push(uint8_t code, uint32_t a0, uint32_t a1, uint32_t a2)
{
    if (g_commandQueue) g_commandQueue->Push(player_, code, a0, a1, a2);
}

void ControlPanel::Speak(uint8_t kind)
{
    const Unit* u = ShownUnit();
    if (u && links_.playSpeech) links_.playSpeech(u->type, kind);
}

// The cursor mode is cancelled first so that no pending order outlives its page. Demolish returns
// to the build menu, and load, save and settings return to the game menu; kQuit lies above that
// range and closes to the empty page.
void ControlPanel::Back()
{
    if (links_.cursor) links_.cursor->Cancel();
    if (page_ == kDemolish) ShowPage(kBuild, 0);
    else if (page_ >= kLoad && page_ <= kSettings) ShowPage(kMenu, 0);
    else ShowPage(kEmpty, 0);
}

int ControlPanel::HandleEvent(uint16_t id, uint32_t code, uint32_t)
{
    switch (code) {
    case SYS_GUI_EVENT_CLICK:
    case SYS_GUI_EVENT_HOTKEY: return OnClick(id);
    case SYS_GUI_EVENT_RIGHT_CLICK: return OnRightClick(id);
    default: return 0;
    }
}

int ControlPanel::OnClick(uint16_t id)
{
    switch (id) {
    case 60: ShowPage(kBuild, 0); return 1;
    // Id 61 gives page 10 and id 64 page 13. Id 61 is also a tab, and the distribution pages reuse
    // all four ids for their ware buttons.
    case 61: case 62: case 63: case 64: ShowPage(uint8_t(kFirstDistribution + id - 61), 0); return 1;
    case 65: ShowPage(kStatistics, 0); return 1;
    case 67: case 74: ShowPage(kMenu, 0); return 1;
    case 68: Back(); return 1;
    default: break;
    }
    // Id 74 lies in this range but was already handled by the switch above, so it does not reach
    // OnMenuClick.
    if (id >= 69 && id <= 105) return OnMenuClick(id);
    if (id >= 106 && id <= 133) {
        // Id 106 becomes item 12 and id 133 item 39, the house buttons.
        SelectBuildItem(uint16_t(id - 94));
        return 1;
    }
    switch (id) {
    case 135: SelectBuildItem(40); return 1;
    case 136: SelectBuildItem(41); return 1;
    case 137: SelectBuildItem(42); return 1;
    case 140: SelectBuildItem(45); return 1;
    default: break;
    }
    if (id >= 142 && id <= 154) return OnUnitClick(id);
    if (id >= 156 && id <= 211) return OnHouseClick(id);
    // Six ids are accepted although a page has at most four sliders; SendDistribution drops the
    // entries its page lacks.
    if (id >= 212 && id <= 217) {
        SendDistribution(uint8_t(id - 212));
        return 1;
    }
    return 0;
}

// Orders for the whole group send the group id and the others the unit index. Walk, attack and
// join push nothing yet: they open their page and put the cursor in the matching mode.
int ControlPanel::OnUnitClick(uint16_t id)
{
    const Unit* u = ShownUnit();
    const uint16_t unit = shown_;
    const uint16_t group = u ? u->GroupId() : kNone;
    switch (id) {
    case 142:
        ShowPage(kWalk, unit);
        if (links_.cursor) links_.cursor->SetMode(CommandCursor::kWalk, unit);
        return 1;
    case 143:
        ShowPage(kAttack, unit);
        if (links_.cursor) links_.cursor->SetMode(CommandCursor::kAttack, unit);
        return 1;
    case 144: Speak(4); Push(11, group); return 1;
    case 145: Speak(5); Push(12, group); return 1;
    case 146: Speak(3); Push(3, unit); return 1;
    case 147: Speak(9); Push(13, group); return 1;
    case 148: Speak(9); Push(14, group); return 1;
    case 149:
        ShowPage(kJoin, unit);
        if (links_.cursor) links_.cursor->SetMode(CommandCursor::kJoin, unit);
        return 1;
    case 150: Speak(7); Push(5, unit); return 1;
    case 152: Speak(6); Push(9, unit); return 1;
    case 153: Push(10, unit); return 1;
    case 154:
        // Back to the plain unit page without a speech, since ShowPage sees the same unit coming
        // from an order page.
        ShowPage(kUnit, unit);
        if (links_.cursor) links_.cursor->Cancel();
        return 1;
    default: return 0;
    }
}

// A right click on a selection arrow jumps to the end of its range: 0 or 13 in the school, 14 or
// 22 in the barracks. The refresh follows even when the selection was already there.
int ControlPanel::OnRightClick(uint16_t id)
{
    switch (id) {
    case 166:
        if (selection_ != 13) Remember(13);
        RefreshSchool();
        return 1;
    case 167:
        if (selection_ > 0) Remember(0);
        RefreshSchool();
        return 1;
    // The last argument is the row, 0 to 3, so id 171 sends row 2 of the shown house.
    case 169: case 170: case 171: case 172: Push(25, shown_, uint32_t(id - 169)); return 1;
    case 173: case 174: case 175: case 176: Push(23, shown_, uint32_t(id - 173)); return 1;
    case 177:
        if (selection_ > 14) Remember(14);
        RefreshBarracks();
        return 1;
    case 178:
        if (selection_ < 22) Remember(22);
        RefreshBarracks();
        return 1;
    default: return 0;
    }
}
