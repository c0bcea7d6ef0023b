#pragma once
// The panel in the left column below the minimap: one page at a time for one player (a
// house, a unit and its orders, the build menu, the ware distribution, statistics, the game
// menu with load, save, settings and quit). Pages are rebuilt whole on every change and
// refreshed when the bytes they show change; clicks become commands, page changes, command
// cursor modes or session-level actions.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/play/control_panel_link.h"
#include "game/play/slot_names.h"
#include "sys/gui/sys_gui_panel.h"

class CommandCursor;
class CountButton;
class FormationView;
class IconButton;
class ProgressBar;
class Slider;
class SYS_BITMAP;
class SYS_GUI_LABEL;
class SYS_GUI_PICTURE;
class SYS_GUI_TOGGLE;
class SYS_MOUSE;
class TextButton;
class WareIcon;
struct House;
struct Unit;

// What the panel reaches outside the play room; a missing link does nothing.
struct ControlPanelLinks {
    CommandCursor* cursor = nullptr;
    SYS_MOUSE* mouse = nullptr;
    std::function<void(uint8_t unitType, uint8_t kind)> playSpeech;
    // The palette of that brightness loaded and shown.
    std::function<void(uint8_t brightness)> loadPalette;
    std::function<void()> saveSettings;
    std::function<void()> applyVolumes;
    std::function<void()> stopMusic;
    std::function<void()> startMusic;
    std::function<void()> musicFadeIn;
    std::function<void()> nextTrack;
};

class ControlPanel : public SYS_GUI_PANEL, public ControlPanelLink {
public:
    enum Page : uint8_t {
        kEmpty = 0, kHouse = 1, kDemolish = 2, kUnit = 3, kWalk = 4, kJoin = 5, kAttack = 8, kBuild = 9,
        kFirstDistribution = 10, kLastDistribution = 13, kStatistics = 14, kMenu = 15, kLoad = 16, kSave = 17,
        kSettings = 18, kQuit = 19,
    };
    static constexpr uint8_t kColourIndex = 2;
    static constexpr int32_t kHeight = 448;
    static constexpr uint16_t kDefaultBuildItem = 40;

    ControlPanel(const SYS_RECT& area, uint8_t player);
    ~ControlPanel() override;

    void PaintBackgroundRect(SYS_SURFACE& surface, const SYS_RECT& area, uint8_t style_index) override;
    void PaintBackground(SYS_SURFACE& surface) override;
    void Update() override;
    int HandleEvent(uint16_t control_id, uint32_t code, uint32_t modifiers) override;
    void Close() override;

    void ShowPage(uint8_t page, uint16_t argument) override;
    uint8_t Page() const override { return page_; }
    uint16_t SelectedGroup() const override;
    uint16_t HighlightedGroup() const override { return SelectedGroup(); }
    void ResetBuildItem() override { SelectBuildItem(kDefaultBuildItem); }

    void SetPlayer(uint8_t value) { player_ = value; }
    void SetLinks(const ControlPanelLinks& value) { links_ = value; }
    uint8_t Player() const { return player_; }
    uint16_t Shown() const { return shown_; }
    uint16_t Selection() const { return selection_; }
    const SlotNames& Names() const { return names_; }

    // Items 12..39 the house buttons, 40, 41, 42 and 45 the plan tools.
    void SelectBuildItem(uint16_t item);
    bool SaveToSlot(uint16_t slot);
    bool LoadFromSlot(uint16_t slot);

private:
    // The controls a page's refresh updates; all null after every page change.
    struct PageControls {
        ProgressBar* progress = nullptr;
        SYS_GUI_PICTURE* worker = nullptr;
        IconButton* noDeliveries = nullptr;
        IconButton* repair = nullptr;
        WareIcon* inputs[4] = {};
        WareIcon* outputs[4] = {};
        SYS_GUI_LABEL* orderCounts[4] = {};
        CountButton* storeWares[28] = {};
        WareIcon* weapons[11] = {};
        WareIcon* recruits = nullptr;
        SYS_GUI_LABEL* name = nullptr;
        SYS_GUI_PICTURE* portraits[3] = {};
        IconButton* previous = nullptr;
        IconButton* action = nullptr;
        IconButton* next = nullptr;
        IconButton* training = nullptr;
        ProgressBar* trainingBar = nullptr;
        CountButton* queue[5] = {};
        WareIcon* price = nullptr;
        ProgressBar* food = nullptr;
        IconButton* orders[11] = {};
        FormationView* formation = nullptr;
        SYS_GUI_PICTURE* itemPicture = nullptr;
        SYS_GUI_LABEL* itemName = nullptr;
        SYS_GUI_LABEL* costs[2] = {};
        CountButton* tools[4] = {};
        CountButton* houses[28] = {};
        Slider* sliders[4] = {};
        WareIcon* houseRows[21] = {};
        WareIcon* unitRows[13] = {};
        SYS_GUI_LABEL* track = nullptr;
        TextButton* nextTrack = nullptr;
        SYS_GUI_LABEL* brightness = nullptr;
        TextButton* music = nullptr;
        Slider* musicSlider = nullptr;
        SYS_GUI_TOGGLE* autosave = nullptr;
        SYS_GUI_TOGGLE* scrolling = nullptr;
    };

    // Frame (control_panel.cpp).
    void ClearPage();
    void AddTabs();
    void AddBackButton();
    void AddTitle(uint16_t textId);
    SYS_GUI_LABEL* AddLabel(const SYS_RECT& area, const char* text, uint8_t style, uint8_t alignment);
    SYS_GUI_PICTURE* AddPicture(const SYS_RECT& area, const SYS_BITMAP* image, const uint8_t* remap);
    void Push(uint8_t code, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0);
    void Speak(uint8_t kind);
    void Back();
    int OnClick(uint16_t id);
    int OnRightClick(uint16_t id);
    int OnHouseClick(uint16_t id);
    int OnUnitClick(uint16_t id);
    int OnMenuClick(uint16_t id);
    const uint8_t* PlayerRow() const;
    const SYS_BITMAP* Picture() const;
    // The shown house or unit while it is a valid object of the panel's player, else null.
    House* ShownHouse() const;
    Unit* ShownUnit() const;
    // Sets and redraws a label whose text changed; nothing for a missing label.
    void SetLabelText(SYS_GUI_LABEL* label, const char* text) const;
    std::string Wrapped(const char* text, uint8_t style, int32_t width) const;
    // True when the copy differed (and is now updated).
    static bool Changed(std::vector<uint8_t>& copy, const std::vector<uint8_t>& now);

    // House pages (house_pages.cpp).
    void BuildHousePage();
    void BuildDemolishPage(const House& house);
    void BuildHouseHeader(const House& house, int32_t iconX);
    void BuildStorehouse();
    void BuildBarracks();
    void BuildWorkshopRows(const House& house, int32_t& y);
    void BuildSchool(int32_t y);
    void BuildPurchase();
    void BuildChoice(int32_t y, int32_t portraitHeight, uint16_t previousId, uint16_t actionId, uint16_t nextId,
                     const int16_t hints[3]);
    void RefreshHousePage();
    void CheckHousePage();
    void RefreshSchool();
    void RefreshBarracks();
    void RefreshPurchase();
    void ShowChoice(int previousType, int type, int nextType);
    std::vector<uint8_t> HouseCheckBytes(const House& house) const;
    void ToggleStoreWare(uint8_t ware);
    void Remember(uint16_t value);

    // Unit pages (unit_pages.cpp).
    void BuildUnitPage();
    void BuildOrderButtons();
    void RefreshUnitPage();

    // Build, distribution and statistics pages.
    void BuildBuildPage();
    void CheckBuildPage();
    void BuildDistributionPage();
    void RefreshDistribution();
    void SendDistribution(uint8_t entry);
    void BuildStatisticsPage();
    void RefreshStatistics();
    void CheckStatistics();

    // Menu pages (menu_pages.cpp).
    void BuildMenuPage();
    void RefreshTrack();
    void BuildSlotPage(bool save);
    void BuildSettingsPage();
    void RefreshSettings();
    void ChangeBrightness(int step);
    void OnSettingsClick(uint16_t id);
    void BuildQuitPage();

    uint8_t player_ = 0;
    uint8_t page_ = kEmpty;
    uint16_t shown_ = kNone;
    uint16_t selection_ = 0;
    int builtCheck_ = -1;
    std::vector<uint8_t> checkCopy_;
    SlotNames names_;
    PageControls c_;
    ControlPanelLinks links_;
};

// One while a game runs, owned by the play screen's root.
extern ControlPanel* g_controlPanel;
