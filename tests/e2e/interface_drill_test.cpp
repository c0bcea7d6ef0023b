// The interface drill played in process: the program's game start, headless display and
// scripted input, passes 20 ms apart on a virtual clock; the commands the clicks gave are
// recorded as they run and replayed by hmsim, which must reach the same world.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/play/command_cursor.h"
#include "game/play/control_panel_link.h"
#include "game/play/map_view_area.h"
#include "game/play/message_button.h"
#include "game/play/play_screen.h"
#include "game/resources/gui_resources.h"
#include "game/shell/game_host.h"
#include "game/shell/screen_mode.h"
#include "game/shell/setup_options.h"
#include "game/shell/shell.h"
#include "game/view/minimap.h"
#include "platform/display/headless_display.h"
#include "platform/input/scripted_input.h"
#include "platform/os/clock.h"
#include "sys/sys_bitmap.h"
#include "sys/sys_input.h"
#include "sys/sys_mouse.h"
#include "tests/e2e/in_game_fixture.h"
#include "tests/support/temp_dir.h"
#include "world/houses/plan.h"
#include "world/houses/plan_pool.h"
#include "world/map/terrain_map.h"
#include "world/session/command_queue.h"
#include "world/session/game_session.h"
#include "world/session/message_log.h"
#include "world/units/unit_pool.h"
#include "world/world.h"

namespace {

constexpr uint8_t kWalk = 7, kAttack = 8, kPlacePlan = 29, kRemovePlan = 30;

class InterfaceDrill : public InGame {
protected:
    void SetUp() override
    {
        InGame::SetUp();
        ASSERT_TRUE(Start(6));
        ASSERT_NE(g_playScreen, nullptr);
        ASSERT_NE(g_commandCursor, nullptr);
        ASSERT_NE(g_gameHost.mapViewArea, nullptr);
        ASSERT_NE(g_playScreen->links.panel, nullptr);
        g_commandQueue->SetObserver(&recorder_);
        Passes(10);  // a drawn frame gives the units their picture rectangles
    }
    void TearDown() override
    {
        if (g_commandQueue) g_commandQueue->SetObserver(nullptr);
        InGame::TearDown();
    }

    void MoveTo(Point p)
    {
        script_->MoveTo(p.x, p.y);
        Settle();
    }
    void Click(Point p, platform::ScriptedInput::Button button)
    {
        script_->Click(p.x, p.y, button);
        Settle();
    }

    SYS_MOUSE& mouse() { return *g_app.input->Mouse(); }
    ControlPanelLink& panel() { return *g_playScreen->links.panel; }

    // The centres of the view's tiles in rows, with the tile each shows.
    struct TilePoint {
        Point at;
        uint8_t x, y;
    };
    std::vector<TilePoint> TileCentres()
    {
        std::vector<TilePoint> found;
        const SYS_RECT& r = View().full;
        for (int32_t y = r.top + 20; y < r.bottom; y += MapViewArea::kTilePixels)
            for (int32_t x = r.left + 20; x < r.right; x += MapViewArea::kTilePixels) {
                uint8_t tx = 0, ty = 0;
                PickedObject o;
                if (View().TileAt(x, y, tx, ty) && !View().PickObject(x, y, o)) found.push_back({{x, y}, tx, ty});
            }
        return found;
    }
    static bool OpenGround(uint8_t x, uint8_t y)
    {
        const Tile* t = g_terrainMap->Tile(x, y);
        return t->IsWalkable() && t->unit == kNoUnit && !t->IsHouseTile() && !t->HasRoad();
    }

    CommandRecorder recorder_;
};

TEST_F(InterfaceDrill, ClicksSelectWalkAttackAndLayRoadsAndTheirReplayReachesTheSameWorld)
{
    // Over an own soldier the cursor says so; a click shows him on the unit page.
    uint16_t soldier = 0xFFFF;
    const std::optional<Point> own = SoldierOf(0, soldier);
    ASSERT_TRUE(own) << "no own soldier in the view";
    MoveTo(*own);
    EXPECT_EQ(g_commandCursor->image, CommandCursor::kOwnUnit);
    EXPECT_EQ(mouse().Cursor(), Gui::Sprite(CommandCursor::kOwnUnit));
    Click(*own, platform::ScriptedInput::kLeft);
    const uint16_t group = g_unitPool->Get(soldier)->GroupId();
    EXPECT_EQ(panel().Page(), 3);
    EXPECT_EQ(panel().SelectedGroup(), group);

    // A right-drag on open ground: pressed, moved 12 right and 12 up, released.
    std::optional<TilePoint> ground;
    for (const TilePoint& t : TileCentres())
        if (OpenGround(t.x, t.y) && (!ground || t.at.y > ground->at.y)) ground = t;
    ASSERT_TRUE(ground);
    MoveTo(ground->at);
    script_->ButtonDown(platform::ScriptedInput::kRight);
    Passes(2);
    EXPECT_TRUE(g_commandCursor->facingDrag);
    script_->MoveBy(12, -12);
    Passes(2);
    EXPECT_EQ(g_commandCursor->facing, 1);
    script_->ButtonUp(platform::ScriptedInput::kRight);
    Settle();
    EXPECT_FALSE(g_commandCursor->facingDrag);
    const std::vector<Command> walks = recorder_.OfCode(kWalk);
    ASSERT_EQ(walks.size(), 1u);
    const Command walk = walks[0];
    EXPECT_EQ((std::vector<uint32_t>{walk.player, walk.arg[0], walk.arg[1], walk.arg[2], walk.arg[3]}),
              (std::vector<uint32_t>{0, group, ground->x, ground->y, 1}));

    // A right click on an enemy soldier attacks him with the shown group.
    uint16_t enemy = 0xFFFF;
    const std::optional<Point> foe = SoldierOf(1, enemy);
    ASSERT_TRUE(foe) << "no enemy soldier in the view";
    Click(*foe, platform::ScriptedInput::kRight);
    const std::vector<Command> attacks = recorder_.OfCode(kAttack);
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(uint32_t(attacks[0].arg[0]), group);

    // Road placement: three clicks lay three plans, a fourth on the first removes it.
    g_commandCursor->BeginPlacement(PlanKind::kRoad, 0);
    std::vector<TilePoint> road;
    for (const TilePoint& t : TileCentres())
        if (road.size() < 3 && OpenGround(t.x, t.y) && g_planPool->CanPlace(0, PlanKind::kRoad, t.x, t.y, 0))
            road.push_back(t);
    ASSERT_EQ(road.size(), 3u);
    for (const TilePoint& t : road) Click(t.at, platform::ScriptedInput::kLeft);
    for (const TilePoint& t : road) EXPECT_EQ(g_terrainMap->Tile(t.x, t.y)->PlanKind(0), PlanKind::kRoad);
    Click(road[0].at, platform::ScriptedInput::kLeft);
    EXPECT_EQ(g_terrainMap->Tile(road[0].x, road[0].y)->PlanKind(0), 0);
    EXPECT_EQ(recorder_.OfCode(kPlacePlan).size(), 3u);
    ASSERT_EQ(recorder_.OfCode(kRemovePlan).size(), 1u);
    EXPECT_EQ(uint32_t(recorder_.OfCode(kRemovePlan)[0].arg[0]), road[0].x);
    g_commandCursor->Cancel();

    // Held in the right edge zone the pointer scrolls the view east.
    const int32_t viewX = g_gameHost.minimap->viewX();
    script_->MoveTo(ScreenModeOf(g_setupOptions.resolution).width - 1, View().full.top + 200);
    Passes(10);
    EXPECT_GT(g_gameHost.minimap->viewX(), viewX);

    // F11 writes the frame as a picture in the working folder.
    script_->PressKey(87);
    Passes(4);
    EXPECT_GT(std::filesystem::file_size(dir_.path() / "shot000.pcx"), 0u);

    Passes(20);
    const uint32_t tick = g_session->tick();
    const uint64_t hash = World::Hash();
    g_commandQueue->SetObserver(nullptr);
    const std::string lines = recorder_.Lines();
    WriteFileBytes(dir_.path() / "replay.txt", lines);
    char expected[64];
    std::snprintf(expected, sizeof expected, "ticks=%u hash=%016" PRIx64 " ", tick, hash);
    const std::string last = RunHmsim(dir_, "--mission 6 --ticks " + std::to_string(tick) + " --commands " +
                                                dir_.File("replay.txt"));
    EXPECT_EQ(last.rfind(expected, 0), 0u) << last << "\nreplayed:\n" << lines;
}

TEST_F(InterfaceDrill, AMessageButtonOpensThePanelBelowAShorterView)
{
    ASSERT_NE(g_messageLog, nullptr);
    g_messageLog->AddAt("A message to read.", 3, 20, 24);
    g_playScreen->RefreshMessageButtons();
    Passes(2);
    const SYS_RECT button = g_playScreen->Button(0)->rect;
    Click({(button.left + button.right) / 2, (button.top + button.bottom) / 2}, platform::ScriptedInput::kLeft);
    ASSERT_TRUE(g_playScreen->panelOpen);
    const ScreenMode& mode = ScreenModeOf(g_setupOptions.resolution);
    EXPECT_EQ(View().rect.Height(), mode.tilesHigh * 40 - PlayScreen::kPanelHeight);
    EXPECT_EQ(g_playScreen->panelSlot, 0);

    // Frames later the bottom rows under the panel still show the panel picture: neither the
    // terrain nor the world is drawn over it.
    g_gameHost.TerrainViewRedrawAll();
    Passes(6);
    const SYS_BITMAP* picture = ::Gui::Sprite(g_playScreen->Sprites().panel);
    ASSERT_NE(picture, nullptr);
    const SYS_RECT area = g_playScreen->MessageArea();
    const auto* device = static_cast<const platform::HeadlessDisplay*>(g_app.display->device());
    int differing = 0;
    for (int32_t x = area.left + 40; x < area.right; x += 7) {
        const int32_t y = area.bottom - 3;
        differing += device->BackPixel(x, y) != picture->Pixel(x - area.left, y - area.top);
    }
    EXPECT_EQ(differing, 0);
}

}  // namespace
