#pragma once
// The four screen modes the game runs in, indexed by the RESOLUTION setting, and the
// fixed layout numbers of each.

#include <cstdint>

struct ScreenMode {
    int32_t width;
    int32_t height;
    int32_t mapViewX;      // width of the left column (minimap and control panel)
    int32_t mapViewY;      // top of the map view
    int32_t tilesWide;     // map view size in 40-pixel tiles
    int32_t tilesHigh;
    int32_t messageFrameHeight;
    int32_t bottomAdjust;
};

struct PanelOrigin {
    int32_t x;
    int32_t y;
};

inline constexpr int kScreenModeCount = 4;
inline constexpr ScreenMode kScreenModes[kScreenModeCount] = {
    {800, 600, 200, 0, 15, 15, 20, 0},
    {1024, 768, 224, 4, 20, 19, 17, -4},
    {1280, 960, 200, 0, 27, 24, 17, 0},
    {1280, 1024, 200, 12, 27, 25, 17, -12},
};
inline constexpr PanelOrigin kControlPanelOrigins[kScreenModeCount] = {
    {0, 200}, {0, 368}, {0, 560}, {0, 624},
};

// The row of a RESOLUTION value; anything outside the table is the default row 1.
inline const ScreenMode& ScreenModeOf(int resolution)
{
    return kScreenModes[resolution >= 0 && resolution < kScreenModeCount ? resolution : 1];
}
inline const PanelOrigin& ControlPanelOriginOf(int resolution)
{
    return kControlPanelOrigins[resolution >= 0 && resolution < kScreenModeCount ? resolution : 1];
}
