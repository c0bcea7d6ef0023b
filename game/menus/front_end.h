#pragma once
// The menu screen: every menu, the briefings, the result pages and the credits are pages of
// this one screen. The shell makes one FrontEnd per menu phase with the last game's result,
// calls Frame until it returns 0, reads the result (mode and argument) and deletes it.
// A page is thrown away and built anew whenever another one is requested; pages are built
// only from Update, never inside a control's own dispatch.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/menus/lan_lobby.h"
#include "game/menus/remap_tables.h"
#include "sys/gui/sys_gui_screen.h"
#include "sys/net/sys_net_providers.h"

namespace video {
class BannerReader;
}

class CreditsRoller;
class EditBox;
class StringListBox;
class TextLog;
class MenuButton;
class PictureButton;
class RecordListBox;
class TextView;
class MenuPicture;
class SpriteList;
class SYS_BITMAP;
class SYS_FONT;
class SYS_PALETTE;
class TextLabel;
class TextLibrary;

// What the shell does after the menus.
enum MenuResultMode : uint8_t { kMenuNewMission = 0, kMenuLoadGame = 1, kMenuNetworkGame = 2, kMenuQuit = 3 };

// The program's version as the menus show it; network sessions carry it in name and password.
inline constexpr char kMenuVersionText[] = "1.471 DEMO";

// The menus' fonts, in their loading order.
enum MenuFont : int { kFontMainA = 0, kFontMainB, kFontWon, kFontBriefing, kFontMapGold, kMenuFonts };

class FrontEnd : public SYS_GUI_SCREEN, public LanLobbyView {
public:
    static constexpr int kPages = 29;
    static constexpr int kLobbyFonts = 5;
    static constexpr uint8_t kKeyF12 = 88;
    static constexpr size_t kBannerFrameBytes = 56160;
    static constexpr size_t kBannerColourEntries = 65536;

    explicit FrontEnd(int last_result);
    ~FrontEnd() override;

    // One menu frame; the stay flag (0 once the phase ends).
    int Frame();
    void OnActivate(int active);
    void PresentCallback(SYS_SURFACE* surface);
    static void ClearCallback(SYS_SURFACE* surface);
    // Page background when flagged, the controls, the mouse cursor.
    void Draw(SYS_SURFACE& surface) override;
    void PaintBackground(SYS_SURFACE& surface, const SYS_RECT& area) override;
    void BuildPage(int page);
    int HandleCommand(uint16_t control_id, uint32_t code, uint32_t modifiers) override;
    void Update();
    void ResetPageTimer();

    // The page builders.
    void BuildMainPage();
    void LabelResolutionButton(MenuButton* button);
    void BuildAddOnListPage();
    void BuildLoadPage();
    void BuildVictoryPage();
    void BuildDefeatPage();
    void AddResultStatistics();
    void BuildCreditsPage();
    void BuildMapPage();
    void BuildBrowsePage();
    void ShowBrowseEntry();
    void BuildMultiplayerPage();
    void BuildUnavailablePage();

    // The local-network pages 23 to 28 (lan_pages.cpp).
    void BuildLanPage(int page);
    void BuildNamePage();
    void BuildProviderPage();
    void BuildJoinPage();
    void BuildHostPage();
    void BuildLanSetupPage();
    void BuildTransferPage();
    // Commands 95..100 and 103..124; 1 handled.
    int LanCommand(uint16_t id);
    // The per-frame work of pages 23 to 28 and the lobby's poll.
    void LanFrame();
    void CloseLanSession();
    void RefreshSessionList();
    void RefreshLanPlayers();
    void FillMapList();
    void LabelSlotButtons();
    void LabelMission();
    void ShowMissionText(const char* text);
    void LabelOptions();
    void UpdateStartButton();
    void UpdateTransfer();
    // What a result of mode 2 hands to the game.
    std::unique_ptr<SYS_NET_DPLAY> TakeLanTransport();
    void ShowTable() override;
    void ShowStatus(const std::string& text) override;
    void AddChatLine(const std::string& text) override;
    void RequestPage(int page) override;
    void LeaveIntoGame() override;

    // The online pages 16 to 22 (online_pages.cpp).
    void BuildOnlinePage(int page);
    void BuildLobbyPage();
    void UpdateOnlinePage(uint32_t now);
    // 1 when the command was the online pages' own.
    int OnlineCommand(uint16_t id);
    void RefreshRooms();
    void RefreshGames();
    void RefreshUsers();
    void PumpLobbyChat();
    void ShowRoomEntered(const char* name);
    void ShowGameEntered(const char* title);
    void UpdateGameButtons();
    void UpdateBanner();
    void ForgetPassword();

    // The first page of a phase by the last result: 10 after a lost or left game, 9 after a won one.
    static int FirstPage(int last_result);
    // The ten names of the load page from "data\save\saves.dat".
    static std::vector<std::string> SlotNames(const TextLibrary* texts);
    // "hh:mm" of a game's tick count.
    static std::string PlayingTime(uint32_t tick);

    int32_t currentPage = 0;
    int32_t requestedPage = 0;
    uint8_t resultMode = kMenuQuit;
    uint32_t resultArgument = 0;
    int32_t stay = 1;
    int32_t backgroundRedraw = 1;
    std::unique_ptr<SYS_PALETTE> palette;
    std::unique_ptr<SYS_FONT> fonts[kMenuFonts];
    std::unique_ptr<SYS_FONT> lobbyFonts[kLobbyFonts];
    TextLibrary* menuTexts = nullptr;  // the shell's
    std::unique_ptr<SpriteList> sprites;
    RemapTables remapTables;
    uint32_t elapsed = 0;
    uint32_t pageTimer = 0;
    uint32_t secondMark = 0;
    uint32_t halfSecondMark = 0;
    uint32_t timedPageStamp = 0;
    int32_t screenshotRequest = 0;
    int32_t briefingX = 0;
    int32_t briefingY = 0;
    std::vector<uint8_t> bannerColours;
    std::vector<uint8_t> bannerFrame;
    std::unique_ptr<SYS_BITMAP> bannerBitmap;
    int32_t bannerDataId = -1;
    int32_t browseIndex = 0;
    int lastResult = 6;

    // Controls of the current page that commands and per-frame work reach (owned by the screen).
    MenuButton* resolutionButton = nullptr;
    CreditsRoller* creditsRoller = nullptr;
    MenuPicture* browsePicture = nullptr;
    TextLabel* browseText = nullptr;
    MenuButton* browsePrevious = nullptr;
    MenuButton* browseNext = nullptr;
    TextLabel* statusLine = nullptr;

    // The local-network lobby and what its pages show.
    std::unique_ptr<LanLobby> lanLobby;
    SYS_NET_PROVIDERS providers;
    uint8_t providersShown = 0;
    dplay::Guid chosenProvider{};
    std::string sessionName;
    struct LanControls {
        EditBox* edit = nullptr;
        StringListBox* list = nullptr;  // providers, sessions or the map list
        StringListBox* players = nullptr;
        TextLog* chat = nullptr;
        MenuButton* slots[6] = {};
        MenuButton* start = nullptr;
        TextLabel* wares = nullptr;
        TextLabel* positions = nullptr;
        TextLabel* missionName = nullptr;
        TextLabel* missionText = nullptr;
        TextLabel* progress = nullptr;
    };
    LanControls lan;

    // The online pages' state and controls.
    std::string password;  // wiped when sent and when the pages are left
    TextLabel* onlineStatus = nullptr;
    EditBox* onlineEdit = nullptr;
    RecordListBox* roomList = nullptr;
    RecordListBox* gameList = nullptr;
    RecordListBox* userList = nullptr;
    TextView* chatView = nullptr;
    EditBox* chatBox = nullptr;
    MenuButton* enterRoomButton = nullptr;
    MenuButton* joinButton = nullptr;
    MenuButton* createButton = nullptr;
    MenuButton* ladderButton = nullptr;
    PictureButton* bannerButton = nullptr;
    std::shared_ptr<video::BannerReader> bannerAnimation;
    bool userListReset = false;
    bool inOnlineGame = false;
    bool hostingOnlineGame = false;

    // The page's choices, set to their defaults before each builder runs.
    struct PageLook {
        std::string background;
        std::string remap;
        int font = kFontMainA;
        uint32_t texture = 2;
        uint32_t cursor = 0;
        bool decorations = true;
        bool leftDecoration = true;
        int32_t decorationOffset = 0;
        bool versionLabel = true;
        bool recentre = false;
    };
    PageLook look;

private:
    void Init(int last_result);
    void Shutdown();
    void ClearPage();
    void SetTextStyles();
    void LoadFonts();
    void ApplyPageLook(int page);
    void ApplyPalette();
    void AddDecorations();
    void RunBuilder(int page);
    void DrawPageBackground(SYS_SURFACE& surface, int32_t dx, int32_t dy);
    const SYS_BITMAP* Sprite(uint32_t index) const;
    // A control that could not be made is left out of the page.
    template <typename T>
    T* Add(T* control)
    {
        if (control != nullptr) AddControl(control);
        return control;
    }
    // The command table; 1 handled.
    int Command(uint16_t control_id);
    void StartMission(uint32_t mission);
    void LoadSlot(int slot);
    void NextMission();
    void TryAgain();

    uint32_t cursorShown_ = 0xFFFFFFFF;
};

// The running FrontEnd, for the draw callbacks and the widgets; null outside the menus.
extern FrontEnd* g_frontEnd;
