#pragma once
// The campaign and add-on maps of the briefing page: where each mission's flag stands, the
// dots of the route that leads to it, and which side of the map the briefing panel takes.
// Campaign positions are stored for a 1024 x 768 picture and scaled to the 800 x 600 menus;
// add-on positions are screen positions.

#include <array>
#include <cstdint>

struct MapPoint {
    int32_t x;
    int32_t y;
    bool operator==(const MapPoint&) const = default;
};

inline constexpr int kCampaignMissions = 20;
inline constexpr int kCampaignDots = 10;
inline constexpr int kAddOnFirstMission = 101;
inline constexpr int kAddOnMissions = 14;
inline constexpr int kAddOnDots = 16;

// A point (0, 0) is no dot.
inline constexpr bool IsDot(const MapPoint& p) { return p.x != 0 || p.y != 0; }

inline constexpr MapPoint ScaledToMenu(const MapPoint& p) { return {p.x * 800 / 1024, p.y * 600 / 768}; }

bool IsCampaignMission(uint32_t mission);  // 1..20
bool IsAddOnMission(uint32_t mission);     // 101..114

// Flag n stands for campaign mission n + 1 (1024 x 768 positions).
const std::array<MapPoint, kCampaignMissions>& CampaignFlags();
// The row of campaign mission m is row m - 1.
const std::array<std::array<MapPoint, kCampaignDots>, kCampaignMissions>& CampaignDots();
// 1: the briefing panel stands at the top left, for missions 12..20; indexed 0..20.
const std::array<uint8_t, kCampaignMissions + 1>& CampaignBriefingSide();

// Flag n stands for add-on mission 101 + n; the dot row of mission m is m - 101.
const std::array<MapPoint, kAddOnMissions>& AddOnFlags();
const std::array<std::array<MapPoint, kAddOnDots>, kAddOnMissions>& AddOnDots();
