// The message panel by message kind, its recipient and alliance marks, and the chat entry's
// Enter and Escape through the play screen.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "game/menus/edit_box.h"
#include "game/play/check_label.h"
#include "game/play/message_panel.h"
#include "game/play/play_screen.h"
#include "game/play/text_button.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "sys/gui/sys_gui_label.h"
#include "sys/sys_keyboard.h"
#include "tests/game/play/play_world_fixture.h"
#include "world/session/game_session.h"
#include "world/session/lan_slot_table.h"

namespace {

// Runs the message panel inside a real play screen with scripted keys, on a town world where slots
// 0, 1 and 4 of the LAN table are players. A test adds a message, has the screen open it, and then
// reads the controls as text or sends events to the panel. Marks for recipients live in the panel
// alone, while alliance marks come from the session and change only through the command queue. The
// LAN table and the session mode are global, so they are put back after each test.
class Messages : public PlayWorld {
protected:
    void SetUp() override
    {
        // The base goes first, because the links below take the address of the map view.
        PlayWorld::SetUp();
        saved = g_lanSlotTable;
        g_lanSlotTable = LanSlotTable{};
        // Slots 0, 1 and 4 play; 0 is this machine.
        for (int s : {0, 1, 4}) {
            g_lanSlotTable.slots[s].used = 1;
            g_lanSlotTable.slots[s].SetName(s == 0 ? "me" : s == 1 ? "ann" : "bo");
        }
        keyboard.Create(&input);
        PlayScreenLinks links;
        links.resolution = 0;  // 800 x 600: the panel is 600 wide
        links.mouse = &mouse;
        links.keyboard = &keyboard;
        links.minimap = &minimap;
        links.mapView = area.get();
        links.cursor = &cursor;
        links.panel = &panel;
        // The screen gets its panel from this function, which is why Open may cast the pointer
        // back to MessagePanel.
        links.makeMessagePanel = [] { return new MessagePanel(0); };
        screen.SetLinks(links);
        screen.Init(SYS_RECT::FromSize(0, 0, 800, 600));
    }
    void TearDown() override
    {
        // The panel is closed while the keyboard and the world it is linked to still exist.
        screen.ShowMessagePanel(false, PlayScreen::kNone);
        keyboard.Release();
        g_lanSlotTable = saved;
        // One test switches to network mode. The reset needs the session, so it comes before the
        // base is torn down.
        g_session->image.header.mode = kModeSingle;
        PlayWorld::TearDown();
    }
    // A position of 255 means the message has no place on the map. The new message gets its button
    // before the panel opens on its slot.
    MessagePanel& Open(uint8_t kind, uint8_t x = 255, uint8_t y = 255)
    {
        const uint16_t slot = messages.AddAt("news", kind, x, y);
        screen.RefreshMessageButtons();
        screen.ShowMessagePanel(true, slot);
        return *static_cast<MessagePanel*>(screen.messagePanel);
    }
    // id, position and state of each control, in order.
    static std::string Layout(MessagePanel& p)
    {
        std::ostringstream out;
        for (SYS_GUI_CONTROL* c : p.Controls()) {
            // Captions are left out, so the expected strings list only what a player can use or
            // mark.
            if (dynamic_cast<SYS_GUI_LABEL*>(c)) continue;
            out << c->id << "@" << c->rect.left << "," << c->rect.top << (c->IsEnabled() ? "" : "off");
            if (auto* l = dynamic_cast<CheckLabel*>(c)) out << (l->checked ? "[x]" : "[ ]") << l->text;
            if (c->hotKey) out << "k" << int(c->hotKey);
            out << " ";
        }
        // The chat entry is a panel, not a control, so the loop above does not meet it. Its
        // rectangle is made relative to the message panel to compare with the control positions.
        for (SYS_GUI_PANEL* sub : p.Panels())
            if (dynamic_cast<EditBox*>(sub)) out << "entry@" << sub->rect.left - p.rect.left << "," << sub->rect.top - p.rect.top;
        return out.str();
    }
    void Pass(std::initializer_list<uint8_t> down)
    {
        platform::ScriptedInput::Frame frame = input.Tail();
        frame.keys.fill(0);
        for (uint8_t code : down) frame.keys[code] = 0x80;
        input.Push(frame);
        input.Pump();
        keyboard.Poll();
        screen.Tick();
    }

    playtest::Gui gui;
    LanSlotTable saved;
    platform::ScriptedInput input;
    SYS_KEYBOARD keyboard;
    PlayScreen screen;
};

TEST_F(Messages, EachKindHasItsControls)
{
    struct Case {
        uint8_t kind, x;
        const char* layout;
    };
    // W = 600: buttons at x 490 from y 56, 6 pixels apart; margin 40.
    const Case cases[] = {
        {3, 255, "31@40,128[ ]ann 34@130,128[ ]bo 29@490,56 43@490,86k1 entry@40,86"},
        {4, 255, "46@490,56 28@490,86k211 43@490,116k1 "},
        {5, 255, "38@40,104[ ]'ann' is not your ally 41@270,104[ ]'bo' is not your ally 43@490,86k1 "},
        {7, 255, "44@490,56off 28@490,86k211 43@490,116k1 "},
        {7, 12, "44@490,56 28@490,86k211 43@490,116k1 "},
    };
    // The list must be long enough before texts 288 and 289 are set.
    gui.texts.Resize(400);
    gui.texts.SetText(289, "is not your ally");
    gui.texts.SetText(288, "is your ally");
    // The two cases of kind 7 differ only in x: with 255 control 44 is off, with 12 it can be
    // used. Kind 3 alone has a text entry, so it alone sets the screen's modal pointer.
    for (const Case& c : cases) {
        MessagePanel& p = Open(c.kind, c.x, 12);
        EXPECT_EQ(Layout(p), c.layout) << "kind " << int(c.kind) << " x " << int(c.x);
        EXPECT_EQ(screen.modal != nullptr, c.kind == 3) << "the chat entry takes the keyboard";
        screen.ShowMessagePanel(false, PlayScreen::kNone);
        EXPECT_EQ(screen.modal, nullptr) << "closing leaves no modal pointer into the panel";
    }
}

TEST_F(Messages, AllianceMarksFollowOnlyTheExecutedCommand)
{
    gui.texts.Resize(400);
    gui.texts.SetText(288, "ally");
    gui.texts.SetText(289, "foe");
    MessagePanel& p = Open(5);
    // This is ann's stance towards us. It changes the words beside her name but not the mark,
    // which shows our stance towards her.
    g_session->player(1).allied[0] = 1;
    p.RefreshPlayers();
    // Looks the control up by id each time, so no pointer is kept across a refresh. Ids are 37
    // plus the slot: 38 for slot 1, 41 for slot 4.
    auto label = [&](uint16_t id) {
        for (SYS_GUI_CONTROL* c : p.Controls())
            if (c->id == id) return static_cast<CheckLabel*>(c);
        return static_cast<CheckLabel*>(nullptr);
    };
    ASSERT_NE(label(38), nullptr);
    EXPECT_EQ(label(38)->text, "'ann' ally") << "ann counts us as an ally";
    EXPECT_EQ(label(41)->text, "'bo' foe");
    EXPECT_FALSE(label(38)->checked);

    EXPECT_EQ(p.HandleEvent(38, SYS_GUI_EVENT_CLICK, 0), 1);
    ASSERT_EQ(queue.mainCount(), 1);
    const Command c = queue.main(0);
    EXPECT_EQ(c.code, 28);
    EXPECT_EQ(c.player, 0);
    EXPECT_EQ(uint32_t(c.arg[0]), 1u);
    EXPECT_EQ(uint32_t(c.arg[1]), 1u);
    EXPECT_FALSE(label(38)->checked) << "not before the command ran";
    // The session changes only here, and the panel shows it only after the refresh that follows.
    // Swapping the two calls would leave the mark off.
    queue.ExecuteAll();
    screen.RefreshMessagePanel();
    EXPECT_TRUE(label(38)->checked);
}

TEST_F(Messages, RecipientMarksToggleAndSurviveARebuild)
{
    MessagePanel& p = Open(3);
    // Recipient ids are 30 plus the slot, so 34 is bo in slot 4.
    p.HandleEvent(34, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(p.Recipients()[4], 1u);
    p.HandleEvent(31, SYS_GUI_EVENT_CLICK, 0);
    // The second click on ann takes the first one back.
    p.HandleEvent(31, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(p.Recipients()[1], 0u);
    // Builds the controls anew for the same message. The marks must come from the stored
    // recipients, or bo's would be lost.
    p.Build(p.Slot());
    EXPECT_NE(Layout(p).find("34@130,128[x]bo"), std::string::npos) << Layout(p);
    EXPECT_EQ(queue.mainCount(), 0) << "recipients push no command";
}

TEST_F(Messages, EnterInTheEntryClosesOnceAndTheHeldKeyPressesNothingElse)
{
    g_session->image.header.mode = kModeNetwork;
    PlayScreen network;  // Enter is button 1's hot key in a network game
    network.SetLinks(screen.links);
    network.Init(SYS_RECT::FromSize(0, 0, 800, 600));
    screen.ShowMessagePanel(false, PlayScreen::kNone);
    for (uint8_t key : {platform::kKeyReturn, platform::kKeyEscape}) {
        // The older message gives Enter a button to press. Without it, a held key that leaked
        // through would have nothing to open.
        messages.Add("older", 7);
        const uint16_t chat = messages.Add("chat", 3);
        network.RefreshMessageButtons();
        network.ShowMessagePanel(true, chat);
        ASSERT_NE(network.modal, nullptr);
        auto* entry = dynamic_cast<EditBox*>(network.modal);
        ASSERT_NE(entry, nullptr);
        entry->SetText("hello");
        // The first pass closes the entry. The other three hold the key down, as a real key press
        // does, and must not reopen a panel.
        for (int i = 0; i < 4; ++i) {
            platform::ScriptedInput::Frame frame = input.Tail();
            frame.keys.fill(0);
            frame.keys[key] = 0x80;
            input.Push(frame);
            // The order matters: a pushed frame reaches the keyboard only after Pump and Poll, and
            // Tick then acts on it.
            input.Pump();
            keyboard.Poll();
            network.Tick();
        }
        EXPECT_FALSE(network.panelOpen) << "key " << int(key);
        EXPECT_EQ(network.modal, nullptr);
        platform::ScriptedInput::Frame up = input.Tail();
        up.keys.fill(0);
        input.Push(up);
        input.Pump();
        keyboard.Poll();
        network.Tick();
        EXPECT_FALSE(network.panelOpen) << "the release of the same key opens nothing";
        // The screen ignores the key from the moment the entry closes until it is seen released,
        // and then drops this flag.
        EXPECT_FALSE(network.entryKeysHeld);
    }
    // An empty entry closes too.
    const uint16_t chat = messages.Add("chat", 3);
    network.ShowMessagePanel(true, chat);
    EXPECT_EQ(network.HandleCommand(36, SYS_GUI_EVENT_HOTKEY, 0), 1);
    EXPECT_FALSE(network.panelOpen);
    network.ShowMessagePanel(false, PlayScreen::kNone);
}

}  // namespace
