// The local-network pages of the FrontEnd: name, connection, joining, hosting, the game set-up
// and the saved game's transfer. The lobby's rules live in LanLobby; these pages show its table
// and turn clicks into its operations.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "game/menus/edit_box.h"
#include "game/menus/front_end.h"
#include "game/menus/list_boxes.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/menu_drawing.h"
#include "game/menus/text_label.h"
#include "game/menus/text_views.h"
#include "game/shell/setup_options.h"
#include "game/shell/trace.h"
#include "platform/dplay/provider_registry.h"
#include "sys/gui/sys_gui_box.h"
#include "sys/sys_file.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"
#include "world/core/text_format.h"
#include "world/mission/mission_loader.h"
#include "world/session/game_session.h"

namespace {

constexpr uint8_t kKeyEscape = 1;
constexpr uint8_t kAlignLeft = 0;
constexpr uint8_t kAlignTop = 1;
constexpr uint8_t kAlignCentred = 2;
constexpr uint32_t kSessionFlags = 0x41;  // available and password-protected sessions
// SetPlayerName cuts longer text to this many characters; the name field must be at least one byte
// longer for the zero fill to leave a terminator.
constexpr size_t kNameTaken = 25;
constexpr size_t kSessionNameTaken = 120;
// LanFrame compares this with elapsed, and RefreshLanPlayers restarts the page timer, so the
// player list is read again about once a second.
constexpr uint32_t kPlayersEveryMs = 1000;
// Slots count from 0 to 9 in file names and from 1 to 10 in the labels.
constexpr uint32_t kSavedSlots = 10;
// Map m takes its name from text 150 + m and its description from 200 + m. With 50 maps the names
// end at 199, so a larger count would run into the descriptions.
constexpr uint32_t kMaps = 50;
// Given to StepFor on each frame of the transfer page, where the other pages get a plain Step.
constexpr uint32_t kTransferStepMs = 25;

SYS_RECT Box(int32_t x, int32_t y, int32_t w, int32_t h) { return SYS_RECT::FromSize(x, y, w, h); }

// The pages are laid out for lines of at most 18 pixels; a taller font shows fewer rows.
int32_t LayoutLine(const SYS_TEXT_STYLE* style)
{
    // A missing style or font counts as 18, and the lower limit of 1 keeps box heights above zero.
    // With a 24-pixel font a box of 8 lines is still 8 * 18 = 144 pixels high, and
    // StringListBox::Update then fits 144 / 24 = 6 rows into it.
    const int32_t line = style && style->font ? style->font->LineHeight() : 18;
    return std::clamp(line, 1, 18);
}

// The provider's name as a German system would show it when LANGUAGE is 0.
std::string ProviderName(const std::string& name)
{
    if (g_setupOptions.language != 0) return name;
    std::string shown = name;
    for (char& c : shown) {
        // Plain char may be signed, and then a comparison of c with 214 or 220 could not match;
        // the unsigned copy makes it work either way.
        const uint8_t b = uint8_t(c);
        // Each byte is changed at most once, because the tests look at the original value. 220
        // becomes 214 and stays so, whereas replacing one code after the other over the whole
        // string could carry it on to 228.
        if (b == 214) c = char(228);
        else if (b == 220) c = char(214);
        else if (c == '|') c = char(252);
    }
    return shown;
}

void SetPlayerName(const char* text)
{
    const size_t n = std::min(std::strlen(text), kNameTaken);
    // The whole field is cleared first, so that no tail of a longer earlier name stays behind the
    // new one and the copied bytes are followed by zeros.
    std::memset(g_setupOptions.playerName, 0, sizeof g_setupOptions.playerName);
    std::memcpy(g_setupOptions.playerName, text, n);
}

// Writes two lower-case digits per byte, high half first, so a byte of 47 becomes "2f". ShowTable
// uses it to put the raw slot table into the trace.
std::string Hex(const void* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        const uint8_t b = static_cast<const uint8_t*>(data)[i];
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// Presence is judged by size, so a file of zero bytes counts as absent and gets no row in the map
// list.
bool Exists(const std::string& gamePath)
{
    SYS_FILE file(gamePath.c_str());
    return file.Size() != 0;
}

}  // namespace

// The lobby learns the page before the controls are built, since some builders call back into it,
// as BuildTransferPage does with BeginTransfer. An unknown number still reaches the lobby but adds
// no controls.
void FrontEnd::BuildLanPage(int page)
{
    lanLobby->SetPage(page);
    switch (page) {
    case LanLobby::kPageName: BuildNamePage(); break;
    case LanLobby::kPageProvider: BuildProviderPage(); break;
    case LanLobby::kPageJoin: BuildJoinPage(); break;
    case LanLobby::kPageHost: BuildHostPage(); break;
    case LanLobby::kPageSetup: BuildLanSetupPage(); break;
    case LanLobby::kPageTransfer: BuildTransferPage(); break;
    default: break;
    }
}

void FrontEnd::CloseLanSession() { lanLobby->CloseLanSession(); }

// Ownership of the transport passes to the caller.
std::unique_ptr<SYS_NET_DPLAY> FrontEnd::TakeLanTransport() { return lanLobby->TakeTransport(); }

void FrontEnd::BuildNamePage()
{
    CloseLanSession();
    Add(new (std::nothrow) TextLabel(Box(200, 160, 400, 30), MenuText(73), 0, 0, kAlignCentred));
    // Id 98 comes back to LanCommand from the box and merely stores the name; button 100 stores
    // it, writes the configuration and moves on to the provider page.
    lan.edit = new (std::nothrow) EditBox(Box(250, 190, 300, 30), 0, 23, 98, nullptr, nullptr);
    if (lan.edit != nullptr) {
        AddPanel(lan.edit);
        lan.edit->SetText(g_setupOptions.playerName);
        lan.edit->CaretToEnd();
    }
    Add(MakeMenuButton(Box(280, 317, 240, 33), 100, 74, 0, 0));
    // LanCommand has no case for 101 and answers 0, so the way back from this first page is left
    // to its caller.
    Add(MakeMenuButton(Box(280, 360, 240, 33), 101, 75, 0, kKeyEscape));
}

void FrontEnd::BuildProviderPage()
{
    CloseLanSession();
    providers.Free();
    providers.Enumerate();
    // The list starts empty here. LanFrame adds the providers from this index on and compares it
    // with the count on each frame, so entries that turn up later are shown as well.
    providersShown = 0;
    Add(new (std::nothrow) TextLabel(Box(150, 180, 500, 30), MenuText(76), 0, 0, kAlignLeft));
    const int32_t line = LayoutLine(TextStyle(1));
    lan.list = new (std::nothrow) StringListBox(Box(150, 210, 500, 6 * line), 95, 1, nullptr);
    if (lan.list != nullptr) AddPanel(lan.list);
    Add(MakeMenuButton(Box(280, 374, 240, 33), 97, 78, 0, 0));
    Add(MakeMenuButton(Box(280, 417, 240, 33), 96, 77, 0, 0));
    Add(MakeMenuButton(Box(280, 460, 240, 33), 103, 75, 0, kKeyEscape));
}

void FrontEnd::BuildJoinPage()
{
    CloseLanSession();
    Add(new (std::nothrow) TextLabel(Box(250, 140, 300, 30), MenuText(81), 0, 0, kAlignLeft));
    const int32_t line = LayoutLine(TextStyle(1));
    lan.list = new (std::nothrow) StringListBox(Box(250, 170, 300, 8 * line), 104, 1, nullptr);
    if (lan.list != nullptr) AddPanel(lan.list);
    Add(MakeMenuButton(Box(280, 374, 240, 33), 109, 83, 0, 0));
    Add(MakeMenuButton(Box(280, 417, 240, 33), 105, 82, 0, 0));
    Add(MakeMenuButton(Box(280, 460, 240, 33), 107, 75, 0, kKeyEscape));
    auto transport = std::make_unique<SYS_NET_DPLAY>();
    transport->Init(chosenProvider);
    // The lobby must own the transport, and lan.list must exist, before RefreshSessionList runs;
    // it returns at once when either is missing.
    lanLobby->SetTransport(std::move(transport));
    RefreshSessionList();
}

void FrontEnd::BuildHostPage()
{
    CloseLanSession();
    Add(new (std::nothrow) TextLabel(Box(200, 180, 400, 30), MenuText(79), 0, 0, kAlignCentred));
    // The suggested name is the player's name followed by menu text 92.
    sessionName = std::string(g_setupOptions.playerName) + MenuText(92);
    lan.edit = new (std::nothrow) EditBox(Box(250, 210, 300, 30), 0, 40, 99, nullptr, nullptr);
    if (lan.edit != nullptr) {
        AddPanel(lan.edit);
        lan.edit->SetText(sessionName.c_str());
        lan.edit->CaretToEnd();
        // Read back from the box, so that sessionName matches what the box holds even if it did
        // not keep the whole suggestion.
        sessionName = lan.edit->Text();
    }
    Add(MakeMenuButton(Box(280, 417, 240, 33), 108, 80, 0, 0));
    Add(MakeMenuButton(Box(280, 460, 240, 33), 107, 75, 0, kKeyEscape));
}

// Builds the same layout for host and guest, but gives the host working arrows and a map list
// where the guest gets disabled arrows and a text. The slot table is prepared before anything
// reads it, and a guest asks for the host's table last, when the controls that show it are there.
void FrontEnd::BuildLanSetupPage()
{
    const int32_t line = LayoutLine(TextStyle(1));
    Add(new (std::nothrow) TextLabel(Box(60, 30, 170, 30), MenuText(84), 0, 0, kAlignLeft));
    lan.players = new (std::nothrow) StringListBox(Box(60, 60, 170, 8 * line), 116, 1, nullptr);
    if (lan.players != nullptr) AddPanel(lan.players);
    Add(new (std::nothrow) TextLabel(Box(240, 30, 500, 30), MenuText(85), 0, 0, kAlignLeft));
    lan.chat = Add(new (std::nothrow) TextLog(Box(240, 60, 500, 16 * line), 1, 16));
    // The chat input sits 5 pixels below the 16 chat lines: with 18-pixel lines that is 60 + 288 +
    // 5 = 353, and a smaller font moves it up.
    const int32_t below = 60 + 16 * line + 5;
    Add(new (std::nothrow) TextLabel(Box(240, below, 80, 25), MenuText(86), 0, 0, kAlignLeft));
    lan.edit = new (std::nothrow) EditBox(Box(320, below, 420, 25), 1, 55, 117, nullptr, nullptr);
    if (lan.edit != nullptr) AddPanel(lan.edit);
    lan.start = Add(MakeMenuButton(Box(60, 520, 105, 33), 106, 87, 0, 0));
    Add(MakeMenuButton(Box(175, 520, 105, 33), 118, 75, 0, kKeyEscape));
    // Slot i gets button id 110 + i, from which LanCommand works the slot out again. Rows are 25
    // pixels apart, and the coloured box starts 2 pixels lower than its 24-pixel button so that
    // its 20 pixels sit in the middle.
    for (int i = 0; i < 6; ++i) {
        auto* colour = new (std::nothrow) SYS_GUI_FILLED_BOX();
        if (colour != nullptr) {
            colour->Init(Box(60, 227 + 25 * i, 20, 20), uint16_t(220 + i));
            AddControl(colour);
        }
        lan.slots[i] = Add(new (std::nothrow) MenuButton(Box(85, 225 + 25 * i, 145, 24), uint16_t(110 + i), "", 3, 0));
    }
    const bool host = lanLobby->IsHost();
    Add(new (std::nothrow) TextLabel(Box(60, 383, 220, 30), MenuText(97), 0, 0, kAlignLeft));
    lan.wares = Add(new (std::nothrow) TextLabel(Box(80, 413, 180, 30), "", 1, 1, kAlignCentred));
    Add(new (std::nothrow) TextLabel(Box(60, 446, 220, 30), MenuText(98), 0, 0, kAlignLeft));
    lan.positions = Add(new (std::nothrow) TextLabel(Box(80, 476, 180, 30), "", 1, 1, kAlignCentred));
    struct Arrow {
        uint16_t id;
        int32_t x, y;
        const char* text;
    };
    // The left arrows, 121 and 123, step their option by -1 in LanCommand, the right ones, 120 and
    // 122, by +1.
    for (const Arrow& a : {Arrow{121, 60, 413, "<"}, Arrow{120, 260, 413, ">"}, Arrow{123, 60, 476, "<"},
                           Arrow{122, 260, 476, ">"}}) {
        MenuButton* b = Add(new (std::nothrow) MenuButton(Box(a.x, a.y, 20, 30), a.id, a.text, 0, 0));
        if (b != nullptr) b->Enable(host);
    }
    Add(new (std::nothrow) TextLabel(Box(295, 383, 220, 30), MenuText(95), 0, 0, kAlignLeft));
    lan.missionName = Add(new (std::nothrow) TextLabel(Box(295, 413, 220, 30), "", 1, 1, kAlignCentred));
    Add(new (std::nothrow) TextLabel(Box(295, 446, 220, 30), MenuText(96), 0, 0, kAlignLeft));
    lan.missionText = Add(new (std::nothrow) TextLabel(Box(295, 476, 220, 60), "", 1, 1, kAlignTop));
    Add(new (std::nothrow) TextLabel(Box(530, 383, 220, 30), MenuText(94), 0, 0, kAlignLeft));
    // Has to come before FillMapList, which already selects a mission through the lobby, and
    // before the labels below, which read the table.
    lanLobby->InitSlotTable();
    if (host) {
        lan.list = new (std::nothrow) StringListBox(Box(530, 413, 220, 7 * line), 119, 1, nullptr);
        if (lan.list != nullptr) AddPanel(lan.list);
        FillMapList();
    } else {
        Add(new (std::nothrow) TextLabel(Box(530, 413, 220, 90), MenuText(99), 1, 1, kAlignTop));
    }
    LabelOptions();
    RefreshLanPlayers();
    UpdateStartButton();
    if (!host) lanLobby->RequestSlotTable();
}

void FrontEnd::BuildTransferPage()
{
    Add(new (std::nothrow) TextLabel(Box(270, 220, 260, 24), MenuText(105), 0, 0, kAlignCentred));
    // Stays empty until UpdateTransfer writes the percentage from LanFrame.
    lan.progress = Add(new (std::nothrow) TextLabel(Box(270, 268, 260, 24), "", 0, 0, kAlignCentred));
    Add(new (std::nothrow) TextLabel(Box(270, 316, 260, 24), "", 0, 0, kAlignCentred));
    Add(MakeMenuButton(Box(270, 360, 260, 34), 124, 106, 0, kKeyEscape));
    lanLobby->BeginTransfer();
}

// Fills the list with the sessions the transport finds. The row key is the session's index in the
// transport, and command 105 passes it to SessionGuidAt, so list and transport have to be cleared
// and refilled together.
void FrontEnd::RefreshSessionList()
{
    SYS_NET_DPLAY* t = lanLobby->transport();
    if (lan.list == nullptr || t == nullptr) return;
    lan.list->Clear();
    t->ClearSessions();
    // A failed search puts its error on the status line, but whatever sessions the transport holds
    // are still listed.
    if (!t->EnumSessions(0, kSessionFlags)) {
        ShowStatus(t->errorText() ? t->errorText() : "");
    }
    for (uint16_t i = 0; i < t->sessionCount(); ++i) lan.list->Add(i, t->SessionNameAt(i));
    lan.list->Refresh();
    Trace("rows 104 %u", unsigned(t->sessionCount()));
    for (uint16_t i = 0; i < t->sessionCount(); ++i) Trace("session %s", t->SessionNameAt(i));
}

void FrontEnd::RefreshLanPlayers()
{
    // Restarted before the transport is checked, so that without one LanFrame tries again after
    // the interval and not on each frame.
    ResetPageTimer();
    SYS_NET_DPLAY* t = lanLobby->transport();
    if (t == nullptr) return;
    t->ClearPlayers();
    if (!t->EnumPlayers()) ShowStatus(t->errorText() ? t->errorText() : "");
    std::vector<uint32_t> ids;
    if (lan.players != nullptr) lan.players->Clear();
    for (uint16_t i = 0; i < t->playerCount(); ++i) {
        ids.push_back(t->PlayerIdAt(i));
        if (lan.players != nullptr) lan.players->Add(i, t->PlayerNameAt(i));
    }
    if (lan.players != nullptr) lan.players->Refresh();
    // The ids are gathered even when the list box could not be created, because the lobby compares
    // its slots with them.
    lanLobby->FreeSlotsNotIn(ids);
}

// Offers the network maps and saved games whose files exist. Keys are mission numbers and not row
// numbers: if only maps 0 and 3 are present, rows 0 and 1 carry the keys 0 and 3.
void FrontEnd::FillMapList()
{
    if (lan.list == nullptr) return;
    lan.list->Clear();
    for (uint32_t m = 0; m < kMaps; ++m)
        if (Exists(MissionLoader::NetworkFile(m))) lan.list->Add(uint16_t(m), MenuText(uint16_t(150 + m)));
    // Saved games follow the maps with keys from kFirstSavedMission on. Slot 0 gets that first key
    // and is labelled 1; LabelMission turns the key back into the same label.
    for (uint32_t slot = 0; slot < kSavedSlots; ++slot) {
        if (!Exists(GameSession::SaveFileName(uint16_t(slot), true))) continue;
        const std::string n = std::to_string(slot + 1);
        lan.list->Add(uint16_t(LanSlotTable::kFirstSavedMission + slot), FormatText(MenuText(108), {n.c_str()}).c_str());
    }
    lan.list->SetSelected(0);
    lan.list->Refresh();
    Trace("rows 119 %u", unsigned(lan.list->State().count));
    const uint16_t key = lan.list->SelectedKey();
    // SetSelected raises no event, so the first row's mission is passed to the lobby here. With no
    // files found the key is kListNone and nothing is selected.
    if (key != kListNone) lanLobby->SelectMap(key);
}

void FrontEnd::LabelSlotButtons()
{
    for (int i = 0; i < 6; ++i) {
        if (lan.slots[i] == nullptr) continue;
        // One byte larger than the field and zeroed, so a name that fills the field without a
        // terminator still ends properly.
        char name[sizeof(LanSlot::name) + 1] = {};
        std::memcpy(name, g_lanSlotTable.slots[i].name, sizeof g_lanSlotTable.slots[i].name);
        lan.slots[i]->SetText(name);
    }
}

void FrontEnd::LabelMission()
{
    const LanSlotTable& t = g_lanSlotTable;
    // Numbers below kFirstSavedMission are maps with fixed texts: mission 3 shows text 153 as its
    // name and 203 as its description.
    if (t.mission < LanSlotTable::kFirstSavedMission) {
        if (lan.missionName) lan.missionName->SetText(MenuText(uint16_t(150 + t.mission)));
        ShowMissionText(MenuText(uint16_t(200 + t.mission)));
        return;
    }
    // Subtracting one less than the first saved number makes labels count from 1:
    // kFirstSavedMission itself gives 1, the next mission 2.
    const std::string slot = std::to_string(t.mission - (LanSlotTable::kFirstSavedMission - 1));
    const std::string players = std::to_string(t.playerCount);
    if (lan.missionName) lan.missionName->SetText(FormatText(MenuText(108), {slot.c_str()}).c_str());
    ShowMissionText(FormatText(MenuText(109), {players.c_str()}).c_str());
}

void FrontEnd::ShowMissionText(const char* text)
{
    if (lan.missionText == nullptr) return;
    const SYS_TEXT_STYLE* style = TextStyle(1);
    // Wrapped at 216 pixels, 4 less than the label's width of 220. Without a font the text is
    // shown unwrapped.
    char* wrapped = style && style->font ? style->font->WordWrap(text, 216, true) : nullptr;
    lan.missionText->SetText(wrapped ? wrapped : text);
    // The wrapped text is a block this method has to release itself; the fallback text is not,
    // hence the check.
    if (wrapped != nullptr) SYS_MemFree(wrapped);
}

void FrontEnd::LabelOptions()
{
    // Values past the last choice show the last label and do not run into unrelated texts: wares
    // of 5 give text 102, not 105, which is the transfer page's title.
    if (lan.wares) lan.wares->SetText(MenuText(uint16_t(100 + std::min<uint8_t>(g_lanSlotTable.wares, 2))));
    if (lan.positions)
        lan.positions->SetText(MenuText(uint16_t(103 + std::min<uint8_t>(g_lanSlotTable.startPositions, 1))));
}

void FrontEnd::UpdateStartButton()
{
    if (lan.start) lan.start->Enable(lanLobby->StartAllowed());
}

void FrontEnd::UpdateTransfer()
{
    if (lan.progress == nullptr) return;
    const std::string percent = std::to_string(lanLobby->Percent());
    lan.progress->SetText(FormatText(MenuText(107), {percent.c_str()}).c_str());
}

// Brings the controls into line with g_lanSlotTable. They belong to the set-up page, so other
// pages skip them, but the table goes to the trace in either case.
void FrontEnd::ShowTable()
{
    if (currentPage == LanLobby::kPageSetup) {
        LabelSlotButtons();
        LabelMission();
        LabelOptions();
        UpdateStartButton();
    }
    Trace("table %s", Hex(&g_lanSlotTable, sizeof g_lanSlotTable).c_str());
}

// The trace gets the text even if there is no status line to show it.
void FrontEnd::ShowStatus(const std::string& text)
{
    if (statusLine) statusLine->SetText(text.c_str());
    Trace("status %s", text.c_str());
}

void FrontEnd::AddChatLine(const std::string& text)
{
    if (lan.chat) lan.chat->Append(text.c_str());
    Trace("chat %s", text.c_str());
}

// Merely records the wish. Until the page has changed, LanFrame sees the difference and leaves the
// old page's controls alone.
void FrontEnd::RequestPage(int page) { requestedPage = page; }

// Sets the menu's result to a network game and clears stay, which also stops LanFrame from
// touching the page. The transfer figures are traced only if chunks were counted.
void FrontEnd::LeaveIntoGame()
{
    const LanLobby::TransferStats& t = lanLobby->transferStats();
    if (t.chunks != 0)
        Trace("transfer chunks=%u bytes=%u ms=%u", t.chunks, t.bytes, unsigned(t.endedMs - t.startedMs));
    resultMode = kMenuNetworkGame;
    resultArgument = 0;
    stay = 0;
}

void FrontEnd::LanFrame()
{
    if (currentPage == LanLobby::kPageTransfer)
        lanLobby->StepFor(kTransferStepMs);
    else
        lanLobby->Step();
    // The lobby's step above can ask for another page or leave the menu, and then the present
    // controls must not be refreshed any more.
    if (requestedPage != currentPage || stay == 0) return;
    switch (currentPage) {
    case LanLobby::kPageProvider:
        if (lan.list == nullptr) break;
        // Continues where the last frame stopped, so no provider is added twice. The key is the
        // provider's index, which command 95 uses to find its guid.
        for (; providersShown < providers.count(); ++providersShown) {
            lan.list->Add(providersShown, ProviderName(providers.At(providersShown)->name).c_str());
            // The list starts with row 0 selected and reports nothing for it, so the first
            // provider is made the choice here.
            if (providersShown == 0) chosenProvider = providers.At(0)->guid;
        }
        break;
    case LanLobby::kPageSetup:
        if (elapsed > kPlayersEveryMs) RefreshLanPlayers();
        break;
    case LanLobby::kPageTransfer: UpdateTransfer(); break;
    default: break;
    }
}

// Handles the command ids of the controls built above. It returns 1 for an id it knows, even if
// nothing could be done, and 0 for any other.
int FrontEnd::LanCommand(uint16_t id)
{
    switch (id) {
    case 98:
        // An empty box leaves the stored name as it was.
        if (lan.edit && *lan.edit->Text()) SetPlayerName(lan.edit->Text());
        return 1;
    case 100:
        if (lan.edit && *lan.edit->Text()) {
            SetPlayerName(lan.edit->Text());
            WriteSetupCfg();
        } else if (lan.edit) {
            lan.edit->SetText("");
        }
        // The stored name decides, not the box: with an empty box the player still gets on under a
        // name stored earlier.
        if (g_setupOptions.playerName[0] != 0) requestedPage = LanLobby::kPageProvider;
        return 1;
    case 95:
        if (lan.list) {
            const uint16_t key = lan.list->SelectedKey();
            // Without a selected row or a matching entry the earlier choice stands.
            if (const SYS_NET_PROVIDERS::Entry* e = key != kListNone ? providers.At(uint8_t(key)) : nullptr)
                chosenProvider = e->guid;
        }
        return 1;
    case 96:
    case 97: {
        CloseLanSession();
        // A temporary transport tries the chosen provider, so that a failure shows its error here
        // and the page stays. It is gone at the end of this case; the next page's code creates its
        // own.
        SYS_NET_DPLAY probe;
        if (!probe.Init(chosenProvider)) {
            ShowStatus(probe.errorText() ? probe.errorText() : "");
        } else {
            requestedPage = id == 96 ? LanLobby::kPageJoin : LanLobby::kPageHost;
        }
        return 1;
    }
    case 109:
        RefreshSessionList();
        ResetPageTimer();
        return 1;
    case 105: {
        SYS_NET_DPLAY* t = lanLobby->transport();
        const uint16_t key = lan.list ? lan.list->SelectedKey() : kListNone;
        const dplay::Guid* guid = t && key != kListNone ? t->SessionGuidAt(key) : nullptr;
        if (guid == nullptr) return 1;
        // Copied out of the transport's session list, so that joining does not depend on a pointer
        // into that list.
        const dplay::Guid instance = *guid;
        if (!t->JoinSession(instance, kMenuVersionText)) {
            ShowStatus(t->errorText() ? t->errorText() : "");
            return 1;
        }
        requestedPage = LanLobby::kPageSetup;
        if (!t->CreatePlayer(g_setupOptions.playerName, false)) {
            // The text comes from the transport that CloseLanSession is about to close, so it is
            // copied first and shown afterwards.
            const std::string error = t->errorText() ? t->errorText() : "";
            CloseLanSession();
            // Overrides the set-up page requested above, since the session was joined but no
            // player could be created in it.
            requestedPage = LanLobby::kPageProvider;
            ShowStatus(error);
            return 1;
        }
        g_localTransportPlayer = t->localPlayer();
        return 1;
    }
    case 107: requestedPage = LanLobby::kPageProvider; return 1;
    case 99:
        if (lan.edit && *lan.edit->Text()) sessionName.assign(lan.edit->Text(), std::min(std::strlen(lan.edit->Text()), kSessionNameTaken));
        return 1;
    case 108: {
        if (lan.edit && *lan.edit->Text()) sessionName.assign(lan.edit->Text(), std::min(std::strlen(lan.edit->Text()), kSessionNameTaken));
        CloseLanSession();
        auto t = std::make_unique<SYS_NET_DPLAY>();
        const std::string name = sessionName + "(V" + kMenuVersionText + ")";
        // The lobby receives the transport only when both steps succeed; otherwise it is destroyed
        // at the end of this case and the page stays with its error.
        if (t->Init(chosenProvider) && t->HostSession(name.c_str(), g_setupOptions.playerName, 6, kMenuVersionText)) {
            lanLobby->SetTransport(std::move(t));
            requestedPage = LanLobby::kPageSetup;
        } else {
            ShowStatus("ERROR:Cannot create session!");
        }
        return 1;
    }
    case 106:
        lanLobby->Start();
        // Starting can change whether another start is allowed, so the button is brought up to
        // date at once.
        UpdateStartButton();
        return 1;
    case 110:
    case 111:
    case 112:
    case 113:
    case 114:
    // Ids 110 to 115 become slots 0 to 5, so 113 is slot 3.
    case 115: lanLobby->ClickSlot(uint8_t(id - 110)); return 1;
    // Choosing a player in the list has no effect, but the event counts as handled.
    case 116: return 1;
    case 117:
        // The line is remembered and cleared only after it was sent, so a refused one stays in the
        // box.
        if (lan.edit && lanLobby->SendLanChat(g_setupOptions.playerName, lan.edit->Text())) {
            lan.edit->Remember();
            lan.edit->SetText("");
        }
        return 1;
    // Leaving the set-up and cancelling the transfer are the same step: the session is closed and
    // the provider page follows.
    case 118:
    case 124:
        CloseLanSession();
        requestedPage = LanLobby::kPageProvider;
        return 1;
    case 119:
        if (lan.list && lan.list->SelectedKey() != kListNone) lanLobby->SelectMap(lan.list->SelectedKey());
        return 1;
    case 120: lanLobby->ChangeWares(1); return 1;
    case 121: lanLobby->ChangeWares(-1); return 1;
    case 122: lanLobby->ChangeStartPositions(1); return 1;
    case 123: lanLobby->ChangeStartPositions(-1); return 1;
    default: return 0;
    }
}
