// The interface's numbering of pictures and texts.
#include <gtest/gtest.h>

#include "game/resources/gui_resources.h"
#include "tests/game/play/play_fixture.h"

namespace {

// Checks that look-ups by kind and index count from fixed places in the shared lists, for instance
// ware 0 at picture 350 and text 40, and that unset numbers and numbers past the end, even one too
// big for 16 bits, give null.
TEST(GuiResources, NumbersOfIconsAndNames)
{
    playtest::Gui gui;
    gui.SetSprite(300, 2, 2, 1);
    gui.SetSprite(350, 2, 2, 1);
    gui.texts.SetText(1, "storehouse");
    gui.texts.SetText(40, "timber");
    gui.texts.SetText(70, "serf");
    EXPECT_EQ(Gui::HouseIcon(0), gui.sprites.Get(300));
    EXPECT_EQ(Gui::WareIcon(0), gui.sprites.Get(350));
    EXPECT_STREQ(Gui::HouseName(0), "storehouse");
    EXPECT_STREQ(Gui::WareName(0), "timber");
    EXPECT_STREQ(Gui::UnitName(0), "serf");
    EXPECT_EQ(Gui::Text(2), nullptr);
    EXPECT_EQ(Gui::Text(199), nullptr);
    EXPECT_EQ(Gui::Text(5000), nullptr);
    EXPECT_EQ(Gui::Text(70000), nullptr);
    EXPECT_EQ(Gui::Sprite(5000), nullptr);
    EXPECT_EQ(Gui::ShadeRow(0), nullptr);  // no display tables
}

// No Gui fixture exists here, so the look-ups have no lists to read and must give null instead of
// following an old pointer.
TEST(GuiResources, NothingBetweenGames)
{
    EXPECT_EQ(Gui::Text(1), nullptr);
    EXPECT_EQ(Gui::Sprite(0), nullptr);
    EXPECT_EQ(Gui::UnitIcon(0), nullptr);
}

}  // namespace
