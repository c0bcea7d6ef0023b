// The command cursor as a state table: mode, what lies under the mouse and the buttons
// give commands, sounds, speech, the cursor image and the page shown.
#include <gtest/gtest.h>

#include "tests/game/play/play_world_fixture.h"

// Stands outside the unnamed namespace so that gtest's comparison can find it through the argument
// type. The player is compared too; Cmd sets it to 0.
inline bool operator==(const Command& a, const Command& b)
{
    return a.player == b.player && a.code == b.code && a.arg[0] == b.arg[0] && a.arg[1] == b.arg[1] &&
           a.arg[2] == b.arg[2] && a.arg[3] == b.arg[3];
}

namespace {

// Drives the cursor with mouse passes over a small world. Commands land in a queue and change the
// map or units only when Execute runs, so a test can look at them first.
class Cursor : public PlayWorld {
protected:
    void SetUp() override
    {
        PlayWorld::SetUp();
        // Cursor images the tests expect. The drag test adds the images for its facings itself.
        for (uint32_t n : {0u, 449u, 450u, 451u, 452u, 454u, 456u, 458u, 459u, 510u, 511u, 518u})
            gui.SetSprite(n, 2, 2, 1);
        cursor.links.mouse = &mouse;
        mouse.SetCursor(nullptr);
    }
    // A press of the left button after a pass with it up.
    int LeftClick()
    {
        // A button counts as pressed only when it was up in the pass before; without this pass a
        // second click would be taken as a held button.
        cursor.OnMouse(false, false, false);
        return cursor.OnMouse(true, false, false);
    }
    void RightClick()
    {
        cursor.OnMouse(false, false, false);
        cursor.OnMouse(false, true, false);
    }
    void Hover() { cursor.OnMouse(false, false, false); }
    void Execute() { queue.ExecuteAll(); }
    // The mouse at the middle of a standing unit's body on (x, y).
    void MouseOnUnitAt(uint8_t x, uint8_t y) { MouseAt(ScreenX(x), y * 40 - 20); }
    uint16_t Soldier(uint8_t type, uint8_t owner, uint8_t x, uint8_t y)
    {
        const uint16_t id = StandingUnit(type, owner, x, y);
        // 0xFFFF means no group. Orders name the soldier's group, not the unit, so a test needs a
        // real one.
        EXPECT_NE(units.Get(id)->GroupId(), 0xFFFF);
        return id;
    }
    // Builds the expected command of player 0; arguments left out are 0.
    static Command Cmd(uint8_t code, uint32_t a0 = 0, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0)
    {
        return Command{0, code, {a0, a1, a2, a3}};
    }
    playtest::Gui gui;
};

TEST_F(Cursor, HoverImagesByModeAndObject)
{
    const uint16_t own = StandingUnit(1, 0, 5, 5);
    StandingUnit(1, 1, 8, 5);
    Place(town::kStorehouse, 12);
    struct Case {
        uint8_t mode;
        int32_t x, y;
        uint16_t image;
    };
    // The storehouse covers (12, 20); open ground at (3, 10).
    const int32_t houseX = ScreenX(12), houseY = 20 * 40 + 30;
    // One point gives different images by mode: the own unit shows 452 in mode 0 and 458 in mode
    // 4. An enemy shows no special image in mode 0, 456 in mode 4 and 449 in mode 7.
    for (const Case& c : {Case{0, ScreenX(5), 5 * 40 - 20, 452}, Case{0, houseX, houseY, 451},
                          Case{0, ScreenX(3), ScreenY(10), 0}, Case{0, ScreenX(8), 5 * 40 - 20, 0},
                          Case{3, ScreenX(3), ScreenY(10), 454}, Case{4, ScreenX(8), 5 * 40 - 20, 456},
                          Case{4, ScreenX(5), 5 * 40 - 20, 458}, Case{7, ScreenX(8), 5 * 40 - 20, 449}}) {
        cursor.SetMode(c.mode, own);
        MouseAt(c.x, c.y);
        Hover();
        EXPECT_EQ(cursor.image, c.image) << int(c.mode) << " at " << c.x << "," << c.y;
        EXPECT_EQ(mouse.Cursor(), gui.sprites.Get(c.image));
    }
    // The same tile and mode as in the 454 case, now impassable, so the image turns to 458.
    map->Tile(3, 10)->passability = 0;
    cursor.SetMode(3, own);
    MouseAt(ScreenX(3), ScreenY(10));
    Hover();
    EXPECT_EQ(cursor.image, 458);
}

TEST_F(Cursor, ClicksSelectOwnHousesAndUnits)
{
    const uint16_t unit = StandingUnit(1, 0, 5, 5);
    const uint16_t house = Place(town::kStorehouse, 12);
    MouseOnUnitAt(5, 5);
    EXPECT_EQ(LeftClick(), 1);
    EXPECT_EQ(panel.page, 3);
    EXPECT_EQ(panel.shown, unit);
    MouseAt(ScreenX(12), 20 * 40 + 30);
    EXPECT_EQ(LeftClick(), 1);
    EXPECT_EQ(panel.page, 1);
    EXPECT_EQ(panel.shown, house);
    // Kept to show that the next two clicks open no page. They differ in the result: 0 on an
    // enemy, 1 on open ground.
    const int shown = panel.pagesShown;
    StandingUnit(1, 1, 8, 5);
    MouseOnUnitAt(8, 5);
    EXPECT_EQ(LeftClick(), 0) << "an enemy is not selected";
    MouseAt(ScreenX(3), ScreenY(10));
    EXPECT_EQ(LeftClick(), 1);
    EXPECT_EQ(panel.pagesShown, shown);
    // Selecting only changes the panel; no command is given.
    EXPECT_TRUE(Pushed().empty());
    EXPECT_TRUE(sounds.empty());
}

TEST_F(Cursor, ARoadToolAlternatelyPlacesAndRemoves)
{
    cursor.BeginPlacement(1, 0);
    MouseAt(ScreenX(6), ScreenY(10));
    LeftClick();
    ASSERT_EQ(Pushed().size(), 1u);
    EXPECT_EQ(Pushed()[0], Cmd(29, 6, 10, 1, 0));
    EXPECT_EQ(cursor.OnMouse(true, false, false), 0) << "a held button places nothing more";
    EXPECT_EQ(Pushed().size(), 1u);
    // The plan must be on the map before the next click: the same tool on the same tile then gives
    // command 30, which removes it, instead of 29.
    Execute();
    ASSERT_EQ(map->Tile(6, 10)->PlanKind(0), 1);
    LeftClick();
    ASSERT_EQ(queue.mainCount(), 1);
    EXPECT_EQ(queue.main(0), Cmd(30, 6, 10));
    Execute();
    EXPECT_EQ(map->Tile(6, 10)->PlanKind(0), 0);
    LeftClick();
    EXPECT_EQ(queue.main(0), Cmd(29, 6, 10, 1, 0));
    // Unlike a house plan, a road tool stays in hand after each click.
    EXPECT_EQ(cursor.mode, CommandCursor::kPlacement);
    map->Tile(7, 10)->passability = 0;
    MouseAt(ScreenX(7), ScreenY(10));
    // Runs the placing command still waiting from the click before, so the count of 0 below means
    // that the impassable tile gave none.
    Execute();
    LeftClick();
    EXPECT_EQ(queue.mainCount(), 0);
    // The error sound; that it shares the number 29 with the placing command means nothing.
    EXPECT_EQ(sounds, (std::vector<uint16_t>{29}));
}

TEST_F(Cursor, AHousePlanEndsPlacementAndRestartsTheFirstTool)
{
    cursor.BeginPlacement(2, town::kStorehouse);
    MouseAt(ScreenX(30), ScreenY(10));
    LeftClick();
    ASSERT_EQ(Pushed().size(), 1u);
    EXPECT_EQ(Pushed()[0], Cmd(29, 30, 10, 2, town::kStorehouse));
    EXPECT_EQ(cursor.mode, CommandCursor::kNone);
    EXPECT_EQ(panel.buildResets, 1);
    cursor.BeginPlacement(2, town::kStorehouse);
    MouseAt(ScreenX(0), ScreenY(0));  // the map's edge
    LeftClick();
    // The first plan was never executed, so it is still the one entry, and the refused click added
    // none.
    EXPECT_EQ(Pushed().size(), 1u);
    EXPECT_EQ(sounds, (std::vector<uint16_t>{29}));
    RightClick();
    EXPECT_EQ(cursor.mode, CommandCursor::kNone);
    EXPECT_EQ(panel.page, 0);
}

TEST_F(Cursor, AttackAndJoinAcceptedAndRefused)
{
    const uint16_t own = Soldier(14, 0, 5, 5);
    // Of the same type as the own soldier, so the groups can join; the bowman's type 29 is there
    // to be refused.
    const uint16_t other = Soldier(14, 0, 9, 9);
    const uint16_t bowman = Soldier(29, 0, 12, 9);
    const uint16_t enemy = Soldier(14, 1, 8, 5);
    const uint16_t group = units.Get(own)->GroupId();
    cursor.SetMode(4, own);
    MouseOnUnitAt(5, 5);
    LeftClick();
    EXPECT_EQ(sounds, (std::vector<uint16_t>{29})) << "an own soldier is no target";
    MouseOnUnitAt(8, 5);
    LeftClick();
    ASSERT_EQ(Pushed().size(), 1u);
    // The mouse is at y = 5 * 40 - 20 = 180, and 180 / 40 gives row 4, one above the row the unit
    // stands on.
    EXPECT_EQ(Pushed()[0], Cmd(8, group, 8, 4)) << "the tile under the mouse, where the body is drawn";
    EXPECT_EQ(speech, (std::vector<Speech>{{14, CommandCursor::kSpeechAttack}}));
    EXPECT_EQ(cursor.mode, 0);
    EXPECT_EQ(panel.page, 3);
    EXPECT_EQ(panel.shown, own);
    (void)enemy;

    // Empties the queue, so the counts below see only what the join mode gives.
    Execute();
    sounds.clear();
    cursor.SetMode(7, own);
    struct Refused {
        uint8_t x, y;
    };
    // The own group, another group type, an enemy: only the error sound.
    for (const Refused& r : {Refused{5, 5}, Refused{12, 9}, Refused{8, 5}}) {
        MouseOnUnitAt(r.x, r.y);
        Hover();
        EXPECT_EQ(cursor.image, 449);
        LeftClick();
    }
    // Parentheses, not braces: three sounds of number 29, one for each refused target.
    EXPECT_EQ(sounds, (std::vector<uint16_t>(3, 29)));
    EXPECT_EQ(queue.mainCount(), 0);
    MouseOnUnitAt(9, 9);
    Hover();
    EXPECT_EQ(cursor.image, 459);
    LeftClick();
    ASSERT_EQ(queue.mainCount(), 1);
    // Names two groups, the one that is to join and then the one under the mouse.
    EXPECT_EQ(queue.main(0), Cmd(4, group, units.Get(other)->GroupId()));
    EXPECT_EQ(speech.back(), (Speech{14, CommandCursor::kSpeechJoin}));
    (void)bowman;
}

TEST_F(Cursor, RightClicksNeedAShownSoldier)
{
    const uint16_t own = Soldier(14, 0, 5, 5);
    Soldier(14, 1, 8, 5);
    MouseOnUnitAt(8, 5);
    RightClick();
    panel.page = 3;  // a soldier page without a soldier's group
    RightClick();
    EXPECT_TRUE(Pushed().empty());
    EXPECT_TRUE(sounds.empty());
    EXPECT_TRUE(speech.empty());
    EXPECT_FALSE(cursor.facingDrag);

    // With page 3 and a real group, the right click attacks at once, with no mode chosen before.
    panel.group = units.Get(own)->GroupId();
    RightClick();
    ASSERT_EQ(Pushed().size(), 1u);
    EXPECT_EQ(Pushed()[0], Cmd(8, panel.group, 8, 4));
    EXPECT_EQ(speech, (std::vector<Speech>{{14, CommandCursor::kSpeechAttack}}));
    Execute();
    map->Tile(3, 10)->passability = 0;
    MouseAt(ScreenX(3), ScreenY(10));
    RightClick();
    EXPECT_EQ(sounds, (std::vector<uint16_t>{29}));
    cursor.OnRightClick(20, 12, true);
    ASSERT_EQ(queue.mainCount(), 1);
    // 255 stands for no chosen facing. With true as the last argument the order is given at once,
    // without a drag.
    EXPECT_EQ(queue.main(0), Cmd(7, panel.group, 20, 12, 255));
}

TEST_F(Cursor, FacingDragGivesTheWalkOrder)
{
    const uint16_t own = Soldier(14, 0, 5, 5);
    panel.page = 3;
    panel.group = units.Get(own)->GroupId();
    struct Case {
        std::vector<std::pair<int, int>> motion;
        uint8_t facing;
        uint16_t image;
    };
    // Motion, facing, image. Facings run clockwise from up: 1 is up and right, 4 down, 6 left, and
    // the image is 510 plus the facing. Two moves of (6, -6) add up to (12, -12) and count like
    // one, while 11 across is too little, so the facing stays 255 with image 518.
    for (const Case& c : {Case{{}, 255, 518}, Case{{{12, -12}}, 1, 511}, Case{{{6, -6}, {6, -6}}, 1, 511},
                          Case{{{11, 0}}, 255, 518}, Case{{{-30, 0}}, 6, 516}, Case{{{0, 40}}, 4, 514}}) {
        gui.SetSprite(c.image, 2, 2, 1);
        MouseAt(ScreenX(10), ScreenY(12));
        RightClick();
        ASSERT_TRUE(cursor.facingDrag);
        EXPECT_EQ(cursor.mode, CommandCursor::kAttack);
        // The pointer is held in place during the drag; only the movements set below turn the
        // facing.
        EXPECT_EQ(mouse.frozen, 1u);
        for (auto [dx, dy] : c.motion) {
            mouse.dx = dx;
            mouse.dy = dy;
            cursor.TrackFacingDrag();
        }
        mouse.dx = mouse.dy = 0;
        EXPECT_EQ(cursor.facing, c.facing);
        EXPECT_EQ(cursor.image, c.image);
        cursor.EndFacingDrag();
        EXPECT_EQ(mouse.frozen, 0u);
        ASSERT_EQ(queue.mainCount(), 1);
        // The target is the tile where the button went down, whatever the drag did afterwards.
        EXPECT_EQ(queue.main(0), Cmd(7, panel.group, 10, 12, c.facing));
        EXPECT_EQ(speech.back(), (Speech{14, CommandCursor::kSpeechSend}));
        EXPECT_EQ(cursor.mode, 0);
        // The order is dropped, not executed, so the soldier stays put and the next case again
        // expects one entry.
        queue.Reset();
    }
}

TEST_F(Cursor, ScrollDragMovesByWholeTilesAndKeepsTheRest)
{
    minimap.SetViewPos(20, 20);
    cursor.BeginScrollDrag();
    EXPECT_EQ(cursor.image, 450);
    // Eight units of movement make one tile: 20 gives two tiles and leaves 4. Division goes
    // towards zero, so -20 gives two tiles back and leaves -4.
    mouse.dx = 20;
    mouse.dy = -20;
    cursor.TrackScrollDrag();
    EXPECT_EQ(minimap.viewX(), 22);
    EXPECT_EQ(minimap.viewY(), 18);
    EXPECT_EQ(cursor.scrollX, 4);
    EXPECT_EQ(cursor.scrollY, -4);
    // The rest counts on: 4 + 4 = 8 moves one more tile and leaves 0, while -4 - 3 = -7 is short
    // of a tile and is kept.
    mouse.dx = 4;
    mouse.dy = -3;
    cursor.TrackScrollDrag();
    EXPECT_EQ(minimap.viewX(), 23);
    EXPECT_EQ(minimap.viewY(), 18);
    EXPECT_EQ(cursor.scrollX, 0);
    EXPECT_EQ(cursor.scrollY, -7);
    cursor.EndScrollDrag();
    EXPECT_FALSE(cursor.scrollDrag);
    // Ending the drag must release the pointer as well as restore the plain image.
    EXPECT_EQ(mouse.frozen, 0u);
    EXPECT_EQ(cursor.image, 0);
}

}  // namespace
