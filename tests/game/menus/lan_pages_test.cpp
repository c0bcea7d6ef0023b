// The local-network pages of the menus, headless, with a loopback hub as the connection and a
// member in the same process. HM_DUMP_LAN_PAGES=folder writes each page as a picture.
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/menus/edit_box.h"
#include "game/menus/list_boxes.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/text_label.h"
#include "game/menus/text_views.h"
#include "platform/dplay/loopback_hub.h"
#include "platform/dplay/provider_registry.h"
#include "sys/gui/sys_gui_control.h"
#include "tests/game/menus/menu_fixture.h"

namespace {

// Walks the real menu pages of a FrontEnd through naming the player, choosing a connection,
// hosting and starting, with a second LanLobby as the other player. The fixture registers a
// loopback hub as a provider, and the front end and the member meet on it. Go sends a page command
// and Frames steps both sides in turn. Join works only after the front end has hosted, since it
// looks for that session. The member's view keeps just its last chat line and how often it left
// into the game.
struct Member : LanLobbyView {
    void LeaveIntoGame() override { ++left; }
    void AddChatLine(const std::string& text) override { chat = text; }
    int left = 0;
    std::string chat;
};

// The member's table and view are declared before member_, so they outlive the lobby that uses
// them.
class LanPages : public MenuFixture {
protected:
    void SetUp() override
    {
        MenuFixture::SetUp();
        hub_ = dplay::LoopbackHub::Create();
        // The provider stays registered until TearDown takes it out again; left in, it would still
        // be there for later tests in the process.
        hub_->Register("Loop|back");
        std::strcpy(g_setupOptions.playerName, "Hild");
    }
    void TearDown() override
    {
        member_.reset();
        dplay::UnregisterProvider(dplay::kLoopbackProviderGuid);
        MenuFixture::TearDown();
    }
    // Settles and draws after the command, so a caller can check the page and its controls
    // straight away.
    void Go(FrontEnd& fe, uint16_t id)
    {
        fe.HandleCommand(id, SYS_GUI_EVENT_CLICK, 0);
        Settle();
        fe.Frame();
    }
    void Dump(const char* name)
    {
        // Without the variable nothing is drawn or written. With it set to "out", page23 goes to
        // out/page23.ppm, after a new frame that shows the latest changes.
        const char* folder = std::getenv("HM_DUMP_LAN_PAGES");
        if (folder == nullptr) return;
        front_end_->Frame();
        Screen().DumpFrame(std::string(folder) + "/" + name + ".ppm");
    }
    // A member of the hosted session, in this process.
    void Join()
    {
        // A failed ASSERT leaves this function but not the test, and member_ then stays null.
        auto d = std::make_unique<SYS_NET_DPLAY>();
        ASSERT_TRUE(d->InitWith(dplay::kLoopbackProviderGuid, hub_->Connect()));
        ASSERT_TRUE(d->EnumSessions(0, 0x41));
        ASSERT_EQ(d->sessionCount(), 1);
        // The name typed on the host page with the version in brackets behind it.
        EXPECT_STREQ(d->SessionNameAt(0), "Hild's game(V1.471 DEMO)");
        ASSERT_TRUE(d->JoinSession(*d->SessionGuidAt(0), "1.471 DEMO"));
        ASSERT_TRUE(d->CreatePlayer("Ann", false));
        member_ = std::make_unique<LanLobby>(memberTable_, memberView_, clock_, [](uint16_t) { return ""; });
        member_->SetTransport(std::move(d));
        member_->SetPage(LanLobby::kPageSetup);
        member_->InitSlotTable();
        // The member came in after the host had set up its table, so it asks for the current one.
        member_->RequestSlotTable();
    }
    void Frames(int n)
    {
        // The front end goes first, so what the member sends in its step is seen one frame later;
        // callers therefore run two frames or more. Before Join there is no member to step.
        for (int i = 0; i < n; ++i) {
            front_end_->Frame();
            if (member_) member_->Step();
        }
    }

    std::shared_ptr<dplay::LoopbackHub> hub_;
    LanSlotTable memberTable_{};
    Member memberView_;
    std::unique_ptr<LanLobby> member_;
};

TEST_F(LanPages, TheNameLeadsToTheConnectionsWhoseNamesFollowTheLanguage)
{
    g_setupOptions.language = 0;
    FrontEnd& fe = Open();
    fe.requestedPage = LanLobby::kPageName;
    Settle();
    ASSERT_NE(fe.lan.edit, nullptr);
    EXPECT_STREQ(fe.lan.edit->Text(), "Hild");
    Dump("page23");
    fe.lan.edit->SetText("Hildegard");
    Go(fe, 100);
    EXPECT_EQ(fe.currentPage, LanLobby::kPageProvider);
    EXPECT_STREQ(g_setupOptions.playerName, "Hildegard");
    fe.Frame();
    ASSERT_NE(fe.lan.list, nullptr);
    EXPECT_EQ(fe.lan.list->State().count, fe.providers.count());
    bool converted = false;
    // The provider keeps its name with the bar; it is the list on the page that shows byte FC in
    // its place.
    for (uint8_t i = 0; i < fe.providers.count(); ++i)
        if (fe.providers.At(i)->name == "Loop|back") converted = true;
    EXPECT_TRUE(converted);
    const std::string shown = fe.lan.list->Body() ? fe.lan.list->Body()->Text() : "";
    // The literal is split because a hex escape takes in every hex digit after it, and b, a and c
    // would be read as part of the number.
    EXPECT_NE(shown.find("Loop\xFC" "back"), std::string::npos) << shown;
    Dump("page24");
    Go(fe, 103);
    EXPECT_EQ(fe.currentPage, LanLobby::kPageName);
}

TEST_F(LanPages, AHostedGameMeetsAMemberAndStartsIntoModeTwo)
{
    FrontEnd& fe = Open();
    fe.requestedPage = LanLobby::kPageProvider;
    Settle();
    // Set directly, which spares the test from finding the loopback entry in the list.
    fe.chosenProvider = dplay::kLoopbackProviderGuid;
    Go(fe, 97);
    ASSERT_EQ(fe.currentPage, LanLobby::kPageHost);
    EXPECT_STREQ(fe.lan.edit->Text(), "Hild's game");
    Dump("page26");
    Go(fe, 108);
    ASSERT_EQ(fe.currentPage, LanLobby::kPageSetup);
    ASSERT_NE(fe.lanLobby->transport(), nullptr);
    EXPECT_STREQ(fe.lan.slots[0]->Text(), "Hild");
    EXPECT_FALSE(fe.lan.start->IsEnabled());
    ASSERT_NE(fe.lan.list, nullptr);
    EXPECT_GE(fe.lan.list->State().count, 2) << "the generated network maps";

    Join();
    Frames(3);
    // The slot request and the chat line both go out before the frames, then show up in the host's
    // controls: the name in slot 1, an enabled start button and the text in the chat box.
    member_->ClickSlot(1);
    member_->SendLanChat("Ann", "hello");
    Frames(3);
    EXPECT_STREQ(fe.lan.slots[1]->Text(), "Ann");
    EXPECT_TRUE(fe.lan.start->IsEnabled());
    EXPECT_NE(std::string(fe.lan.chat->Text()).find("hello"), std::string::npos);
    fe.lan.edit->SetText("welcome");
    Go(fe, 117);
    Frames(2);
    EXPECT_NE(memberView_.chat.find("welcome"), std::string::npos);
    Go(fe, 120);  // more wares
    Frames(2);
    EXPECT_EQ(memberTable_.wares, 2);
    Dump("page27");

    Go(fe, 106);
    Frames(5);
    EXPECT_EQ(memberView_.left, 1);
    // The menu ends by itself with the network mode as its result, and the member's table must
    // match the global one byte for byte.
    EXPECT_EQ(fe.stay, 0);
    EXPECT_EQ(fe.resultMode, kMenuNetworkGame);
    EXPECT_EQ(std::memcmp(&memberTable_, &g_lanSlotTable, sizeof memberTable_), 0);
    // Ownership passes to this test, and the transport is destroyed at its end, before TearDown
    // removes the provider.
    std::unique_ptr<SYS_NET_DPLAY> handed = fe.TakeLanTransport();
    EXPECT_NE(handed, nullptr) << "the game takes the open session";
}

TEST_F(LanPages, LeavingTheSetUpPageClosesTheSessionForTheMember)
{
    FrontEnd& fe = Open();
    fe.requestedPage = LanLobby::kPageProvider;
    Settle();
    fe.chosenProvider = dplay::kLoopbackProviderGuid;
    Go(fe, 97);
    Go(fe, 108);
    Join();
    Frames(3);
    // Leaving the page drops the host's transport at once. The member learns of it from its own
    // steps, hence the two frames before its side is checked.
    Go(fe, 118);
    EXPECT_EQ(fe.currentPage, LanLobby::kPageProvider);
    EXPECT_EQ(fe.lanLobby->transport(), nullptr);
    Frames(2);
    EXPECT_EQ(member_->transport(), nullptr) << "the host's goodbye";
}

}  // namespace
