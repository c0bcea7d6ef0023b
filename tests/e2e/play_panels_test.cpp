// The control panel's pages in the running game: each one is drawn inside the left column
// below the minimap and nowhere else.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <optional>
#include <vector>

#include "game/play/command_cursor.h"
#include "game/play/map_view_area.h"
#include "game/play/message_panel_link.h"
#include "game/resources/gui_resources.h"
#include "game/shell/screen_mode.h"
#include "world/houses/plan.h"
#include "world/houses/plan_pool.h"
#include "world/map/terrain_map.h"
#include "world/session/command_queue.h"
#include "world/session/message_log.h"
#include "world/world.h"
#include "tests/e2e/in_game_fixture.h"
#include "world/houses/house_pool.h"
#include "world/units/unit_pool.h"

namespace {

// Finds objects of player 0 in the running mission, for pages that show a house or a unit. The
// pools are searched from index 0 and the first match is taken.
class PlayPanels : public InGame {
protected:
    uint16_t FirstOwnHouse(uint8_t type)
    {
        for (uint16_t i = 0; i < HousePool::kCapacity; ++i)
            if (const House* h = g_housePool->GetUsed(i); h && h->owner == 0 && h->type == type) return i;
        // The value for no match; it lies outside the range searched.
        return 0xFFFF;
    }
    uint16_t FirstOwnUnit(bool soldier)
    {
        for (uint16_t i = 0; i < 2000; ++i)
            if (const Unit* u = g_unitPool->GetUsed(i); u && u->owner == 0 && u->IsSoldier() == soldier) return i;
        return 0xFFFF;
    }
};

// Draws one full frame as a reference, then shows page after page and counts the pixels of the
// left column that changed outside the panel's rectangle. Columns from mapViewX on are not
// compared.
TEST_F(PlayPanels, EveryPageDrawsOnlyInsideThePanel)
{
    ASSERT_TRUE(Start(1));
    // Mode 1 is the resolution the fixture's SetUp() puts into the options.
    const ScreenMode& mode = ScreenModeOf(1);
    const SYS_RECT panel = g_controlPanel->rect;
    EXPECT_EQ(panel.Width(), mode.mapViewX);
    EXPECT_EQ(panel.Height(), 448);
    struct Page {
        uint8_t page;
        // A house index for pages 1 and 2, a unit index for pages 3 and 4, and 0 for the others.
        uint16_t object;
        const char* name;
    };
    const std::vector<Page> pages = {
        {0, 0, "empty"},
        {1, FirstOwnHouse(11), "storehouse"},
        {1, FirstOwnHouse(9), "woodcutter"},
        {2, FirstOwnHouse(9), "demolish"},
        {3, FirstOwnUnit(true), "soldier"},
        {3, FirstOwnUnit(false), "citizen"},
        {4, FirstOwnUnit(true), "walk"},
        {9, 0, "build"},
        {10, 0, "distribution"},
        {14, 0, "statistics"},
        {15, 0, "menu"},
        {16, 0, "load"},
        {17, 0, "save"},
        {18, 0, "settings"},
        {19, 0, "quit"},
    };
    DrawFullFrame();
    // One byte per pixel, row after row: the pixel at x 10, y 2 is at 2 * 1024 + 10 = 2058.
    std::vector<uint8_t> before(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) before[size_t(y) * kWidth + x] = Device().BackPixel(x, y);
    for (const Page& p : pages) {
        // No Pass() runs in this loop, so the game is not stepped between the reference frame and
        // the comparison.
        g_controlPanel->ShowPage(p.page, p.object);
        EXPECT_EQ(g_controlPanel->Page(), p.page) << p.name;
        g_session->image.header.interfaceRedraw = 1;
        g_app.display->DrawFrame(DrawGameFrame);
        Shot(std::string("panel_") + p.name);
        // The reference is not renewed between pages, so each page is held against the same
        // starting picture.
        int outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < mode.mapViewX; ++x)
                if (!panel.Contains(x, y) && Device().BackPixel(x, y) != before[size_t(y) * kWidth + x]) ++outside;
        EXPECT_EQ(outside, 0) << p.name;
    }
}

// Covers the file of slot names: missing, written by a save, cut short, and kept apart for network
// games. Events go straight to the panel without passes, so the tick set below is still the same
// when the save is made.
TEST_F(PlayPanels, SavingNamesTheSlotAndWritesTheNamesFileWhole)
{
    ASSERT_TRUE(Start(1));
    const std::filesystem::path names = dir_.path() / "data" / "save" / "saves.dat";
    std::filesystem::remove(names);
    // At ten ticks a second 40,200 ticks are 4,020 seconds, or 67 minutes, which the slot name
    // must show as 1:07.
    g_session->image.header.tick = 40200;
    g_controlPanel->ShowPage(17, 0);
    EXPECT_EQ(g_controlPanel->Names().Get(0), std::string(Gui::Text(202))) << "no file: the default names";
    EXPECT_EQ(g_controlPanel->Names().Get(9), std::string(Gui::Text(203)));
    // Control 75 on the save page is slot 0. A save that works brings the panel back to page 0.
    g_controlPanel->HandleEvent(75, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(g_controlPanel->Page(), 0);
    // The whole file as it should be: ten records of 120 bytes filled with zeros, slot 9 starting
    // at byte 1080. Names are copied without a terminator because the zeros behind them already
    // end them.
    std::string expected(1200, '\0');
    auto put = [&](int slot, const std::string& name) { expected.replace(size_t(slot) * 120, name.size(), name); };
    char first[64];
    std::snprintf(first, sizeof first, Gui::Text(205), int(g_session->image.header.missionNumber), 1, 7);
    put(0, first);
    for (int i = 1; i < 9; ++i) put(i, Gui::Text(202));
    put(9, Gui::Text(203));
    EXPECT_EQ(ReadFileBytes(names), expected) << "1 hour and 7 minutes at tick 40,200";
    // The expected name was built with the same format text as the panel's, so this checks
    // separately that the time really appears in it.
    EXPECT_NE(std::string(first).find("1:07"), std::string::npos) << first;

    // A short file keeps its whole records; a record without its terminator ends at byte 119.
    std::string shortFile = std::string(120, 'a') + std::string("mine") + std::string(116, '\0') + "x";
    // These are 241 bytes: a full record without a terminator, a full record holding "mine", and a
    // single byte of a third, which is not enough and leaves slot 2 with its default name.
    WriteFileBytes(names, shortFile);
    g_controlPanel->ShowPage(16, 0);
    EXPECT_EQ(g_controlPanel->Names().Get(0), std::string(119, 'a'));
    EXPECT_EQ(g_controlPanel->Names().Get(1), std::string("mine"));
    EXPECT_EQ(g_controlPanel->Names().Get(2), std::string(Gui::Text(202)));

    // A network game keeps its names apart, from text 206; a save there is never loaded here.
    g_session->image.header.mode = kModeNetwork;
    // The mode is switched just for this call, so the same panel writes to the network list while
    // the rest of the test stays single-player.
    ASSERT_TRUE(g_controlPanel->SaveToSlot(4));
    g_session->image.header.mode = kModeSingle;
    const std::string network = ReadFileBytes(dir_.path() / "data" / "save" / "savesm.dat");
    ASSERT_EQ(network.size(), 1200u);
    char fifth[64];
    std::snprintf(fifth, sizeof fifth, Gui::Text(206), int(g_session->image.header.missionNumber), 1, 7);
    // Slot 4 starts at 4 * 120 = 480, and reading it as a C string stops at the record's first
    // zero.
    EXPECT_EQ(std::string(network.c_str() + 480), fifth);
    EXPECT_EQ(std::string(network.c_str()), Gui::Text(202));
    EXPECT_EQ(ReadFileBytes(names), shortFile) << "the single-player file untouched";

    // Loading an empty slot fails and keeps the load page.
    g_controlPanel->HandleEvent(93, SYS_GUI_EVENT_CLICK, 0);
    // Load buttons count up from 85 for slot 0, so 93 is slot 8, where this test has saved
    // nothing.
    EXPECT_EQ(g_controlPanel->Page(), 16);
    // The names file was replaced above and now calls this slot a row of letters, yet the game
    // saved in it still loads.
    g_controlPanel->HandleEvent(85, SYS_GUI_EVENT_CLICK, 0);
    EXPECT_EQ(g_controlPanel->Page(), 0) << "slot 0 holds the save";
}

// Every page change happens inside the dispatch of the click that asked for it; each is made
// here through the mouse and the keyboard, so the sanitizers see the old page go mid-pass.
TEST_F(PlayPanels, EveryPageChangingButtonWorksThroughRealInput)
{
    ASSERT_TRUE(Start(1));
    Passes(5);
    // One action and the page it must lead to. A nonzero id is clicked on the panel; otherwise the
    // key is pressed.
    struct Step {
        uint16_t id;  // 0: the key instead
        uint8_t key;
        uint8_t page;
    };
    // The order matters: each button must exist on the page the step before it opened. The same
    // control can lead to different places, as 68 goes to page 0 from page 13 but to page 15 from
    // page 16.
    const Step steps[] = {
        {60, 0, 9},   {68, 0, 0},  {61, 0, 10}, {62, 0, 11}, {63, 0, 12}, {64, 0, 13}, {68, 0, 0},
        {65, 0, 14},  {0, 1, 0},   {67, 0, 15}, {70, 0, 16}, {68, 0, 15}, {69, 0, 17}, {68, 0, 15},
        {71, 0, 18},  {0, 1, 15},  {72, 0, 19}, {74, 0, 15}, {68, 0, 0},  {0, 3, 10}, {0, 1, 0},
        {0, 5, 15},   {72, 0, 19},
    };
    for (const Step& s : steps) {
        if (s.id) ClickPanel(s.id);
        else Key(s.key);
        ASSERT_EQ(g_controlPanel->Page(), s.page) << "after " << (s.id ? "button " : "key ") << int(s.id ? s.id : s.key);
    }
    // A saved game loaded from the load page, in the middle of the click's dispatch.
    ASSERT_TRUE(g_controlPanel->SaveToSlot(2));
    // The table ends on page 19, so 74 leads back to the menu, 70 opens the load page and 87 is
    // slot 2, saved just above.
    ClickPanel(74);
    ClickPanel(70);
    ClickPanel(87);
    EXPECT_EQ(g_controlPanel->Page(), 0);
    // A few passes after the load, so that anything still pointing into the replaced game would be
    // used.
    Passes(3);

    // The message panel closes from its own buttons: close, and delete.
    for (uint16_t button : {43, 28}) {
        const uint16_t slot = g_messageLog->AddAt("news", 7, 10, 10);
        g_playScreen->RefreshMessageButtons();
        g_playScreen->ShowMessagePanel(true, slot);
        Passes(2);
        ASSERT_NE(g_playScreen->messagePanel, nullptr);
        // These buttons belong to the message panel's own list, so ClickPanel(), which searches
        // the control panel, would not find them.
        ClickControl(g_playScreen->messagePanel->Controls(), button, "on the message panel");
        EXPECT_FALSE(g_playScreen->panelOpen) << button;
        // Holds both ways: after 43 the text must still be there, after 28 it must be gone.
        EXPECT_EQ(g_messageLog->Text(slot) != nullptr, button == 43) << "delete removes the message";
    }
}

// Mission 6 played by mouse and keys with each executed command recorded, so that a test can
// replay the list afterwards.
class PlayByMouse : public InGame {
protected:
    void SetUp() override
    {
        InGame::SetUp();
        ASSERT_TRUE(Start(6));
        // Attached after the start and before the first pass, so no command run by the passes is
        // missed.
        g_commandQueue->SetObserver(&recorder_);
        Passes(10);
    }
    void TearDown() override
    {
        // The queue must drop its pointer before the recorder goes away with the fixture. The
        // check covers a start that failed before there was a queue.
        if (g_commandQueue) g_commandQueue->SetObserver(nullptr);
        InGame::TearDown();
    }
    void ClickMap(Point p, platform::ScriptedInput::Button button = platform::ScriptedInput::kLeft)
    {
        script_->Click(p.x, p.y, button);
        Settle();
    }
    struct TilePoint {
        Point at;
        uint8_t x, y;
    };
    // Open tiles of the view, in rows, that pass the test.
    template <typename Test>
    std::vector<TilePoint> Tiles(Test test)
    {
        std::vector<TilePoint> found;
        const SYS_RECT& r = View().full;
        // The lowest kPanelHeight pixels of the view are left out, so no returned point lies where
        // an open message panel would cover it.
        for (int32_t y = r.top + 20; y + 20 < r.bottom - PlayScreen::kPanelHeight; y += MapViewArea::kTilePixels)
            for (int32_t x = r.left + 20; x < r.right; x += MapViewArea::kTilePixels) {
                uint8_t tx = 0, ty = 0;
                PickedObject o;
                // Points on a drawn object are skipped even if the tile is free, since a click
                // there would pick the object instead of the ground.
                if (!View().TileAt(x, y, tx, ty) || View().PickObject(x, y, o)) continue;
                const Tile* t = g_terrainMap->Tile(tx, ty);
                if (t->IsWalkable() && t->unit == kNoUnit && !t->IsHouseTile() && !t->HasRoad() && test(tx, ty))
                    found.push_back({{x, y}, tx, ty});
            }
        return found;
    }
    CommandRecorder recorder_;
};

TEST_F(PlayByMouse, BuildsCommandsSavesAndLoadsThroughThePanel)
{
    constexpr uint8_t kPlacePlan = 29, kTurnLeft = 11, kWalk = 7, kAttack = 8;
    // Key 1: the build page, with the road tool chosen.
    Key(2);
    ASSERT_EQ(g_controlPanel->Page(), 9);
    ClickPanel(135);
    EXPECT_EQ(g_commandCursor->mode, CommandCursor::kPlacement);
    EXPECT_EQ(g_commandCursor->planKind, PlanKind::kRoad);
    std::vector<TilePoint> road = Tiles([](uint8_t x, uint8_t y) { return g_planPool->CanPlace(0, PlanKind::kRoad, x, y, 0); });
    ASSERT_GE(road.size(), 3u);
    road.resize(3);
    // ClickMap() settles after each click, so a plan has been laid before the next click comes.
    for (const TilePoint& t : road) ClickMap(t.at);
    for (const TilePoint& t : road) EXPECT_EQ(g_terrainMap->Tile(t.x, t.y)->PlanKind(0), PlanKind::kRoad);

    // A released house type: its button, then a map click places it and the tool goes back to roads.
    uint16_t houseButton = 0;
    uint8_t houseType = 0;
    // Takes the first enabled button among the ids 106 to 133; the last condition keeps later ones
    // from replacing it.
    for (SYS_GUI_CONTROL* c : g_controlPanel->Controls())
        if (c->id >= 106 && c->id <= 133 && c->IsEnabled() && !houseButton) houseButton = c->id;
    ASSERT_NE(houseButton, 0) << "no released house type";
    ClickPanel(houseButton);
    ASSERT_EQ(g_commandCursor->planKind, PlanKind::kHouse);
    // Read from the cursor after the click, because the button's id does not say which type it
    // stands for. The site search below needs it.
    houseType = g_commandCursor->houseType;
    const std::vector<TilePoint> sites =
        Tiles([&](uint8_t x, uint8_t y) { return g_planPool->CanPlace(0, PlanKind::kHouse, x, y, houseType); });
    ASSERT_FALSE(sites.empty());
    ClickMap(sites.back().at);
    // Three roads and one house.
    EXPECT_EQ(recorder_.OfCode(kPlacePlan).size(), 4u);
    EXPECT_EQ(g_commandCursor->planKind, PlanKind::kRoad) << "placement returns to roads";
    ClickMap(sites.front().at, platform::ScriptedInput::kRight);
    EXPECT_NE(g_commandCursor->mode, CommandCursor::kPlacement) << "a right click ends it";

    // A soldier: selected on the map, walked by a right-drag, turned by the panel, sent at an enemy.
    uint16_t soldier = 0xFFFF;
    // Placement has ended by now, so the left click selects the soldier instead of laying a plan.
    const std::optional<Point> own = SoldierOf(0, soldier);
    ASSERT_TRUE(own);
    ClickMap(*own);
    ASSERT_EQ(g_controlPanel->Page(), 3);
    const std::vector<TilePoint> ground = Tiles([](uint8_t, uint8_t) { return true; });
    ASSERT_FALSE(ground.empty());
    // The list runs from top to bottom, so its last entry is the lowest open tile found.
    script_->MoveTo(ground.back().at.x, ground.back().at.y);
    Settle();
    script_->ButtonDown(platform::ScriptedInput::kRight);
    // Press, move and release each get passes of their own, so the game sees a drag and not just
    // its end. It must still yield a single walk command.
    Passes(2);
    script_->MoveBy(12, -12);
    Passes(2);
    script_->ButtonUp(platform::ScriptedInput::kRight);
    Settle();
    EXPECT_EQ(recorder_.OfCode(kWalk).size(), 1u);
    ClickPanel(144);
    EXPECT_EQ(recorder_.OfCode(kTurnLeft).size(), 1u);
    uint16_t enemy = 0xFFFF;
    // Unlike the walk, this part is optional: with no enemy soldier in view it is left out.
    if (const std::optional<Point> foe = SoldierOf(1, enemy)) {
        ClickMap(*foe, platform::ScriptedInput::kRight);
        EXPECT_EQ(recorder_.OfCode(kAttack).size(), 1u);
    }

    // The menu tab, the save page, slot 0.
    Key(5);
    ASSERT_EQ(g_controlPanel->Page(), 15);
    ClickPanel(69);
    ASSERT_EQ(g_controlPanel->Page(), 17);
    ClickPanel(75);
    EXPECT_EQ(g_controlPanel->Page(), 0);
    // Taken after the click has settled, as are the values compared after the load, so the game
    // has had the same passes since the button in both cases.
    const uint32_t savedTick = g_session->tick();
    const uint64_t savedHash = World::Hash();
    EXPECT_GT(std::filesystem::file_size(dir_.path() / "data" / "save" / "game000.sav"), 0u);

    // 40 passes of 20 ms move the game 800 ms on, so the load has something to undo.
    Passes(40);
    EXPECT_GT(g_session->tick(), savedTick);
    Key(5);
    ClickPanel(70);
    ASSERT_EQ(g_controlPanel->Page(), 16);
    ClickPanel(85);
    EXPECT_EQ(g_controlPanel->Page(), 0);
    EXPECT_EQ(g_session->tick(), savedTick);
    EXPECT_EQ(World::Hash(), savedHash) << "the world of the save";

    // Played on from the load, the commands executed up to the save replay to the same world.
    Passes(40);
    const uint32_t tick = g_session->tick();
    const uint64_t hash = World::Hash();
    g_commandQueue->SetObserver(nullptr);
    // Commands recorded after the save are dropped, because the load took the world back to before
    // them.
    WriteFileBytes(dir_.path() / "replay.txt", recorder_.Lines(savedTick));
    char expected[64];
    std::snprintf(expected, sizeof expected, "ticks=%u hash=%016" PRIx64 " ", tick, hash);
    const std::string last =
        RunHmsim(dir_, "--mission 6 --ticks " + std::to_string(tick) + " --commands " + dir_.File("replay.txt"));
    // Finding the text at position 0 means the last line starts with it. The space at its end
    // makes sure the whole hash was compared.
    EXPECT_EQ(last.rfind(expected, 0), 0u) << last << "\nreplayed:\n" << recorder_.Lines(savedTick);
}

}  // namespace
