#pragma once
// The in-game GUI: the text styles and colour records every panel draws with, the fixed
// background of the left column, the hint line, the twelve message buttons and the
// message panel, the overlay above the world, the keys of a running game, and the routing
// of the play area's mouse events to the minimap, the view and the command cursor.

#include <array>
#include <cstdint>
#include <functional>

#include "sys/gui/sys_gui_screen.h"

class CommandCursor;
class ControlPanelLink;
class HintLine;
class MapViewArea;
class MessageButton;
class MessagePanelLink;
class Minimap;
class SYS_FONT;
class SYS_KEYBOARD;
class SYS_MOUSE;
class TerrainView;
class WorldRenderer;

// What the screen works with; a missing link does nothing.
struct PlayScreenLinks {
    int resolution = 1;  // row of the screen-mode table
    SYS_MOUSE* mouse = nullptr;
    SYS_KEYBOARD* keyboard = nullptr;
    Minimap* minimap = nullptr;
    TerrainView* terrainView = nullptr;
    WorldRenderer* worldRenderer = nullptr;
    MapViewArea* mapView = nullptr;
    CommandCursor* cursor = nullptr;
    ControlPanelLink* panel = nullptr;
    // "game", "mini", "antiqua", "outline", "grey", "metal".
    std::array<SYS_FONT*, 6> fonts{};
    std::function<MessagePanelLink*()> makeMessagePanel;
    std::function<void(uint16_t sound)> playSound;
    std::function<void()> pause;
    std::function<uint32_t()> clockMs;
    bool scrolling = false;  // the SCROLLING setting
};

class PlayScreen : public SYS_GUI_SCREEN {
public:
    static constexpr uint16_t kNone = 0xFFFF;
    static constexpr int kMessageButtons = 12;
    static constexpr uint16_t kFirstButtonId = 47;
    static constexpr int32_t kPanelHeight = 170;
    static constexpr uint32_t kEdgeScrollMs = 50;
    static constexpr uint16_t kOpenSound = 30;
    static constexpr uint16_t kCloseSound = 31;
    static constexpr uint32_t kSpeedFrames = 555;
    // Sprites by screen mode: panel image, message-panel frame, left column, filler,
    // control-panel image.
    struct ModeSprites {
        uint16_t panel, frame, leftColumn, filler, controlPanel;
    };
    static const ModeSprites kModeSprites[4];

    PlayScreen() { Reset(); }
    ~PlayScreen() override;

    void Draw(SYS_SURFACE& surface) override;
    int HandleCommand(uint16_t id, uint32_t event, uint32_t modifiers) override;
    void Activate() override;
    void PaintBackground(SYS_SURFACE& surface, const SYS_RECT& area) override;

    void SetLinks(const PlayScreenLinks& value) { links = value; }
    void Init(const SYS_RECT& area);
    void Reset();
    int Tick();
    void DrawOverlay(SYS_SURFACE& surface);
    void ShowMessagePanel(bool open, uint16_t slot);
    void RefreshMessageButtons();
    void RefreshMessagePanel();

    // The picture a colour record paints panel backgrounds with (records 1-5), or null.
    const SYS_BITMAP* RecordImage(uint32_t record) const;
    MessageButton* Button(int i) const { return buttons[i]; }
    SYS_RECT MessageArea() const;
    const ModeSprites& Sprites() const;

    uint32_t closeFlag = 0;
    uint32_t fullRedraw = 1;
    uint32_t cornerRedraw = 0;
    HintLine* hintLine = nullptr;
    uint16_t shownHint = kNone;
    bool panelOpen = false;
    MessagePanelLink* messagePanel = nullptr;
    uint16_t panelSlot = kNone;
    MessageButton* buttons[kMessageButtons] = {};
    uint32_t lastEdgeScroll = 0;
    // Set when the chat entry's Enter or Escape closed the panel: input goes without the
    // keyboard until both keys are up.
    bool entryKeysHeld = false;
    PlayScreenLinks links;

private:
    void BuildStyles();
    int OnClick(uint16_t id);
    int OnRightClick(uint16_t id);
    int OnHover(uint16_t id);
    void OpenSlot(uint16_t slot);
    void ClosePanel(bool withSound);
    bool ButtonsBusy() const;
    void ReadKeys();
    void Scroll(int32_t dx, int32_t dy);
    void SetMouseImage(uint16_t sprite);
    int32_t MapLeft() const;
    int32_t MapBottom() const;
    bool MouseButton(int which) const;
};

// One while a game runs.
extern PlayScreen* g_playScreen;
