/*
 * Sets up a small clickable scene on top of the house fixture. SetUp fills a sprite list, sizes
 * the minimap, lays a map view over both and gives a command cursor its links to mouse, minimap,
 * view and panel. Tests place units and the mouse, then look at the outcome in the command queue,
 * the recording panel and the sound and speech lists. The pointer tile and the queue are also
 * reached through globals, set in SetUp and cleared in TearDown.
 */
#pragma once
// A town world seen through a map view at (200, 0) scrolled to tile (0, 0): the house
// fixture's pools and map, every tile revealed to player 0, a unit sprite list of plain
// rectangles and a mouse the tests place by hand.

#include <memory>

#include "game/play/command_cursor.h"
#include "game/play/control_panel_link.h"
#include "game/play/map_view_area.h"
#include "game/resources/sprite_list.h"
#include "game/view/minimap.h"
#include "sys/sys_mouse.h"
#include "tests/game/play/play_fixture.h"
#include "tests/world/houses/house_fixture.h"
#include "world/map/pointer_tile.h"
#include "world/session/command_queue.h"

// Notes panel calls in public fields. Whatever a test writes into `group` is returned as both the
// selected and the highlighted group.
class RecordingPanel : public ControlPanelLink {
public:
    void ShowPage(uint8_t p, uint16_t object) override
    {
        page = p;
        shown = object;
        ++pagesShown;
    }
    uint8_t Page() const override { return page; }
    uint16_t SelectedGroup() const override { return group; }
    uint16_t HighlightedGroup() const override { return group; }
    void ResetBuildItem() override { ++buildResets; }

    uint8_t page = 0;
    uint16_t shown = kNone;
    uint16_t group = kNone;
    int pagesShown = 0;
    int buildResets = 0;
};

class PlayWorld : public HouseWorld {
protected:
    static constexpr int32_t kViewLeft = 200;
    static constexpr int32_t kViewTop = 0;
    // Unit body sprites: 20 x 40 with the hotspot at the bottom middle.
    static constexpr uint16_t kBodySprite = 3;

    void SetUp() override
    {
        // Comes first because the loop below already works on `map`.
        HouseWorld::SetUp();
        for (uint8_t y = 0; y < town::kSize; ++y)
            for (uint8_t x = 0; x < town::kSize; ++x) {
                map->Tile(x, y)->SetRevealed(0);
                map->Tile(x, y)->shade = 0;
            }
        std::vector<uint8_t> px(20 * 40, 9);
        SYS_BITMAP body;
        body.Create(20, 40, px.data());
        body.xOffset = -10;
        body.yOffset = -40;
        unitSprites.Resize(10);
        unitSprites.SetImage(kBodySprite, body);
        // The sprite list took its own copy in SetImage, so the local picture can go.
        body.Free();
        minimap.Init(10, 10);
        // 15 tiles of 40 pixels make 600, the side of the view rectangle below.
        minimap.SetViewSize(15, 15);
        minimap.Recreate();
        minimap.SetViewPos(0, 0);
        area = std::make_unique<MapViewArea>(MapViewArea::kControlId, SYS_RECT::FromSize(kViewLeft, kViewTop, 600, 600),
                                             &minimap, &unitSprites);
        pointer = std::make_unique<PointerTile>(1, 1);
        g_pointerTile = pointer.get();
        mouse.SetScreenRect(SYS_RECT::FromSize(0, 0, 1280, 1024));
        queue.Reset();
        g_commandQueue = &queue;
        CommandCursorLinks links;
        links.mouse = &mouse;
        links.minimap = &minimap;
        links.mapView = area.get();
        links.panel = &panel;
        // The callbacks capture `this`, so they may run only while the fixture lives. The last two
        // speech arguments are dropped.
        links.playSound = [this](uint16_t s) { sounds.push_back(s); };
        links.playSpeech = [this](uint8_t type, uint8_t kind, uint8_t, uint8_t) { speech.push_back({type, kind}); };
        cursor.SetLinks(links);
    }

    void TearDown() override
    {
        // The globals point at members of this fixture, which does not outlive its test.
        g_commandQueue = nullptr;
        g_pointerTile = nullptr;
        minimap.Free();
        HouseWorld::TearDown();
    }

    // A unit drawn standing on its tile.
    uint16_t StandingUnit(uint8_t type, uint8_t owner, uint8_t x, uint8_t y)
    {
        const uint16_t id = units.Create(type, owner, x, y);
        units.Get(id)->drawScratch = int16_t(kBodySprite);
        return id;
    }

    // The screen point at the middle of a tile's picture.
    static int32_t ScreenX(int x) { return kViewLeft + x * 40 + 20; }
    // Tile (3, 2) gives x = 200 + 120 + 20 = 340 and y = 0 + 80 + 20 = 100, as long as the view
    // stays scrolled to (0, 0).
    static int32_t ScreenY(int y) { return kViewTop + y * 40 + 20; }

    void MouseAt(int32_t x, int32_t y)
    {
        mouse.x = x;
        mouse.y = y;
        // Keeps the view's idea of the pointer in step with the mouse record.
        area->TrackPointer(x, y);
    }

    std::vector<Command> Pushed() const
    {
        // Copies the entries and leaves them queued, so a second call still returns the earlier
        // ones.
        std::vector<Command> out;
        for (uint16_t i = 0; i < queue.mainCount(); ++i) out.push_back(queue.main(i));
        return out;
    }

    SpriteList unitSprites;
    Minimap minimap;
    // Built with the addresses of the two members above, so it is declared after them and
    // destroyed before them.
    std::unique_ptr<MapViewArea> area;
    std::unique_ptr<PointerTile> pointer;
    CommandQueue queue;
    SYS_MOUSE mouse;
    RecordingPanel panel;
    CommandCursor cursor;
    std::vector<uint16_t> sounds;
    struct Speech {
        uint8_t type, kind;
        bool operator==(const Speech&) const = default;
    };
    std::vector<Speech> speech;
};
