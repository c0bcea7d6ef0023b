#pragma once
// STAND-INS. The shell calls these in place of pieces of the game that are not built
// yet: the control and message panels of the in-game screen, and the
// mission loader. Each keeps the shape of the call the shell makes, does as little as it
// can, and is replaced when its piece lands.

#include <cstdint>
#include <string>
#include <vector>

#include "game/play/control_panel_link.h"
#include "game/play/message_panel_link.h"

namespace standin {

// The control panel: an empty panel over the left column below the minimap that keeps
// the page and the object it shows. The soldier pages show the shown unit's group.
class ControlPanel : public SYS_GUI_PANEL, public ControlPanelLink {
public:
    void ShowPage(uint8_t page, uint16_t object) override;
    uint8_t Page() const override { return page; }
    uint16_t SelectedGroup() const override;
    uint16_t HighlightedGroup() const override { return SelectedGroup(); }
    // Item 40, the first tool: road placement.
    void ResetBuildItem() override;
    void SetPlayer(uint8_t value) { player = value; }

    uint8_t page = 0;
    uint16_t shown = kNone;
    uint8_t player = 0;
};
// One while a game runs, owned by the play screen's root.
extern ControlPanel* g_controlPanel;

// The message panel: the area the play screen opens, with no text of its own.
class MessagePanel : public MessagePanelLink {
public:
    void Build(uint16_t value) override { slot = value; }
    const char* EntryText() const override { return nullptr; }
    const uint32_t* Recipients() const override { return recipients; }
    void RefreshPlayers() override { ++playerRefreshes; }

    uint16_t slot = 0xFFFF;
    uint32_t recipients[6] = {};
    int playerRefreshes = 0;
};

// Forgets what earlier runs in this process recorded (tests).
void ClearRecords();
// For tests of the start-up failure path, which a single-player session start never
// takes: the next game start fails.
void FailNextSessionStart();
bool TakeSessionStartFailure();

}  // namespace standin
