#pragma once
// What the in-game screen and the command cursor ask of the control panel: the page shown
// and its object, the soldier's group it shows, and the restart of the build tools.

#include <cstdint>

class ControlPanelLink {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    virtual ~ControlPanelLink() = default;
    // Page 0 the build page, 1 a house, 3 a unit, 4..8 the unit's order pages.
    virtual void ShowPage(uint8_t page, uint16_t object) = 0;
    virtual uint8_t Page() const = 0;
    // The group of the soldier shown on pages 3..8: a used group of the local player
    // with a used leader, else kNone.
    virtual uint16_t SelectedGroup() const = 0;
    virtual uint16_t HighlightedGroup() const = 0;
    // Starts the placement of the first tool again (plan kind 1).
    virtual void ResetBuildItem() = 0;
};
