#include "tests/world/mission/mission_world_fixture.h"

#include "world/houses/house_pool.h"
#include "world/houses/house_types.h"
#include "world/houses/store_pool.h"
#include "world/map/map_search.h"
#include "world/map/terrain_map.h"
#include "world/players/player_stats.h"
#include "world/units/unit_pool.h"

#include <string>

namespace {

const std::string kValley = "!SET_MAX_PLAYER 2 !SET_HUMAN_PLAYER 0 !ENABLE_PLAYER 0 !ENABLE_PLAYER 1 "
                            "!SET_MAP data\\maps\\valley.map\r\n";

std::string At(int x, int y) { return " " + std::to_string(x) + " " + std::to_string(y); }

int CountHouses(uint8_t type)
{
    int n = 0;
    for (uint16_t i = 0; i < HousePool::kCapacity; ++i)
        if (const House* h = g_housePool->GetUsed(i); h && h->type == type) ++n;
    return n;
}

// The first anchor, scanning from (x, y), where a house of the type fits for player 0.
bool FindSite(uint8_t type, int x, int y, int& outX, int& outY)
{
    const HouseType* t = HouseTypes::Get(type);
    for (int r = 0; r < 30; ++r)
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx) {
                const int ax = x + dx, ay = y + dy;
                if (!g_terrainMap->InMap(ax, ay) || !g_terrainMap->InMap(ax + t->entranceX, ay + t->entranceY)) continue;
                if (MapSearch::CanPlaceHouse(uint8_t(ax + t->entranceX), uint8_t(ay + t->entranceY), type, 0, nullptr)) {
                    outX = ax;
                    outY = ay;
                    return true;
                }
            }
    return false;
}

}  // namespace

class MissionTown : public MissionWorld {};

TEST_F(MissionTown, SetStockOnOpenGround)
{
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255"));
    int x = 0, y = 0;
    ASSERT_TRUE(FindSite(11, 20, 20, x, y));
    ASSERT_TRUE(Run(kValley + "!CLEAR_UP 255 !SET_STOCK" + At(x, y)));
    EXPECT_EQ(CountHouses(11), 1);
}
