// The control panel's pages: what each one shows, when it refreshes, and the actions of the
// build, store, unit and settings pages.
#include <gtest/gtest.h>

#include "tests/game/play/panel_fixture.h"
#include "world/houses/store.h"
#include "world/session/goal.h"

namespace {

// The helpers read the panel in two ways: through its text dump, which tells what is shown, and
// through the dirty flags, which tell what an update has touched since the last drawing.
class PanelPages : public PanelWorld {
protected:
    // Draws the panel, which leaves no control marked dirty.
    void Draw()
    {
        playtest::Frame frame(400, 500);
        Cp().Draw(frame.surface);
    }
    // Zero after a Draw and an Update means that the update changed nothing. The flag is tested as
    // a bit, so other flags on a control do not matter.
    int DirtyControls()
    {
        int n = 0;
        for (SYS_GUI_CONTROL* c : Cp().Controls()) n += (c->flags & SYS_CTRL_DIRTY) != 0;
        return n;
    }
    // Finds the dump line whose second field is the id and returns it without its line break, or
    // an empty string if no control has that id. Many controls share id 0, for which only the
    // first line would come back.
    std::string Line(uint16_t id)
    {
        const std::string dump = Dump();
        const std::string key = " " + std::to_string(id) + " ";
        size_t at = 0;
        while ((at = dump.find(key, at)) != std::string::npos) {
            const size_t start = dump.rfind('\n', at);
            const size_t begin = start == std::string::npos ? 0 : start + 1;
            const size_t end = dump.find('\n', at);
            // The number may also turn up later in a line, for example inside a text. Only a hit
            // at the line's first space is the id: in "icon 158 9,82,30x30" that space is the one
            // before 158.
            if (dump.find(' ', begin) == at) return dump.substr(begin, end - begin);
            // The search goes on behind the rejected line. If that was the last one, end is npos,
            // the next find fails and the loop stops.
            at = end;
        }
        return "";
    }
};

TEST_F(PanelPages, ABuildingSiteShowsItsHeaderThenTheHouseOnceBuilt)
{
    // Only this text is set, so the last label alone carries one in the expected dump; the other
    // labels show none.
    gui.texts.SetText(230, "site");
    const uint16_t site = Site(60);
    houses.Get(site)->type = town::kWorkshopB;
    Show(1, site);
    const std::string tabs =
        "icon 60 9,4,42x36 s438 h160 k2\nicon 61 54,4,42x36 s439 h161 k3\nicon 65 99,4,42x36 s440 h162 k4\n"
        "icon 67 144,4,42x36 s441 h164 k5\n";
    // The full dump is compared, which also proves that a site has neither the buttons 158 and 159
    // nor any order buttons.
    EXPECT_EQ(Dump(), tabs +
                          "picture 0 69,82,30x30 s310\n"
                          "picture 0 99,82,30x30 s143 h73\n"
                          "label 0 9,46,180x30\n"
                          "label 0 129,82,55x15\n"
                          "bar 0 129,97,55x15 #0\n"
                          "label 0 9,200,180x80 'site'\n");
    // The house changes without the panel being told. Update has to notice the new state and lay
    // the page out again, as nothing here calls Show a second time.
    houses.Get(site)->SetCompletedState(HouseState::kWaitingForWorker);
    Cp().Update();
    EXPECT_NE(Line(158), "") << "the house layout at the next update";
    EXPECT_NE(Line(169), "") << "with its orders";
}

TEST_F(PanelPages, AWorkshopShowsStockOrdersAndRecipesAndRefreshesOnChange)
{
    House& w = *houses.Get(workshop);
    // The two values show up in different places: the stock of 3 as "#3" in the ware row, and the
    // 12 in typeArea as the order count of the second product, in the row at height 217.
    w.wares.inputStock[0] = 3;
    w.typeArea[1] = 12;
    Show(1, workshop);
    EXPECT_EQ(Line(158), "icon 158 9,82,30x30 s37 h249");
    EXPECT_EQ(Line(159), "icon 159 39,82,30x30 s39 h250");
    const std::string dump = Dump();
    // The pattern spans several lines, so it also fixes the order of the controls and that nothing
    // stands between them.
    EXPECT_NE(dump.find("ware 0 9,142,180x22 s352 #3 h42\n"), std::string::npos) << dump;
    // Two products, 16 and 17: a row each with the order count between minus and plus.
    EXPECT_NE(dump.find("button 169 9,192,20x22 '-' h234\nlabel 0 29,192,26x22 '0'\nbutton 173 55,192,20x22 '+' h235\n"
                        "ware 0 77,192,108x22 s366 #0 h56\n"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("label 0 29,217,26x22 '12'\n"), std::string::npos) << dump;
    // The recipes: ware 16 from one timber, ware 17 from iron and coal.
    EXPECT_NE(dump.find("picture 0 169,262,22x22 s352\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("picture 0 169,284,22x22 s356\npicture 0 147,284,22x22 s355\n"), std::string::npos) << dump;

    // The first Draw and Update settle what opening the page left to do, and the second Draw
    // clears the marks from that. Only then does a count of 0 after the last Update say that an
    // unchanged house causes no drawing.
    Draw();
    Cp().Update();
    Draw();
    Cp().Update();
    EXPECT_EQ(DirtyControls(), 0) << "no change redraws nothing";
    // Order count and stock change one at a time, each followed by its own Update, so each is
    // shown to cause a refresh without help from the other.
    w.typeArea[0] = 4;
    Cp().Update();
    EXPECT_NE(Dump().find("label 0 29,192,26x22 '4'"), std::string::npos);
    w.wares.inputStock[0] = 1;
    Cp().Update();
    EXPECT_NE(Dump().find("ware 0 9,142,180x22 s352 #1"), std::string::npos);
    // Both buttons switch to another picture, 37 to 36 and 39 to 38, while their hints 249 and 250
    // stay.
    w.acceptsDeliveries = 0;
    w.repair = 1;
    Cp().Update();
    EXPECT_EQ(Line(158), "icon 158 9,82,30x30 s36 h249");
    EXPECT_EQ(Line(159), "icon 159 39,82,30x30 s38 h250");
}

TEST_F(PanelPages, TheStorehouseCrossesExactlyTheWaresItRefuses)
{
    Store& s = *StoreOf(storehouse);
    // Ware 5 gets a count unlike the others, so a button wired to the wrong ware would show the
    // wrong number. Wares 3 and 27 are refused to cover the last button as well as an inner one.
    s.AddWares(5, 7);
    s.SetAccept(3, false);
    s.SetAccept(27, false);
    Show(1, storehouse);
    for (int ware = 0; ware < 28; ++ware) {
        // A ware's button has the id 180 plus the ware: 183 is ware 3 and 207 is ware 27, the last
        // of the 28.
        const std::string line = Line(uint16_t(180 + ware));
        ASSERT_NE(line, "") << ware;
        // Searching backwards from position 0 tests how the line begins. The space in "count "
        // matters, because "count-x " starts with the same letters.
        EXPECT_EQ(line.rfind(ware == 3 || ware == 27 ? "count-x " : "count ", 0), 0u) << line;
        EXPECT_NE(line.find(" #" + std::to_string(ware == 5 ? 7 : 0)), std::string::npos) << line;
    }
    EXPECT_EQ(Line(180), "count 180 9,131,33x37 s350 #0 h40");
    EXPECT_EQ(Line(207), "count-x 207 81,346,33x37 s377 #0 h67");
    // Accepting the ware again must remove the cross at the next Update, with the page left open.
    s.SetAccept(3, true);
    Cp().Update();
    EXPECT_EQ(Line(183).rfind("count ", 0), 0u) << "refreshed when the store changed";
}

TEST_F(PanelPages, TheLastTwoStoreButtonsHideTheirActionsBehindTheAcceptPattern)
{
    Store& s = *StoreOf(storehouse);
    // The accept pattern takes the even wares and refuses the odd ones.
    auto pattern = [&] {
        for (int w = 0; w < 28; ++w) s.SetAccept(uint8_t(w), w % 2 == 0);
    };
    // The goals get a type other than kGoalEmpty, so that the check after the loop can tell
    // whether they were emptied.
    for (Goal& g : g_session->player(0).goals) g.type = 2;
    Show(1, storehouse);
    struct Case {
        bool pattern;
        uint8_t mode;
        uint16_t id;
        bool command;
    };
    // A normal click sends a command. Only the pattern together with a single game replaces it,
    // for either button; the pattern in a network game, or a single game without it, still gives
    // the command.
    const Case cases[] = {
        {false, kModeSingle, 206, true}, {false, kModeSingle, 207, true}, {true, kModeNetwork, 206, true},
        {true, kModeNetwork, 207, true}, {true, kModeSingle, 207, false}, {true, kModeSingle, 206, false},
    };
    for (const Case& c : cases) {
        // Everything is accepted again first, since the pattern of one case would otherwise carry
        // over into the next.
        for (int w = 0; w < 28; ++w) s.SetAccept(uint8_t(w), true);
        if (c.pattern) pattern();
        g_session->image.header.mode = c.mode;
        queue.Reset();
        const uint16_t before = s.Stock(4);
        Click(c.id);
        // The main and the pending commands are added up, as the question is only whether the
        // click sent one, not where it waits.
        EXPECT_EQ(queue.mainCount() + queue.pendingCount(), c.command ? 1 : 0) << c.id << " pattern " << c.pattern << " mode " << int(c.mode);
        // Of the two hidden actions only the one on 206 touches the stock: it adds 10 of each
        // ware, and ware 4 stands for the rest here. For 207 the stock has to stay as it was.
        const bool added = !c.command && c.id == 206;
        EXPECT_EQ(s.Stock(4), before + (added ? 10 : 0)) << c.id;
    }
    g_session->image.header.mode = kModeSingle;
    for (const Goal& g : g_session->player(0).goals) EXPECT_EQ(g.type, kGoalEmpty) << "207 met player 0's goals";
    // Only one case adds wares, so the last ware holds exactly one helping of 10.
    EXPECT_EQ(s.Stock(27), 10) << "every ware, the last one too";
}

TEST_F(PanelPages, AStorehouseWithoutAStoreShowsDisabledButtons)
{
    // The start of the house's type area holds its link to the store. With kNoStore there the
    // buttons keep their places and pictures but are off and count 0.
    houses.Get(storehouse)->SetU16At(House::kTypeAreaStart, kNoStore);
    Show(1, storehouse);
    EXPECT_EQ(Line(180), "count 180 9,131,33x37 off s350 #0 h40");
    EXPECT_EQ(Line(207), "count 207 81,346,33x37 off s377 #0 h67");
}

// A case makes its object and then changes it behind the panel's back. Both are functions, so the
// object is only created when its turn comes and no earlier case can have altered it.
TEST_F(PanelPages, ObjectsThatVanishOrChangeHandsEmptyThePanel)
{
    struct Case {
        const char* what;
        uint8_t page;
        std::function<uint16_t()> object;
        std::function<void(uint16_t)> change;
    };
    // The cases use the main pages 1 and 3 and also the pages behind them, 2 and 4, because an
    // object can vanish while its demolish or order page is open. The house cases share position
    // 58, and the first two destroy their house before the next one is placed.
    const std::vector<Case> cases = {
        {"dies", 3, [&] { return StandingUnit(1, 0, 9, 9); }, [&](uint16_t u) { units.Get(u)->action = kActionDying; }},
        {"enters a house", 3, [&] { return StandingUnit(1, 0, 9, 9); },
         [&](uint16_t u) { units.Get(u)->action = kActionInside; }},
        {"at a door", 4, [&] { return StandingUnit(14, 0, 9, 9); }, [&](uint16_t u) { units.Get(u)->action = kActionDoor; }},
        {"freed", 3, [&] { return StandingUnit(1, 0, 9, 9); }, [&](uint16_t u) { units.Get(u)->type = kFreeUnitType; }},
        {"taken over", 3, [&] { return StandingUnit(1, 0, 9, 9); }, [&](uint16_t u) { units.Get(u)->owner = 1; }},
        {"destroyed", 1, [&] { return Place(town::kProducer, 58); }, [&](uint16_t h) { houses.Destroy(h); }},
        {"demolished", 2, [&] { return Place(town::kProducer, 58); }, [&](uint16_t h) { houses.Destroy(h); }},
        {"captured", 1, [&] { return Place(town::kProducer, 58); }, [&](uint16_t h) { houses.Get(h)->owner = 1; }},
    };
    for (const Case& c : cases) {
        const uint16_t id = c.object();
        Show(c.page, id);
        // This Update comes before the change to prove that the panel keeps an intact object, so
        // the later fall to page 0 is due to the change.
        Cp().Update();
        EXPECT_EQ(Cp().Page(), c.page) << c.what;
        c.change(id);
        Cp().Update();
        EXPECT_EQ(Cp().Page(), 0) << c.what;
    }
}

TEST_F(PanelPages, TheBuildPageLocksTypesUntilTheyAreReleased)
{
    // Type 13 is the school. The pictures follow the type, 300 + 13 = 313, and a released type's
    // hint is the type plus one, here 14; locked types show 251 or 252 instead.
    Release(0, 13);
    Show(9);
    // Button 106 is the school (released); 107 type 27 (locked); 108 type 14 (locked, listed).
    EXPECT_EQ(Line(106), "count 106 9,179,32x32 s313 h14");
    EXPECT_EQ(Line(106).find(" off"), std::string::npos);
    EXPECT_EQ(Line(107), "count 107 45,179,32x32 off s327 h251");
    EXPECT_EQ(Line(108), "count 108 81,179,32x32 off s314 h252");
    // Opening the page already chooses a tool: button 135 is marked, and the cursor is ready to
    // place roads with planKind 1 before anything is clicked.
    EXPECT_EQ(Line(135), "count-m 135 9,138,32x32 s334 h213") << "the road tool is chosen";
    EXPECT_EQ(cursor.mode, CommandCursor::kPlacement);
    EXPECT_EQ(cursor.planKind, 1);
    // Releasing the type enables its button at the next Update. The hint changes from 251 to 28,
    // which is 27 + 1.
    Release(0, 27);
    Cp().Update();
    EXPECT_EQ(Line(107), "count 107 45,179,32x32 s327 h28") << "released during play";
    // Choosing a house switches the cursor to planKind 2 and hands it the house type, which
    // differs from the button's id.
    Click(107);
    EXPECT_EQ(cursor.planKind, 2);
    EXPECT_EQ(cursor.houseType, 27);
    EXPECT_EQ(Cp().Shown(), 13);
    Cp().ResetBuildItem();
    EXPECT_EQ(cursor.planKind, 1) << "after a placed house: roads";
}

TEST_F(PanelPages, TheBuildItemShowsItsCostsWithADashForNone)
{
    gui.texts.SetText(214, "field");
    // The school gets one cost above zero and one of zero, so that a single click shows both ways
    // of writing a cost.
    HouseTypes::Edit(13)->buildCost[0] = 4;
    HouseTypes::Edit(13)->buildCost[1] = 0;
    Show(9);
    // The cost labels are picked by their left edge, 100 or 156, so moving them on the page means
    // changing these numbers. The results come in the panel's order of controls, and a label
    // without text counts as empty.
    auto costs = [&] {
        std::vector<std::string> out;
        for (SYS_GUI_CONTROL* c : Cp().Controls())
            if (auto* l = dynamic_cast<SYS_GUI_LABEL*>(c); l && (c->rect.left == 100 || c->rect.left == 156))
                out.push_back(l->Text() ? l->Text() : "");
        return out;
    };
    EXPECT_EQ(costs(), (std::vector<std::string>{"-", "1"})) << "roads cost one stone";
    Click(136);
    EXPECT_EQ(costs(), (std::vector<std::string>{"-", "-"}));
    EXPECT_NE(Dump().find("label 0 9,65,180x20 'field'"), std::string::npos);
    // The costs set above appear as "4" and, for the zero, as a dash.
    Click(106);
    EXPECT_EQ(costs(), (std::vector<std::string>{"4", "-"}));
}

TEST_F(PanelPages, SoldierOrdersFollowTheGroup)
{
    Group& g = *groups.Get(units.Get(soldier)->GroupId());
    // This order gives each digit in the strings below its meaning: the fifth stands for 153 and
    // the ninth for 150, the split button.
    const uint16_t orderIds[11] = {142, 146, 143, 144, 153, 145, 148, 147, 150, 149, 152};
    auto enabled = [&] {
        std::string out;
        for (uint16_t id : orderIds) out += Find<IconButton>(id)->IsEnabled() ? '1' : '0';
        return out;
    };
    Show(3, soldier);
    EXPECT_EQ(enabled(), "11111111011") << "one member: no split";
    // With a second member the group can be split, so the ninth digit may become 1 in the cases
    // that follow.
    g.AddMember(StandingUnit(14, 0, 6, 5));
    struct Case {
        uint8_t groupType, order;
        const char* enabled;
    };
    // Order 8 switches off every button for group type 0, but for type 2 only 153. The outcome
    // depends on type and order together, so neither can be tested alone.
    const Case cases[] = {
        {0, 4, "11111111111"}, {1, 4, "11110111111"}, {0, 8, "00000000000"},
        {3, 10, "00000000000"}, {2, 8, "11110111111"},
    };
    for (const Case& c : cases) {
        g.groupType = c.groupType;
        g.runningOrder = c.order;
        Cp().Update();
        EXPECT_EQ(enabled(), c.enabled) << "group type " << int(c.groupType) << " order " << int(c.order);
    }
    // The formation view's count has to match the group, which has grown since the page was
    // opened.
    EXPECT_EQ(Find<FormationView>(42)->count, g.memberCount);
}

TEST_F(PanelPages, OrderKeysFollowTheLanguage)
{
    struct Case {
        int32_t language;
        uint8_t keys[5];  // walk, halt, attack, split, join
    };
    // Language 0 has its own set of keys, while 1 and 7 share another. Key 31 means walk in the
    // first set and split in the second, so the keys have to change together.
    const Case cases[] = {{0, {31, 35, 30, 38, 47}}, {1, {32, 35, 30, 31, 38}}, {7, {32, 35, 30, 31, 38}}};
    for (const Case& c : cases) {
        // The language is set before the page is opened, and the keys are read from the buttons of
        // that new page.
        g_setupOptions.language = c.language;
        Show(3, soldier);
        const uint16_t ids[5] = {142, 146, 143, 150, 149};
        for (int i = 0; i < 5; ++i) EXPECT_EQ(Find<IconButton>(ids[i])->hotKey, c.keys[i]) << c.language << " " << ids[i];
        // The other six orders have no key in any of these languages; 0 stands for none.
        for (uint16_t id : {144, 145, 147, 148, 152, 153}) EXPECT_EQ(Find<IconButton>(id)->hotKey, 0) << id;
    }
}

TEST_F(PanelPages, ACitizenShowsItsDescription)
{
    gui.texts.SetText(101, "fells trees");
    Show(3, citizen);
    EXPECT_NE(Dump().find("label 0 9,200,180x200 'fells trees'"), std::string::npos) << Dump();
    // A citizen takes no orders, so the walk button is not merely disabled but absent from the
    // same page 3.
    EXPECT_EQ(Find<IconButton>(142), nullptr);
}

TEST_F(PanelPages, StatisticsCountReleasedTypesAndLockTheRest)
{
    // One house type and one unit type are released, each with its own count, so that the released
    // and the locked look stand next to each other in both columns.
    stats->Get(0)->unitReleased[10] = 1;
    Release(0, 14);
    stats->Get(0)->houses[14] = 1;
    stats->Get(0)->units[10] = 2;
    Show(14);
    const std::string dump = Dump();
    EXPECT_NE(dump.find("ware 0 9,44,42x30 s314 #1 h15\n"), std::string::npos) << dump;
    // A type that is not released shows picture 40 and a count of 0, with a hint of its own: 251
    // in the house column, 275 in the unit column.
    EXPECT_NE(dump.find("ware 0 9,76,42x30 s40 #0 h251\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ware 0 155,44,34x30 s150 #2 h80\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("ware 0 155,76,34x30 s40 #0 h275\n"), std::string::npos) << dump;
    stats->Get(0)->houses[14] = 2;
    Cp().Update();
    EXPECT_NE(Dump().find("ware 0 9,44,42x30 s314 #2 h15\n"), std::string::npos);
}

TEST_F(PanelPages, SettingsStepClampAndWriteTheFile)
{
    Show(18);
    g_setupOptions.palette = 1;
    // From 1 the first click reaches 0 and the other two do nothing. That is why the palette is
    // applied and the file saved only once.
    for (int i = 0; i < 3; ++i) Click(96);
    EXPECT_EQ(g_setupOptions.palette, 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"palette 0", "save settings"})) << "stops at 0";
    calls.clear();
    // Eight clicks from 0 make five real steps, hence five saves.
    for (int i = 0; i < 8; ++i) Click(97);
    EXPECT_EQ(g_setupOptions.palette, 5);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "save settings"), 5) << "stops at 5";

    Slider* mouseSlider = Find<Slider>(98);
    // The speed is ten times the slider's value plus 5, so value 7 gives 75 and the ends 0 and 20
    // give 5 and 205. Even the lowest position leaves some speed.
    for (auto [value, percent] : {std::pair{0, 5}, std::pair{20, 205}, std::pair{7, 75}}) {
        mouseSlider->SetValue(value);
        calls.clear();
        Click(98);
        EXPECT_EQ(mouse.Speed(), percent);
        EXPECT_TRUE(calls.empty()) << "the mouse speed is not saved here";
    }

    // The button turns any music off to 0, but from 0 it goes to 2. Type 1 is therefore not
    // restored by switching off and on.
    for (uint8_t type : {1, 0}) {
        g_setupOptions.musicType = type;
        calls.clear();
        Click(101);
        EXPECT_EQ(g_setupOptions.musicType, type == 0 ? 2 : 0);
    }
    g_setupOptions.musicType = 1;
    Click(101);
    Click(101);
    EXPECT_EQ(g_setupOptions.musicType, 2) << "off and on again gives streamed music";
    EXPECT_EQ(calls.back(), "save settings");

    // The same checks run for both switches, 102 for autosave and 103 for scrolling: the setting
    // flips, the control shows it, and the file is saved exactly once.
    for (uint16_t id : {102, 103}) {
        const int32_t before = id == 102 ? g_setupOptions.autosave : g_setupOptions.scrolling;
        calls.clear();
        Click(id);
        EXPECT_EQ(id == 102 ? g_setupOptions.autosave : g_setupOptions.scrolling, !before);
        EXPECT_EQ(Find<SYS_GUI_TOGGLE>(id)->IsChecked(), !before);
        EXPECT_EQ(calls, (std::vector<std::string>{"save settings"}));
    }
}

TEST_F(PanelPages, SlidersShowSettingsClampedAndADistributionSliderSendsItsValue)
{
    // A setting of 200 is far beyond the slider, which shows its largest value, 20.
    g_setupOptions.mouseSpeed = 200;
    Show(18);
    EXPECT_EQ(Find<Slider>(98)->value, 20);
    Show(10);
    // Setting the value only moves the slider; the click delivers the event that sends it.
    Find<Slider>(213)->SetValue(4);
    Click(213);
    ASSERT_EQ(queue.mainCount(), 1);
    const Command c = queue.main(0);
    EXPECT_EQ(c.code, 27);
    // The arguments name the distribution entry, 10 and 6, and then give its new value, 4.
    EXPECT_EQ((std::vector<uint32_t>{c.arg[0], c.arg[1], c.arg[2]}), (std::vector<uint32_t>{10, 6, 4}));
}

TEST_F(PanelPages, TheGameMenuOffersLoadAndSaveOutsideNetworkGames)
{
    Show(15);
    EXPECT_TRUE(Find<TextButton>(70)->IsEnabled());
    EXPECT_TRUE(Find<TextButton>(69)->IsEnabled());
    // Button 70 leads to the load page and 69 to the save page. Both are judged on a menu opened
    // after the mode was changed.
    g_session->image.header.mode = kModeNetwork;
    Show(15);
    EXPECT_FALSE(Find<TextButton>(70)->IsEnabled());
    EXPECT_FALSE(Find<TextButton>(69)->IsEnabled()) << "a machine that does not host";
    // The refusal does not rest on the disabled button alone: calling the load directly fails as
    // well.
    EXPECT_FALSE(Cp().LoadFromSlot(0)) << "refused in a network game";
    g_session->image.header.mode = kModeSingle;
}

// Whole pages as dumps: class, id, rectangle, enabled, picture, text, count, hint and key of
// every control, in the order the page adds them (texts the test library lacks stay empty).
TEST_F(PanelPages, EveryPageDumpsAsLaidOut)
{
    const uint16_t maker = Place(23, 58);
    g_session->image.header.panelState1 = 14;
    // The block ends with a line break so that a page's own dump can follow directly. Pages opened
    // from the menu show button 68 in its place.
    const std::string tabs = R"(icon 60 9,4,42x36 s438 h160 k2
icon 61 54,4,42x36 s439 h161 k3
icon 65 99,4,42x36 s440 h162 k4
icon 67 144,4,42x36 s441 h164 k5
)";
    // withTabs puts the tab lines in front of the dump, so a case lists only what its page adds.
    struct Case {
        const char* name;
        uint8_t page;
        uint16_t object;
        bool withTabs;
        const char* dump;
    };
    // Page 1 appears four times because its layout depends on the house. The step-back buttons
    // 167, 177 and 210 are off, since school, barracks and shop stand at their first entry.
    const Case cases[] = {
        {"demolish", 2, workshop, true, R"(picture 0 39,82,30x30 s310
picture 0 69,82,30x30 s143 h73
label 0 9,46,180x30
label 0 9,140,180x80
button 157 9,230,180x30 h233
button 68 9,266,180x30 h274 k1
)"},
        {"school", 1, school, true, R"(picture 0 69,82,30x30 s313
label 0 9,46,180x30
label 0 129,82,55x15
bar 0 129,97,55x15 #100
icon 158 9,82,30x30 off s37 h249
icon 159 39,82,30x30 s39 h250
icon 165 9,168,30x30 s40 h225
bar 0 39,168,140x20 #0
count 160 9,198,32x32
count 161 41,198,32x32
count 162 73,198,32x32
count 163 105,198,32x32
count 164 137,198,32x32
label 0 9,230,180x20
picture 0 9,250,54x80
picture 0 69,250,54x80 s520
picture 0 129,250,54x80 s529
icon 167 9,330,55x40 off s34 h242
icon 168 69,330,55x40 s41 h243
icon 166 129,330,55x40 s35 h241
)"},
        {"barracks", 1, barracks, true, R"(picture 0 69,82,30x30 s321
picture 0 99,82,30x30 s153 h83
label 0 9,46,180x30
label 0 129,82,55x15
bar 0 129,97,55x15 #100
icon 158 9,82,30x30 off s37 h249
icon 159 39,82,30x30 s39 h250
ware 0 9,123,28x38 s366 #0 h56
ware 0 39,123,28x38 s367 #0 h57
ware 0 69,123,28x38 s368 #0 h58
ware 0 99,123,28x38 s369 #0 h59
ware 0 129,123,28x38 s370 #0 h60
ware 0 159,123,28x38 s371 #0 h61
ware 0 9,164,28x38 s372 #0 h62
ware 0 39,164,28x38 s373 #0 h63
ware 0 69,164,28x38 s374 #0 h64
ware 0 99,164,28x38 s375 #0 h65
ware 0 129,164,28x38 s376 #0 h66
ware 0 159,164,28x38 s153 #0 h83
label 0 9,202,180x30
picture 0 9,232,54x100
picture 0 69,232,54x100 s534
picture 0 129,232,54x100 s535
icon 177 9,332,55x40 off s34 h237
icon 179 69,332,55x40 off s41 h240
icon 178 129,332,55x40 s35 h238
)"},
        {"shop", 1, shop, true, R"(picture 0 69,82,30x30 s318
label 0 9,46,180x30
label 0 129,82,55x15
bar 0 129,97,55x15 #100
icon 158 9,82,30x30 off s37 h249
icon 159 39,82,30x30 s39 h250
label 0 9,165,180x20
picture 0 9,185,54x100
picture 0 69,185,54x100 s544
picture 0 129,185,54x100 s534
icon 210 9,285,55x40 off s34 h245
icon 211 69,285,55x40 s41 h246
icon 209 129,285,55x40 s35 h244
label 0 9,325,180x20
ware 0 9,345,180x22 #1
)"},
        {"maker", 1, maker, true, R"(picture 0 69,82,30x30 s323
label 0 9,46,180x30
label 0 129,82,55x15
bar 0 129,97,55x15 #100
icon 158 9,82,30x30 off s37 h249
icon 159 39,82,30x30 s39 h250
picture 0 21,120,54x100 s548
picture 0 113,120,54x100 s549
button 169 9,230,26x22 '-' h234
label 0 37,230,26x22 '0'
button 173 65,230,26x22 '+' h235
button 170 104,230,26x22 '-' h234
label 0 132,230,26x22 '0'
button 174 160,230,26x22 '+' h235
)"},
        {"walk", 4, soldier, true, R"(label 0 9,62,180x30
picture 0 9,92,54x100 s534
label 0 73,92,116x15
bar 0 73,107,116x15 #150
label 0 9,200,180x60
button 154 9,290,180x30 h274 k1
)"},
        {"soldier", 3, soldier, true, R"(label 0 9,62,180x30
picture 0 9,92,54x100 s534
label 0 73,92,116x15
bar 0 73,107,116x15 #150
icon 142 8,215,54x40 s26 h259 k31
icon 146 68,215,54x40 s25 h258 k35
icon 143 128,215,54x40 s24 h257 k30
icon 144 8,261,54x40 s22 h255
icon 153 68,261,54x40 s27 h263
icon 145 128,261,54x40 s23 h256
icon 148 8,307,54x40 s32 h265
icon 147 128,307,54x40 s31 h264
icon 150 8,352,54x30 off s30 h261 k38
icon 149 68,352,54x30 s29 h260 k47
icon 152 128,352,54x30 s28 h262
formation 42 68,307,54x40
)"},
        {"menu", 15, 0, false, R"(icon 68 9,4,42x36 s442 h165 k1
label 0 57,8,128x36
button 70 9,60,180x30 h174
button 69 9,100,180x30 h175
button 71 9,140,180x30 h179
button 72 9,210,180x30 h180
label 0 9,320,180x30
label 0 9,350,150x30 'Track 0'
button 105 159,350,30x30 '>' h209
)"},
        {"load", 16, 0, false, R"(icon 68 9,4,42x36 s442 h165 k1
label 0 57,8,128x36
button 85 12,60,170x24
button 86 12,86,170x24
button 87 12,112,170x24
button 88 12,138,170x24
button 89 12,164,170x24
button 90 12,190,170x24
button 91 12,216,170x24
button 92 12,242,170x24
button 93 12,268,170x24
button 94 12,294,170x24
)"},
        {"save", 17, 0, false, R"(icon 68 9,4,42x36 s442 h165 k1
label 0 57,8,128x36
button 75 9,60,180x24
button 76 9,86,180x24
button 77 9,112,180x24
button 78 9,138,180x24
button 79 9,164,180x24
button 80 9,190,180x24
button 81 9,216,180x24
button 82 9,242,180x24
button 83 9,268,180x24
)"},
        {"settings", 18, 0, false, R"(icon 68 9,4,42x36 s442 h165 k1
label 0 57,8,128x36
label 0 9,50,180x24
button 96 9,74,34x24 h185
label 0 43,74,112x24
button 97 155,74,34x24 h184
toggle 102 9,108,180x26
toggle 103 9,134,180x26
slider 98 9,174,180x40 #15 h193
slider 99 9,222,180x40 #20 h195
slider 100 9,270,180x40 #8 h195
label 0 9,320,180x24
button 101 9,344,180x30 h198
)"},
        {"quit", 19, 0, false, R"(icon 68 9,4,42x36 s442 h165 k1
label 0 57,8,128x36
label 0 9,80,180x50
button 73 9,200,180x30 h177
button 74 9,240,180x30 h178
)"},
        {"distribution", 11, 0, false, R"(icon 68 9,4,42x36 s442 h165 k1
label 0 57,8,128x36
icon 61 9,60,30x30 s356 h297
icon 62 49,60,30x30 s355 h299
icon 63 89,60,30x30 s352 h301
icon 64 129,60,30x30 s359 h303
picture 0 9,115,24x24 s355
label 0 33,115,156x24
slider 212 9,174,180x40 #5 h2
slider 213 9,229,180x40 #3 h16
slider 214 9,284,180x40 #4 h3
slider 215 9,339,180x40 #5 h11
)"},
    };
    for (const Case& c : cases) {
        Show(c.page, c.object);
        // The comparison covers every control and its order, so adding, moving or removing one on
        // a page means changing its dump here.
        EXPECT_EQ(Dump(), (c.withTabs ? tabs : std::string()) + c.dump) << c.name;
    }
}

TEST_F(PanelPages, SlotNamesFormatOnlyIntegerConversions)
{
    // The numbers are used up from left to right, one for each conversion that is carried out.
    const int32_t n[3] = {6, 1, 7};
    struct Case {
        const char* format;
        const char* expected;
    };
    // A conversion that is not carried out stays as written and uses no number: after "%s" and
    // "%x" the next "%d" still gets its turn, and "%5d" leaves the 6 for the one behind it. A
    // fourth "%d" finds no number left and stays too. Widths such as "%02d" turn 7 into "07".
    const Case cases[] = {
        {"Mission %d  %d:%02d", "Mission 6  1:07"},
        {"%i %u %2d", "6 1  7"},
        {"%s %d%% %x %d", "%s 6% %x 1"},
        {"%d %d %d %d", "6 1 7 %d"},
        {"%5d %d", "%5d 6"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatSlotName(c.format, n, 119), c.expected) << c.format;
    // The last argument limits the length of the result: 300 characters are cut to 119.
    EXPECT_EQ(FormatSlotName(std::string(300, 'a').c_str(), n, 119).size(), 119u);
    // A missing format gives an empty name, just as an empty one does.
    EXPECT_EQ(FormatSlotName(nullptr, n, 119), "");
}

}  // namespace
