// The briefing page on the campaign and add-on maps, the browse page and the result pages.
#include <map>

#include "game/menus/campaign_map.h"
#include "game/menus/menu_buttons.h"
#include "game/menus/menu_picture.h"
#include "game/menus/text_label.h"
#include "game/resources/sprite_list.h"
#include "sys/gui/sys_gui_picture.h"
#include "tests/game/menus/menu_fixture.h"

namespace {

// Opens menu pages in a headless front end and checks what they put on the screen: sprite pictures
// and their places, buttons, label texts and the cursor. Brief takes the front end to page 11 for
// one mission and returns the picture rectangles grouped by sprite number, which the briefing
// tests count and locate. The browse and result tests read the page's controls directly, and one
// plain test compares the dot tables with the flag tables without a front end.
class MapPage : public MenuFixture {
protected:
    // Builds page 11 for the mission and counts its pictures by sprite number.
    std::map<uint32_t, std::vector<SYS_RECT>> Brief(uint32_t mission)
    {
        // An open front end is reused, so a second call in the same test goes from one briefing to
        // the next.
        FrontEnd& fe = front_end_ ? *front_end_ : Open();
        fe.HandleCommand(26, 1, 0);
        fe.Frame();
        // The mission has to be set before the next Frame, because that Frame builds page 11 from
        // it.
        fe.resultArgument = mission;
        fe.requestedPage = 11;
        fe.Frame();
        EXPECT_EQ(fe.currentPage, 11);
        std::map<uint32_t, std::vector<SYS_RECT>> pictures;
        for (SYS_GUI_CONTROL* c : fe.root->Controls()) {
            auto* p = dynamic_cast<SYS_GUI_PICTURE*>(c);
            if (p == nullptr) continue;
            // Sprites are matched by image pointer, and rectangles keep the order of Controls().
            for (uint32_t n = 0; n < fe.sprites->Count(); ++n)
                if (fe.sprites->Get(n) == p->Image()) pictures[n].push_back(p->rect);
        }
        return pictures;
    }
    FlatButton* StartButton()
    {
        for (SYS_GUI_CONTROL* c : front_end_->root->Controls())
            if (auto* b = dynamic_cast<FlatButton*>(c); b && b->id == 65) return b;
        return nullptr;
    }
};

TEST_F(MapPage, FirstCampaignMission)
{
    auto pictures = Brief(1);
    ASSERT_EQ(pictures[10].size(), 1u);
    // 178 * 800 / 1024 gives 139 and the line below, 683 * 600 / 768, gives 533; integer division
    // drops the fractions.
    EXPECT_EQ(pictures[10][0].left, 178 * 800 / 1024);
    EXPECT_EQ(pictures[10][0].top, 683 * 600 / 768);
    EXPECT_EQ(pictures[9].size(), 19u);
    EXPECT_EQ(pictures[15].size(), 5u);
    ASSERT_EQ(pictures[14].size(), 1u);
    EXPECT_EQ(pictures[14][0].left, 440);
    EXPECT_EQ(pictures[14][0].top, 200);
    EXPECT_EQ(front_end_->briefingX, 440);
    ASSERT_NE(StartButton(), nullptr);
    EXPECT_EQ(StartButton()->rect.left, 700);
    EXPECT_EQ(StartButton()->rect.top, 560);
    EXPECT_EQ(front_end_->look.cursor, 12u);
}

TEST_F(MapPage, TwelfthMissionBriefsAtTheTopLeft)
{
    auto pictures = Brief(12);
    // Sprite 10 appears once per mission up to the briefed one and sprite 9 for the rest: 12 + 8
    // here, 1 + 19 for mission 1, 20 both times.
    EXPECT_EQ(pictures[10].size(), 12u);
    EXPECT_EQ(pictures[9].size(), 8u);
    ASSERT_EQ(pictures[14].size(), 1u);
    EXPECT_EQ(pictures[14][0].left, 0);
    EXPECT_EQ(pictures[14][0].top, 0);
}

TEST_F(MapPage, AddOnMissionsMarkTheBriefedFlagAndLaterOnes)
{
    auto pictures = Brief(101);
    EXPECT_EQ(pictures[22].size(), 14u);
    EXPECT_EQ(pictures[20].size(), 0u);
    ASSERT_EQ(pictures[23].size(), 1u);
    EXPECT_EQ(pictures[23][0].left, 145);
    EXPECT_EQ(pictures[23][0].top, 445);
    EXPECT_EQ(front_end_->look.cursor, 21u);

    pictures = Brief(110);
    // Sprite 20 marks the nine missions 101 to 109, sprite 22 the briefed 110 and the four after
    // it. Briefing 101 leaves nothing earlier, so there all 14 were sprite 22.
    EXPECT_EQ(pictures[20].size(), 9u);
    EXPECT_EQ(pictures[22].size(), 5u);
    ASSERT_EQ(pictures[23].size(), 16u);
    EXPECT_EQ(pictures[23][0].left, 212);
    EXPECT_EQ(pictures[23][1].left, 230);
}

TEST_F(MapPage, AMissionWithoutARowShowsNoFlagsOrDots)
{
    auto pictures = Brief(52);
    EXPECT_TRUE(pictures[9].empty());
    EXPECT_TRUE(pictures[10].empty());
    EXPECT_TRUE(pictures[15].empty());
    ASSERT_EQ(pictures[14].size(), 1u);
    EXPECT_EQ(pictures[14][0].left, 440);
    front_end_->Frame();  // drawn clean under the sanitizers
}

TEST(CampaignMapTables, UnquotedDotsLieBetweenTheFlags)
{
    // Starts at 2 because a leg needs a flag before it: mission 2 runs from flag index 0 to index
    // 1, with its dots in row 1.
    for (int m = 2; m <= kCampaignMissions; ++m) {
        if (m == 10 || m == 16) continue;
        const MapPoint from = CampaignFlags()[m - 2];
        const MapPoint to = CampaignFlags()[m - 1];
        for (const MapPoint& dot : CampaignDots()[m - 1]) {
            if (!IsDot(dot)) continue;
            // min and max allow a leg to run in either direction; a dot level with a flag still
            // passes.
            EXPECT_GE(dot.x, std::min(from.x, to.x));
            EXPECT_LE(dot.x, std::max(from.x, to.x));
            EXPECT_GE(dot.y, std::min(from.y, to.y));
            EXPECT_LE(dot.y, std::max(from.y, to.y));
        }
    }
    int quoted16 = 0;
    for (const MapPoint& dot : CampaignDots()[15]) quoted16 += IsDot(dot);
    EXPECT_EQ(quoted16, 9);
    EXPECT_EQ(CampaignDots()[15][0], (MapPoint{621, 308}));
    EXPECT_EQ(CampaignDots()[15][8], (MapPoint{814, 209}));
}

TEST_F(MapPage, BrowseIndexStaysInItsBoundsWithItsButtons)
{
    FrontEnd& fe = Open();
    fe.HandleCommand(3, 1, 0);
    fe.Frame();
    ASSERT_EQ(fe.currentPage, 3);
    EXPECT_FALSE(fe.browsePrevious->IsEnabled());
    EXPECT_TRUE(fe.browseNext->IsEnabled());
    fe.HandleCommand(4, 1, 0);
    EXPECT_EQ(fe.browseIndex, 0);
    // Nine presses are more than the six steps from 0 to 6, so the last three must leave the index
    // alone.
    for (int i = 0; i < 9; ++i) fe.HandleCommand(5, 1, 0);
    EXPECT_EQ(fe.browseIndex, 6);
    EXPECT_TRUE(fe.browsePrevious->IsEnabled());
    EXPECT_FALSE(fe.browseNext->IsEnabled());
    EXPECT_EQ(fe.browsePicture->Bitmap(), fe.sprites->Get(36));
    EXPECT_STREQ(fe.browseText->Text(), g_app.menuTexts->Get(186));
    fe.HandleCommand(6, 1, 0);
    EXPECT_EQ(fe.resultArgument, 56u);
    EXPECT_EQ(fe.stay, 0);
}

std::vector<std::string> LabelTexts(FrontEnd& fe)
{
    std::vector<std::string> texts;
    for (SYS_GUI_CONTROL* c : fe.root->Controls())
        if (auto* l = dynamic_cast<TextLabel*>(c); l && l->Text()) texts.push_back(l->Text());
    return texts;
}

bool HasButton(FrontEnd& fe, uint16_t id)
{
    for (SYS_GUI_CONTROL* c : fe.root->Controls())
        if (auto* b = dynamic_cast<MenuButton*>(c); b && b->id == id) return true;
    return false;
}

TEST_F(MapPage, ResultPagesShowTheLastGame)
{
    g_app.lastGame.mission = 3;
    g_app.lastGame.results[7] = 42;
    g_app.lastGame.results[0] = 5;
    // This is 75017 ticks. At 36000 an hour and 600 a minute it makes 2 hours and 5 minutes; the
    // remaining 17 are dropped, hence "02:05".
    g_app.lastGame.tick = 2 * 36000 + 5 * 600 + 17;
    FrontEnd& fe = Open(1);
    std::vector<std::string> texts = LabelTexts(fe);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "42"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "5"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "02:05"), texts.end());
    EXPECT_TRUE(HasButton(fe, 66));
    EXPECT_TRUE(HasButton(fe, 67));
    EXPECT_EQ(fe.look.cursor, 7u);

    // Open builds the new front end before its assignment releases the old one, so without this
    // reset two would exist at once.
    front_end_.reset();
    FrontEnd& won = Open(2);
    EXPECT_TRUE(HasButton(won, 64));
    front_end_.reset();
    g_app.lastGame.mission = 52;
    EXPECT_FALSE(HasButton(Open(2), 64));
}

}  // namespace
