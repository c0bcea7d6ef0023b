/*
 * Holds the flag positions and route dots of both maps as tables worked out at compile time, and
 * hands them out by reference. The two Make functions first fill the routes between neighbouring
 * flags with even steps, then replace the rows whose dots are quoted. Slots left at (0, 0) are no
 * dots, so a row may be shorter than its array.
 */
#include "game/menus/campaign_map.h"

#include <cstddef>

namespace {

constexpr std::array<MapPoint, kCampaignMissions> kCampaignFlags = {{
    {178, 683}, {171, 468}, {331, 613}, {453, 639}, {408, 538}, {360, 433}, {108, 360},
    {153, 205}, {319, 306}, {395, 283}, {489, 303}, {561, 534}, {748, 523}, {896, 564},
    {592, 302}, {834, 190}, {711, 160}, {607, 54},  {733, 92},  {834, 63},
}};

constexpr std::array<MapPoint, kAddOnMissions> kAddOnFlags = {{
    {145, 439}, {150, 390}, {151, 354}, {95, 367},  {110, 186}, {281, 172}, {411, 303},
    {297, 399}, {190, 371}, {471, 309}, {530, 175}, {602, 249}, {612, 199}, {581, 151},
}};

// Dots a row does not quote lie in equal steps on the line from its start to the flag,
// the end points left out.
constexpr int kFilledDots = 4;

// Integer division drops the fraction, and a step past the row's end is left out. From (178, 683)
// to (171, 468) with count 4, the first dot is x = 178 - 7 / 5 = 177, y = 683 - 215 / 5 = 640.
template <size_t N>
constexpr void FillSteps(std::array<MapPoint, N>& row, size_t first, MapPoint from, MapPoint to, size_t count)
{
    for (size_t i = 0; i < count && first + i < N; ++i) {
        const int32_t step = static_cast<int32_t>(i + 1);
        const int32_t parts = static_cast<int32_t>(count + 1);
        row[first + i] = {from.x + (to.x - from.x) * step / parts, from.y + (to.y - from.y) * step / parts};
    }
}

constexpr std::array<std::array<MapPoint, kCampaignDots>, kCampaignMissions> MakeCampaignDots()
{
    std::array<std::array<MapPoint, kCampaignDots>, kCampaignMissions> rows{};
    // Starts at 2 because mission 1 has no earlier flag to come from.
    for (int m = 2; m <= kCampaignMissions; ++m)
        FillSteps(rows[m - 1], 0, kCampaignFlags[m - 2], kCampaignFlags[m - 1], kFilledDots);
    rows[0] = {{{222, 664}, {235, 641}, {247, 616}, {252, 588}, {235, 563}}};
    // Assigning a braced row zeroes the slots it does not name, so none of the four filled dots
    // lingers behind these two.
    rows[9] = {{{343, 296}, {370, 292}}};
    rows[15] = {};
    rows[15][0] = {621, 308};
    // Fills slots 1..7 between the two quoted ends; slot 9 stays empty.
    FillSteps(rows[15], 1, MapPoint{621, 308}, MapPoint{814, 209}, 7);
    rows[15][8] = {814, 209};
    return rows;
}

constexpr std::array<std::array<MapPoint, kAddOnDots>, kAddOnMissions> MakeAddOnDots()
{
    std::array<std::array<MapPoint, kAddOnDots>, kAddOnMissions> rows{};
    for (int n = 1; n < kAddOnMissions; ++n) FillSteps(rows[n], 0, kAddOnFlags[n - 1], kAddOnFlags[n], kFilledDots);
    rows[0] = {{{145, 445}}};
    rows[1] = {{{149, 405}, {151, 393}}};
    rows[9] = {};
    rows[9][0] = {212, 356};
    rows[9][1] = {230, 356};
    // Takes slots 2..15, so this row has no empty slot at its end and a reader must stop at
    // kAddOnDots.
    FillSteps(rows[9], 2, MapPoint{230, 356}, kAddOnFlags[9], kAddOnDots - 2);
    return rows;
}

constexpr auto kCampaignDotRows = MakeCampaignDots();
constexpr auto kAddOnDotRows = MakeAddOnDots();

constexpr std::array<uint8_t, kCampaignMissions + 1> kBriefingSide = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                       0, 1, 1, 1, 1, 1, 1, 1, 1, 1};

}  // namespace

bool IsCampaignMission(uint32_t mission) { return mission >= 1 && mission <= kCampaignMissions; }

bool IsAddOnMission(uint32_t mission)
{
    return mission >= kAddOnFirstMission && mission < kAddOnFirstMission + kAddOnMissions;
}

const std::array<MapPoint, kCampaignMissions>& CampaignFlags() { return kCampaignFlags; }

const std::array<std::array<MapPoint, kCampaignDots>, kCampaignMissions>& CampaignDots() { return kCampaignDotRows; }

const std::array<uint8_t, kCampaignMissions + 1>& CampaignBriefingSide() { return kBriefingSide; }

const std::array<MapPoint, kAddOnMissions>& AddOnFlags() { return kAddOnFlags; }

const std::array<std::array<MapPoint, kAddOnDots>, kAddOnMissions>& AddOnDots() { return kAddOnDotRows; }
