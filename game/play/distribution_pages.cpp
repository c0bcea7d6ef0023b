// The ware distribution pages of the control panel: one slider per house type that takes
// a share of the page's ware.

#include "game/play/control_panel.h"
#include "game/play/icon_button.h"
#include "game/play/slider.h"
#include "game/resources/gui_resources.h"
#include "sys/gui/sys_gui_label.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"

namespace {

struct DistributionPage {
    uint8_t ware;
    uint16_t title;
    uint8_t count;
    uint8_t houseTypes[4];
};
// Indexed by page minus kFirstDistribution, so the order must follow the page numbers. Only the
// first count entries of houseTypes are meant; the rest are zero filler.
constexpr DistributionPage kPages[4] = {
    {6, 298, 2, {2, 10}},
    {5, 300, 4, {1, 15, 2, 10}},
    {2, 302, 2, {20, 19}},
    {9, 304, 3, {22, 16, 12}},
};
constexpr int16_t kSwitchHints[4] = {297, 299, 301, 303};
constexpr int32_t kMaximum = 5;

const DistributionPage* PageOf(uint8_t page)
{
    return page >= ControlPanel::kFirstDistribution && page <= ControlPanel::kLastDistribution
               ? &kPages[page - ControlPanel::kFirstDistribution]
               : nullptr;
}

}  // namespace

// The four ware buttons carry ids 61 to 64, which OnClick turns back into the pages 10 to 13 in
// table order. Values are filled in last, once the sliders are in c_.
void ControlPanel::BuildDistributionPage()
{
    const DistributionPage* p = PageOf(page_);
    if (!p) return;
    AddBackButton();
    AddTitle(167);
    for (int k = 0; k < 4; ++k)
        AddControl(new IconButton(SYS_RECT::FromSize(9 + 40 * k, 60, 30, 30), uint16_t(61 + k),
                                  Gui::WareIcon(kPages[k].ware), 0, kSwitchHints[k], 0));
    AddPicture(SYS_RECT::FromSize(9, 115, 24, 24), Gui::WareIcon(p->ware), nullptr);
    AddLabel(SYS_RECT::FromSize(33, 115, 156, 24), Gui::Text(p->title), 4, 2);
    for (int k = 0; k < p->count; ++k) {
        const uint8_t type = p->houseTypes[k];
        // The id encodes the row, so slider k comes back to SendDistribution as entry k. Rows are
        // 55 pixels apart: y 174, 229, 284 and 339.
        auto* s = new Slider(SYS_RECT::FromSize(9, 174 + 55 * k, 180, 40), uint16_t(212 + k), Gui::HouseIcon(type),
                             nullptr, Gui::HouseName(type), 6);
        s->SetMaximum(kMaximum);
        s->hint = int16_t(Gui::kHouseNameBase + type);
        c_.sliders[k] = s;
        AddControl(s);
    }
    RefreshDistribution();
}

// Without a session the sliders keep their initial values.
void ControlPanel::RefreshDistribution()
{
    const DistributionPage* p = PageOf(page_);
    if (!p || !g_session) return;
    const PlayerBlock& b = g_session->player(player_);
    for (int k = 0; k < p->count; ++k)
        if (c_.sliders[k]) c_.sliders[k]->SetValue(b.distribution[p->houseTypes[k]][p->ware]);
}

// Only queues a command and leaves the player's distribution table untouched here. On page 11, id
// 214 is entry 2 and sends house type 2, ware 5 and the slider's value.
void ControlPanel::SendDistribution(uint8_t entry)
{
    const DistributionPage* p = PageOf(page_);
    if (!p || entry >= p->count || !c_.sliders[entry]) return;
    Push(27, p->houseTypes[entry], p->ware, uint32_t(c_.sliders[entry]->value));
}
