// The statistics page of the control panel: the player's houses and units by type, with
// the types not yet released shown locked.

#include "game/play/control_panel.h"
#include "game/play/ware_icon.h"
#include "game/resources/gui_resources.h"
#include "world/players/player_stats.h"

namespace {

// One icon's place on the page. The type indexes the statistics arrays and selects the icon and
// name; the column is a cell number for houses but a pixel distance for units.
struct Row {
    uint8_t type, column, row;
};
// The position in this table is also the index into c_.houseRows, so build and refresh must walk
// it alike. Entry {28, 1, 2} lands at x 9 + 44 = 53, y 44 + 64 = 108.
constexpr Row kHouseRows[21] = {
    {14, 0, 0}, {9, 0, 1},  {8, 0, 2},  {28, 1, 2}, {22, 0, 3}, {7, 1, 3},  {16, 0, 4},
    {12, 1, 4}, {24, 0, 5}, {25, 1, 5}, {15, 0, 6}, {1, 1, 6},  {2, 0, 7},  {10, 1, 7},
    {0, 0, 8},  {19, 1, 8}, {20, 2, 8}, {3, 0, 9},  {4, 1, 9},  {5, 2, 9},  {21, 0, 10},
};
// Unit rows: the column is the offset from the right.
constexpr Row kUnitRows[13] = {
    {10, 34, 0}, {1, 34, 1}, {4, 34, 2}, {6, 34, 3},  {3, 34, 4},   {7, 34, 5}, {12, 34, 6},
    {11, 34, 7}, {5, 34, 8}, {2, 34, 9}, {13, 132, 10}, {0, 34, 10}, {9, 70, 10},
};
constexpr uint16_t kLockedSprite = 40;

}  // namespace

void ControlPanel::BuildStatisticsPage()
{
    AddBackButton();
    AddTitle(168);
    for (int i = 0; i < 21; ++i) {
        const Row& r = kHouseRows[i];
        c_.houseRows[i] = new WareIcon(SYS_RECT::FromSize(9 + 44 * r.column, 44 + 32 * r.row, 42, 30), nullptr,
                                       nullptr, 0, 2, 0);
        AddControl(c_.houseRows[i]);
    }
    for (int i = 0; i < 13; ++i) {
        const Row& r = kUnitRows[i];
        // The column is subtracted from 189, so a larger one lies further left: 34 gives x 155 and
        // 132 gives x 57. The last three units share row 10 with house type 21.
        c_.unitRows[i] = new WareIcon(SYS_RECT::FromSize(189 - r.column, 44 + 32 * r.row, 34, 30), nullptr, nullptr,
                                      0, 2, 0);
        AddControl(c_.unitRows[i]);
    }
    // The icons are created without images; this call gives them their images, counts and hints,
    // provided the player has a statistics record.
    RefreshStatistics();
}

void ControlPanel::RefreshStatistics()
{
    const PlayerStatsRecord* s = g_playerStats ? g_playerStats->Get(player_) : nullptr;
    if (!s) return;
    for (int i = 0; i < 21; ++i) {
        WareIcon* w = c_.houseRows[i];
        if (!w) continue;
        const uint8_t type = kHouseRows[i].type;
        const bool open = s->houseReleased[type] != 0;
        w->SetImage(open ? Gui::HouseIcon(type) : Gui::Sprite(kLockedSprite));
        // A locked type shows a count of 0 whatever the record holds.
        w->SetCount(open ? s->houses[type] : 0);
        w->hint = int16_t(open ? Gui::kHouseNameBase + type : 251);
    }
    for (int i = 0; i < 13; ++i) {
        WareIcon* w = c_.unitRows[i];
        if (!w) continue;
        const uint8_t type = kUnitRows[i].type;
        const bool open = s->unitReleased[type] != 0;
        w->SetImage(open ? Gui::UnitIcon(type) : Gui::Sprite(kLockedSprite));
        // Only released units are remapped to the player's colours; the null clears the remap for
        // the lock picture.
        w->SetRemap(open ? PlayerRow() : nullptr);
        w->SetCount(open ? s->units[type] : 0);
        w->hint = int16_t(open ? Gui::kUnitNameBase + type : 275);
    }
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    // Remembers the record as shown, in two slices: from the start up to sites, and from units up
    // to unitsTotal. Fields outside them do not trigger a refresh, so anything the page shows must
    // lie inside.
    checkCopy_.assign(b, b + offsetof(PlayerStatsRecord, sites));
    checkCopy_.insert(checkCopy_.end(), b + offsetof(PlayerStatsRecord, units),
                      b + offsetof(PlayerStatsRecord, unitsTotal));
}

void ControlPanel::CheckStatistics()
{
    const PlayerStatsRecord* s = g_playerStats ? g_playerStats->Get(player_) : nullptr;
    if (!s) return;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(s);
    // Must gather the same slices in the same order as RefreshStatistics; otherwise the comparison
    // would differ on each call and refresh the page every time.
    std::vector<uint8_t> now(b, b + offsetof(PlayerStatsRecord, sites));
    now.insert(now.end(), b + offsetof(PlayerStatsRecord, units), b + offsetof(PlayerStatsRecord, unitsTotal));
    if (now != checkCopy_) RefreshStatistics();
}
