#pragma once
// The test ground of terrain_fixture.h with a unit pool, a few more terrain rows and
// elements, and the recording host installed so that shape masks can be served.

#include <string>
#include <vector>

#include "tests/world/recording_host.h"
#include "tests/world/map/terrain_fixture.h"
#include "world/session/game_session.h"
#include "world/houses/house_types.h"
#include "world/units/unit_pool.h"
#include "world/units/unit_types.h"

namespace testground {
constexpr uint8_t kShore = 20;     // walkable, class 7
constexpr uint8_t kLake = 21;      // class 5, water
constexpr uint8_t kCutTree = 9;    // cuttable, walkable
constexpr uint8_t kThorn = 10;     // nothing may be planted beside it
constexpr uint8_t kGrowA = 30;     // a growth chain 30 -> 31 -> 32 that ends there
constexpr uint8_t kMineFace = 166;
}  // namespace testground

class SearchTest : public TerrainTest {
protected:
    void SetUp() override
    {
        TerrainTest::SetUp();
        using namespace testground;
        TerrainPatterns::SetRow(kShore, {20, 1, 0, 0, 0, 7});
        TerrainPatterns::SetRow(kLake, {21, 0, 0, 0, 0, 5});
        TerrainPatterns::SetRow(kMineFace, {22, 1, 1, 0, 0, 4});
        auto element = [](uint8_t id) {
            MapElement* e = MapElementTable::Edit(id);
            e->animation.frames[0] = uint16_t(100 + id);
            e->animation.frameCount = 1;
            return e;
        };
        element(kCutTree)->cuttable = 1;
        element(kThorn)->noPlantingBeside = 1;
        for (uint8_t id : {uint8_t(54), uint8_t(57), uint8_t(58), uint8_t(59), uint8_t(61)}) element(id);
        for (uint8_t id = kGrowA; id <= kGrowA + 2; ++id) element(id)->grows = 1;
        UnitTypes::StaticInit();
        HouseTypes::StaticInit();
        ASSERT_TRUE(units.Init());
        g_unitPool = &units;
        g_session->SetHost(&host);
        map->RevealAll(0);
    }
    void TearDown() override
    {
        g_session->SetHost(nullptr);
        g_unitPool = nullptr;
        UnitTypes::StaticInit();
        HouseTypes::StaticInit();
        TerrainTest::TearDown();
    }

    // A citizen (never a soldier, which would need a group).
    uint16_t Citizen(uint8_t owner, int x, int y) { return units.Create(1, owner, uint8_t(x), uint8_t(y)); }

    // A mask from rows of '#' (covered) and '.'.
    void SetMask(uint16_t number, const std::vector<std::string>& rows)
    {
        if (host.sprites.Count() == 0) {
            ASSERT_EQ(host.sprites.Resize(600), 1);
        }
        const int w = int(rows[0].size()), h = int(rows.size());
        std::vector<uint8_t> pixels;
        for (const std::string& r : rows)
            for (char c : r) pixels.push_back(c == '#' ? 1 : 0);
        SYS_BITMAP b;
        b.Create(w, h, pixels.data());
        ASSERT_EQ(host.sprites.SetImage(number, b), 1);
        b.Free();
    }

    RecordingHost host;
    UnitPool units;
};
