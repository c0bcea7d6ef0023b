// The house pages of the control panel: state, stock, workers, orders, and the special
// pages of the storehouse, school, barracks and unit shop; the demolish confirmation.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "game/play/control_panel.h"
#include "game/play/count_button.h"
#include "game/play/house_page_tables.h"
#include "game/play/icon_button.h"
#include "game/play/progress_bar.h"
#include "game/play/text_button.h"
#include "game/play/ware_icon.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/gui/sys_gui_picture.h"
#include "world/houses/house.h"
#include "world/houses/house_types.h"
#include "world/houses/store.h"
#include "world/houses/unit_houses.h"
#include "world/session/game_session.h"
#include "world/session/goal.h"

namespace T = HousePageTables;

namespace {

// House types whose outputs are made to order, with a minus and a plus button per product. Type 23
// takes orders too, but has its own layout in BuildWorkshopRows.
constexpr uint8_t kWorkshopTypes[] = {2, 10, 19, 20};
// These are byte offsets into the House record, read through U8At, so they must follow any change
// of its layout.
constexpr size_t kSchoolTraining = 41;
constexpr size_t kSchoolTrainingType = 42;
constexpr size_t kSchoolQueue = 43;
constexpr size_t kBarracksRecruits = 52;
constexpr uint8_t kEmptyEntry = 255;
constexpr int32_t kTrainingSteps = 15;
constexpr uint8_t kEscapeKey = 1;
constexpr uint8_t kMatchingType = 23;
constexpr size_t kSiteBytesStart = 19;
constexpr size_t kSiteBytes = 6;
constexpr uint8_t kRecruitType = 13;
constexpr int kStoreWares = 28;
// Accept flags of a store that turn buttons 206 and 207 into their hidden actions.
constexpr bool AcceptPattern(int ware) { return ware % 2 == 0; }

bool IsWorkshop(uint8_t type) { return std::find(std::begin(kWorkshopTypes), std::end(kWorkshopTypes), type) != std::end(kWorkshopTypes); }

bool HasOrders(uint8_t type) { return IsWorkshop(type) || type == kMatchingType; }

const uint8_t* Bytes(const House& h) { return reinterpret_cast<const uint8_t*>(&h); }

bool HasInputs(const HouseType& t)
{
    return std::any_of(std::begin(t.inputs), std::end(t.inputs), [](uint8_t w) { return w != HouseType::kNoWare; });
}

// Any stored value outside the unit types counts as an empty queue place, so callers need to test
// for kEmptyEntry only.
uint8_t SchoolEntry(const House& h, int i)
{
    const uint8_t v = h.U8At(kSchoolQueue + size_t(i));
    return v < kUnitTypeCount ? v : kEmptyEntry;
}

const uint8_t* ShadeRow() { return Gui::ShadeRow(4); }

// A soldier without a weapon list needs nothing; the null test in the loop condition covers that
// case.
bool Needs(uint8_t soldier, uint8_t ware)
{
    const uint8_t* weapons = Barracks::WeaponsOf(soldier);
    for (int i = 0; weapons && i < 4; ++i)
        if (weapons[i] == ware) return true;
    return false;
}

}  // namespace

// Keeps the choice in the session header as well as in selection_, so the build methods can
// restore it when the page is built again. School, barracks and unit shop each have their own
// byte; for other houses only selection_ changes.
void ControlPanel::Remember(uint16_t value)
{
    selection_ = value;
    const House* h = ShownHouse();
    if (!h || !g_session) return;
    GameSessionHeader& header = g_session->image.header;
    if (h->type == HouseKind::kSchool) header.panelState0 = uint8_t(value);
    else if (h->type == HouseKind::kBarracks) header.panelState1 = uint8_t(value);
    else if (h->type == HouseKind::kUnitShop) header.panelState2 = uint8_t(value);
}

void ControlPanel::BuildHouseHeader(const House& house, int32_t iconX)
{
    const HouseType* t = HouseTypes::Get(house.type);
    AddPicture(SYS_RECT::FromSize(iconX, 82, 30, 30), Gui::HouseIcon(house.type), nullptr);
    // Types without a worker get no worker picture, which is why RefreshHousePage tests c_.worker
    // before using it.
    if (t && t->HasWorker()) {
        c_.worker = AddPicture(SYS_RECT::FromSize(iconX + 30, 82, 30, 30), Gui::UnitIcon(t->workerType), PlayerRow());
        c_.worker->hint = int16_t(Gui::kUnitNameBase + t->workerType);
    }
    AddLabel(SYS_RECT::FromSize(9, 46, 180, 30), Gui::HouseName(house.type), 4, 2);
}

// Creates the controls for the shown house and then lets RefreshHousePage fill in the changing
// values. Which controls exist depends on the house type and on whether it is still a site, so the
// refresh code has to test each pointer.
void ControlPanel::BuildHousePage()
{
    const House* house = ShownHouse();
    const HouseType* t = house ? HouseTypes::Get(house->type) : nullptr;
    if (!house || !t) return;
    // Remembered so that CheckHousePage can tell when the house passes from building to built and
    // needs other controls.
    builtCheck_ = house->state > HouseState::kBuilding ? 1 : 0;
    if (page_ == kDemolish) {
        BuildDemolishPage(*house);
        return;
    }
    BuildHouseHeader(*house, 69);
    AddLabel(SYS_RECT::FromSize(129, 82, 55, 15), Gui::Text(228), 1, 2);
    c_.progress = new ProgressBar(SYS_RECT::FromSize(129, 97, 55, 15), t->maxHitPoints, house->hitPoints, 1, 1);
    AddControl(c_.progress);
    // A site shows only the header, its hit points and a text. The buttons and stock rows below
    // are not created for it.
    if (house->IsSite()) {
        AddLabel(SYS_RECT::FromSize(9, 200, 180, 80), Gui::Text(230), 6, 2);
        RefreshHousePage();
        return;
    }
    c_.noDeliveries = new IconButton(SYS_RECT::FromSize(9, 82, 30, 30), 158, nullptr, 0, 249, 0);
    c_.repair = new IconButton(SYS_RECT::FromSize(39, 82, 30, 30), 159, nullptr, 0, 250, 0);
    AddControl(c_.noDeliveries);
    AddControl(c_.repair);
    if (house->type == HouseKind::kStorehouse) {
        BuildStorehouse();
    } else if (house->type == HouseKind::kBarracks) {
        BuildBarracks();
    } else {
        int32_t y = 120;
        if (HasInputs(*t)) {
            AddLabel(SYS_RECT::FromSize(9, y, 180, 22), Gui::Text(227), 6, 2);
            y += 22;
            for (int i = 0; i < 4; ++i) {
                const uint8_t w = t->inputs[i];
                // Skipped inputs take no space on the page, but the control keeps its slot number
                // i, because RefreshHousePage pairs inputs[i] with inputStock[i].
                if (w == HouseType::kNoWare) continue;
                c_.inputs[i] = new WareIcon(SYS_RECT::FromSize(9, y, 180, 22), Gui::WareIcon(w), nullptr,
                                            uint16_t(Gui::kWareNameBase + w), 1, 0);
                AddControl(c_.inputs[i]);
                y += 25;
            }
        }
        // y is passed by reference and moves down past the rows added. The school and the unit
        // shop place their controls at fixed heights instead.
        BuildWorkshopRows(*house, y);
        if (house->type == HouseKind::kSchool) BuildSchool(168);
        if (house->type == HouseKind::kUnitShop) BuildPurchase();
    }
    RefreshHousePage();
}

void ControlPanel::BuildDemolishPage(const House& house)
{
    BuildHouseHeader(house, 39);
    AddLabel(SYS_RECT::FromSize(9, 140, 180, 80), Gui::Text(232), 6, 2);
    AddControl(new TextButton(SYS_RECT::FromSize(9, 230, 180, 30), 157, Gui::Text(231), 7, 233, 0));
    // Cancel button, also reached by the escape key. OnHouseClick does not handle id 68 and
    // returns 0 for it, while 157 above confirms the demolition.
    AddControl(new TextButton(SYS_RECT::FromSize(9, 266, 180, 30), 68, Gui::Text(274), 7, 274, kEscapeKey));
}

void ControlPanel::BuildStorehouse()
{
    for (int i = 0; i < kStoreWares; ++i) {
        // Five wares to a row: ware 7 lands in column 2 of row 1, at x = 9 + 72 = 81 and y = 131 +
        // 43 = 174. Its id is 187, and OnHouseClick subtracts 180 to get the ware back.
        auto* b = new CountButton(SYS_RECT::FromSize(9 + 36 * (i % 5), 131 + 43 * (i / 5), 33, 37), uint16_t(180 + i),
                                  Gui::WareIcon(uint32_t(i)), int16_t(Gui::kWareNameBase + i), nullptr, 0);
        b->style = 3;
        c_.storeWares[i] = b;
        AddControl(b);
    }
}

// Builds the chooser shared by school, barracks and unit shop: three portraits with a button under
// each. The hints come in the order previous, action, next. The portraits start without an image
// and get one from ShowChoice, so a refresh must follow.
void ControlPanel::BuildChoice(int32_t y, int32_t portraitHeight, uint16_t previousId, uint16_t actionId,
                               uint16_t nextId, const int16_t hints[3])
{
    for (int k = 0; k < 3; ++k)
        c_.portraits[k] = AddPicture(SYS_RECT::FromSize(9 + 60 * k, y, 54, portraitHeight), nullptr, nullptr);
    const int32_t by = y + portraitHeight;
    c_.previous = new IconButton(SYS_RECT::FromSize(9, by, 55, 40), previousId, Gui::Sprite(34), 0, hints[0], 0);
    c_.action = new IconButton(SYS_RECT::FromSize(69, by, 55, 40), actionId, Gui::Sprite(41), 0, hints[1], 0);
    c_.next = new IconButton(SYS_RECT::FromSize(129, by, 55, 40), nextId, Gui::Sprite(35), 0, hints[2], 0);
    AddControl(c_.previous);
    AddControl(c_.action);
    AddControl(c_.next);
}

void ControlPanel::BuildBarracks()
{
    const uint8_t remembered = g_session ? g_session->image.header.panelState1 : T::kFirstSoldier;
    // For the barracks the selection is the soldier's unit type itself, 14 to 22, not an index. A
    // remembered byte outside that range, such as 0, falls back to 14.
    selection_ = remembered >= T::kFirstSoldier && remembered <= T::kLastSoldier ? remembered : T::kFirstSoldier;
    for (int i = 0; i <= T::kLastProduct - T::kFirstProduct; ++i) {
        const uint8_t ware = uint8_t(T::kFirstProduct + i);
        // Six icons to a row. The 11 products fill the first row and five places of the second,
        // which leaves the place at x = 159, y = 164 for the recruits below.
        c_.weapons[i] = new WareIcon(SYS_RECT::FromSize(9 + 30 * (i % 6), 123 + 41 * (i / 6), 28, 38),
                                     Gui::WareIcon(ware), nullptr, uint16_t(Gui::kWareNameBase + ware), 0, 0);
        AddControl(c_.weapons[i]);
    }
    c_.recruits = new WareIcon(SYS_RECT::FromSize(159, 164, 28, 38), Gui::UnitIcon(kRecruitType), PlayerRow(),
                               uint16_t(Gui::kUnitNameBase + kRecruitType), 0, 0);
    AddControl(c_.recruits);
    c_.name = AddLabel(SYS_RECT::FromSize(9, 202, 180, 30), nullptr, 4, 2);
    const int16_t hints[3] = {237, 240, 238};
    BuildChoice(232, 100, 177, 179, 178, hints);
}

// Adds what the house makes, starting at y, and leaves y below the last row. There are three
// layouts: two portraits with order buttons for type 23, plain stock rows for ordinary producers,
// and order rows followed by recipes for workshops.
void ControlPanel::BuildWorkshopRows(const House& house, int32_t& y)
{
    const HouseType& t = *HouseTypes::Get(house.type);
    if (house.type == kMatchingType) {
        AddPicture(SYS_RECT::FromSize(21, y, 54, 100), Gui::UnitPortrait(28), PlayerRow());
        AddPicture(SYS_RECT::FromSize(113, y, 54, 100), Gui::UnitPortrait(29), PlayerRow());
        const int32_t row = y + 110;
        for (int k = 0; k < 2; ++k) {
            const int32_t x = 9 + 95 * k;
            // Ids 169 + k lower and 173 + k raise the order in slot k; OnHouseClick turns them
            // back into the slot by subtracting the same base.
            AddControl(new TextButton(SYS_RECT::FromSize(x, row, 26, 22), uint16_t(169 + k), "-", 0, 234, 0));
            c_.orderCounts[k] = AddLabel(SYS_RECT::FromSize(x + 28, row, 26, 22), nullptr, 6, 2);
            AddControl(new TextButton(SYS_RECT::FromSize(x + 56, row, 26, 22), uint16_t(173 + k), "+", 0, 235, 0));
        }
        y = row + 22;
        return;
    }
    // A house with no outputs gets no heading either, and y stays where it was.
    if (std::all_of(std::begin(t.outputs), std::end(t.outputs), [](uint8_t w) { return w == HouseType::kNoWare; }))
        return;
    char text[160];
    const char* format = Gui::Text(229);
    // The text goes in as an argument, not as the format, so a percent sign in it prints as it is.
    // An output amount of 2 ends the line with \"(*2):\", and a long text is cut to fit the
    // buffer.
    std::snprintf(text, sizeof text, "%s(*%d):", format ? format : "", int(t.outputAmount));
    AddLabel(SYS_RECT::FromSize(9, y, 180, 22), text, 6, 2);
    y += 22;
    // These houses take no orders, so the rows show only the ware and its stock.
    if (!IsWorkshop(house.type)) {
        for (int i = 0; i < 4; ++i) {
            const uint8_t w = t.outputs[i];
            if (w == HouseType::kNoWare) continue;
            c_.outputs[i] = new WareIcon(SYS_RECT::FromSize(9, y, 180, 22), Gui::WareIcon(w), nullptr,
                                         uint16_t(Gui::kWareNameBase + w), 1, 0);
            AddControl(c_.outputs[i]);
            y += 25;
        }
        return;
    }
    for (int k = 0; k < 4; ++k) {
        const uint8_t w = t.outputs[k];
        // The slot number k stays tied to the output even when earlier slots are empty, since the
        // button ids, the order labels and typeArea all use it.
        if (w == HouseType::kNoWare) continue;
        y += 3;
        AddControl(new TextButton(SYS_RECT::FromSize(9, y, 20, 22), uint16_t(169 + k), "-", 0, 234, 0));
        c_.orderCounts[k] = AddLabel(SYS_RECT::FromSize(29, y, 26, 22), nullptr, 6, 2);
        AddControl(new TextButton(SYS_RECT::FromSize(55, y, 20, 22), uint16_t(173 + k), "+", 0, 235, 0));
        c_.outputs[k] = new WareIcon(SYS_RECT::FromSize(77, y, 108, 22), Gui::WareIcon(w), nullptr,
                                     uint16_t(Gui::kWareNameBase + w), 1, 0);
        AddControl(c_.outputs[k]);
        y += 22;
    }
    y += 3;
    AddLabel(SYS_RECT::FromSize(9, y, 180, 20), Gui::Text(248), 6, 2);
    y += 20;
    // Second pass over the same outputs: one line per product with its name on the left and the
    // wares it takes on the right.
    for (uint8_t w : t.outputs) {
        if (w == HouseType::kNoWare) continue;
        AddLabel(SYS_RECT::FromSize(9, y, 130, 20), Gui::WareName(w), 3, 0);
        // A product outside the table has no recipe.
        if (w >= T::kFirstProduct && w <= T::kLastProduct) {
            int32_t x = 169;
            for (const T::RecipeInput& in : T::kRecipes[w - T::kFirstProduct])
                for (int n = 0; n < in.count; ++n, x -= 22)
                    AddPicture(SYS_RECT::FromSize(x, y, 22, 22), Gui::WareIcon(in.ware), nullptr);
        }
        y += 22;
    }
}

void ControlPanel::BuildSchool(int32_t y)
{
    const uint8_t remembered = g_session ? g_session->image.header.panelState0 : 0;
    // The selection is an index into kSchoolTypes, not a unit type; a remembered value of 14 or
    // more starts again at 0.
    selection_ = remembered < T::kSchoolChoices ? remembered : 0;
    c_.training = new IconButton(SYS_RECT::FromSize(9, y, 30, 30), 165, nullptr, 0, 225, 0);
    c_.training->SetRemap(PlayerRow());
    AddControl(c_.training);
    // The bar runs to 15 steps, the same number RefreshSchool subtracts the timer from.
    c_.trainingBar = new ProgressBar(SYS_RECT::FromSize(39, y, 140, 20), kTrainingSteps, 0, 3, 0);
    AddControl(c_.trainingBar);
    for (int i = 0; i < 5; ++i) {
        // Ids 160 to 164 stand for queue places 0 to 4. The icons stay null until RefreshSchool
        // reads the queue.
        c_.queue[i] = new CountButton(SYS_RECT::FromSize(9 + 32 * i, y + 30, 32, 32), uint16_t(160 + i), nullptr, 0,
                                      PlayerRow(), 0);
        AddControl(c_.queue[i]);
    }
    c_.name = AddLabel(SYS_RECT::FromSize(9, y + 62, 180, 20), nullptr, 4, 2);
    const int16_t hints[3] = {242, 243, 241};
    BuildChoice(y + 82, 80, 167, 168, 166, hints);
}

void ControlPanel::BuildPurchase()
{
    const uint8_t remembered = g_session ? g_session->image.header.panelState2 : 0;
    // As in the school, this is an index, here into kPurchaseTypes and kPurchasePrices, which run
    // in parallel.
    selection_ = remembered < T::kPurchaseChoices ? remembered : 0;
    c_.name = AddLabel(SYS_RECT::FromSize(9, 165, 180, 20), nullptr, 4, 2);
    const int16_t hints[3] = {245, 246, 244};
    BuildChoice(185, 100, 210, 211, 209, hints);
    AddLabel(SYS_RECT::FromSize(9, 325, 180, 20), Gui::Text(248), 6, 2);
    const HouseType* t = HouseTypes::Get(HouseKind::kUnitShop);
    // The price is shown in the shop's first input ware. A missing type or a ware number outside
    // the table leaves the row without icon and name.
    const uint8_t ware = t ? t->inputs[0] : HouseType::kNoWare;
    c_.price = new WareIcon(SYS_RECT::FromSize(9, 345, 180, 22), ware < kWareCount ? Gui::WareIcon(ware) : nullptr,
                            nullptr, uint16_t(ware < kWareCount ? Gui::kWareNameBase + ware : 0), 1, 0);
    AddControl(c_.price);
}

// Copies the house's current values into the controls that BuildHousePage made, without creating
// any. It runs after a build and again whenever CheckHousePage sees a change, so it has to cope
// with controls the page does not have.
void ControlPanel::RefreshHousePage()
{
    if (page_ != kHouse) return;
    const House* house = ShownHouse();
    const HouseType* t = house ? HouseTypes::Get(house->type) : nullptr;
    if (!house || !t) return;
    if (c_.progress) c_.progress->SetValue(house->hitPoints);
    if (house->IsSite()) return;
    if (c_.noDeliveries) {
        // The button works only where there are deliveries to stop, that is, for types with at
        // least one input.
        c_.noDeliveries->Enable(HasInputs(*t));
        c_.noDeliveries->SetIcon(Gui::Sprite(house->acceptsDeliveries ? 37 : 36));
    }
    if (c_.repair) c_.repair->SetIcon(Gui::Sprite(house->repair ? 38 : 39));
    // The worker appears in the player's colours while inside and shaded while away. The barracks'
    // worker is never shaded.
    if (c_.worker)
        c_.worker->SetRemap(house->workerInside || house->type == HouseKind::kBarracks ? PlayerRow() : ShadeRow());
    if (HasOrders(house->type))
        for (int k = 0; k < 4; ++k)
            SetLabelText(c_.orderCounts[k], std::to_string(house->typeArea[k]).c_str());
    if (house->type == HouseKind::kStorehouse) {
        const Store* s = house->GetStore();
        for (int i = 0; i < kStoreWares; ++i) {
            CountButton* b = c_.storeWares[i];
            if (!b) continue;
            // A storehouse without a store offers nothing to toggle.
            b->Enable(s != nullptr);
            if (s) {
                b->SetCount(s->Stock(uint8_t(i)));
                b->SetCrossed(!s->Accepts(uint8_t(i)));
            } else {
                b->SetCount(0);
                b->SetCrossed(false);
            }
        }
        // Storehouse and barracks pages have no input or output rows, so they leave before the
        // loop at the end.
        return;
    }
    if (house->type == HouseKind::kBarracks) {
        RefreshBarracks();
        return;
    }
    if (house->type == HouseKind::kSchool) RefreshSchool();
    if (house->type == HouseKind::kUnitShop) RefreshPurchase();
    for (int i = 0; i < 4; ++i) {
        if (c_.inputs[i]) c_.inputs[i]->SetCount(house->wares.inputStock[i]);
        if (c_.outputs[i]) c_.outputs[i]->SetCount(house->wares.outputStock[i]);
    }
}

// Collects the bytes the page depends on, so that CheckHousePage can compare them with its last
// copy instead of refreshing each time. When a page starts to show another value of the house, its
// bytes must be added here, or the page will go stale.
std::vector<uint8_t> ControlPanel::HouseCheckBytes(const House& house) const
{
    const uint8_t* b = Bytes(house);
    std::vector<uint8_t> out;
    auto add = [&](size_t at, size_t n) { out.insert(out.end(), b + at, b + at + n); };
    add(offsetof(House, hitPoints), 2);
    if (house.IsSite()) {
        add(kSiteBytesStart, kSiteBytes);
        return out;
    }
    add(offsetof(House, workerInside), 3);
    if (house.type == HouseKind::kStorehouse) {
        const Store* s = house.GetStore();
        // The whole store record is taken, so a change to any stock or accept flag counts.
        if (s) out.insert(out.end(), reinterpret_cast<const uint8_t*>(s), reinterpret_cast<const uint8_t*>(s) + sizeof(Store));
        return out;
    }
    add(offsetof(House, wares.inputStock), 4);
    add(offsetof(House, wares.outputStock), 4);
    if (HasOrders(house.type)) add(House::kTypeAreaStart, 4);
    if (house.type == HouseKind::kSchool) {
        // Seven bytes from offset 41: the training flag, the type in training and the five queue
        // entries at 43 to 47.
        add(kSchoolTraining, 7);
        // The timer drives the training bar, so it is watched while the school is producing.
        if (house.state == HouseState::kProducing) add(offsetof(House, timer), 2);
    }
    if (house.type == HouseKind::kBarracks) {
        add(House::kTypeAreaStart, 13);
        // The selection decides which weapons are highlighted, so it counts as page state although
        // it is not part of the house.
        out.push_back(uint8_t(selection_));
    }
    return out;
}

// Chooses the cheapest update that is enough: the empty page if the house is gone, a full rebuild
// if it has just been finished, or a refresh if watched bytes changed. The first case applies to
// the demolish page too, since it is tested before the page kind.
void ControlPanel::CheckHousePage()
{
    const House* house = ShownHouse();
    if (!house) {
        ShowPage(kEmpty, 0);
        return;
    }
    if (page_ != kHouse) return;
    const int built = house->state > HouseState::kBuilding ? 1 : 0;
    if (built != builtCheck_) {
        ShowPage(kHouse, shown_);
        return;
    }
    if (Changed(checkCopy_, HouseCheckBytes(*house))) RefreshHousePage();
}

// Fills the chooser made by BuildChoice. A type of -1 means there is none on that side: its
// portrait is emptied and its button disabled. The middle portrait has the player's colours and
// its neighbours are shaded.
void ControlPanel::ShowChoice(int previousType, int type, int nextType)
{
    const int types[3] = {previousType, type, nextType};
    for (int k = 0; k < 3; ++k) {
        if (!c_.portraits[k]) continue;
        c_.portraits[k]->SetImage(types[k] < 0 ? nullptr : Gui::UnitPortrait(uint32_t(types[k])));
        c_.portraits[k]->SetRemap(k == 1 ? PlayerRow() : ShadeRow());
        c_.portraits[k]->Invalidate();
    }
    SetLabelText(c_.name, type < 0 ? nullptr : Gui::UnitName(uint32_t(type)));
    if (c_.previous) c_.previous->Enable(previousType >= 0);
    if (c_.next) c_.next->Enable(nextType >= 0);
}

void ControlPanel::RefreshSchool()
{
    House* house = ShownHouse();
    if (!house || house->type != HouseKind::kSchool) return;
    // Clamped because selection_ is used as a table index right below.
    const int sel = std::min<int>(selection_, T::kSchoolChoices - 1);
    const bool training = house->U8At(kSchoolTraining) != 0;
    // The timer counts down, so the bar shows the steps done: with 4 left it stands at 15 - 4 =
    // 11. Without training it is empty.
    if (c_.trainingBar) c_.trainingBar->SetValue(training ? kTrainingSteps - house->timer : 0);
    // With sel = 0 there is no previous type, the current one is 0 and the next is 9, in table
    // order rather than by type number.
    ShowChoice(sel > 0 ? T::kSchoolTypes[sel - 1] : -1, T::kSchoolTypes[sel],
               sel + 1 < T::kSchoolChoices ? T::kSchoolTypes[sel + 1] : -1);
    for (int i = 0; i < 5; ++i) {
        CountButton* b = c_.queue[i];
        if (!b) continue;
        const uint8_t type = SchoolEntry(*house, i);
        b->SetIcon(type == kEmptyEntry ? nullptr : Gui::UnitIcon(type));
        b->hint = int16_t(type == kEmptyEntry ? 0 : Gui::kUnitNameBase + type);
    }
    if (c_.action) c_.action->Enable(School(*house).HasQueueRoom());
    if (c_.training) {
        const uint8_t type = house->U8At(kSchoolTrainingType);
        // Without training, or with a type outside the table, the button falls back to sprite 40.
        c_.training->SetIcon(training && type < kUnitTypeCount ? Gui::UnitIcon(type) : Gui::Sprite(40));
    }
}

void ControlPanel::RefreshBarracks()
{
    House* house = ShownHouse();
    if (!house || house->type != HouseKind::kBarracks) return;
    const uint8_t sel = uint8_t(std::clamp<int>(selection_, T::kFirstSoldier, T::kLastSoldier));
    // Soldier types are consecutive, so the neighbours are simply one less and one more; no table
    // is needed as in the school.
    ShowChoice(sel > T::kFirstSoldier ? sel - 1 : -1, sel, sel < T::kLastSoldier ? sel + 1 : -1);
    for (int i = 0; i <= T::kLastProduct - T::kFirstProduct; ++i) {
        if (!c_.weapons[i]) continue;
        const uint8_t ware = uint8_t(T::kFirstProduct + i);
        c_.weapons[i]->SetCount(house->WeaponStock(ware));
        // Marks the weapons the chosen soldier takes, which is why each change of selection has to
        // come through here.
        c_.weapons[i]->SetHighlight(Needs(sel, ware));
    }
    if (c_.recruits) {
        c_.recruits->SetCount(house->U16At(kBarracksRecruits));
        c_.recruits->SetHighlight(true);
    }
    if (c_.action) c_.action->Enable(Barracks(*house).CanEquip(sel));
}

void ControlPanel::RefreshPurchase()
{
    const int sel = std::min<int>(selection_, T::kPurchaseChoices - 1);
    ShowChoice(sel > 0 ? T::kPurchaseTypes[sel - 1] : -1, T::kPurchaseTypes[sel],
               sel + 1 < T::kPurchaseChoices ? T::kPurchaseTypes[sel + 1] : -1);
    // Type and price share the index: sel = 3 shows type 27 at a price of 3.
    if (c_.price) c_.price->SetCount(T::kPurchasePrices[sel]);
}

// Normally pushes a request to switch whether the store accepts the ware. With the accept flags in
// a set pattern, wares 26 and 27 act at once on the session instead, and only when it is not a
// network session.
void ControlPanel::ToggleStoreWare(uint8_t ware)
{
    House* house = ShownHouse();
    Store* s = house && house->type == HouseKind::kStorehouse ? house->GetStore() : nullptr;
    if (s && (ware == 26 || ware == 27) && g_session && !g_session->network()) {
        bool pattern = true;
        // The pattern holds if each even ware is accepted and each odd one refused; a single
        // mismatch among the 28 makes it false for good.
        for (int w = 0; w < kStoreWares; ++w) pattern = pattern && s->Accepts(uint8_t(w)) == AcceptPattern(w);
        if (pattern) {
            if (ware == 26) {
                // Ware 26 adds 10 of each ware to this store; ware 27 below empties the goals of
                // player 0. Both return before Push, so the accept flag itself stays as it was.
                for (int w = 0; w < kStoreWares; ++w) s->AddWares(uint8_t(w), 10);
            } else {
                for (Goal& g : g_session->player(0).goals) g.type = kGoalEmpty;
            }
            return;
        }
    }
    Push(21, shown_, ware);
}

// Turns a button id into a Push call, a page change or a new selection, and returns 1 if the id
// belongs to a house page, otherwise 0. The id ranges must match those given out by the build
// methods.
int ControlPanel::OnHouseClick(uint16_t id)
{
    const uint16_t house = shown_;
    if (id >= 160 && id <= 164) {
        Push(20, house, uint32_t(id - 160));
        return 1;
    }
    if (id >= 169 && id <= 172) {
        Push(24, house, uint32_t(id - 169));
        return 1;
    }
    if (id >= 173 && id <= 176) {
        Push(22, house, uint32_t(id - 173));
        return 1;
    }
    if (id >= 180 && id <= 207) {
        ToggleStoreWare(uint8_t(id - 180));
        return 1;
    }
    switch (id) {
    case 156: ShowPage(kDemolish, house); return 1;
    case 157:
        Push(16, house);
        ShowPage(kBuild, 0);
        return 1;
    case 158: Push(26, house); return 1;
    case 159: Push(1, house); return 1;
    case 165: Push(18, house); return 1;
    case 166:
        // Stops at the last entry instead of wrapping round. The selection is only a matter of
        // display, so nothing is pushed until the action button is used.
        if (selection_ < T::kSchoolChoices - 1) Remember(uint16_t(selection_ + 1));
        RefreshSchool();
        return 1;
    case 167:
        if (selection_ > 0) Remember(uint16_t(selection_ - 1));
        RefreshSchool();
        return 1;
    // The index is turned into a unit type here, so what is pushed does not depend on the order of
    // the table.
    case 168: Push(19, house, T::kSchoolTypes[std::min<int>(selection_, T::kSchoolChoices - 1)]); return 1;
    case 177:
        if (selection_ > T::kFirstSoldier) Remember(uint16_t(selection_ - 1));
        RefreshBarracks();
        return 1;
    case 178:
        if (selection_ < T::kLastSoldier) Remember(uint16_t(selection_ + 1));
        RefreshBarracks();
        return 1;
    // Pushed as it is, since the barracks' selection already is the soldier's type.
    case 179: Push(15, house, selection_); return 1;
    case 209:
        if (selection_ < T::kPurchaseChoices - 1) Remember(uint16_t(selection_ + 1));
        RefreshPurchase();
        return 1;
    case 210:
        if (selection_ > 0) Remember(uint16_t(selection_ - 1));
        RefreshPurchase();
        return 1;
    case 211: Push(32, house, T::kPurchaseTypes[std::min<int>(selection_, T::kPurchaseChoices - 1)]); return 1;
    default: return 0;
    }
}
