// The online pages against lobbyd, through the real service library opened by
// the game's own loader, on the real clock: connecting, a new account, the
// login, the lobby's rooms, chat and users, a second user in a child process
// who chats, whispers, joins the player's game and hosts one the player joins,
// a lost connection, and a login refused for its password.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "game/menus/edit_box.h"
#include "game/menus/list_boxes.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/menu_drawing.h"
#include "game/menus/text_label.h"
#include "game/menus/text_views.h"
#include "game/online/online_client.h"
#include "game/online/tavo_library.h"
#include "sys/sys_bitmap.h"
#include "platform/registry/registry_store.h"
#include "tests/game/menus/menu_fixture.h"
#include "tests/sdk/loopback.h"
#include "tests/support/spawned_program.h"

// Plays a whole online session through the menu pages, with lobbyd and a scripted second user
// running as child processes. The fixture points the settings at a temporary folder, loads the
// service library and starts the lobby; the test then sends page commands and runs frames until
// the page, the lists or the chat show the expected result. Bran follows a fixed script that
// pauses until Cara whispers a keyword, so the two sides stay in step. The order of the whispers
// in the test must match the order in the script.
extern char** environ;

namespace {

const std::string kLobbyData = std::string(HM_TEST_DATA_DIR) + "/lobby";
const std::string kBin = std::string(HM_BINARY_DIR) + "/bin";
const char kSettingsKey[] = "Software\\Orvane\\TAVO";

// Builds a registry string value, whose data includes the terminating zero: "ab" becomes three
// bytes.
registry::Value Text(const std::string& text)
{
    registry::Value v;
    v.type = registry::kString;
    v.data.assign(text.begin(), text.end());
    v.data.push_back(0);
    return v;
}

// Builds a registry DWORD with the low byte first: 8080, or 0x1F90, is stored as 90 1F 00 00.
registry::Value Number(uint32_t n)
{
    registry::Value v;
    v.type = registry::kDword;
    v.data = {static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
              static_cast<uint8_t>(n >> 24)};
    return v;
}

// A UDP port the system handed out a moment ago, for a library's game data socket; the
// system's choice keeps the player's and Bran's ports apart from other tests' ports.
uint16_t FreePort()
{
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    socklen_t length = sizeof at;
    // The port in the zeroed address is 0, which asks the system to pick a free one; getsockname
    // then writes the chosen port back into the same structure. If bind fails, getsockname is not
    // called.
    const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 &&
                       getsockname(fd, reinterpret_cast<sockaddr*>(&at), &length) == 0;
    close(fd);
    // The port comes back in network byte order. A result of 0 means that no port was obtained.
    return bound ? ntohs(at.sin_port) : 0;
}

// The second lobby user: chats and whispers to Cara, joins her game when she
// asks, then hosts one in "Market Square" until she says goodbye.
const char kBranScript[] = R"(start
init
register
call Connect @ADDR@
expect OnConnected 15000
call RequestAccount Bran secret2
expect OnAccountResult 5000 0
call Login Bran secret2
expect OnLoginAccepted 5000
call EnterRoom Hearthmoor - 0
expect OnRoomEntered 5000 "Hearthmoor"
expect OnUserPresent 5000 "Cara"
call SendChat hello from bran
call SendChat /msg Cara psst cara
expect OnNotice4 60000 "Cara" "join"
call RequestGameList 0
expect OnGameListChanged 5000 1
call JoinGame $game
expect OnJoinGameResult 5000 0
expect OnNotice4 60000 "Cara" "host"
call LeaveGame
call EnterRoom Market%20Square - 0
expect OnRoomEntered 5000 "Market Square"
call CreateGame 256 Bran's%20game open x
expect OnCreateGameResult 5000 0
expect OnNotice4 60000 "Cara" "bye"
cleanup
)";

class OnlinePagesTest : public MenuFixture {
protected:
    // The order matters: the base creates the temporary folder and sets its virtual clock, which
    // is then taken away again; the settings are written before the library is loaded; and the
    // lobby starts last.
    void SetUp() override
    {
        MenuFixture::SetUp();
        // The library times its own waits: everything here runs on the real clock.
        os::SetCurrentClock(nullptr);
        address = TestLoopbackAddress();
        const std::string user = (dir_.path() / "user").string();
        const std::string machine = (dir_.path() / "machine").string();
        // Both settings roots are moved into the temporary folder before anything is written, so
        // the settings of the user running the tests are left alone.
        setenv("XDG_CONFIG_HOME", user.c_str(), 1);
        setenv("HEARTHMOOR_MACHINE_REGISTRY", machine.c_str(), 1);
        registry::ResetFolders();
        ASSERT_TRUE(registry::Write(registry::Root::LocalMachine, kSettingsKey, "Server", Text(address)));
        ASSERT_TRUE(registry::Write(registry::Root::CurrentUser, kSettingsKey, "GameDataPort", Number(FreePort())));
        std::string missing;
        ASSERT_TRUE(online::LoadTavoLibraryFrom(kBin + "/libtavo.so", missing)) << missing;
        Serve();
    }
    // The client is destroyed while lobbyd can still be running, then both child processes end,
    // and the base closes the front end and the display last.
    void TearDown() override
    {
        DestroyOnlineClient();
        bran.Terminate(10000);
        lobbyd.Terminate(10000);
        MenuFixture::TearDown();
    }

    // Starts lobbyd and returns once it reports that it is listening. It is called again in
    // mid-test for a second run, which uses the same address and the same store folder; that is
    // how an account outlives the first process.
    void Serve()
    {
        static int run = 0;
        // The counter gives each run a log of its own. With a shared name, the wait for "listening
        // " could be met by the line of an earlier run.
        log = (dir_.path() / ("lobbyd-" + std::to_string(++run) + ".log")).string();
        lobbyd.SetTextFile(log);
        ASSERT_TRUE(lobbyd.Spawn({kBin + "/lobbyd", "--address", address, "--log", log, "--serve", "--timeout", "120",
                                  "--config", kLobbyData + "/lobby.cfg", "--files", kLobbyData + "/files", "--store",
                                  (dir_.path() / "store").string(), "--hash-iterations", "10"}));
        ASSERT_TRUE(lobbyd.WaitForText("listening ", 10000)) << lobbyd.Text();
    }

    // Starts Bran with settings folders and a game data port of his own.
    void StartBran()
    {
        std::string script = kBranScript;
        // 6 is the length of the placeholder "@ADDR@".
        script.replace(script.find("@ADDR@"), 6, address);
        const std::string scriptFile = (dir_.path() / "bran.script").string();
        // The temporary stream is closed at the end of this statement, so the script is complete
        // on disk before the child reads it.
        std::ofstream(scriptFile) << script;
        // The values are copied into strings because the setenv calls below may invalidate the
        // pointers getenv returned.
        const std::string user = getenv("XDG_CONFIG_HOME");
        const std::string machine = getenv("HEARTHMOOR_MACHINE_REGISTRY");
        setenv("XDG_CONFIG_HOME", (dir_.path() / "bran-user").c_str(), 1);
        setenv("HEARTHMOOR_MACHINE_REGISTRY", (dir_.path() / "bran-machine").c_str(), 1);
        registry::ResetFolders();
        const bool written =
            registry::Write(registry::Root::LocalMachine, kSettingsKey, "Server", Text(address)) &&
            registry::Write(registry::Root::CurrentUser, kSettingsKey, "GameDataPort", Number(FreePort()));
        // The environment is captured while the two variables name Bran's folders; the lines after
        // it put the player's folders back for this process.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
        setenv("XDG_CONFIG_HOME", user.c_str(), 1);
        setenv("HEARTHMOOR_MACHINE_REGISTRY", machine.c_str(), 1);
        registry::ResetFolders();
        // Checked only now because a failing ASSERT returns at once, and an earlier return would
        // leave this process with Bran's folders.
        ASSERT_TRUE(written);
        const std::string output = (dir_.path() / "bran.out").string();
        bran.SetTextFile(output);
        ASSERT_TRUE(bran.Spawn({kBin + "/tavoprobe", kBin + "/libtavo.so", scriptFile}, output, env));
    }

    // Frames on the real clock until `done` holds or the limit passes.
    bool FramesUntil(const std::function<bool()>& done, int limitMs = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            front_end_->Frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }
    bool OnPage(int page, int limitMs = 20000)
    {
        return FramesUntil([&] { return front_end_->currentPage == page; }, limitMs);
    }
    void Type(const char* text)
    {
        // The text is set whole rather than typed key by key, and it replaces what the box held.
        ASSERT_NE(front_end_->onlineEdit, nullptr);
        front_end_->onlineEdit->SetText(text);
    }
    std::string Status() const
    {
        // A missing label or a null text reads as an empty string, so a failed comparison can
        // print it at any moment.
        const TextLabel* s = front_end_->onlineStatus;
        return s && s->Text() ? s->Text() : "";
    }
    std::string Chat() const
    {
        const TextView* v = front_end_->chatView;
        return v && v->Text() ? v->Text() : "";
    }
    // Sends one chat line as the page would: the text goes into the chat box and command 84
    // submits it. A line beginning with "/msg Bran" is how the test cues the script.
    void Say(const char* line)
    {
        front_end_->chatBox->SetText(line);
        front_end_->HandleCommand(84, 1, 0);
    }
    // Compares whole rows, so a record with a number is found only with its suffix, as in
    // "Riverside [0]".
    static bool Listed(RecordListBox* list, const std::string& name)
    {
        const std::vector<std::string> rows = Rows(list);
        return std::find(rows.begin(), rows.end(), name) != rows.end();
    }
    // Reads the list by selecting one row after another, which leaves the last row selected.
    // Callers that need a certain selection must set it after this call. A number of 0 or more is
    // added in brackets, giving "Hearthmoor [1]", while a negative one leaves the bare name; a
    // null list gives no rows.
    static std::vector<std::string> Rows(RecordListBox* list)
    {
        std::vector<std::string> rows;
        for (uint16_t i = 0; list && i < list->State().count; ++i) {
            list->SetSelected(i);
            const RowRecord* r = list->SelectedRecord();
            rows.push_back(std::string(r->name) + (r->number >= 0 ? " [" + std::to_string(r->number) + "]" : ""));
        }
        return rows;
    }

    std::string address;
    std::string log;
    SpawnedProgram lobbyd;
    SpawnedProgram bran;
};

TEST_F(OnlinePagesTest, ANewAccountLogsInToTheLobbyChatsAndSeesTheConnectionGo)
{
    FrontEnd& fe = Open();
    const auto pressed = std::chrono::steady_clock::now();
    fe.HandleCommand(70, 1, 0);
    ASSERT_TRUE(OnPage(16));
    EXPECT_EQ(Status(), MenuText(29));
    ASSERT_TRUE(OnPage(17)) << Status() << "\n" << lobbyd.Text();
    ASSERT_NE(CurrentOnlineClient(), nullptr);

    fe.HandleCommand(71, 1, 0);
    ASSERT_TRUE(OnPage(20));
    Type("Cara");
    fe.HandleCommand(91, 1, 0);
    ASSERT_TRUE(OnPage(21));
    EXPECT_STREQ(g_setupOptions.ovPlayerName, "Cara");
    Type("secret9");
    EXPECT_FALSE(fe.onlineEdit->Password()) << "the new password shows as typed";
    fe.HandleCommand(92, 1, 0);
    // No frame runs between the command and this check, so lobbyd must have logged the new account
    // by the time the command returns.
    EXPECT_NE(lobbyd.Text().find("account Cara code 0"), std::string::npos) << lobbyd.Text();
    ASSERT_TRUE(OnPage(22)) << Status();
    EXPECT_TRUE(fe.password.empty()) << "the password goes once it was sent";
    const auto lobbyShown = std::chrono::steady_clock::now();
    std::printf("online button to lobby page: %lld ms\n",
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(lobbyShown - pressed).count()));
    EXPECT_EQ(Status(), "Hearthmoor");
    EXPECT_NE(Chat().find("You have entered Hearthmoor."), std::string::npos) << Chat();

    // The lists fill within their refresh steps; the hidden room stays out.
    const std::vector<std::string> listed = {"Hearthmoor [1]", "Market Square [0]", "Riverside [0]", "Moot Hall [0]",
                                             "Full [0]"};
    // The room rows must match in order and in their counts; the 1 beside Hearthmoor is Cara
    // herself.
    ASSERT_TRUE(FramesUntil([&] { return Rows(fe.roomList) == listed && fe.userList->State().count > 0; }))
        << ::testing::PrintToString(Rows(fe.roomList));
    EXPECT_EQ(Rows(fe.userList), std::vector<std::string>{"Cara"});

    fe.chatBox->SetText("hello moor");
    fe.HandleCommand(84, 1, 0);
    EXPECT_STREQ(fe.chatBox->Text(), "");
    ASSERT_TRUE(FramesUntil([&] { return Chat().find("Cara: hello moor") != std::string::npos; })) << Chat();
    // The box is empty after the first send, so this second command has nothing to submit.
    fe.HandleCommand(84, 1, 0);
    EXPECT_EQ(fe.chatBox->Remembered(), "hello moor") << "an empty line is not sent and not remembered";

    // Bran comes in: he is listed, and his line and his whisper arrive in the chat view.
    StartBran();
    // The three signs can arrive in different frames, so they are awaited together. Bran sends his
    // lines only after he has seen Cara in the room.
    ASSERT_TRUE(FramesUntil([&] {
        return Listed(fe.userList, "Bran") && Chat().find("Bran: hello from bran") != std::string::npos &&
               Chat().find("Bran whispers: psst cara") != std::string::npos;
    })) << Chat() << "\n" << bran.Text();

    // A game of its own: the buttons change, and leaving brings the player back to the room.
    fe.HandleCommand(82, 1, 0);
    EXPECT_TRUE(fe.inOnlineGame);
    EXPECT_TRUE(fe.hostingOnlineGame);
    EXPECT_EQ(Status(), "HRT [Cara]");
    EXPECT_FALSE(fe.enterRoomButton->IsEnabled());
    fe.HandleCommand(83, 1, 0);
    EXPECT_TRUE(fe.inOnlineGame) << "83 in a game does nothing";
    // Bran's row from the room has to be gone before he is asked to join; otherwise the next wait
    // could be met by that old row.
    ASSERT_TRUE(FramesUntil([&] { return !Listed(fe.userList, "Bran"); })) << "the game's list starts without the room";
    Say("/msg Bran join");
    ASSERT_TRUE(FramesUntil([&] { return Listed(fe.userList, "Bran"); })) << Chat() << "\n" << bran.Text();
    fe.HandleCommand(82, 1, 0);
    EXPECT_FALSE(fe.inOnlineGame);
    EXPECT_EQ(Status(), "Hearthmoor");
    EXPECT_TRUE(fe.enterRoomButton->IsEnabled());

    // Bran hosts in another room; the player enters it and joins his game.
    Say("/msg Bran host");
    // Bran's own output is watched here because his game is in another room. His script leaves
    // Cara's game, enters Market Square and creates his game there.
    ASSERT_TRUE(FramesUntil([&] { return bran.Text().find("event OnCreateGameResult 0") != std::string::npos; }))
        << bran.Text();
    const std::vector<std::string> rooms = Rows(fe.roomList);
    // Matched by prefix because the row ends with a count in brackets that changes as users come
    // and go.
    const auto market = std::find_if(rooms.begin(), rooms.end(),
                                     [](const std::string& r) { return r.rfind("Market Square", 0) == 0; });
    ASSERT_NE(market, rooms.end()) << ::testing::PrintToString(rooms);
    fe.roomList->SetSelected(static_cast<uint16_t>(market - rooms.begin()));
    fe.HandleCommand(80, 1, 0);
    EXPECT_EQ(Status(), "Market Square");
    ASSERT_TRUE(FramesUntil([&] { return Listed(fe.gameList, "Bran's game"); }))
        << bran.Text() << ::testing::PrintToString(Rows(fe.gameList));
    // The rows are read again with no frame in between, so the name just seen is still there and
    // its position is the row to select.
    const std::vector<std::string> games = Rows(fe.gameList);
    fe.gameList->SetSelected(
        static_cast<uint16_t>(std::find(games.begin(), games.end(), "Bran's game") - games.begin()));
    fe.HandleCommand(81, 1, 0);
    EXPECT_TRUE(fe.inOnlineGame) << Chat();
    EXPECT_FALSE(fe.hostingOnlineGame);
    EXPECT_EQ(Status(), "Bran's game [Bran]");
    EXPECT_FALSE(fe.enterRoomButton->IsEnabled());
    ASSERT_TRUE(FramesUntil([&] { return Listed(fe.userList, "Bran"); })) << Chat();
    Say("/msg Bran bye");
    ASSERT_TRUE(FramesUntil([&] { return bran.Reaped(); })) << bran.Text();
    EXPECT_EQ(bran.Wait(0), 0) << bran.Text();

    // The banner the lobby announces arrives and changes frame every second.
    auto banner = [&] {
        const SYS_BITMAP* b = fe.bannerBitmap.get();
        return std::vector<uint8_t>(b->pixels, b->pixels + 468 * 60);
    };
    ASSERT_TRUE(FramesUntil([&] { return fe.bannerDataId == 1 && fe.bannerAnimation != nullptr; })) << lobbyd.Text();
    // A bitmap of zeros counts as not yet drawn.
    ASSERT_TRUE(FramesUntil([&] { return banner() != std::vector<uint8_t>(468 * 60, 0); }));
    const std::vector<uint8_t> first = banner();
    // At one change a second, 3000 ms leaves room for a late frame.
    ASSERT_TRUE(FramesUntil([&] { return banner() != first; }, 3000)) << "the next second shows the next frame";

    const std::string shot = std::string(HM_BINARY_DIR) + "/online_lobby.ppm";
    // Two frames are needed because the screen shows the drawing of the frame before the latest
    // one.
    front_end_->Frame();
    front_end_->Frame();
    Screen().DumpFrame(shot);

    // Stopping the lobby under a connected client stands for a lost connection: the client goes
    // away, the chat gets text 32, and the page waits for the player to leave it.
    lobbyd.Terminate(10000);
    ASSERT_TRUE(FramesUntil([&] { return CurrentOnlineClient() == nullptr; })) << Chat();
    EXPECT_NE(Chat().find(MenuText(32)), std::string::npos) << Chat();
    EXPECT_EQ(fe.currentPage, 22) << "the page stays";
    fe.HandleCommand(76, 1, 0);
    ASSERT_TRUE(OnPage(0));

    // Another run: the account is kept, and a wrong password is said on the login page.
    Serve();
    // The lobby's server list replaced the stored one; this lobby is not on it.
    ASSERT_TRUE(registry::Write(registry::Root::LocalMachine, kSettingsKey, "Server", Text(address)));
    fe.HandleCommand(70, 1, 0);
    ASSERT_TRUE(OnPage(17)) << Status() << "\n" << lobbyd.Text();
    Type("Cara");
    fe.HandleCommand(72, 1, 0);
    ASSERT_TRUE(OnPage(18));
    EXPECT_TRUE(fe.onlineEdit->Password());
    Type("wrong");
    fe.HandleCommand(74, 1, 0);
    ASSERT_TRUE(OnPage(19));
    ASSERT_TRUE(FramesUntil([&] { return Status() == MenuText(35); })) << Status();
    fe.HandleCommand(101, 1, 0);
    ASSERT_TRUE(OnPage(0));
    EXPECT_EQ(CurrentOnlineClient(), nullptr);
}

} // namespace
