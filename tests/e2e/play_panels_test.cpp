// The control panel's pages in the running game: each one is drawn inside the left column
// below the minimap and nowhere else.
#include <gtest/gtest.h>

#include <vector>

#include "game/shell/screen_mode.h"
#include "tests/e2e/in_game_fixture.h"
#include "world/houses/house_pool.h"
#include "world/units/unit_pool.h"

namespace {

class PlayPanels : public InGame {
protected:
    uint16_t FirstOwnHouse(uint8_t type)
    {
        for (uint16_t i = 0; i < HousePool::kCapacity; ++i)
            if (const House* h = g_housePool->GetUsed(i); h && h->owner == 0 && h->type == type) return i;
        return 0xFFFF;
    }
    uint16_t FirstOwnUnit(bool soldier)
    {
        for (uint16_t i = 0; i < 2000; ++i)
            if (const Unit* u = g_unitPool->GetUsed(i); u && u->owner == 0 && u->IsSoldier() == soldier) return i;
        return 0xFFFF;
    }
};

TEST_F(PlayPanels, EveryPageDrawsOnlyInsideThePanel)
{
    ASSERT_TRUE(Start(1));
    const ScreenMode& mode = ScreenModeOf(1);
    const SYS_RECT panel = g_controlPanel->rect;
    EXPECT_EQ(panel.Width(), mode.mapViewX);
    EXPECT_EQ(panel.Height(), 448);
    struct Page {
        uint8_t page;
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
    std::vector<uint8_t> before(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) before[size_t(y) * kWidth + x] = Device().BackPixel(x, y);
    for (const Page& p : pages) {
        g_controlPanel->ShowPage(p.page, p.object);
        EXPECT_EQ(g_controlPanel->Page(), p.page) << p.name;
        g_session->image.header.interfaceRedraw = 1;
        g_app.display->DrawFrame(DrawGameFrame);
        Shot(std::string("panel_") + p.name);
        int outside = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < mode.mapViewX; ++x)
                if (!panel.Contains(x, y) && Device().BackPixel(x, y) != before[size_t(y) * kWidth + x]) ++outside;
        EXPECT_EQ(outside, 0) << p.name;
    }
}

}  // namespace
