#pragma once
// The order mode of the mouse over the map view: selecting own houses and units, placing
// and removing plans, ordering the shown soldier's group to walk with a dragged facing, to
// attack or to join, and scrolling by dragging with the middle button. Orders become
// player commands; the cursor image tells what a click would do.

#include <cstdint>
#include <functional>

class ControlPanelLink;
class MapViewArea;
class Minimap;
class SYS_MOUSE;
struct PickedObject;

// What the cursor works with; any link may be missing (tests), and then nothing of it happens.
struct CommandCursorLinks {
    SYS_MOUSE* mouse = nullptr;
    Minimap* minimap = nullptr;
    const MapViewArea* mapView = nullptr;
    ControlPanelLink* panel = nullptr;
    std::function<void(uint16_t sound)> playSound;
    std::function<void(uint8_t type, uint8_t kind, uint8_t x, uint8_t y)> playSpeech;
    uint8_t localPlayer = 0;
};

class CommandCursor {
public:
    enum Mode : uint8_t { kNone = 0, kPlacement = 1, kWalk = 3, kAttack = 4, kJoin = 7 };
    static constexpr uint16_t kDefaultArrow = 0;
    static constexpr uint16_t kJoinRefused = 449;
    static constexpr uint16_t kScrollDrag = 450;
    static constexpr uint16_t kOwnHouse = 451;
    static constexpr uint16_t kOwnUnit = 452;
    static constexpr uint16_t kWalkPossible = 454;
    static constexpr uint16_t kAttackTarget = 456;
    static constexpr uint16_t kRefused = 458;
    static constexpr uint16_t kJoinPossible = 459;
    static constexpr uint16_t kFacingBase = 510;
    static constexpr uint16_t kFacingNone = 518;
    static constexpr uint16_t kNoImage = 0xFFFF;
    static constexpr uint16_t kErrorSound = 29;
    static constexpr uint8_t kNoFacing = 255;
    static constexpr int32_t kFacingStep = 12;
    static constexpr int32_t kScrollStep = 8;
    static constexpr uint8_t kSpeechSend = 1;
    static constexpr uint8_t kSpeechAttack = 2;
    static constexpr uint8_t kSpeechJoin = 8;

    CommandCursor() { Init(); }
    void Init();
    void SetLinks(const CommandCursorLinks& value) { links = value; }

    void Cancel();
    void SetMode(uint8_t value, uint16_t unitId);
    void BeginPlacement(uint8_t kind, uint8_t type);
    int OnMouse(bool left, bool right, bool middle);
    int OnRightClick(uint8_t x, uint8_t y, bool fromMinimap);
    // Sprite number of the GUI list; the mouse gets its image when it changed.
    void SetCursor(uint16_t image);
    void ResetCursor() { SetCursor(kDefaultArrow); }

    void BeginFacingDrag();
    void TrackFacingDrag();
    void EndFacingDrag();
    void BeginScrollDrag();
    void TrackScrollDrag();
    void EndScrollDrag();

    uint8_t mode = kNone;
    bool previousLeft = false;
    bool previousRight = false;
    bool previousMiddle = false;
    bool scrollDrag = false;
    bool facingDrag = false;
    uint16_t image = kNoImage;
    uint8_t planKind = 0;
    uint8_t houseType = 0;
    uint16_t unit = 0xFFFF;
    uint8_t facing = kNoFacing;
    int32_t facingX = 0;
    int32_t facingY = 0;
    int32_t scrollX = 0;
    int32_t scrollY = 0;
    CommandCursorLinks links;

private:
    int LeftPress();
    void PlacementClick(uint8_t x, uint8_t y);
    void AttackClick(const PickedObject* object, uint8_t x, uint8_t y);
    void JoinClick(const PickedObject* object);
    int SelectClick(const PickedObject* object);
    void HoverImage();
    bool Pick(PickedObject& out) const;
    bool IsHostile(const PickedObject& object) const;
    bool JoinAccepted(const PickedObject* object) const;
    bool OwnObject(const PickedObject& object, uint8_t kind) const;
    bool PointerWalkable() const;
    uint16_t CursorGroup() const;
    void Push(uint8_t code, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0) const;
    void Sound(uint16_t sound) const;
    void Speech(uint16_t unitId, uint8_t kind) const;
    void ShowPage(uint8_t page, uint16_t object) const;
};

// One while a game runs.
extern CommandCursor* g_commandCursor;
