// The pages' builders and the command table of the FrontEnd.
#include <cstdio>
#include <cstring>
#include <new>

#include "game/menus/campaign_map.h"
#include "game/menus/credits_roller.h"
#include "game/menus/front_end.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/menu_drawing.h"
#include "game/menus/menu_picture.h"
#include "game/menus/text_label.h"
#include "game/resources/sprite_list.h"
#include "game/resources/text_library.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/sound/music.h"
#include "game/sound/sound_system.h"
#include "sys/gui/sys_gui_picture.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_display.h"
#include "sys/sys_file.h"
#include "sys/sys_font.h"
#include "sys/sys_input.h"
#include "sys/sys_memory.h"
#include "sys/sys_mouse.h"
#include "world/session/game_session.h"

namespace {

// The key constants are keyboard scan codes, not characters, so they name a key position whatever
// letter the layout puts there.
constexpr uint8_t kKeyEscape = 1;
constexpr uint8_t kKeyQ = 16;
constexpr uint8_t kKeyEnter = 28;
constexpr uint8_t kAlignLeft = 0;
constexpr uint8_t kAlignTop = 1;
constexpr uint8_t kAlignCentred = 2;
constexpr uint8_t kAlignInset = 3;
// Highest valid browse index, inclusive: entries 0 to 6 use sprites 30 to 36, texts 180 to 186 and
// missions 50 to 56, so all three ranges must grow together with it.
constexpr int kBrowseLast = 6;
constexpr int kSlots = 10;
// Size of one name record in the file, which gives a table of 10 * 120 = 1200 bytes; a name keeps
// at most 119 of them.
constexpr size_t kSlotNameBytes = 120;

SYS_RECT Box(int32_t x, int32_t y, int32_t w, int32_t h) { return SYS_RECT::FromSize(x, y, w, h); }

// A slot counts as used by the size of its save file alone; an empty file is treated as no save,
// and the contents are not looked at.
bool HasSave(int slot)
{
    SYS_FILE file(GameSession::SaveFileName(static_cast<uint16_t>(slot), false).c_str());
    return file.Size() != 0;
}

// Missions whose briefing and follow-up the map page knows.
bool IsStoryMission(uint32_t mission) { return IsCampaignMission(mission) || IsAddOnMission(mission); }

}  // namespace

// Fills all ten names with default texts first and then overwrites those the file holds, so the
// result has ten entries even when the file is short. The last slot has a default text of its own.
std::vector<std::string> FrontEnd::SlotNames(const TextLibrary* texts)
{
    std::vector<std::string> names(kSlots);
    for (int i = 0; i < kSlots; ++i) {
        const char* text = texts ? texts->GetOrEmpty(i == kSlots - 1 ? 110 : 15) : "";
        names[i].assign(text, std::min<size_t>(std::strlen(text), kSlotNameBytes - 1));
    }
    SYS_FILE file("data\\save\\saves.dat");
    // Zeroed so that whatever the read leaves untouched ends a name.
    char bytes[kSlots * kSlotNameBytes] = {};
    file.Read(bytes, sizeof bytes);
    const size_t held = file.LastReadCount();
    for (int i = 0; i < kSlots; ++i) {
        const size_t start = i * kSlotNameBytes;
        // Slots whose record begins at or past the end of the data keep their default text.
        if (start >= held) break;
        // Limits the scan to bytes really read and to 119 characters, since a record may lack its
        // terminator. With 250 bytes held, slot 2 starts at 240 and may use 10 of them.
        const size_t available = std::min(held - start, kSlotNameBytes - 1);
        const char* name = bytes + start;
        names[i].assign(name, strnlen(name, available));
    }
    return names;
}

// Works at ten ticks a second: 36000 to the hour, 600 to the minute. A tick of 95400 gives 2 hours
// with 23400 left over, which is 39 minutes, so "02:39". Seconds are dropped and hours do not wrap
// at 24.
std::string FrontEnd::PlayingTime(uint32_t tick)
{
    char text[16];
    std::snprintf(text, sizeof text, "%2.2u:%2.2u", tick / 36000, tick % 36000 / 600);
    return text;
}

void FrontEnd::BuildMainPage()
{
    // One row of the main menu: the command id that Command answers, the caption's text number,
    // the top edge and the hotkey. Id 28 falls into Command's mission range and starts mission 1,
    // while id 1 starts mission 101.
    struct Entry {
        uint16_t id;
        uint16_t text;
        int32_t y;
        uint8_t key;
    };
    const Entry entries[] = {
        {2, 3, 245, 0},    {0, 0, 278, 0},    {8, 10, 311, 0},   {28, 122, 344, 0}, {1, 123, 377, 0},
        {3, 124, 410, 0},  {9, 125, 443, 0},  {11, 126, 476, 0}, {12, 14, 512, kKeyQ},
    };
    for (const Entry& e : entries) Add(MakeMenuButton(Box(56, e.y, 380, 28), e.id, e.text, 0, e.key));
    const SYS_BITMAP* picture = Sprite(3);
    // A sprite that is not there gives a box of no size instead of a null access.
    Add(new (std::nothrow) MenuPicture(Box(38, 48, picture ? picture->width : 0, picture ? picture->height : 0), picture));
    Add(new (std::nothrow) TextLabel(Box(0, 574, 800, 22), MenuText(1), 2, 0, kAlignCentred));
    Add(new (std::nothrow) TextLabel(Box(540, 491, 200, 22), MenuText(20), 0, 0, kAlignCentred));
    // Made with an empty caption, which the next call fills in; the pointer is kept because
    // command 68 relabels the same button.
    resolutionButton = Add(new (std::nothrow) MenuButton(Box(540, 518, 200, 28), 68, "", 0, 0));
    LabelResolutionButton(resolutionButton);
}

void FrontEnd::LabelResolutionButton(MenuButton* button)
{
    if (button == nullptr) return;
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    // The size is shown only if a display exists and offers the mode at 8 bits per pixel;
    // otherwise text 21 takes its place. The chosen option itself is left unchanged.
    if (g_app.display && g_app.display->IsModeAvailable(mode.width, mode.height, 8)) {
        char text[40];
        std::snprintf(text, sizeof text, "%d x %d Pixel", mode.width, mode.height);
        button->SetText(text);
    } else {
        button->SetText(MenuText(21));
    }
}

void FrontEnd::BuildAddOnListPage()
{
    int32_t y = 20;
    for (int n = 0; n < kAddOnMissions; ++n, y += 24) {
        char text[40];
        std::snprintf(text, sizeof text, "Add-on mission no.%d", n);
        // The id carries the mission: Command adds 52 to ids 49 to 62. The button with n = 2 has
        // id 51 and starts mission 103, though its caption counts from 0 and says no.2.
        Add(new (std::nothrow) MenuButton(Box(280, y, 240, 24), static_cast<uint16_t>(49 + n), text, 0, 0));
    }
    // After the loop y is already one row below the last button, so this one moves with the length
    // of the list.
    Add(MakeMenuButton(Box(280, y + 10, 240, 33), 26, 75, 0, kKeyEscape));
}

void FrontEnd::BuildLoadPage()
{
    Add(new (std::nothrow) TextLabel(Box(280, 100, 240, 26), MenuText(16), 0, 0, kAlignCentred));
    const std::vector<std::string> names = SlotNames(menuTexts);
    // Slot i gets id 16 + i, which Command turns back into i. Slots without a save are listed too;
    // LoadSlot ignores a click on them.
    for (int i = 0; i < kSlots; ++i)
        Add(new (std::nothrow) MenuButton(Box(280, 126 + 30 * i, 240, 26), static_cast<uint16_t>(16 + i),
                                          names[i].c_str(), 0, 0));
    Add(MakeMenuButton(Box(280, 442, 240, 33), 26, 75, 0, kKeyEscape));
}

void FrontEnd::BuildVictoryPage()
{
    Add(MakeMenuButton(Box(20, 546, 180, 34), 67, 19, 0, kKeyEnter));
    // Offered only for missions IsStoryMission accepts; for others NextMission would find no
    // successor and just return to page 0.
    if (IsStoryMission(g_app.lastGame.mission)) Add(MakeMenuButton(Box(600, 546, 180, 34), 64, 128, 0, 0));
    Add(new (std::nothrow) TextLabel(Box(0, 70, 800, 176), MenuText(111), 0, 0, kAlignCentred));
    AddResultStatistics();
}

void FrontEnd::BuildDefeatPage()
{
    Add(MakeMenuButton(Box(540, 546, 240, 34), 67, 19, 0, 0));
    // Unlike the victory page's second button this one is there for any mission, because TryAgain
    // also handles those without a briefing.
    Add(MakeMenuButton(Box(20, 546, 240, 34), 66, 129, 0, 0));
    Add(new (std::nothrow) TextLabel(Box(0, 70, 800, 176), MenuText(112), 0, 0, kAlignCentred));
    AddResultStatistics();
}

// Lays out nine rows of caption and value: rows 1 to 8 show results[0] to results[7], row 9 the
// playing time. Captions are texts 113 to 121 in the same order, so results, texts and rows must
// stay in step.
void FrontEnd::AddResultStatistics()
{
    const LastGameSummary& last = g_app.lastGame;
    int32_t y = 200;
    for (int row = 1; row <= 9; ++row) {
        // Ten extra pixels before these rows split the table into groups: rows 1 and 2 sit at 200
        // and 224, row 3 at 258 instead of 248.
        if (row == 3 || row == 6 || row == 7 || row == 9) y += 10;
        char value[16];
        if (row < 9)
            std::snprintf(value, sizeof value, "%d", last.results[row - 1]);
        else
            std::snprintf(value, sizeof value, "%s", PlayingTime(last.tick).c_str());
        Add(new (std::nothrow) TextLabel(Box(60, y, 230, 24), MenuText(static_cast<uint16_t>(112 + row)), 0, 0, kAlignLeft));
        Add(new (std::nothrow) TextLabel(Box(290, y, 60, 24), value, 0, 0, kAlignCentred));
        y += 24;
    }
}

void FrontEnd::BuildCreditsPage()
{
    creditsRoller = Add(new (std::nothrow) CreditsRoller(Box(250, 20, 300, 565), 0, MenuText(300)));
    Add(MakeMenuButton(Box(15, 546, 180, 34), 67, 19, 0, 0));
}

void FrontEnd::BuildMapPage()
{
    // StartMission and TryAgain store the mission here before they request page 11; the page only
    // reads it, and command 65 later hands the same value to the shell.
    const uint32_t m = resultArgument;
    auto picture = [this](uint32_t sprite, const MapPoint& at, int32_t size) {
        auto* p = new (std::nothrow) SYS_GUI_PICTURE();
        if (p == nullptr) return;
        p->Init(Box(at.x, at.y, size, size), Sprite(sprite), nullptr, SYS_PICTURE_NO_BACKGROUND);
        AddControl(p);
    };
    // Briefing texts start at 250 for mission 1, so mission 5 uses 254 and mission 101 uses 350.
    // The range test keeps a large number from being cut to 16 bits and picking an unrelated text.
    const uint16_t text_id = m + 249 <= 0xFFFF ? static_cast<uint16_t>(m + 249) : TextLibrary::kNoText;
    if (m < 100) {
        if (IsCampaignMission(m)) {
            // Flag n belongs to mission n + 1. For mission 3, flags 0 to 2 get sprite 10, the
            // current mission included, and the later ones sprite 9.
            for (uint32_t n = 0; n < kCampaignMissions; ++n)
                picture(m <= n ? 9 : 10, ScaledToMenu(CampaignFlags()[n]), 30);
            for (const MapPoint& dot : CampaignDots()[m - 1])
                if (IsDot(dot)) picture(15, ScaledToMenu(dot), 20);
        }
        // The campaign test comes first so that the table is not read for other missions. This
        // table is indexed by the mission number itself, the dots above by the number less one.
        const bool top_left = IsCampaignMission(m) && CampaignBriefingSide()[m] == 1;
        // The 360 by 400 panel goes either to the top left or, at 440, 200, flush with the bottom
        // right corner of the 800 by 600 page. The text and button below are placed relative to
        // it.
        briefingX = top_left ? 0 : 440;
        briefingY = top_left ? 0 : 200;
        auto* panel = new (std::nothrow) SYS_GUI_PICTURE();
        if (panel != nullptr) {
            panel->Init(Box(briefingX, briefingY, 360, 400), Sprite(14), nullptr, SYS_PICTURE_NO_BACKGROUND);
            AddControl(panel);
        }
        Add(new (std::nothrow) TextLabel(Box(briefingX + 20, briefingY + 63, 320, 300), MenuText(text_id), 4, 0, kAlignTop));
        Add(MakeFlatButton(Box(briefingX + 260, briefingY + 360, 150, 30), 65, 17, 4, 0));
    } else {
        briefingX = 455;
        briefingY = 280;
        // The wrapped text is a separate buffer that this function has to free. It is released
        // right after the label is built, so the label must not hold on to the pointer; without a
        // buffer the unwrapped text is shown.
        char* wrapped = fonts[kFontMapGold]->WordWrap(MenuText(text_id), 330, true);
        Add(new (std::nothrow) TextLabel(Box(455, 280, 330, 280), wrapped ? wrapped : MenuText(text_id), 6, 0, kAlignTop));
        if (wrapped != nullptr) SYS_MemFree(wrapped);
        Add(MakeFlatButton(Box(455, 560, 150, 20), 65, 17, 6, 0));
        if (IsAddOnMission(m)) {
            // Add-on positions are used as they stand, whereas the campaign's go through
            // ScaledToMenu.
            for (const MapPoint& dot : AddOnDots()[m - kAddOnFirstMission])
                if (IsDot(dot)) picture(23, dot, 20);
            // The current mission's own flag goes with the later ones here: for the third add-on
            // mission, flags 0 and 1 get sprite 20 and flags from 2 on sprite 22.
            for (uint32_t n = 0; n < kAddOnMissions; ++n) picture(m - kAddOnFirstMission <= n ? 22 : 20, AddOnFlags()[n], 30);
        }
    }
    char stem[32];
    // Pads to at least two digits: mission 5 gives "Miss05", mission 101 "Miss101".
    std::snprintf(stem, sizeof stem, "briefing\\Miss%2.2u", m);
    if (g_app.soundSystem) g_app.soundSystem->PlaySpeechFile(stem);
}

void FrontEnd::BuildBrowsePage()
{
    browseIndex = 0;
    Add(new (std::nothrow) TextLabel(Box(280, 34, 240, 26), MenuText(5), 0, 0, kAlignCentred));
    browsePicture = Add(new (std::nothrow) MenuPicture(Box(240, 65, 320, 320), nullptr));
    browseText = Add(new (std::nothrow) TextLabel(Box(240, 395, 320, 100), MenuText(30), 0, 1, kAlignInset));
    Add(MakeMenuButton(Box(10, 535, 220, 30), 67, 9, 0, 0));
    browsePrevious = Add(MakeMenuButton(Box(255, 535, 140, 30), 4, 6, 0, 0));
    browseNext = Add(MakeMenuButton(Box(405, 535, 140, 30), 5, 7, 0, 0));
    Add(MakeMenuButton(Box(570, 535, 220, 30), 6, 8, 0, 0));
    // Must come last, as it fills the picture and text and sets the arrows through the pointers
    // stored above.
    ShowBrowseEntry();
}

// Brings the page in line with browseIndex, skipping controls that could not be made. At index 6
// it shows sprite 36 and text 186 and disables the forward button; at 0 the back button is
// disabled.
void FrontEnd::ShowBrowseEntry()
{
    browseIndex = std::clamp(browseIndex, 0, kBrowseLast);
    if (browsePicture) browsePicture->SetBitmap(Sprite(30 + static_cast<uint32_t>(browseIndex)));
    if (browsePrevious) browsePrevious->Enable(browseIndex >= 1);
    if (browseNext) browseNext->Enable(browseIndex < kBrowseLast);
    if (browseText) browseText->SetText(MenuText(static_cast<uint16_t>(180 + browseIndex)));
}

void FrontEnd::BuildMultiplayerPage()
{
    // Reaching this page ends any local-network session, whichever way the player came.
    CloseLanSession();
    Add(new (std::nothrow) TextLabel(Box(200, 200, 400, 30), MenuText(22), 0, 0, kAlignCentred));
    Add(MakeMenuButton(Box(280, 235, 240, 33), 69, 23, 0, 0));
    Add(MakeMenuButton(Box(280, 273, 240, 33), 70, 127, 0, 0));
    Add(MakeMenuButton(Box(280, 328, 240, 33), 101, 75, 0, kKeyEscape));
}

void FrontEnd::BuildUnavailablePage()
{
    Add(new (std::nothrow) TextLabel(Box(200, 200, 400, 30), MenuText(130), 0, 0, kAlignCentred));
    Add(MakeMenuButton(Box(280, 328, 240, 33), 101, 75, 0, kKeyEscape));
}

// Prepares the result but leaves stay set: the phase goes on with page 11 and ends only when its
// button sends command 65.
void FrontEnd::StartMission(uint32_t mission)
{
    resultMode = kMenuNewMission;
    resultArgument = mission;
    requestedPage = 11;
}

void FrontEnd::NextMission()
{
    const uint32_t m = g_app.lastGame.mission;
    // Missions 20 and 114 end their series and lead to page 8, the one command 11 opens. They must
    // not reach the m + 1 below, which would give 21 or 115.
    if (m == 20 || m == 114) {
        requestedPage = 8;
    } else if ((m >= 1 && m <= 19) || (m >= 101 && m <= 113)) {
        StartMission(m + 1);
    } else {
        requestedPage = 0;
    }
}

// Replays the last mission, through its briefing if it has one; otherwise the phase ends at once
// with the result already set.
void FrontEnd::TryAgain()
{
    const uint32_t m = g_app.lastGame.mission;
    resultArgument = m;
    resultMode = kMenuNewMission;
    if (IsStoryMission(m))
        requestedPage = 11;
    else
        stay = 0;
}

void FrontEnd::LoadSlot(int slot)
{
    // A click on an empty slot changes nothing and the menu stays open.
    if (!HasSave(slot)) return;
    resultMode = kMenuLoadGame;
    resultArgument = static_cast<uint32_t>(slot);
    stay = 0;
}

int FrontEnd::HandleCommand(uint16_t control_id, uint32_t code, uint32_t modifiers)
{
    // Other control events return 0, unhandled, so a command runs only on a click or its hotkey.
    if (code != SYS_GUI_EVENT_CLICK && code != SYS_GUI_EVENT_HOTKEY)
        return 0;
    (void)modifiers;
    return Command(control_id);
}

// The local-network and online pages see an id first and can give it a meaning of their own; what
// they decline falls through to the common table. Most entries only set requestedPage or the
// result, because pages are built later from Update.
int FrontEnd::Command(uint16_t id)
{
    if (currentPage >= 23 && currentPage <= 28 && LanCommand(id)) return 1;
    // Ends the phase directly with a new-mission result, without the briefing page that
    // StartMission goes through.
    auto leave = [this](uint32_t mission) {
        resultMode = kMenuNewMission;
        resultArgument = mission;
        stay = 0;
    };
    if (currentPage >= 16 && currentPage <= 22 && OnlineCommand(id)) return 1;
    switch (id) {
    case 0: leave(109); return 1;
    case 1: StartMission(101); return 1;
    case 2:
        MusicFadeOut();
        leave(0);
        return 1;
    case 3: requestedPage = 3; return 1;
    case 4:
    case 5:
        browseIndex = std::clamp(browseIndex + (id == 4 ? -1 : 1), 0, kBrowseLast);
        ShowBrowseEntry();
        return 1;
    case 6:
        leave(50 + static_cast<uint32_t>(browseIndex));
        MusicFadeOut();
        return 1;
    case 7: leave(99); return 1;
    case 8: requestedPage = 4; return 1;
    case 9: requestedPage = 15; return 1;
    case 11: requestedPage = 8; return 1;
    case 12:
        resultMode = kMenuQuit;
        // Writes the options on the way out, including a resolution that command 68 changed only
        // in memory. Command 14 quits without this.
        WriteSetupCfg();
        stay = 0;
        return 1;
    case 13: leave(1); return 1;
    case 14:
        resultMode = kMenuQuit;
        stay = 0;
        return 1;
    case 15:
        // The same button serves several pages: page 13 moves on to 14, any other returns to page
        // 0 and shows the mouse cursor again.
        if (currentPage == 13) {
            requestedPage = 14;
        } else {
            requestedPage = 0;
            if (g_app.input && g_app.input->Mouse()) g_app.input->Mouse()->SetHidden(false);
        }
        return 1;
    case 26:
    case 67: requestedPage = 0; return 1;
    case 27: leave(0); return 1;
    case 64: NextMission(); return 1;
    case 65:
        // Silences the briefing speech started by BuildMapPage. resultArgument is left alone, as
        // it already holds the mission.
        if (g_app.soundSystem) g_app.soundSystem->StopAll();
        resultMode = kMenuNewMission;
        stay = 0;
        return 1;
    case 66: TryAgain(); return 1;
    case 68:
        // Steps to the next mode and wraps to 0 after the last. Modes the display lacks are not
        // skipped; the label shows text 21 for them.
        g_setupOptions.resolution = static_cast<uint8_t>((g_setupOptions.resolution + 1) % kScreenModeCount);
        LabelResolutionButton(resolutionButton);
        return 1;
    case 69:
    case 103: requestedPage = 23; return 1;
    case 70: requestedPage = 16; return 1;
    case 71:
    case 93: requestedPage = 20; return 1;
    case 89: return 1;
    case 101:
        // Leaving the placeholder lobby pages; the lobby's issues give it its own meaning.
        requestedPage = 0;
        return 1;
    default: break;
    }
    // Id ranges that carry a number: 16 to 25 are slots 0 to 9, 28 to 47 missions 1 to 20, 49 to
    // 62 missions 101 to 114. New single commands must stay out of these ranges, since the switch
    // above would take them first.
    if (id >= 16 && id <= 25) {
        LoadSlot(id - 16);
        return 1;
    }
    if (id >= 28 && id <= 47) {
        StartMission(id - 27u);
        return 1;
    }
    if (id >= 49 && id <= 62) {
        StartMission(id + 52u);
        return 1;
    }
    return 0;
}
