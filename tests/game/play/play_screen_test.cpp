// The play screen on a town world: message buttons, the message panel's cut of the map
// view, the routing of map-view clicks and the edge scrolling.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/play/hint_line.h"
#include "game/play/message_button.h"
#include "game/play/message_panel_link.h"
#include "game/play/play_screen.h"
#include "platform/input/key_codes.h"
#include "platform/input/scripted_input.h"
#include "sys/sys_keyboard.h"
#include "tests/game/play/play_world_fixture.h"
#include "world/session/game_session.h"

namespace {

// A message panel that records the slot of each Build call, so tests can see which messages were
// shown, in which order, and whether the same panel object was used again.
class EmptyMessagePanel : public MessagePanelLink {
public:
    void Build(uint16_t s) override { built.push_back(s); }
    const char* EntryText() const override { return nullptr; }
    const uint32_t* Recipients() const override { return recipients; }
    void RefreshPlayers() override {}
    std::vector<uint16_t> built;
    uint32_t recipients[6] = {};
};

// The play screen at 800 x 600, wired to the mouse, minimap, map view, cursor and control panel of
// the town world. Tests feed it events through HandleCommand and read the results from those
// objects.
class Screen : public PlayWorld {
protected:
    void SetUp() override
    {
        PlayWorld::SetUp();
        PlayScreenLinks links;
        links.resolution = 0;  // 800 x 600: map view at x 200, 15 x 15 tiles
        links.mouse = &mouse;
        links.minimap = &minimap;
        links.mapView = area.get();
        links.cursor = &cursor;
        links.panel = &panel;
        // Keeps the newest panel in made. A second panel would replace the pointer, so its record
        // would start empty; the tests use this to see whether a panel was reused.
        links.makeMessagePanel = [this] {
            made = new EmptyMessagePanel();
            return made;
        };
        links.playSound = [this](uint16_t s) { sounds.push_back(s); };
        // The screen's clock is the field now, so time passes only when a test moves it.
        links.clockMs = [this] { return now; };
        screen.SetLinks(links);
        screen.Init(SYS_RECT::FromSize(0, 0, 800, 600));
    }
    // The second argument runs through 0 to 9 and starts again: 13 messages give 0 to 9, then 0, 1
    // and 2.
    void AddMessages(int n)
    {
        for (int i = 0; i < n; ++i) messages.Add("news", uint8_t(i % 10));
    }
    // The message slot behind each button, button 0 first. A free button reports 65535.
    std::vector<uint16_t> Slots() const
    {
        std::vector<uint16_t> out;
        for (int i = 0; i < PlayScreen::kMessageButtons; ++i) out.push_back(screen.Button(i)->slot);
        return out;
    }

    PlayScreen screen;
    EmptyMessagePanel* made = nullptr;
    // At this start value the first edge hover of the scroll test, at 1020, already counts as more
    // than 50 ms after the last step.
    uint32_t now = 1000;
};

TEST_F(Screen, TwelveOldestMessagesGetButtonsFromTheBottomUp)
{
    // Thirteen messages take slots 0 to 12. Removing slot 0 and adding one more leaves thirteen
    // again, but now slot 0 holds the newest, so ordering by slot number would wrongly show it
    // first.
    AddMessages(13);
    messages.Remove(0);
    messages.Add("late", 2);  // slot 0 again, but the newest
    screen.RefreshMessageButtons();
    std::vector<uint16_t> expected;
    for (uint16_t s = 1; s <= 12; ++s) expected.push_back(s);
    EXPECT_EQ(Slots(), expected);
    EXPECT_GT(screen.Button(0)->rect.top, screen.Button(1)->rect.top) << "button 0 is the lowest";
    EXPECT_EQ(screen.Button(0)->rect.bottom, 600);

    // The panel's delete button removes the shown message and the 13th moves up.
    EXPECT_EQ(screen.HandleCommand(47, SYS_GUI_EVENT_CLICK, 0), 1);
    ASSERT_TRUE(screen.panelOpen);
    EXPECT_EQ(made->built, (std::vector<uint16_t>{1}));
    // Control 28 deletes the shown message, closes the panel and refreshes the buttons, all within
    // this one call.
    EXPECT_EQ(screen.HandleCommand(28, SYS_GUI_EVENT_CLICK, 0), 1);
    EXPECT_FALSE(screen.panelOpen);
    EXPECT_EQ(messages.Text(1), nullptr);
    // The list moves on to slots 2 to 12, and slot 0, which had no button so far, takes the last
    // one.
    expected.erase(expected.begin());
    expected.push_back(0);
    EXPECT_EQ(Slots(), expected);
    // Sound 30 goes with opening and 31 with closing; the deletion adds no sound of its own.
    EXPECT_EQ(sounds, (std::vector<uint16_t>{30, 31}));
}

TEST_F(Screen, EqualOrderNumbersLoseNoMessageAndFreeButtonsHide)
{
    AddMessages(3);
    // Slots 1 and 2 now have the same order number. Both must still get a button, the lower slot
    // first, so a search for the next strictly greater number would not do.
    const_cast<LogMessage*>(messages.Get(2))->order = messages.Get(1)->order;  // a crafted save
    screen.RefreshMessageButtons();
    const std::vector<uint16_t> slots = Slots();
    EXPECT_EQ(std::vector<uint16_t>(slots.begin(), slots.begin() + 4), (std::vector<uint16_t>{0, 1, 2, 65535}));
    MessageButton* hidden = screen.Button(3);
    EXPECT_FALSE(hidden->IsEnabled());
    // Brings in a sprite list holding the button's picture, sprite 490, so that drawing leaves
    // pixels that can be counted.
    playtest::Gui gui;
    gui.SetSprite(490, 30, 48, 77);
    playtest::Frame frame(800, 600);
    hidden->Draw(frame.surface);
    // The frame starts out all 0, so any pixel of colour 77 could only come from the hidden
    // button.
    EXPECT_EQ(frame.Count(77), 0);
    screen.Button(0)->Draw(frame.surface);
    EXPECT_EQ(frame.Count(77), 30 * 48);
    sounds.clear();
    // The click on a free button counts as handled, hence the 1, but it neither opens a panel nor
    // plays a sound.
    EXPECT_EQ(screen.HandleCommand(50, SYS_GUI_EVENT_CLICK, 0), 1);
    EXPECT_FALSE(screen.panelOpen) << "a free button opens nothing";
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Screen, TheMessagePanelCutsTheMapViewWhileOpen)
{
    AddMessages(2);
    screen.RefreshMessageButtons();
    // The view's 15 tiles of 40 pixels make 600 rows; the panel takes 170 of them and leaves 430.
    const int32_t visible = 15 * 40 - 170;
    screen.ShowMessagePanel(true, 0);
    EXPECT_EQ(area->rect.Height(), visible);
    // Showing another message while the panel is open must not cut the view a second time, which
    // would leave 260 rows.
    screen.ShowMessagePanel(true, 1);  // rebuilt in place
    EXPECT_EQ(area->rect.Height(), visible);
    // Both slots are recorded in one object, so the panel was built again and not replaced by a
    // new one.
    EXPECT_EQ(made->built, (std::vector<uint16_t>{0, 1}));
    EXPECT_EQ(screen.MessageArea().top, 600 - 170);
    // Row 500 lies below the 430 visible rows, so it now belongs to the panel.
    EXPECT_FALSE(area->HitTest(300, 500)) << "a click below the visible part reaches no cursor";
    screen.HandleCommand(43, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_FALSE(screen.panelOpen);
    EXPECT_EQ(area->rect.Height(), 600);
    // Only the closing through control 43 is heard; calling ShowMessagePanel directly plays
    // nothing.
    EXPECT_EQ(sounds, (std::vector<uint16_t>{31}));
}

TEST_F(Screen, MapClicksOverAShownMessageButtonReachNoCursor)
{
    const uint16_t unit = StandingUnit(1, 0, 0, 14);
    AddMessages(1);
    screen.RefreshMessageButtons();
    MouseAt(PlayWorld::kViewLeft + 20, 14 * 40 - 20);
    // No GUI pass runs in this test, so the hover mark is set by hand. While a shown button has
    // it, the map view's click returns 0 and the cursor does not see it.
    screen.Button(0)->flags |= SYS_CTRL_HOVER;
    EXPECT_EQ(screen.HandleCommand(2, SYS_GUI_EVENT_CLICK, 0), 0);
    EXPECT_EQ(panel.pagesShown, 0);
    screen.Button(0)->flags &= uint16_t(~SYS_CTRL_HOVER);
    cursor.previousLeft = false;
    // The same click at the same place now reaches the unit, so the hover mark alone made the
    // difference.
    EXPECT_EQ(screen.HandleCommand(2, SYS_GUI_EVENT_CLICK, 0), 1);
    EXPECT_EQ(panel.shown, unit);
    // Leaving the map view puts the cursor's image back to 0.
    EXPECT_EQ(screen.HandleCommand(2, SYS_GUI_EVENT_LEAVE, 0), 1);
    EXPECT_EQ(cursor.image, 0);
    EXPECT_EQ(screen.HandleCommand(99, SYS_GUI_EVENT_CLICK, 0), 0) << "unknown ids go on to the base";
}

TEST_F(Screen, EdgeZonesScrollOnceEvery50MsAndTheInsideNever)
{
    minimap.SetViewPos(20, 20);
    for (int pass = 0; pass < 10; ++pass) {
        // A step needs more than 50 ms since the last one. After the step at 1020, the pass at
        // 1060 is only 40 ms later and the one at 1080 is 60 ms later, so every third pass
        // scrolls.
        now += 20;  // 20 ms apart
        EXPECT_EQ(screen.HandleCommand(19, SYS_GUI_EVENT_HOVER, 0), 0);
    }
    // Steps at 1020, 1080, 1140 and 1200: more than 50 ms after the one before.
    EXPECT_EQ(minimap.viewX(), 20 - 4);
    const int32_t x = minimap.viewX();
    for (int pass = 0; pass < 10; ++pass) {
        // With 100 ms between passes the time limit holds nothing back, so an unchanged view shows
        // that zone 18 itself does not scroll.
        now += 100;
        screen.HandleCommand(18, SYS_GUI_EVENT_HOVER, 0);
    }
    EXPECT_EQ(minimap.viewX(), x);
    // With scrolling set, a step is two tiles instead of one. Zone 26 moves right and down
    // together: x rises by 2 and y goes from 20 to 22.
    screen.links.scrolling = true;
    now += 100;
    screen.HandleCommand(26, SYS_GUI_EVENT_HOVER, 0);
    EXPECT_EQ(minimap.viewX(), x + 2);
    EXPECT_EQ(minimap.viewY(), 22);
}

// Rows of (state, event, id) -> (what the cursor, the view and the panel did, sound, result).
TEST_F(Screen, HandleCommandRoutesEachEventByStateAsTabled)
{
    const uint16_t soldier = StandingUnit(14, 0, 5, 5);
    const uint16_t group = units.Get(soldier)->GroupId();
    // This message takes slot 0 and carries the map place 30,40, which the go-to row below relies
    // on; the next one takes slot 1.
    messages.AddAt("here", 1, 30, 40);
    messages.Add("second", 2);
    screen.RefreshMessageButtons();
    // A snapshot taken right after the event. The checks read it, and turn to the live objects
    // only for details such as a command's arguments.
    struct Seen {
        int result;
        std::vector<uint8_t> codes;  // commands pushed
        std::vector<uint16_t> sounds;
        bool panelOpen;
        bool scrollDrag, facingDrag;
        uint32_t closeFlag;
        int32_t viewX, viewY;
    };
    // One case of the table: state prepares it after the common reset, then the event is sent to
    // the control id, and check judges the outcome.
    struct Row {
        const char* name;
        std::function<void()> state;
        uint16_t id;
        uint32_t event;
        std::function<void(const Seen&)> check;
    };
    const Row rows[] = {
        {"a facing drag ends on any event once both buttons are up",
         [&] {
             // The drag begins while no mouse button is down, so the next event, even one for the
             // unknown control 99, finds both buttons up and ends it.
             cursor.SetMode(CommandCursor::kWalk, soldier);
             cursor.BeginFacingDrag();
         },
         99, SYS_GUI_EVENT_HOVER,
         [&](const Seen& s) {
             EXPECT_FALSE(s.facingDrag);
             // Stops here if nothing was queued, since the next line reads the first command.
             ASSERT_EQ(s.codes, (std::vector<uint8_t>{7}));
             const Command walk = queue.main(0);
             // An argument 3 of 255 means that the group keeps its facing.
             EXPECT_EQ((std::vector<uint32_t>{walk.arg[0], walk.arg[3]}), (std::vector<uint32_t>{group, 255}));
             EXPECT_EQ(s.result, 0);
         }},
        {"a middle click on the map view begins a scroll drag", [] {}, 2, SYS_GUI_EVENT_MIDDLE_CLICK,
         [&](const Seen& s) {
             EXPECT_TRUE(s.scrollDrag);
             EXPECT_EQ(cursor.image, CommandCursor::kScrollDrag);
             EXPECT_EQ(s.result, 1);
         }},
        {"a middle click elsewhere does nothing", [] {}, 1, SYS_GUI_EVENT_MIDDLE_CLICK,
         [&](const Seen& s) {
             EXPECT_FALSE(s.scrollDrag);
             EXPECT_EQ(s.result, 0);
         }},
        {"a hover after the middle button was released ends the scroll drag", [&] { cursor.BeginScrollDrag(); }, 2,
         SYS_GUI_EVENT_HOVER,
         [&](const Seen& s) {
             EXPECT_FALSE(s.scrollDrag);
             EXPECT_EQ(cursor.image, CommandCursor::kDefaultArrow);
             EXPECT_EQ(s.result, 0);
         }},
        {"control 27 asks to leave", [] {}, 27, SYS_GUI_EVENT_CLICK,
         [&](const Seen& s) {
             EXPECT_EQ(s.closeFlag, 1u);
             // Once leaving is asked for, Tick returns 0, while an ordinary pass returns 1.
             EXPECT_EQ(screen.Tick(), 0);
         }},
        {"a minimap click centres the view there", [&] { MouseAt(10 + 88, 10 + 88); }, 1, SYS_GUI_EVENT_CLICK,
         [&](const Seen& s) {
             // Pixel 88 inside the minimap stands for tile 32. The view is 15 tiles wide, so its
             // first tile lies 7 before the centre, at 25.
             EXPECT_EQ(s.viewX, 32 - 7);
             EXPECT_EQ(s.viewY, 32 - 7);
             EXPECT_EQ(s.result, 1);
         }},
        {"a minimap right click walks the shown soldier's group, keeping its facing",
         [&] {
             panel.page = 3;
             panel.group = group;
             MouseAt(10 + 88, 10 + 88);
         },
         1, SYS_GUI_EVENT_RIGHT_CLICK,
         [&](const Seen& s) {
             ASSERT_EQ(s.codes, (std::vector<uint8_t>{7}));
             const Command walk = queue.main(0);
             // The walk goes to the tile under the mouse, 32,32, in the same conversion as for the
             // left click.
             EXPECT_EQ((std::vector<uint32_t>{walk.arg[0], walk.arg[1], walk.arg[2], walk.arg[3]}),
                       (std::vector<uint32_t>{group, 32, 32, 255}));
         }},
        {"a right click on the map without a soldier shown does nothing", [&] { MouseAt(ScreenX(9), ScreenY(9)); }, 2,
         SYS_GUI_EVENT_RIGHT_CLICK,
         [&](const Seen& s) {
             EXPECT_TRUE(s.codes.empty());
             EXPECT_TRUE(s.sounds.empty());
             EXPECT_FALSE(s.facingDrag);
         }},
        {"go to centres the view on the open message's place", [&] { screen.ShowMessagePanel(true, 0); }, 44,
         SYS_GUI_EVENT_CLICK,
         [&](const Seen& s) {
             // The message's place 30,40 becomes the centre, which puts the view's corner at
             // 23,33, and the panel stays open.
             EXPECT_EQ(s.viewX, 30 - 7);
             EXPECT_EQ(s.viewY, 40 - 7);
             EXPECT_TRUE(s.panelOpen);
         }},
        {"control 46 opens the second button's message", [] {}, 46, SYS_GUI_EVENT_CLICK,
         [&](const Seen& s) {
             EXPECT_TRUE(s.panelOpen);
             EXPECT_EQ(screen.panelSlot, screen.Button(1)->slot);
             EXPECT_EQ(s.sounds, (std::vector<uint16_t>{30}));
         }},
        {"send outside a network game closes the panel and sends nothing", [&] { screen.ShowMessagePanel(true, 1); }, 29,
         SYS_GUI_EVENT_CLICK,
         [&](const Seen& s) {
             EXPECT_FALSE(s.panelOpen);
             EXPECT_EQ(s.sounds, (std::vector<uint16_t>{31}));
             // The event counts as handled although nothing is sent.
             EXPECT_EQ(s.result, 1);
         }},
        {"a hover over the inside zone shows the cursor's image", [&] { cursor.image = CommandCursor::kOwnUnit; }, 18,
         SYS_GUI_EVENT_HOVER,
         [&](const Seen& s) {
             EXPECT_EQ(mouse.Cursor(), ::Gui::Sprite(CommandCursor::kOwnUnit));
             EXPECT_EQ(s.viewX, 0) << "and never scrolls";
             EXPECT_EQ(s.result, 0);
         }},
    };
    // Created before the rows run, so that the cursor image the last row compares against really
    // exists.
    playtest::Gui gui;
    gui.SetSprite(CommandCursor::kOwnUnit, 4, 4, 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // All rows share one fixture, so the cursor, queue, panel, view and mouse are put back
        // before each; a row may not count on what an earlier one left.
        cursor.Init();
        cursor.Cancel();
        queue.Reset();
        panel.page = 0;
        panel.group = ControlPanelLink::kNone;
        screen.closeFlag = 0;
        screen.ShowMessagePanel(false, PlayScreen::kNone);
        minimap.SetViewPos(0, 0);
        mouse.frozen = 0;
        row.state();
        // Cleared after the preparation, so that only sounds caused by the event itself are seen.
        sounds.clear();
        Seen seen;
        seen.result = screen.HandleCommand(row.id, row.event, 0);
        for (const Command& c : Pushed()) seen.codes.push_back(c.code);
        seen.sounds = sounds;
        seen.panelOpen = screen.panelOpen;
        seen.scrollDrag = cursor.scrollDrag;
        seen.facingDrag = cursor.facingDrag;
        seen.closeFlag = screen.closeFlag;
        seen.viewX = minimap.viewX();
        seen.viewY = minimap.viewY();
        row.check(seen);
    }
    screen.closeFlag = 0;
}

// The keys read on every pass, through a keyboard on scripted input.
class Keys : public Screen {
protected:
    void SetUp() override
    {
        // The screen is already initialised when the keyboard and the pause call are put into its
        // links; this works because each pass looks them up there.
        Screen::SetUp();
        keyboard.Create(&input);
        screen.links.keyboard = &keyboard;
        screen.links.pause = [this] { ++pauses; };
    }
    void TearDown() override
    {
        keyboard.Release();
        // The session is global, so a test that switched to a network game must not leave that
        // mode to the next one.
        g_session->image.header.mode = kModeSingle;
        Screen::TearDown();
    }
    // One pass of the screen over a frame in which exactly these keys are down.
    void Pass(std::initializer_list<uint8_t> down, PlayScreen* on = nullptr)
    {
        // Starts from the last input frame, so everything but the keys stays as it was; 0x80 marks
        // a key as down. The frame has to be pushed, pumped and polled before Tick, or the screen
        // would still see the old keys.
        platform::ScriptedInput::Frame frame = input.Tail();
        frame.keys.fill(0);
        for (uint8_t code : down) frame.keys[code] = 0x80;
        input.Push(frame);
        input.Pump();
        keyboard.Poll();
        EXPECT_EQ((on ? *on : screen).Tick(), 1);
    }
    // The second pass releases the key, so that a later press of the same key counts as a new one.
    void Press(uint8_t code)
    {
        Pass({code});
        Pass({});
    }

    platform::ScriptedInput input;
    SYS_KEYBOARD keyboard;
    int pauses = 0;
};

TEST_F(Keys, F8AndF12WorkOutsideNetworkGamesOnlyAndF11Always)
{
    GameSessionHeader& h = g_session->image.header;
    struct Case {
        uint8_t mode;
        uint8_t key;
        uint32_t ticksPerStep;  // after the press, from 1
        int pauses;
        uint32_t shot;
    };
    const Case cases[] = {
        {kModeSingle, platform::kKeyF8, 5, 0, 0},  {kModeSingle, platform::kKeyF12, 1, 1, 0},
        {kModeSingle, platform::kKeyF11, 1, 0, 1}, {kModeNetwork, platform::kKeyF8, 1, 0, 0},
        {kModeNetwork, platform::kKeyF12, 1, 0, 0}, {kModeNetwork, platform::kKeyF11, 1, 0, 1},
        {kModeSingle, platform::kKeyF9, 1, 0, 0},
    };
    // Each case starts from speed 1 with no request pending, so every value checked comes from its
    // one key press. F9 is the row for a key that does nothing.
    for (const Case& c : cases) {
        h.mode = c.mode;
        h.ticksPerStep = 1;
        h.screenshotRequest = 0;
        h.interfaceRedraw = 0;
        pauses = 0;
        Press(c.key);
        EXPECT_EQ(uint32_t(h.ticksPerStep), c.ticksPerStep) << int(c.mode) << " key " << int(c.key);
        EXPECT_EQ(pauses, c.pauses) << int(c.mode) << " key " << int(c.key);
        // The redraw flag is 1 exactly in the case that pauses, so the pause count serves as its
        // expected value too.
        EXPECT_EQ(uint32_t(h.interfaceRedraw), uint32_t(c.pauses)) << "a pause redraws the interface";
        EXPECT_EQ(uint32_t(h.screenshotRequest), c.shot) << int(c.mode) << " key " << int(c.key);
    }
    h.mode = kModeSingle;
    h.ticksPerStep = 5;
    Press(platform::kKeyF8);
    EXPECT_EQ(uint32_t(h.ticksPerStep), 1u) << "F8 toggles back";
}

TEST_F(Keys, AHeldArrowScrollsOneTilePerPassAndTwoWithScrolling)
{
    minimap.SetViewPos(20, 20);
    Pass({platform::kKeyRight});
    Pass({platform::kKeyRight});
    // Two held arrows act in the same pass: x makes its third step to 23 while y makes its first
    // to 21. The clock stands still here, so the edge zones' 50 ms limit does not apply to keys.
    Pass({platform::kKeyRight, platform::kKeyDown});
    EXPECT_EQ(minimap.viewX(), 23);
    EXPECT_EQ(minimap.viewY(), 21);
    screen.links.scrolling = true;
    // Two tiles each way: x goes from 23 to 21 and y from 21 to 19.
    Pass({platform::kKeyLeft, platform::kKeyUp});
    EXPECT_EQ(minimap.viewX(), 21);
    EXPECT_EQ(minimap.viewY(), 19);
    Pass({});
    EXPECT_EQ(minimap.viewX(), 21) << "released";
}

TEST_F(Keys, EnterOpensTheSecondButtonsMessageOnlyInANetworkGame)
{
    AddMessages(3);
    for (uint8_t mode : {kModeSingle, kModeNetwork}) {
        g_session->image.header.mode = mode;
        // A new screen for each mode, so neither an open panel nor a remembered key carries over.
        // It shares the links and so also the keyboard, the messages' panel factory and the map
        // view.
        PlayScreen other;
        other.SetLinks(screen.links);
        other.Init(SYS_RECT::FromSize(0, 0, 800, 600));
        other.RefreshMessageButtons();
        // Emptied first, so that a pointer found later proves that this screen made a panel in
        // this round.
        made = nullptr;
        Pass({platform::kKeyReturn}, &other);
        Pass({}, &other);
        EXPECT_EQ(other.panelOpen, mode == kModeNetwork) << int(mode);
        if (mode == kModeNetwork) {
            ASSERT_NE(made, nullptr);
            EXPECT_EQ(made->built, (std::vector<uint16_t>{other.Button(1)->slot}));
        }
        // Closing gives the shared map view its full height back before this screen goes away.
        other.ShowMessagePanel(false, PlayScreen::kNone);
    }
}

}  // namespace
