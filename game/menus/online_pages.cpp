// The online pages of the menus: connecting, the account name and password,
// logging in, a new account, and the lobby with its rooms, games, users and
// chat. Every request goes through the online client; every answer is
// polled from it once a frame.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <new>
#include <strings.h>

#include "game/menus/edit_box.h"
#include "game/menus/front_end.h"
#include "game/menus/list_boxes.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/menu_drawing.h"
#include "game/menus/menu_picture.h"
#include "game/menus/online_pages.h"
#include "game/menus/text_label.h"
#include "game/menus/text_views.h"
#include "game/online/online_client.h"
#include "game/resources/sprite_list.h"
#include "game/shell/setup_options.h"
#include "platform/os/bitmap_file.h"
#include "platform/os/clock.h"
#include "platform/os/message.h"
#include "platform/os/path.h"
#include "platform/video/banner_reader.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_font.h"
#include "sys/sys_memory.h"
#include "sys/sys_palette.h"

namespace {

constexpr uint8_t kKeyEscape = 1;
constexpr uint8_t kAlignCentred = 2;
constexpr uint16_t kFirstResultText = 31;
constexpr uint16_t kLastResultCode = 16;
constexpr uint16_t kLostText = 32;
constexpr uint16_t kDisconnectedText = 33;
constexpr const char* kHomeRoom = "Hearthmoor";
// Used twice: as the limit of the password box on page 18 and as the cut when a password is taken
// over.
constexpr size_t kPasswordChars = 100;
// Also the size of the buffer for the games.
constexpr size_t kListedRooms = 100;
constexpr size_t kListedUsers = 60;
constexpr const char* kBannerFile = "data\\temp.bnk";

// The service's rank icons in the menu palette; the lists draw 28 x 14 pieces of it.
SYS_BITMAP g_rankIcons;

// A plain function, so that its address can be given to the client as the release hook.
void FreeRankIcons() { g_rankIcons.Free(); }

SYS_RECT Box(int32_t x, int32_t y, int32_t w, int32_t h) { return SYS_RECT::FromSize(x, y, w, h); }

// Codes 0 to 16 have the texts 31 to 47 in order, so code 3 shows text 34. A higher code shows the
// text for a lost connection.
const char* ResultText(uint32_t code)
{
    return MenuText(static_cast<uint16_t>(code <= kLastResultCode ? kFirstResultText + code : kLostText));
}

// A text with one "%s" filled by `value`, as the chat view takes it.
std::string Filled(const char* format, const char* value)
{
    char line[1100];
    FormatChatLine(line, sizeof line, format, value, nullptr);
    return line;
}

} // namespace

// The composite widgets are panels of the screen.
template <typename T>
T* AddWidget(FrontEnd& screen, T* widget)
{
    // Null when memory ran out; it is passed on, so the page's pointer stays null and later code
    // skips the widget.
    if (widget != nullptr) screen.AddPanel(widget);
    return widget;
}

// Null until icons are loaded and again after they are freed, so the lists are then built without
// icons.
const SYS_BITMAP* RankIconPicture() { return g_rankIcons.pixels ? &g_rankIcons : nullptr; }

// Turns the client's icon file into a picture in the given palette. Call it before the lobby is
// built, since the lists receive the icon pointer in their constructors.
int LoadRankIcons(const SYS_PALETTE& palette)
{
    OnlineClient* client = CurrentOnlineClient();
    // Set before the early returns, so the hook is in place whether or not this call loads
    // anything.
    SetOnlineClientReleaseHook(&FreeRankIcons);
    char path[2000] = {};
    if (!client || !client->GetRankIconFile(path, sizeof path) || !path[0]) return 0;
    os::BitmapImage image;
    std::string error;
    // Any depth the reader knows becomes RGB; a file it refuses leaves the old icons.
    if (!os::ReadBitmapFile(path, image, error) || image.width > 0xFFFF || image.height > 0xFFFF) return 0;
    std::vector<uint8_t> pixels(image.pixels.size());
    // The pixel holds red in bits 16 to 23, then green, then blue: 0xFF8000 looks up the palette
    // entry nearest to 255, 128, 0.
    for (size_t i = 0; i < pixels.size(); ++i) {
        const uint32_t p = image.pixels[i];
        pixels[i] = palette.Nearest(static_cast<int>((p >> 16) & 0xFF), static_cast<int>((p >> 8) & 0xFF),
                                    static_cast<int>(p & 0xFF));
    }
    g_rankIcons.Free();
    g_rankIcons.Create(image.width, image.height, pixels.data());
    return 0;
}

void FrontEnd::ForgetPassword()
{
    // clear() alone only resets the length and leaves the characters in memory. explicit_bzero is
    // used because a plain memset before a clear may be optimised away.
    explicit_bzero(password.data(), password.size());
    password.clear();
}

// Builds the widgets of one page: 16 connects, 17 asks for the name, 18 for the password, 19 logs
// in, 20 and 21 ask for a new account's name and password, 22 is the lobby. The numbers given to
// buttons and boxes are the command ids that OnlineCommand handles; answers from the service are
// picked up by UpdateOnlinePage.
void FrontEnd::BuildOnlinePage(int page)
{
    // Reset first, because a page sets only the widgets it has. The update and command code tests
    // these pointers for null to tell what is present.
    onlineStatus = nullptr;
    onlineEdit = nullptr;
    roomList = gameList = userList = nullptr;
    chatView = nullptr;
    chatBox = nullptr;
    enterRoomButton = joinButton = createButton = ladderButton = nullptr;
    bannerButton = nullptr;
    // The password lives only from page 18 to the login or the account request.
    if (page < 18 || page > 21) ForgetPassword();
    // A local-network session of an earlier visit ends before the online service starts.
    if (page <= 18) CloseLanSession();
    // The lobby places this picture elsewhere, together with a second one.
    if (page != 22) Add(new (std::nothrow) MenuPicture(Box(336, 130, 128, 50), Sprite(16)));
    auto label = [&](uint16_t text, int32_t y) {
        Add(new (std::nothrow) TextLabel(Box(200, y, 400, 30), MenuText(text), 0, 0, kAlignCentred));
    };
    auto button = [&](uint16_t id, uint16_t text, int32_t y, uint8_t key = 0) {
        return Add(MakeMenuButton(Box(280, y, 240, 33), id, text, 0, key));
    };
    // A page has at most one such box. OnlineCommand reads whichever is current through
    // onlineEdit, so a second call on the same page would hide the first box from it.
    auto edit = [&](int32_t x, int32_t y, uint16_t max, uint16_t command, const char* text, bool hidden) {
        onlineEdit = AddWidget(*this, new (std::nothrow) EditBox(Box(x, y, 300, 30), 0, max, command, nullptr, nullptr, hidden));
        if (onlineEdit) onlineEdit->SetText(text);
    };
    auto status = [&](const SYS_RECT& area, const char* text) {
        onlineStatus = Add(new (std::nothrow) TextLabel(area, text, 0, 0, kAlignCentred));
    };
    switch (page) {
    case 16:
        status(Box(150, 300, 500, 30), MenuText(29));
        button(75, 75, 340, kKeyEscape);
        break;
    case 17:
        label(25, 210);
        edit(250, 240, 200, 89, g_setupOptions.ovPlayerName, false);
        button(72, 74, 310);
        button(71, 27, 348);
        button(101, 75, 426, kKeyEscape);
        break;
    case 18:
        label(26, 210);
        // Needed here as well: the test above keeps the password on pages 18 to 21, and coming
        // back to this page must start without one.
        ForgetPassword();
        edit(250, 240, kPasswordChars, 89, "", true);
        button(74, 28, 310);
        button(101, 75, 426, kKeyEscape);
        break;
    case 19:
        label(30, 210);
        status(Box(200, 250, 400, 30), ".");
        button(73, 75, 280, kKeyEscape);
        // The request goes out while the page is built; UpdateOnlinePage then polls for the
        // answer. The password must still be there at this point, so it is dropped only after the
        // call.
        if (OnlineClient* client = CurrentOnlineClient()) client->Login(g_setupOptions.ovPlayerName, password.c_str());
        // Sent: the menus keep no copy.
        ForgetPassword();
        break;
    case 20:
        label(25, 210);
        edit(250, 240, 60, 94, "NewUser", false);
        button(91, 74, 310);
        button(101, 75, 388, kKeyEscape);
        break;
    case 21:
        label(26, 210);
        status(Box(200, 250, 400, 30), ".");
        // Shown as typed: the player sees the new password once.
        edit(250, 300, 30, 94, "", false);
        button(92, 71, 360);
        button(93, 72, 398);
        button(101, 75, 476, kKeyEscape);
        break;
    case 22: BuildLobbyPage(); break;
    default: break;
    }
}

// Lays out the lobby and then enters the home room. The widgets come first because ShowRoomEntered
// writes to the status line and the chat view. Without a client the page still appears, but no
// room is entered.
void FrontEnd::BuildLobbyPage()
{
    // A new lobby starts outside any game, which agrees with the button texts 63 and 64 set below.
    inOnlineGame = false;
    hostingOnlineGame = false;
    Add(new (std::nothrow) MenuPicture(Box(500, 15, 128, 50), Sprite(16)));
    Add(new (std::nothrow) MenuPicture(Box(643, 15, 128, 50), Sprite(24)));
    bannerButton = Add(new (std::nothrow) PictureButton(Box(10, 10, 468, 60), nullptr, 90));
    Add(new (std::nothrow) TextLabel(Box(200, 210, 400, 30), MenuText(30), 0, 0, kAlignCentred));
    onlineStatus = Add(new (std::nothrow) TextLabel(Box(10, 257, 500, 16), "", 7, 0, kAlignCentred));
    // The view takes plain pointers; lobbyFonts keeps the ownership.
    SYS_FONT* lobby[kLobbyFonts];
    for (int f = 0; f < kLobbyFonts; ++f) lobby[f] = lobbyFonts[f].get();
    chatView = Add(new (std::nothrow) TextView(Box(10, 273, 500, 295), 5, 19, lobby, kLobbyFonts));
    chatBox = AddWidget(*this, new (std::nothrow) EditBox(Box(10, 571, 780, 18), 5, 180, 84, nullptr, nullptr));
    const SYS_BITMAP* icons = RankIconPicture();
    roomList = AddWidget(*this, new (std::nothrow) RecordListBox(Box(10, 80, 260, 176), 77, 5, Sprite(17), Sprite(18), icons));
    gameList = AddWidget(*this, new (std::nothrow) RecordListBox(Box(275, 80, 240, 176), 79, 5, Sprite(17), Sprite(18), icons));
    userList = AddWidget(*this, new (std::nothrow) RecordListBox(Box(515, 273, 190, 295), 78, 5, Sprite(17), Sprite(18), icons));
    // Pairs of command id and text id, top to bottom: kick, ban, message, statistics. The buttons
    // are 30 apart, so their tops are 273, 303, 333 and 363.
    const uint16_t userButtons[][2] = {{85, 68}, {87, 69}, {86, 67}, {88, 70}};
    for (int i = 0; i < 4; ++i)
        Add(MakeMenuButton(Box(708, 273 + 30 * i, 86, 25), userButtons[i][0], userButtons[i][1], 7, 0));
    enterRoomButton = Add(MakeMenuButton(Box(520, 80, 270, 30), 80, 61, 0, 0));
    joinButton = Add(MakeMenuButton(Box(520, 114, 270, 30), 81, 62, 0, 0));
    createButton = Add(MakeMenuButton(Box(520, 148, 270, 30), 82, 63, 0, 0));
    ladderButton = Add(MakeMenuButton(Box(520, 182, 270, 30), 83, 64, 0, 0));
    Add(MakeMenuButton(Box(520, 226, 270, 30), 76, 60, 0, 0));
    OnlineClient* client = CurrentOnlineClient();
    if (!client) return;
    // A writable copy, because EnterRoom takes a buffer with its size; what the buffer holds
    // afterwards is shown as the room's name.
    char room[OnlineClient::kNameChars + 1];
    std::snprintf(room, sizeof room, "%s", kHomeRoom);
    if (client->EnterRoom(room, sizeof room) == OnlineClient::kOk) ShowRoomEntered(room);
    client->StartKeepAlive();
}

// Moves the online pages forward by polling; it sets requestedPage and leaves the change of page
// to other code. Page 16 waits for the connection, page 19 for the login, and page 22 refreshes
// the lobby on three separate timers. The remaining pages change through commands alone.
void FrontEnd::UpdateOnlinePage(uint32_t now)
{
    OnlineClient* client = CurrentOnlineClient();
    switch (currentPage) {
    case 16: {
        if (!client) {
            // Tried at each update until a client exists. The status is polled from the next
            // update on.
            const uint32_t code = CreateOnlineClient();
            if ((CurrentOnlineClient() || code) && onlineStatus) onlineStatus->SetText(ResultText(code));
            return;
        }
        char status[1000];
        const uint32_t code = client->GetStatus(status, sizeof status);
        // Once connected, the rank icons are loaded here, well before page 22 hands them to its
        // lists.
        if (code == OnlineClient::kOk) {
            requestedPage = 17;
            if (palette) LoadRankIcons(*palette);
        } else if (!onlineStatus) {
        } else if (client->GetLastError() != 0) {
            // Without a service the client never moves: its error stays shown.
            onlineStatus->SetText(ResultText(client->GetLastError()));
        } else if (code == OnlineClient::kNotConnected) {
            onlineStatus->SetText(MenuText(kDisconnectedText));
        } else {
            onlineStatus->SetText(status);
        }
        return;
    }
    case 19: {
        if (!client) return;
        // While the answer is outstanding the page is left as it is. A failure shows its text and
        // stays on page 19, where the button leads back to the name page.
        const uint32_t code = client->PollLogin();
        if (code == OnlineClient::kWaiting) return;
        if (code == OnlineClient::kOk) requestedPage = 22;
        if (onlineStatus) onlineStatus->SetText(ResultText(code));
        return;
    }
    case 22: break;
    default: return;
    }
    if (!client) return;
    // The marks are compared with more than, so a refresh comes at the first update past 1000,
    // 1500 or 500. Each timer restarts from the present time, and missed periods are not made up.
    if (os::Elapsed(secondMark, now) > 1000) {
        UpdateBanner();
        RefreshUsers();
        secondMark = now;
    }
    if (os::Elapsed(pageTimer, now) > 1500) {
        RefreshRooms();
        RefreshGames();
        ResetPageTimer();
    }
    if (os::Elapsed(halfSecondMark, now) > 500) {
        PumpLobbyChat();
        halfSecondMark = now;
        char name[OnlineClient::kNameChars + 1] = {};
        // Keep this as the last use of `client` in the update: the lost case destroys the client,
        // and the local pointer must not be used after that. Later updates find no client and stop
        // before the timers.
        switch (client->Poll(name, sizeof name)) {
        case OnlineClient::kPollLost:
            if (chatView) chatView->Append(Filled("<COL 4>%s|", MenuText(kLostText)).c_str());
            // The page stays; its work ends with the client.
            DestroyOnlineClient();
            break;
        case OnlineClient::kPollRoomEntered: ShowRoomEntered(name); break;
        case OnlineClient::kPollGameStarted:
            if (chatView) chatView->Append("Game started|");
            break;
        default: break;
        }
    }
}

// Rebuilds the list from a fresh copy of the rooms while keeping the player's place. If the copy
// fails, the old rows stay.
void FrontEnd::RefreshRooms()
{
    OnlineClient* client = CurrentOnlineClient();
    if (!client || !roomList) return;
    std::vector<OnlineRoom> rooms(kListedRooms);
    size_t count = 0;
    if (client->CopyRooms(rooms.data(), rooms.size(), count, 0) != OnlineClient::kOk) return;
    // The selection and the top row are read before Clear and put back after the rows are in
    // again.
    const int remembered = roomList->RememberSelection();
    const uint16_t top = roomList->State().top;
    roomList->Clear();
    for (size_t i = 0; i < count; ++i) {
        // The key is the index in the client's list, not the row, and hidden rooms leave gaps.
        // With room 1 hidden, room 2 stands in row 1 but keeps key 2, which EnterRoomAt is later
        // given.
        if (rooms[i].flags & OnlineRoom::kHidden) continue;
        roomList->Add(static_cast<uint16_t>(i), -1, rooms[i].name, -1, static_cast<int32_t>(rooms[i].userCount), 0);
    }
    if (remembered) {
        roomList->SetTop(top);
        roomList->RestoreSelection();
    }
    roomList->Refresh();
}

// Works like RefreshRooms, with the client's game index as the key for JoinGameAt. Games show
// neither icons nor a number.
void FrontEnd::RefreshGames()
{
    OnlineClient* client = CurrentOnlineClient();
    if (!client || !gameList) return;
    std::vector<OnlineGame> games(kListedRooms);
    size_t count = 0;
    if (client->CopyGames(games.data(), games.size(), count, 0) != OnlineClient::kOk) return;
    const int remembered = gameList->RememberSelection();
    const uint16_t top = gameList->State().top;
    gameList->Clear();
    for (size_t i = 0; i < count; ++i) {
        // One byte longer than the source and zeroed, so the title ends properly even if it fills
        // its field without a terminator.
        char title[sizeof games[i].title + 1] = {};
        std::memcpy(title, games[i].title, sizeof games[i].title);
        gameList->Add(static_cast<uint16_t>(i), -1, title, -1, -1, 0);
    }
    if (remembered) {
        gameList->SetTop(top);
        gameList->RestoreSelection();
    }
    gameList->Refresh();
}

void FrontEnd::RefreshUsers()
{
    OnlineClient* client = CurrentOnlineClient();
    if (!client || !userList) return;
    std::vector<OnlineUser> users(kListedUsers);
    size_t count = 0;
    if (client->CopyUsers(users.data(), users.size(), count, 0) != OnlineClient::kOk) return;
    // Just after entering a room or game the old selection means nothing.
    const int remembered = userListReset ? 0 : userList->RememberSelection();
    // Cleared only after a successful copy. If the copy fails, the reset waits for the next
    // refresh.
    userListReset = false;
    const uint16_t top = userList->State().top;
    userList->Clear();
    // The two icons go to the left and right of the name, -1 leaves out the number, and the user
    // id travels in the record's flags.
    for (size_t i = 0; i < count; ++i)
        userList->Add(static_cast<uint16_t>(i), static_cast<int32_t>(users[i].icon), users[i].name,
                      static_cast<int32_t>(users[i].numberIcon), -1, users[i].userId);
    if (remembered) {
        userList->SetTop(top);
        userList->RestoreSelection();
    }
    userList->Refresh();
}

// Takes the waiting chat text, wraps it to the view's width less 4 pixels and appends it. The
// existing lines of the view are not wrapped again.
void FrontEnd::PumpLobbyChat()
{
    OnlineClient* client = CurrentOnlineClient();
    if (!client || !chatView) return;
    char text[2000];
    if (!client->TakeChatText(text, sizeof text)) return;
    SYS_FONT* font = lobbyFonts[0].get();
    char* wrapped = font ? font->WordWrap(text, chatView->rect.Width() - 4, true) : nullptr;
    // Without a font or a wrapped copy the text goes in as it came. The wrapped copy belongs to
    // the caller and is freed once appended.
    chatView->Append(wrapped ? wrapped : text);
    if (wrapped) SYS_MemFree(wrapped);
}

void FrontEnd::ShowRoomEntered(const char* name)
{
    // Also shows the name in the status line. The reset flag makes the next RefreshUsers drop the
    // selection, since the users of the old room are gone.
    if (onlineStatus) onlineStatus->SetText(name);
    userListReset = true;
    if (chatView) chatView->Append(Filled(MenuText(58), name).c_str());
}

void FrontEnd::ShowGameEntered(const char* title)
{
    if (onlineStatus) onlineStatus->SetText(title);
    if (chatView) chatView->Append(Filled(MenuText(59), title).c_str());
}

// Matches the four buttons to inOnlineGame and hostingOnlineGame, so set both before calling.
// Outside a game all four are enabled. Inside one, entering and joining are disabled, the create
// button becomes the leave button, and the ladder button is enabled for the host alone.
void FrontEnd::UpdateGameButtons()
{
    if (createButton) createButton->SetText(MenuText(inOnlineGame ? 65 : 63));
    if (ladderButton) {
        ladderButton->SetText(MenuText(inOnlineGame ? 66 : 64));
        ladderButton->Enable(!inOnlineGame || hostingOnlineGame);
    }
    if (enterRoomButton) enterRoomButton->Enable(!inOnlineGame);
    if (joinButton) joinButton->Enable(!inOnlineGame);
}

// Fetches a banner when the client's data id differs from the one last taken, then shows the next
// frame of the current banner. The data goes through a file because the reader opens a path.
void FrontEnd::UpdateBanner()
{
    OnlineClient* client = CurrentOnlineClient();
    uint32_t size = 0;
    if (client && client->GetDataId() != static_cast<uint32_t>(bannerDataId) && client->GetDataSize(size)) {
        std::vector<uint8_t> data(size);
        uint32_t kind = 0;
        // A banner that cannot be copied is tried again at the next second.
        if (client->CopyData(kind, data.data(), size)) {
            // Noted before the file is opened, so a banner the reader refuses is not fetched again
            // each second.
            bannerDataId = static_cast<int32_t>(client->GetDataId());
            const std::string path = os::ResolvePath(kBannerFile);
            {
                std::ofstream file(path, std::ios::binary | std::ios::trunc);
                file.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
            }
            bannerAnimation.reset();
            std::string why;
            bannerAnimation = video::BannerReader::Open(path, &why);
            if (!bannerAnimation) os::DebugPrintf("menus: banner not shown: %s\n", why.c_str());
        }
    }
    // The loop below writes and looks up without bounds tests, so the frame, the bitmap and the
    // colour table are checked here.
    if (!bannerAnimation || bannerFrame.size() < video::BannerReader::kFrameBytes || !bannerBitmap ||
        !bannerBitmap->pixels || bannerColours.size() < kBannerColourEntries)
        return;
    // With no new frame the button keeps the picture it has.
    if (!bannerAnimation->NextFrame(bannerFrame.data(), nullptr)) return;
    const size_t pixels = static_cast<size_t>(video::BannerReader::kWidth) * video::BannerReader::kHeight;
    // A frame has two bytes per pixel, low byte first: 0x34, 0x12 gives entry 0x1234 = 4660. The
    // table turns that colour into a byte of the menu bitmap, and the index can reach 65535.
    for (size_t i = 0; i < pixels; ++i)
        bannerBitmap->pixels[i] = bannerColours[bannerFrame[2 * i] | (bannerFrame[2 * i + 1] << 8)];
    if (bannerButton) bannerButton->SetBitmap(bannerBitmap.get());
}

// Carries out a command of the online pages; 1 means handled, 0 not one of theirs. The first
// switch ignores the current page, the second needs the lobby. Page changes are only requested
// here.
int FrontEnd::OnlineCommand(uint16_t id)
{
    OnlineClient* client = CurrentOnlineClient();
    // Returns a copy of the text, empty on a page without an edit box.
    auto boxText = [&]() -> std::string { return onlineEdit ? onlineEdit->Text() : ""; };
    auto leave = [&] {
        requestedPage = 0;
        ForgetPassword();
        DestroyOnlineClient();
    };
    auto errorLine = [&](uint32_t code) {
        if (chatView) chatView->Append(Filled("<COL 4>ERROR: %s|", ResultText(code)).c_str());
    };
    switch (id) {
    case 75:
        DestroyOnlineClient();
        requestedPage = 0;
        return 1;
    case 101: leave(); return 1;
    case 72:
        // An empty box doesn't erase the stored name: if one is there, the page still moves on
        // with it.
        if (!boxText().empty()) {
            std::snprintf(g_setupOptions.ovPlayerName, sizeof g_setupOptions.ovPlayerName, "%s", boxText().c_str());
            WriteSetupCfg();
        } else if (onlineEdit) {
            onlineEdit->SetText("");
        }
        if (g_setupOptions.ovPlayerName[0]) requestedPage = 18;
        return 1;
    case 71: requestedPage = 20; return 1;
    // The command of the boxes on pages 17 and 18. It is taken as handled with no effect; the
    // buttons do the work.
    case 89: return 1;
    case 74:
        // Page 18 starts with no password, so an empty box leaves it empty and the page stays.
        if (!boxText().empty()) password.assign(boxText(), 0, kPasswordChars);
        if (!password.empty()) {
            requestedPage = 19;
            if (onlineEdit) onlineEdit->SetText("");
        }
        return 1;
    case 73: requestedPage = 17; return 1;
    case 91:
        if (!boxText().empty()) {
            // At most 25 characters and the terminator are kept, though the box accepts 60: a name
            // of 30 characters loses its last five.
            std::snprintf(g_setupOptions.ovPlayerName, 26, "%s", boxText().c_str());
            WriteSetupCfg();
        } else if (onlineEdit) {
            onlineEdit->SetText("");
        }
        if (g_setupOptions.ovPlayerName[0]) requestedPage = 21;
        return 1;
    case 94: return 1;
    case 92: {
        if (!boxText().empty()) {
            password.assign(boxText(), 0, kPasswordChars);
            WriteSetupCfg();
        } else if (onlineEdit) {
            onlineEdit->SetText("");
        }
        // A password kept from a refused request still counts, so an empty box doesn't stop a
        // second try.
        if (password.empty() || !client) return 1;
        const uint32_t code = client->RequestAccount(g_setupOptions.ovPlayerName, password.c_str());
        // Page 19 then logs in with the same name and password. That works because building page
        // 19 keeps the password until the login is sent.
        if (code == OnlineClient::kOk) requestedPage = 19;
        else if (onlineStatus) onlineStatus->SetText(ResultText(code));
        return 1;
    }
    case 93: requestedPage = 20; return 1;
    case 76: leave(); return 1;
    default: break;
    }
    // The commands below use the lobby's widgets, so on another page they are reported as not
    // handled.
    if (currentPage != 22) return 0;
    switch (id) {
    case 80: {
        // With nothing selected there is no room index to pass on.
        if (!client || !roomList || roomList->SelectedKey() == kListNone) return 1;
        char name[2000];
        if (client->EnterRoomAt(roomList->SelectedKey(), name, sizeof name) == OnlineClient::kOk)
            ShowRoomEntered(name);
        return 1;
    }
    case 81: {
        if (!client || !gameList) return 1;
        char title[1000];
        const uint32_t code = client->JoinGameAt(gameList->SelectedKey(), title, sizeof title);
        // A refusal is shown in the chat, and the game flags stay as they were.
        if (code != OnlineClient::kOk) {
            errorLine(code);
            return 1;
        }
        ShowGameEntered(title);
        // Set before UpdateGameButtons, which reads both flags. A player who joins is not the
        // host.
        inOnlineGame = true;
        hostingOnlineGame = false;
        UpdateGameButtons();
        return 1;
    }
    case 82:
    case 83: {
        if (!client) return 1;
        // Inside a game the create button means leave, so command 82 returns the player to the
        // home room instead of making a game.
        if (inOnlineGame) {
            if (id == 83) return 1;
            char room[OnlineClient::kNameChars + 1];
            std::snprintf(room, sizeof room, "%s", kHomeRoom);
            client->LeaveGame(room, sizeof room);
            ShowRoomEntered(room);
            inOnlineGame = hostingOnlineGame = false;
            UpdateGameButtons();
            return 1;
        }
        char title[1000];
        // The two commands differ in the first number and the name they pass. Success makes the
        // player the host in both cases.
        const uint32_t code = id == 82 ? client->CreateGame(256, "HRT", nullptr, " ", title, sizeof title)
                                       : client->CreateGame(512, "HRT Ladder", nullptr, " ", title, sizeof title);
        if (code != OnlineClient::kOk) {
            errorLine(code);
            return 1;
        }
        ShowGameEntered(title);
        inOnlineGame = hostingOnlineGame = true;
        UpdateGameButtons();
        return 1;
    }
    case 84: {
        if (!chatBox) return 1;
        const std::string line = chatBox->Text();
        // An empty line is neither sent nor remembered. Remember runs while the box still holds
        // the line, before it is emptied. Without a client the line is remembered and cleared but
        // goes nowhere.
        if (!line.empty()) {
            if (client) client->SendChat(line.c_str());
            chatBox->Remember();
        }
        chatBox->SetText("");
        return 1;
    }
    case 85:
    case 87:
    case 88: {
        const RowRecord* user = userList ? userList->SelectedRecord() : nullptr;
        if (!client || !user) return 1;
        // These actions are chat lines that start with a slash: kicking the selected user Player1
        // sends "/kick Player1".
        const char* verb = id == 85 ? "/kick " : id == 87 ? "/ban " : "/stats ";
        client->SendChat((verb + std::string(user->name)).c_str());
        return 1;
    }
    case 86: {
        const RowRecord* user = userList ? userList->SelectedRecord() : nullptr;
        if (!user || !chatBox) return 1;
        // Only prepares the line, as "/msg Player1 " with a space at the end. The caret goes
        // behind it so the player can type the message and send it with command 84.
        chatBox->SetText(("/msg " + std::string(user->name) + " ").c_str());
        chatBox->CaretToEnd();
        return 1;
    }
    default: return 0;
    }
}
