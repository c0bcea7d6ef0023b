// The control panel's event table: every id's commands with their arguments, the page it
// leads to, the cursor mode and the speech, and what it leaves unhandled.
#include <gtest/gtest.h>

#include "tests/game/play/panel_fixture.h"

namespace {

class PanelDispatch : public PanelWorld {
protected:
    // An argument of the last command pushed (the record is packed: copied out).
    uint32_t LastArgument(int i)
    {
        const Command c = queue.main(uint16_t(queue.mainCount() - 1));
        return c.arg[i];
    }
};

// The enumerators index the objects array in the loop below, so both lists must keep the same
// order; kNoObject picks the 0 that Show gets for a page without an object.
enum Object { kNoObject, kWorkshop, kSchool, kBarracks, kStore, kShop, kSoldier };

// One event and what it may cause. {1, kWorkshop, 174, R, {{23, W, 1}}, 1, -1, {}} reads: on page
// 1 of the workshop a right click on 174 pushes code 23 with the house id and 1, stays on page 1
// and says nothing, and the cursor is not compared.
struct Row {
    uint8_t page;
    Object object;
    uint16_t id;
    uint32_t event;
    std::vector<std::vector<uint32_t>> commands;  // code, then arguments
    int pageAfter;                                 // -1 unchanged
    int mode;                                      // -1 not looked at
    std::vector<uint8_t> speech;                   // kinds
};

TEST_F(PanelDispatch, EveryRowGivesItsCommandsPageModeAndSpeech)
{
    Release(0, town::kWorkshopB);
    // These two values come back as the last argument of the final two rows: 212 on page 12 sends
    // 20, 2 and the 3 stored here, 214 on page 13 sends 12, 9 and 1. Changing one means changing
    // its row.
    g_session->player(0).distribution[20][2] = 3;
    g_session->player(0).distribution[12][9] = 1;
    const uint32_t C = SYS_GUI_EVENT_CLICK, R = SYS_GUI_EVENT_RIGHT_CLICK, K = SYS_GUI_EVENT_HOTKEY;
    const uint32_t W = workshop, S = school, B = barracks, T = storehouse, P = shop, U = soldier;
    // Some soldier orders carry the group's id and others the unit's own id; G and U keep the two
    // apart in the table.
    const uint32_t G = units.Get(soldier)->GroupId();
    const std::vector<Row> rows = {
        {0, kNoObject, 60, C, {}, 9, 1, {}},
        {0, kNoObject, 60, K, {}, 9, 1, {}},
        {0, kNoObject, 61, C, {}, 10, -1, {}},
        {10, kNoObject, 62, C, {}, 11, -1, {}},
        {10, kNoObject, 64, C, {}, 13, -1, {}},
        {0, kNoObject, 65, K, {}, 14, -1, {}},
        {0, kNoObject, 67, C, {}, 15, -1, {}},
        {19, kNoObject, 74, C, {}, 15, -1, {}},
        {15, kNoObject, 69, C, {}, 17, -1, {}},
        {15, kNoObject, 70, C, {}, 16, -1, {}},
        {15, kNoObject, 71, C, {}, 18, -1, {}},
        {15, kNoObject, 72, C, {}, 19, -1, {}},
        // Back: from the demolish page to the build page, from the menu pages to the menu.
        {2, kWorkshop, 68, C, {}, 9, -1, {}},
        {16, kNoObject, 68, K, {}, 15, -1, {}},
        {17, kNoObject, 68, C, {}, 15, -1, {}},
        {18, kNoObject, 68, C, {}, 15, -1, {}},
        {9, kNoObject, 68, C, {}, 0, 0, {}},
        {14, kNoObject, 68, C, {}, 0, -1, {}},
        {19, kNoObject, 68, C, {}, 0, -1, {}},
        {12, kNoObject, 68, C, {}, 0, -1, {}},
        // Build items start the cursor's placement.
        {9, kNoObject, 106, C, {}, 9, 1, {}},
        {9, kNoObject, 140, C, {}, 9, 1, {}},
        // A soldier's orders.
        {3, kSoldier, 142, C, {}, 4, 3, {}},
        {3, kSoldier, 143, K, {}, 8, 4, {}},
        {3, kSoldier, 149, C, {}, 5, 7, {}},
        {3, kSoldier, 144, C, {{11, G}}, 3, -1, {4}},
        {3, kSoldier, 145, C, {{12, G}}, 3, -1, {5}},
        {3, kSoldier, 146, C, {{3, U}}, 3, -1, {3}},
        {3, kSoldier, 147, C, {{13, G}}, 3, -1, {9}},
        {3, kSoldier, 148, C, {{14, G}}, 3, -1, {9}},
        {3, kSoldier, 150, C, {{5, U}}, 3, -1, {7}},
        {3, kSoldier, 152, C, {{9, U}}, 3, -1, {6}},
        {3, kSoldier, 153, C, {{10, U}}, 3, -1, {}},
        {4, kSoldier, 154, K, {}, 3, 0, {}},
        {8, kSoldier, 68, C, {}, 0, 0, {}},
        // Houses.
        {1, kWorkshop, 156, C, {}, 2, -1, {}},
        {2, kWorkshop, 157, C, {{16, W}}, 9, -1, {}},
        {1, kWorkshop, 158, C, {{26, W}}, 1, -1, {}},
        {1, kWorkshop, 159, C, {{1, W}}, 1, -1, {}},
        {1, kWorkshop, 169, C, {{24, W, 0}}, 1, -1, {}},
        {1, kWorkshop, 169, R, {{25, W, 0}}, 1, -1, {}},
        {1, kWorkshop, 174, C, {{22, W, 1}}, 1, -1, {}},
        {1, kWorkshop, 174, R, {{23, W, 1}}, 1, -1, {}},
        {1, kSchool, 160, C, {{20, S, 0}}, 1, -1, {}},
        {1, kSchool, 164, C, {{20, S, 4}}, 1, -1, {}},
        {1, kSchool, 165, C, {{18, S}}, 1, -1, {}},
        {1, kSchool, 168, C, {{19, S, 0}}, 1, -1, {}},
        {1, kBarracks, 179, C, {{15, B, 14}}, 1, -1, {}},
        {1, kStore, 180, C, {{21, T, 0}}, 1, -1, {}},
        {1, kStore, 207, C, {{21, T, 27}}, 1, -1, {}},
        {1, kShop, 211, C, {{32, P, 24}}, 1, -1, {}},
        // Distribution: page 12 is timber for the shieldwright's and the tannery's types.
        {12, kNoObject, 212, C, {{27, 20, 2, 3}}, 12, -1, {}},
        {13, kNoObject, 214, C, {{27, 12, 9, 1}}, 13, -1, {}},
    };
    for (const Row& row : rows) {
        const uint32_t objects[] = {0, W, S, B, T, P, U};
        Show(row.page, uint16_t(objects[row.object]));
        // The resets come after Show because opening a page can move the cursor by itself: page 9
        // starts in placement mode. After Init, the mode 1 expected for id 106 has to come from
        // the click.
        queue.Reset();
        cursor.Init();
        const std::string where = "page " + std::to_string(row.page) + " id " + std::to_string(row.id) + " event " +
                                  std::to_string(row.event);
        // A return of 1 means the event was handled. The whole table runs with shift held.
        EXPECT_EQ(Click(row.id, row.event, SYS_MOD_SHIFT), 1) << where;
        std::vector<Command> expected;
        for (const auto& c : row.commands) {
            // The first number of a row's command is the code and the rest move down by one, so
            // {11, G} becomes code 11 with arguments G, 0, 0, 0. The zeros are compared too, and a
            // row can give at most four arguments.
            Command cmd{0, uint8_t(c[0]), {0, 0, 0, 0}};
            for (size_t i = 1; i < c.size(); ++i) cmd.arg[i - 1] = c[i];
            expected.push_back(cmd);
        }
        // The complete list is compared, so a row without commands also proves that its page
        // change or cursor order sends nothing.
        EXPECT_EQ(Pushed(), expected) << where;
        EXPECT_EQ(Cp().Page(), row.pageAfter < 0 ? row.page : row.pageAfter) << where;
        if (row.mode >= 0) {
            EXPECT_EQ(cursor.mode, row.mode) << where;
        }
        std::vector<uint8_t> kinds;
        for (const Speech& s : speech) kinds.push_back(s.kind);
        EXPECT_EQ(kinds, row.speech) << where;
    }
}

TEST_F(PanelDispatch, OnlyClicksHotKeysAndRightClicksOfKnownIdsAreHandled)
{
    Show(0);
    // A click or hot key on 60 opens page 9, so the zeros here are down to the event alone. Right
    // clicks count for ids such as 169 and 174, but not for this one.
    EXPECT_EQ(Click(60, SYS_GUI_EVENT_HOVER), 0);
    EXPECT_EQ(Click(60, SYS_GUI_EVENT_LEAVE), 0);
    EXPECT_EQ(Click(60, SYS_GUI_EVENT_MIDDLE_CLICK), 0);
    EXPECT_EQ(Click(60, SYS_GUI_EVENT_RIGHT_CLICK), 0);
    EXPECT_EQ(Click(999), 0);
    EXPECT_EQ(Click(29), 0);
    // Unhandled also means without effect: the page stays and nothing is queued.
    EXPECT_EQ(Cp().Page(), 0);
    EXPECT_EQ(queue.mainCount(), 0);
}

TEST_F(PanelDispatch, SelectionButtonsStepClampAndAreRemembered)
{
    // The header keeps one selection per kind of house: panelState0 for the school, panelState1
    // for the barracks, panelState2 for the shop.
    GameSessionHeader& h = g_session->image.header;
    Show(1, school);
    struct Step {
        uint16_t id;
        uint32_t event;
        uint16_t selection;
    };
    // A click moves one position and a right click jumps to the end of the list, here 0 to 13. The
    // steps build on each other: 0 stays 0, then 1, 13, still 13, 12 and back to 0, so their order
    // matters.
    const Step schoolSteps[] = {{167, SYS_GUI_EVENT_CLICK, 0}, {166, SYS_GUI_EVENT_CLICK, 1},
                                {166, SYS_GUI_EVENT_RIGHT_CLICK, 13}, {166, SYS_GUI_EVENT_CLICK, 13},
                                {167, SYS_GUI_EVENT_CLICK, 12}, {167, SYS_GUI_EVENT_RIGHT_CLICK, 0}};
    for (const Step& s : schoolSteps) {
        Click(s.id, s.event);
        EXPECT_EQ(Cp().Selection(), s.selection) << s.id;
        EXPECT_EQ(h.panelState0, s.selection);
    }
    // The last step left position 0, so this click gives position 1. The command that follows
    // carries the type listed there, not the position.
    Click(166);
    Click(168);
    EXPECT_EQ(LastArgument(1), 9u) << "school list position 1 trains type 9";

    h.panelState1 = 14;  // as a game starts
    Show(1, barracks);
    // The barracks selection runs from 14 to 22, where the school and the shop count positions
    // from 0.
    const Step barracksSteps[] = {{177, SYS_GUI_EVENT_CLICK, 14}, {178, SYS_GUI_EVENT_CLICK, 15},
                                  {178, SYS_GUI_EVENT_RIGHT_CLICK, 22}, {178, SYS_GUI_EVENT_CLICK, 22},
                                  {177, SYS_GUI_EVENT_RIGHT_CLICK, 14}};
    for (const Step& s : barracksSteps) {
        Click(s.id, s.event);
        EXPECT_EQ(Cp().Selection(), s.selection) << s.id;
        EXPECT_EQ(h.panelState1, s.selection);
    }

    Show(1, shop);
    // Six clicks give 1, 2, 3, 4, 4, 4, since the purchase list ends at position 4.
    for (int i = 0; i < 6; ++i) Click(209);
    EXPECT_EQ(Cp().Selection(), 4);
    EXPECT_EQ(h.panelState2, 4);
    Click(211);
    EXPECT_EQ(LastArgument(1), 26u) << "purchase position 4 buys type 26";

    // Reopening shows the remembered choice; values a save could carry out of range start over.
    Show(1, school);
    EXPECT_EQ(Cp().Selection(), 1);
    // Each value lies outside its own range: 200 is above the school's 13, 3 is below the
    // barracks' 14, and 9 is above the shop's 4. Each falls back to the first entry, which for the
    // barracks is 14 and not 0.
    h.panelState0 = 200;
    h.panelState1 = 3;
    h.panelState2 = 9;
    Show(1, school);
    EXPECT_EQ(Cp().Selection(), 0);
    Show(1, barracks);
    EXPECT_EQ(Cp().Selection(), 14);
    Show(1, shop);
    EXPECT_EQ(Cp().Selection(), 0);
}

TEST_F(PanelDispatch, ATacticalMissionLeavesOnlyTheMenuTab)
{
    g_session->image.header.tacticMission = 1;
    Show(0);
    for (uint16_t id : {60, 61, 65}) EXPECT_FALSE(Find<IconButton>(id)->IsEnabled()) << id;
    EXPECT_TRUE(Find<IconButton>(67)->IsEnabled());
    g_session->image.header.tacticMission = 0;
    // The page is opened again after the flag changes, and the tabs are judged on that new page.
    Show(0);
    for (uint16_t id : {60, 61, 65, 67}) EXPECT_TRUE(Find<IconButton>(id)->IsEnabled()) << id;
    const uint8_t keys[] = {2, 3, 4, 5};
    int i = 0;
    for (uint16_t id : {60, 61, 65, 67}) EXPECT_EQ(Find<IconButton>(id)->hotKey, keys[i++]) << "keys 1 to 4";
}

TEST_F(PanelDispatch, TheUnitPageGreetsOnlyANewUnit)
{
    Cp().ShowPage(3, soldier);
    ASSERT_EQ(speech.size(), 1u);
    EXPECT_EQ(speech[0].kind, 0);
    EXPECT_EQ(speech[0].type, 14);
    // Going to the order page and back keeps the count at 1, because the soldier stays the panel's
    // unit throughout.
    Cp().ShowPage(4, soldier);
    Cp().ShowPage(3, soldier);
    EXPECT_EQ(speech.size(), 1u) << "the same unit from its order page";
    Cp().ShowPage(3, citizen);
    EXPECT_EQ(speech.size(), 2u);
    // Page 0 shows no unit, so the citizen counts as new afterwards and is greeted a second time.
    Cp().ShowPage(0, 0);
    Cp().ShowPage(3, citizen);
    EXPECT_EQ(speech.size(), 3u);
}

TEST_F(PanelDispatch, SelectedGroupIsTheShownSoldiersOwnUsedGroup)
{
    const uint16_t g = units.Get(soldier)->GroupId();
    Show(3, soldier);
    EXPECT_EQ(Cp().SelectedGroup(), g);
    // Page 8, reached by the attack order, reports the group through HighlightedGroup.
    Show(8, soldier);
    EXPECT_EQ(Cp().HighlightedGroup(), g);
    Show(3, citizen);
    EXPECT_EQ(Cp().SelectedGroup(), ControlPanelLink::kNone);
    Show(9);
    EXPECT_EQ(Cp().SelectedGroup(), ControlPanelLink::kNone);
    Show(3, soldier);
    // The page is not shown again after this change: SelectedGroup looks at the group's owner when
    // it is called.
    groups.Get(g)->owner = 1;
    EXPECT_EQ(Cp().SelectedGroup(), ControlPanelLink::kNone) << "a group of another player";
    // The owner is put back first, so that only the deletion can explain the next kNone.
    groups.Get(g)->owner = 0;
    groups.Delete(g);
    EXPECT_EQ(Cp().SelectedGroup(), ControlPanelLink::kNone) << "a free group";
}

}  // namespace
